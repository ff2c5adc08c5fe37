// The influence-line and influence-surface methods of the Model (also the
// displacement line about a saved cable state): arguments converted in signature
// order, the effect parsed, then the unit-load sweep run without the
// interpreter lock on the model (or on the structure a saved tangent was
// linearized on).  The model is only read.
#include "py/traffic/model_influence.hpp"

#include <vector>

#include "analysis/suspension/about_state.hpp"
#include "analysis/tangent/provenance_gate.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/traffic/influence_line.hpp"
#include "py/traffic/influence_surface.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/tangent_state.hpp"
#include "py/binding/unlocked.hpp"
#include "py/traffic/traffic_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

// Turns Python arguments into an effect, a set of load nodes and a load component, runs the
// analysis with the interpreter lock released, and wraps the result as a Python line or surface.
// Four of the five entry points go through `sweep_args`, which calls this parser; the cable one
// reads its node and component directly. Failures come back as values and are raised only after
// the lock is held again. Here `kind` picks the branch, and only that branch's arguments are
// checked. The dereferences rely on `raise_value_error` not returning, since an empty optional
// would otherwise be read.
vlx_analysis::statics::InfluenceEffect effect_from_args(const char* method, const std::string& kind,
                                                        std::optional<int64_t> node, uint64_t comp,
                                                        std::optional<int64_t> bar, double xi,
                                                        const std::string& force_comp) {
  auto needs = [&](const char* what) {
    raise_value_error(vlx_text::format("{}({}) needs '{}'", method, kind, what));
  };
  if (kind == "reaction" || kind == "displacement") {
    if (!node) needs("node");
    if (kind == "reaction") return vlx_analysis::statics::ReactionEffect{*node, static_cast<size_t>(comp)};
    return vlx_analysis::statics::DisplacementEffect{*node, static_cast<size_t>(comp)};
  }
  if (kind == "bar_force") {
    if (!bar) needs("bar");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Both
    // ends are accepted: 0.0 and 1.0 pass, 1.5 raises. A missing bar is reported before a bad
    // abscissa.
    if (!(xi >= 0.0 && xi <= 1.0))
      raise_value_error(vlx_text::format("{}(bar_force) xi={} must be a relative abscissa in [0, 1]", method, xi));
    return vlx_analysis::statics::BarForceEffect{*bar, xi, parse_component(force_comp)};
  }
  // Reached by any other spelling, such as "reactions" or "Reaction".
  raise_value_error(vlx_text::format("unknown IL kind '{}'", kind));
}

namespace {

// What a sweep needs, held as plain C++ values so that it can be read without the interpreter
// lock. `Nodes` is a flat list of ids for a line or a scattered surface, and a list of rows for a
// grid.
template <class Nodes = std::vector<int64_t>>
struct SweepArgs {
  vlx_analysis::statics::InfluenceEffect effect;
  Nodes load_nodes;
  size_t load_comp;
};

// Arguments from index `first` on: kind, the node list (load_nodes,
// node_grid or node_ids), load_comp, node, comp, bar, xi, force_comp, all
// converted before the effect is parsed.
template <class Nodes = std::vector<int64_t>>
SweepArgs<Nodes> sweep_args(const Args& a, size_t first, const char* method) {
  const std::string kind = a.get<std::string>(first);
  Nodes load_nodes = a.get<Nodes>(first + 1);
  const auto e = options_from(a, traffic_options::influence_line);
  // Components arrive as 64-bit numbers and are cast to size_t. With a 32-bit size_t, 4294967298
  // would wrap to 2 and pass for a real component instead of being refused.
  static_assert(sizeof(size_t) == sizeof(uint64_t));
  // The engine refuses a load component of 6 or more in its own words.
  return SweepArgs<Nodes>{effect_from_args(method, kind, e.node, e.comp, e.bar, e.xi, e.force_comp),
                          std::move(load_nodes), static_cast<size_t>(e.load.load_comp)};
}

// `f` must not touch Python objects, as the lock is not held while it runs; hence callers convert
// arguments before and raise or wrap after. The result is returned by value.
template <class F>
auto run_unlocked(F&& f) {
  return without_gil([&](vlx_base::StopCheck& stop) { return f(stop); });
}

}  // namespace

PyObject* model_influence_line(const PyModel& self, Args& a) {
  const auto s = sweep_args(a, 0, "influence_line");
  const vlx_model::Model& model = self.model;
  auto r = run_unlocked([&](auto& stop) {
    return vlx_analysis::statics::influence_line_with_section(model, s.effect, s.load_nodes, s.load_comp, stop);
  });
  if (!r) raise_value_error(vlx_text::format("influence line failed: {}", r.error().message()));
  return wrap_influence_line(std::move(r).value());
}

PyObject* model_influence_line_about(const PyModel& self, Args& a) {
  // `t` below is a reference reached through this local, so `tangent` has to stay in scope until
  // the sweep has returned.
  auto tangent = extract_tangent_argument(a, 0);
  // The tangent takes index 0, so the kind is read at 1 and the load nodes at 2.
  const auto s = sweep_args(a, 1, "influence_line_about");
  const vlx_model::Model& model = self.model;
  const auto& t = tangent->tangent;
  auto r = run_unlocked([&](auto& stop) {
    return vlx_analysis::tangent::influence_line_about(model, t, s.effect, s.load_nodes, s.load_comp, stop);
  });
  if (!r) raise_value_error(vlx_text::format("staged influence line failed: {}", r.error().message()));
  return wrap_influence_line(std::move(r).value());
}

// No effect is parsed here: the result is a displacement, so a node and a component are enough,
// and neither is range-checked before the engine call.
PyObject* model_cable_influence_about(const PyModel& self, Args& a) {
  auto tangent = extract_tangent_argument(a, 0);
  const int64_t node = a.get<int64_t>(1);
  const uint64_t comp = a.get<uint64_t>(2);
  const std::vector<int64_t> load_nodes = a.get<std::vector<int64_t>>(3);
  const uint64_t load_comp = options_from(a, traffic_options::cable_influence_about).load_comp;
  const vlx_model::Model& model = self.model;
  const auto& t = tangent->tangent;
  auto r = run_unlocked([&](auto& stop) {
    return vlx_analysis::suspension::cable_influence_about(model, t, node, static_cast<size_t>(comp), load_nodes,
                                                           static_cast<size_t>(load_comp), stop);
  });
  if (!r) raise_value_error(vlx_text::format("cable influence failed: {}", r.error().message()));
  return wrap_influence_line(std::move(r).value());
}

PyObject* model_influence_surface(const PyModel& self, Args& a) {
  // The explicit type makes index 1 convert as rows of ids, so [[1, 2], [3, 4]] keeps its two rows
  // through to the engine.
  const auto s = sweep_args<std::vector<std::vector<int64_t>>>(a, 0, "influence_surface");
  const vlx_model::Model& model = self.model;
  auto r = run_unlocked([&](auto& stop) {
    return vlx_analysis::surface::influence_surface(model, s.effect, s.load_nodes, s.load_comp, stop);
  });
  if (!r) raise_value_error(vlx_text::format("influence surface failed: {}", r.error().message()));
  return wrap(PyInfluenceSurface{std::move(r).value()});
}

PyObject* model_scattered_influence_surface(const PyModel& self, Args& a) {
  const auto s = sweep_args(a, 0, "scattered_influence_surface");
  // Looked up by name because `along` is not among the options `sweep_args` reads. It is converted
  // after the effect is parsed, so a missing node is reported before a malformed direction.
  const auto given = a.get<std::optional<std::vector<double>>>(a.index_of("along"));
  std::optional<std::pair<double, double>> along;
  if (given) {
    // Only the count is checked: [0, 2] goes on as (0.0, 2.0), while [1, 2, 3] raises with "got
    // 3". None skips the block and leaves `along` empty, which the engine receives as no direction
    // given.
    if (given->size() != 2)
      raise_value_error(vlx_text::format(
          "scattered_influence_surface: along must be a direction (dx, dy) of two numbers (got {})", given->size()));
    along = std::pair<double, double>{(*given)[0], (*given)[1]};
  }
  const vlx_model::Model& model = self.model;
  auto r = run_unlocked([&](auto& stop) {
    return vlx_analysis::surface::scattered_influence_surface(model, s.effect, s.load_nodes, s.load_comp, stop,
                                                              along);
  });
  // The error object goes to `verr` whole, without the "... failed:" prefix the other entry points
  // put before its message.
  if (!r) verr(r.error());
  return wrap(PyScatteredInfluenceSurface{std::move(r).value()});
}

}  // namespace vantelorix
