// The phasing context and the linear stage increment with its single-entry
// working-model cache (the full-layout sums are statics/case_arithmetic).
#include "analysis/phasing/phasing_ctx.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "analysis/phasing/active_working_model.hpp"
#include "analysis/phasing/hinted_find.hpp"
#include "analysis/phasing/input_checks.hpp"
#include "analysis/phasing/standing_loads.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/active_working_model.hpp"
#include "base/panic.hpp"
#include "model/bar_chord.hpp"
#include "model/section_along_bar.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_model::Load;
using vlx_model::Model;

// A built working model kept whole: the key says which active set it stands for, and the model,
// pipeline and positions serve to solve on it and map back. Loads are not part of the key, so
// increments with different loads on one active set share a factorisation.
struct PhasingCtx::Cache {
  ActiveSetKey key;
  Model model;
  statics::StaticPipeline pipeline;
  std::vector<size_t> full_pos;  // per working bar, its place in the model (working order)
};

// The flag guards the cache and error below: the first context to need the set fills one of them
// inside call_once, and the others read them after it. A failed build uses up the flag too, so the
// same error is returned to each context that asks and the build is not tried again.
struct PhasingCtx::ForkPoint {
  ActiveSetKey key;
  vlx_pool::OnceFlag once;
  std::shared_ptr<const Cache> cache;  // null: the set has no bar
  std::optional<PhasingError> error;
};

PhasingCtx::PhasingCtx(PhasingCtx&&) noexcept = default;
PhasingCtx& PhasingCtx::operator=(PhasingCtx&&) noexcept = default;
PhasingCtx::~PhasingCtx() = default;

namespace {

// Relies on the container iterating in key order. An unordered map would also compile here, but
// equal contents could then give different lists and key_matches would miss.
template <class M>
auto sorted_pairs(const M& m) {
  std::vector<std::pair<typename M::key_type, typename M::mapped_type>> out(m.begin(), m.end());
  return out;  // std::map iterates in ascending key order
}

}  // namespace

// Stops at the first offending load in list order. Loads for which loaded_bar gives nothing pass
// unchecked.
Status<PhasingError> check_loaded_bars_active(const ActiveView& view, const std::vector<Load>& loads) {
  HintedFind active(view.active_bars);
  for (const auto& l : loads)
    if (auto bar = vlx_model::loaded_bar(l); bar && !active.contains(*bar))
      return Err{PhasingError::load_on_inactive_bar(*bar)};
  return Unit{};
}

// Must cover the same fields, in the same order and with the same skipping of closed hinges, as
// key_of. A field added to one and not the other would make a stale working model look current, or
// a current one look stale.
bool key_matches(const ActiveSetKey& k, const ActiveView& view) {
  if (!std::equal(k.bars.begin(), k.bars.end(), view.active_bars.begin(), view.active_bars.end())) return false;
  if (!std::equal(k.supports.begin(), k.supports.end(), view.active_supports.begin(), view.active_supports.end()))
    return false;
  if (!std::equal(k.support_overrides.begin(), k.support_overrides.end(), view.support_overrides.begin(),
                  view.support_overrides.end(), [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
    return false;
  // h counts the open rows matched so far. With view rows A open, B closed, C open and a key
  // holding A, C: A matches entry 0, B is skipped, C matches entry 1, and h ends at 2, the key's
  // size. The order of open rows counts, so C before A would be a mismatch.
  size_t h = 0;
  for (const auto& row : view.hinges) {
    if (row.closed) continue;
    // The size test comes first, so a view with more open rows than the key returns here instead
    // of reading past the end.
    if (h >= k.open_hinges.size() || !(k.open_hinges[h] == row)) return false;
    ++h;
  }
  // Catches the opposite case, a key with open rows left over once the view's rows have run out.
  if (h != k.open_hinges.size()) return false;
  if (!std::equal(k.section_overrides.begin(), k.section_overrides.end(), view.section_overrides.begin(),
                  view.section_overrides.end(), [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
    return false;
  // Cable lengths are compared as exact doubles, so the smallest change of an active cable's
  // length gives a different key.
  return std::equal(k.cables.begin(), k.cables.end(), view.active_cables.begin(), view.active_cables.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; });
}

// The key owns copies, because the view mostly holds references to the caller's containers, which
// may change after the model has been cached.
ActiveSetKey key_of(const ActiveView& view) {
  ActiveSetKey k;
  k.bars.assign(view.active_bars.begin(), view.active_bars.end());
  k.supports.assign(view.active_supports.begin(), view.active_supports.end());
  k.support_overrides = sorted_pairs(view.support_overrides);
  // Closing a hinge drops its row from the key and so changes the active set, while a row that is
  // already closed makes no difference to it.
  for (const auto& h : view.hinges)
    if (!h.closed) k.open_hinges.push_back(h);
  k.section_overrides = sorted_pairs(view.section_overrides);
  k.cables = sorted_pairs(view.active_cables);
  return k;
}

// An override whose node has no support in the working model is ignored: it adds nothing. The
// result is true as soon as one node matches, even if the override equals the support it replaces.
bool apply_support_overrides(Model& working, const std::map<int64_t, vlx_model::Support>& overrides) {
  bool any = false;
  for (auto& s : working.supports) {
    auto it = overrides.find(s.node);
    if (it == overrides.end()) continue;
    s = it->second;
    any = true;
  }
  return any;
}

// The two ends of a cable are tested separately, so one cable may give zero, one or two nodes. A
// node shared by several cables appears once in the set.
std::unordered_set<int64_t> supported_anchors(const Model& model, const ActiveView& view) {
  std::unordered_set<int64_t> out;
  if (view.active_cables.empty()) return out;
  for (const auto& c : model.cable_elements)
    if (view.active_cables.contains(c.id))
      for (int64_t node : {c.n1, c.n2})
        if (view.active_supports.contains(node)) out.insert(node);
  return out;
}

std::unordered_set<int64_t> view_reached_nodes(const Model& model, const ActiveView& view) {
  HintedFind active(view.active_bars);
  return reached_nodes(model, [&](int64_t id) { return active.contains(id); }, supported_anchors(model, view));
}

// Starts from a fresh structure each time and leaves the full model untouched. The flag reports
// overrides and rebindings; holding idle nodes does not set it, and build_working picks its checks
// on that basis.
Model view_working_model(const Model& model, const ActiveView& view, bool* changed,
                         const std::unordered_set<int64_t>& also_reached) {
  const std::unordered_set<int64_t> bars(view.active_bars.begin(), view.active_bars.end());
  const std::unordered_set<int64_t> supports(view.active_supports.begin(), view.active_supports.end());
  Model working = active_structure(model, bars, supports, view.hinges);
  bool any = apply_support_overrides(working, view.support_overrides);
  // Idle nodes are held after the overrides, which replace kept supports
  // only.
  std::unordered_set<int64_t> standing = supported_anchors(model, view);
  standing.insert(also_reached.begin(), also_reached.end());
  tangent::hold_idle_nodes(model, working, standing);
  if (!view.section_overrides.empty())
    for (auto& b : working.bars) {
      // Bars without a rebinding keep their own section. Here too a match counts as a change
      // without comparing the old and new ids.
      auto it = view.section_overrides.find(b.id);
      if (it == view.section_overrides.end()) continue;
      b.section = it->second;
      any = true;
    }
  if (changed) *changed = any;
  return working;
}

// Entry k belongs to bar k of the model, so callers can index by bar position. The first bar whose
// material or section does not resolve ends the whole computation with an error naming that bar.
Result<std::vector<std::array<double, 3>>, PhasingError> bar_rigidities(const Model& model,
                                                                      const vlx_model::Index& index) {
  std::vector<std::array<double, 3>> out;
  out.reserve(model.bars.size());
  for (const auto& b : model.bars) {
    auto m = vlx_model::lookup(index.materials, b.material);
    if (!m)
      return Err{AnalysisError(
          vlx_assembly::AssemblyError::bad_reference(vlx_text::format("phasing: bar {} material", b.id)))};
    auto s = vlx_model::lookup(index.sections, b.section);
    if (!s)
      return Err{AnalysisError(
          vlx_assembly::AssemblyError::bad_reference(vlx_text::format("phasing: bar {} section", b.id)))};
    const double e = model.materials[*m].e;
    // The abscissa 0.5 is the middle of the bar, so a section that varies along it is represented
    // by its mid-length values alone.
    const vlx_model::Props p = vlx_model::props_at(model.sections[*s].kind, 0.5);
    out.push_back({e * p.sx, e * p.iy, e * p.iz});
  }
  return out;
}

// The pointer leads into the model's own section list, so it holds only while that list is
// unchanged.
const vlx_model::SectionKind* varying_section(const Model& model, const vlx_model::Index& index,
                                              const std::map<int64_t, int64_t>& section_overrides, size_t pos) {
  int64_t id = model.bars[pos].section;
  if (!section_overrides.empty()) {
    auto it = section_overrides.find(model.bars[pos].id);
    if (it != section_overrides.end()) id = it->second;
  }
  auto s = vlx_model::lookup(index.sections, id);
  // Alternative 0 of the section kind is treated as the one that does not vary. An id that does
  // not resolve also gives null, so null alone does not tell the two cases apart.
  return s && model.sections[*s].kind.index() != 0 ? &model.sections[*s].kind : nullptr;
}

// The context keeps pointers to the model and the law, not copies: both must outlive it and the
// contexts branched from it. Bar positions, rigidities and lengths are computed once here, so the
// model's bars must not be reordered or edited afterwards.
Result<PhasingCtx, PhasingError> PhasingCtx::make(const Model& model,
                                                  const vlx_model::creep::TimeDependentConcrete& law, double t0) {
  if (auto d = law_defect(law)) return Err{AnalysisError::invalid_input(std::move(*d))};
  if (!std::isfinite(t0)) return Err{AnalysisError::invalid_input(vlx_text::format("phasage clock start t0 = {} is not finite", t0))};
  // Has to come before the loops below, which dereference material and node lookups without
  // testing them.
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  PhasingCtx ctx;
  ctx.model_ = &model;
  ctx.law_ = &law;
  ctx.index_ = std::move(index).value();
  for (size_t p = 0; p < model.bars.size(); ++p) ctx.bar_pos_[model.bars[p].id] = p;
  for (size_t p = 0; p < model.cable_elements.size(); ++p) ctx.cable_pos_[model.cable_elements[p].id] = p;
  auto rig = bar_rigidities(model, ctx.index_);
  if (!rig) return Err{std::move(rig).error()};
  ctx.rigidities_ = std::move(rig).value();
  ctx.bar_e_.reserve(model.bars.size());
  ctx.bar_length_.reserve(model.bars.size());
  for (const auto& b : model.bars) {
    // Validation has resolved every material and end node.
    ctx.bar_e_.push_back(model.materials[*vlx_model::lookup(ctx.index_.materials, b.material)].e);
    const auto& a = model.nodes[*vlx_model::lookup(ctx.index_.nodes, b.n1)];
    const auto& c = model.nodes[*vlx_model::lookup(ctx.index_.nodes, b.n2)];
    // Values along a bar are read over its flexible part, as the solve of
    // each increment recovers them.
    ctx.bar_length_.push_back(vlx_model::flexible_length(a.pos, c.pos, b));
  }
  // Counts start at zero on first access, so a node with two bar ends and one support record gets
  // 3, while a node nothing reaches has no entry at all.
  for (const auto& b : model.bars) ++ctx.node_reach_[b.n1], ++ctx.node_reach_[b.n2];
  for (const auto& c : model.cable_elements) ++ctx.node_reach_[c.n1], ++ctx.node_reach_[c.n2];
  for (const auto& s : model.supports) ++ctx.node_reach_[s.node];
  ctx.t0_start_ = t0;
  ctx.length_tol_ = vlx_model::length_tolerance(model);
  return ctx;
}

// Gives a state other increments can be added into: a model of 3 nodes gets 18 zero displacements
// and 18 zero reactions, and each bar already carries its id and flexible length, in model order.
statics::CaseResult PhasingCtx::zero_increment() const {
  statics::CaseResult c;
  c.case_id = kNoLoadCase;
  c.non_superposable = true;
  c.u_full.assign(6 * model_->nodes.size(), 0.0);
  c.reactions.assign(6 * model_->nodes.size(), 0.0);
  c.bar_forces.resize(model_->bars.size());
  for (size_t i = 0; i < model_->bars.size(); ++i)
    c.bar_forces.set_constants(i, statics::BarConstants{model_->bars[i].id, bar_length_[i]});
  return c;
}

// A null pointer is a success here, meaning the set has no bar; callers must test for it before
// use. The context's own cache is not touched, so the caller decides where the result is stored.
Result<std::shared_ptr<const PhasingCtx::Cache>, PhasingError> PhasingCtx::build_working(
    const ActiveView& view) const {
  ActiveSetKey key = key_of(view);
  // 6. The working model of this active set.
  bool changed = false;
  Model working = view_working_model(*model_, view, &changed);
  // 7. No bar: nothing to build.
  if (working.bars.empty()) return std::shared_ptr<const Cache>{};
  // 8. Checks, then assembly and factorisation.
  vlx_model::Index index;
  // An override or rebinding brings in data that has to be checked with the rest, hence the full
  // validation. Otherwise the parts come from a model already validated in make, and an index plus
  // the restraint check suffice. That check is still needed, since part of a restrained structure
  // can be free to move.
  if (changed) {
    auto v = vlx_model::validate(working);
    if (!v) return Err{AnalysisError(std::move(v).error())};
    index = std::move(v).value();
  } else {
    auto v = vlx_model::build_index(working);
    if (!v) return Err{AnalysisError(std::move(v).error())};
    index = std::move(v).value();
    auto r = vlx_model::check_translational_restraint(working);
    if (!r) return Err{AnalysisError(std::move(r).error())};
  }
  auto pipeline = statics::StaticPipeline::build_prevalidated(working, std::move(index), statics::AllFixed::Solve);
  if (!pipeline) return Err{std::move(pipeline).error()};
  std::vector<size_t> full_pos;
  full_pos.reserve(working.bars.size());
  for (const auto& b : working.bars) {
    auto it = bar_pos_.find(b.id);
    // The model's bar count marks a bar with no place in the model. It is one past the last valid
    // position, and add_working tests for it before indexing.
    full_pos.push_back(it == bar_pos_.end() ? model_->bars.size() : it->second);
  }
  return std::shared_ptr<const Cache>(std::make_shared<Cache>(
      Cache{std::move(key), std::move(working), std::move(pipeline).value(), std::move(full_pos)}));
}

// The key is set even when no model is at hand, so branches can recognise the set and build for it
// later.
std::shared_ptr<PhasingCtx::ForkPoint> PhasingCtx::fork_point(const ActiveView& view) const {
  auto at = std::make_shared<ForkPoint>();
  at->key = key_of(view);
  if (cache_ && key_matches(cache_->key, view)) {
    at->cache = cache_;
    // Uses up the flag with an empty call, so the branches skip the build and read the cache set
    // just above.
    vlx_pool::call_once(at->once, [] {});
  }
  return at;
}

// The private copy shares the cache pointer and copies the in-use flag and the build count. These
// are reset so that the branch can solve independently of its parent and counts its own builds
// from zero.
PhasingCtx PhasingCtx::branch(std::shared_ptr<ForkPoint> at) const {
  PhasingCtx ctx(*this);
  ctx.cache_.reset();
  ctx.cache_in_use_ = false;
  ctx.builds_ = 0;
  ctx.fork_point_ = std::move(at);
  return ctx;
}

// An empty optional means a zero increment, either because there are no loads or because the set
// has no bar. The method is const but changes the mutable cache, so one context runs one increment
// at a time; parallel work needs a branch each.
Result<std::optional<statics::CaseResult>, PhasingError> PhasingCtx::solve_working(const ActiveView& view,
                                                                         std::vector<Load> loads) const {
  // 1. Every bar load must name an active bar.
  if (auto r = check_loaded_bars_active(view, loads); !r) return Err{std::move(r).error()};
  // 2. With active cables solve_increment takes the coupled road; the
  //    direct additions never run then.
  if (!view.active_cables.empty()) vlx_base::panic("phasing: linear increment with active cables");
  // 3. No load, no increment.
  if (loads.empty()) return std::optional<statics::CaseResult>{};

  // 4-5. Key, then the cache taken for the rest of the call.
  if (cache_in_use_) vlx_base::panic("phasing: working-model cache already in use");
  cache_in_use_ = true;
  // Clears the flag on each way out of the call, the early error returns included. Without it, one
  // failed increment would make the next one panic.
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{cache_in_use_};

  // With a single entry, going from set A to B and back to A builds or fetches three times, while
  // repeated increments on A do so once.
  if (!cache_ || !key_matches(cache_->key, view)) {
    std::shared_ptr<const Cache> built;
    if (fork_point_ && key_matches(fork_point_->key, view)) {
      ForkPoint& at = *fork_point_;
      // The outcome is stored in the fork point rather than returned, so that contexts waiting on
      // the flag find the same model or error.
      vlx_pool::call_once(at.once, [&] {
        auto b = build_working(view);
        if (b) at.cache = std::move(b).value();
        else at.error.emplace(std::move(b).error());
      });
      // Copied, not moved, because other branches may still read the same error.
      if (at.error) return Err{*at.error};
      built = at.cache;
    } else {
      auto b = build_working(view);
      if (!b) return Err{std::move(b).error()};
      built = std::move(b).value();
    }
    // 7. No bar: the loads have no effect.
    if (!built) return std::optional<statics::CaseResult>{};
    // Reached only with a usable model: a failed build or a set without bars leaves the previous
    // cached model in place and the count unchanged.
    cache_ = std::move(built);
    ++builds_;
  }

  // 9. One load case on the cached pipeline.
  std::vector<vlx_model::LoadCase> cases(1);
  cases[0].id = kNoLoadCase;
  cases[0].name = std::string(kIncrementLoads);
  cases[0].loads = std::move(loads);
  {
    // The loads are checked against the working model on each increment, since the cached model
    // was built without any.
    auto v = vlx_model::validate_load_case(cache_->model, cache_->pipeline.index(), cases[0], kIncrementLoads);
    if (!v) return Err{AnalysisError(std::move(v).error())};
  }
  auto solved = cache_->pipeline.solve_cases_prepared(cache_->model, cases);
  if (!solved) return Err{std::move(solved).error()};
  return std::optional<statics::CaseResult>(std::move((*solved)[0]));
}

// Nodal values are added directly, then bars one by one through their position in the full layout.
// The spans moved by the bar additions are gathered per target and merged once at the end.
void PhasingCtx::add_working(const statics::CaseResult& w, std::initializer_list<statics::CaseResult*> targets) const {
  // The working model keeps the model's nodes in the model's order.
  for (statics::CaseResult* target : targets) statics::add_nodal(*target, w);
  // Each bar's place is found once for every target: from the cached working
  // model's bar order when the case follows it, else by id.
  const std::vector<size_t>* order = cache_ ? &cache_->full_pos : nullptr;
  std::vector<statics::MovedSpans> moved(targets.size());
  for (size_t k = 0; k < w.bar_forces.size(); ++k) {
    const int64_t id = w.bar_forces.bar(k);
    size_t pos;
    // The cached order is a shortcut, confirmed by comparing ids. For model bars 10, 20, 30 with
    // 10 and 30 active, full_pos is 0, 2: working bar 1 gives position 2, whose id 30 matches. The
    // range tests must precede the indexing, as they also reject the marker for an unplaced bar.
    if (order && k < order->size() && (*order)[k] < model_->bars.size() && model_->bars[(*order)[k]].id == id) {
      pos = (*order)[k];
    } else {
      auto it = bar_pos_.find(id);
      if (it == bar_pos_.end()) continue;
      pos = it->second;
    }
    size_t t = 0;
    for (statics::CaseResult* target : targets) {
      // A target with fewer bars than the model is left alone for positions beyond its end.
      if (pos < target->bar_forces.size()) statics::add_bar(*target, pos, w, k, moved[t]);
      ++t;
    }
  }
  size_t t = 0;
  for (statics::CaseResult* target : targets) statics::merge_spans(*target, moved[t++]);
}

Result<statics::CaseResult, PhasingError> PhasingCtx::solve_increment(const ActiveView& view,
                                                                      const std::vector<double>& base,
                                                                      std::vector<Load> loads) const {
  // While a cable is active every increment is the coupled one, after the
  // same check of the loaded bars.
  if (!view.active_cables.empty()) {
    if (auto r = check_loaded_bars_active(view, loads); !r) return Err{std::move(r).error()};
    // Empty entering and override lists mean that the active cables take part at their current
    // lengths and no new cable comes in.
    return solve_increment_cables(view, base, std::move(loads), cable_specs(view.active_cables, {}, {}));
  }
  auto w = solve_working(view, std::move(loads));
  if (!w) return Err{std::move(w).error()};
  // 10. Back to the full layout.
  statics::CaseResult out = zero_increment();
  // Without a working case, the zero increment is returned as it stands, still in full layout.
  if (*w) add_working(**w, {&out});
  return out;
}

// For views without active cables: solve_working panics if there is one. The targets are touched
// only after a successful solve, so on an error they keep their previous values.
vlx_base::Status<PhasingError> PhasingCtx::add_increment(const ActiveView& view, std::vector<Load> loads,
                                                         std::initializer_list<statics::CaseResult*> targets) const {
  auto w = solve_working(view, std::move(loads));
  if (!w) return Err{std::move(w).error()};
  if (*w) add_working(**w, targets);
  return vlx_base::Unit{};
}

}  // namespace vlx_analysis::phasing
