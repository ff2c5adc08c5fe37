// The nonlinear-support drivers run without the interpreter lock and look
// for a pending signal between their linear solves: Ctrl-C stops them with
// KeyboardInterrupt, the model, its springs and caps unchanged.
#include "py/nonlinear/nonlinear_supports.hpp"

#include "analysis/nonlinear_supports/plastic_soil.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/results.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

namespace va = vlx_analysis;
namespace nls = vlx_analysis::nonlinear_supports;
using CapObj = Obj<PySupportYieldCap>;

// The first line, up to the `--` marker, is the signature that CPython separates from the rest of
// the docstring. The same literal is also a template argument of the constructor, so its parameter
// order must agree with the positions `cap_new` reads.
constexpr Lit kCapDoc{
    "SupportYieldCap(node, dof, f_y)\n--\n\n"
    "One elastoplastic support yield cap: the support DOF (`node`, `dof`) can deliver a reaction of at most\n"
    "±`f_y`; beyond it the support yields, the reaction is held at the cap while the node flows, leaving a\n"
    "plastic offset that survives unloading. Resolved as an arm of the same DECOL active-set loop as\n"
    "`solve_uplift_plastic`. `dof` is a name (\"dx\"..\"rz\") that must be blocked on a Rigid or Unilateral\n"
    "support; f_y > 0."};

// Builds the cap from its three positional arguments. The cap belongs to no model yet, so whether
// its DOF is blocked on a suitable support cannot be tested here.
PySupportYieldCap cap_new(Args& a) {
  nls::SupportYieldCap c;
  c.node = a.get<int64_t>(0);
  const std::string dof = a.get<std::string>(1);
  c.f_y = a.get<double>(2);
  // Converted after all three arguments have been read, so a failure in reading `f_y` comes ahead
  // of one in the name.
  c.dof = dof_index(dof);
  return PySupportYieldCap{c};
}

PyObject* cap_node(const PySupportYieldCap& c) { return py_i64(c.cap.node); }
PyObject* cap_dof(const PySupportYieldCap& c) { return py_u64(c.cap.dof); }
PyObject* cap_f_y(const PySupportYieldCap& c) { return py_f64(c.cap.f_y); }

// Prints the stored DOF index and not the name the constructor takes: a cap built with "dz" shows
// `dof=2`, so the text cannot be pasted back as a call.
PyObject* cap_repr_text(const PySupportYieldCap& self) {
  const nls::SupportYieldCap& c = self.cap;
  return py_str(vlx_text::format("SupportYieldCap(node={}, dof={}, f_y={})", c.node, c.dof, c.f_y));
}

PyGetSetDef cap_getsets[] = {
    property<PySupportYieldCap, cap_node>("node", "Node id of the capped support."),
    property<PySupportYieldCap, cap_dof>("dof", "DOF index 0..5 (dx, dy, dz, rx, ry, rz)."),
    property<PySupportYieldCap, cap_f_y>("f_y", "Yield force: the reaction stays within [-f_y, +f_y]."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The caps, each item borrowed for reading only while it is copied.
std::vector<nls::SupportYieldCap> caps_arg(Args& a, size_t i) {
  PyObject* o = a.raw(i);
  try {
    // Inside the `try` so that an argument that is not a list gets the same note as a bad item.
    check_list(o);
    std::vector<nls::SupportYieldCap> out;
    // Copying every cap into a C++ vector leaves the solve with no Python object to touch while
    // the interpreter lock is released. Order and duplicates are kept, and an empty list gives an
    // empty vector.
    for (auto& item : seq_items(o)) {
      auto b = borrow_instance<PySupportYieldCap>(item.get());
      out.push_back(b->cap);
    }
    return out;
  } catch (const PyErrSet&) {
    // Adds the argument's name to the Python error already set, then rethrows so that the original
    // error still reaches the caller.
    add_processing_note(a.name(i));
    throw;
  }
}

// An omitted argument becomes `nullopt`, the same value the methods without a `cap` parameter
// pass. This number is unrelated to the yield caps in `caps`.
std::optional<uint64_t> cap_arg(Args& a, size_t i) { return a.get_or<std::optional<uint64_t>>(i, std::nullopt); }

// All four uplift methods end here: the ones without yield caps pass an empty `caps`, and
// `with_offsets` chooses between a bare result and a (result, offsets) tuple. `prefix` is a format
// string with one slot for the engine's message. The caller must hold the model's read guard for
// the whole call.
PyObject* uplift(ModelObj& self, const std::vector<nls::SupportYieldCap>& caps, std::optional<uint64_t> cap,
                 const char* prefix, bool with_offsets) {
  // Ctrl-C between iterations raises KeyboardInterrupt (the engine's own
  // error for the stop is dropped).
  auto r = vlx_py::without_gil([&](vlx_base::StopCheck& stop) {
    return nls::solve_static_uplift_plastic_capped(self.value.model, caps, cap, stop);
  });
  if (!r) raise_value_error(vlx_text::format(prefix, r.error().message()));
  auto [results, offsets] = std::move(r).value();
  // Taken under the same read guard as the solve, so the digest belongs to the mesh that was
  // solved.
  const uint64_t digest = vlx_model::mesh_digest(self.value.model);
  if (!with_offsets) return wrap(PyResults{std::move(results), digest, {}});
  // `results` is moved on both return paths, but the return above means that only one of the moves
  // runs.
  return py_tuple(wrap(PyResults{std::move(results), digest, {}}), py_f64_list(offsets));
}

// The type of `records` selects the driver at compile time: a vector of `SoilSpring` goes to the
// first, another type to the distributed one. `records` refers into the model and is not copied,
// so the caller's read guard must outlive the solve.
template <class Records>
PyObject* soil(ModelObj& self, const Records& records, std::optional<uint64_t> cap, const char* prefix) {
  auto r = vlx_py::without_gil([&](vlx_base::StopCheck& stop) {
    // `if constexpr` drops the other call from each instantiation, so a driver is not compiled
    // against the other record type.
    if constexpr (std::is_same_v<Records, std::vector<va::SoilSpring>>)
      return nls::solve_static_plastic_soil_capped(self.value.model, records, cap, stop);
    else
      return nls::solve_static_plastic_soil_bars_capped(self.value.model, records, cap, stop);
  });
  if (!r) raise_value_error(vlx_text::format(prefix, r.error().message()));
  return wrap(PyResults{std::move(r).value(), vlx_model::mesh_digest(self.value.model), {}});
}

}  // namespace

PyTypeObject* PySupportYieldCap::py_type() {
  // Unlike the result classes, this one has a constructor, since Python code creates the caps and
  // passes them in.
  return class_object<PySupportYieldCap>({.name = "vantelorix.SupportYieldCap",
                                          .doc = kCapDoc.s, .getsets = cap_getsets,
                                          .tp_new = constructor<kCapDoc, cap_new>, .repr = text_slot<PySupportYieldCap, cap_repr_text>});
}

PyObject* model_solve_uplift(ModelObj& self) {
  // The guard is not named again but must live until the return: it keeps read access to the model
  // while the solve runs without the interpreter lock. The sibling methods below rely on the same
  // pattern.
  auto g = self.read();
  return uplift(self, {}, std::nullopt, "uplift analysis failed: {}", false);
}

PyObject* model_solve_uplift_capped(ModelObj& self, Args& a) {
  auto g = self.read();
  const auto cap = cap_arg(a, 0);
  return uplift(self, {}, cap, "uplift (capped) analysis failed: {}", false);
}

PyObject* model_solve_uplift_plastic(ModelObj& self, Args& a) {
  auto g = self.read();
  const auto caps = caps_arg(a, 0);
  // Passing `true` makes the return value a tuple, with the plastic offsets after the results.
  return uplift(self, caps, std::nullopt, "plastic-uplift analysis failed: {}", true);
}

PyObject* model_solve_uplift_plastic_capped(ModelObj& self, Args& a) {
  auto g = self.read();
  const auto caps = caps_arg(a, 0);
  // `cap` is the second argument here, after the list of yield caps; in
  // `model_solve_uplift_capped` it is the first.
  const auto cap = cap_arg(a, 1);
  return uplift(self, caps, cap, "plastic-uplift (capped) analysis failed: {}", true);
}

PyObject* model_solve_plastic_soil(ModelObj& self) {
  auto g = self.read();
  // The springs come from the model and not from an argument, and their type leads `soil` to the
  // `SoilSpring` driver.
  return soil(self, self.value.model.soil_springs, std::nullopt, "plastic-soil analysis failed: {}");
}

PyObject* model_solve_plastic_soil_capped(ModelObj& self, Args& a) {
  auto g = self.read();
  const auto cap = cap_arg(a, 0);
  return soil(self, self.value.model.soil_springs, cap, "plastic-soil (capped) analysis failed: {}");
}

PyObject* model_solve_plastic_soil_bars(ModelObj& self) {
  auto g = self.read();
  // Passing `bar_soil_caps` instead of `soil_springs` is what selects the distributed driver in
  // `soil`.
  return soil(self, self.value.model.bar_soil_caps, std::nullopt, "distributed plastic-soil analysis failed: {}");
}

PyObject* model_solve_plastic_soil_bars_capped(ModelObj& self, Args& a) {
  auto g = self.read();
  const auto cap = cap_arg(a, 0);
  // The same route as `model_solve_plastic_soil_bars`, with the caller's `cap` in place of
  // `nullopt`.
  return soil(self, self.value.model.bar_soil_caps, cap, "distributed plastic-soil (capped) analysis failed: {}");
}

}  // namespace vantelorix
