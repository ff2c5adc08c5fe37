// Recovery of one solved case from its pieces.
#include "analysis/case_recovery.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include "analysis/case_span_actions.hpp"
#include "assembly/load_vectors.hpp"
#include "base/panic.hpp"

namespace vlx_analysis {

using vlx_assembly::BarKinematics;
using vlx_elements::Vec12;

namespace {

// The bar a bar load acts on; absent for nodal forces, support
// displacements and self weight.
std::optional<vlx_model::Id> loaded_bar(const vlx_model::Load& load) {
  // The branch is picked at compile time by whether the load type has a bar member, so it needs no
  // list of load kinds.
  return std::visit(
      [](const auto& l) -> std::optional<vlx_model::Id> {
        if constexpr (requires { l.bar; }) return l.bar;
        else return std::nullopt;
      },
      load);
}

}  // namespace

// Returns an empty vector when no bar has a release. Otherwise it copies every bar, released or
// not, so that a bar keeps the same position in both lists.
std::vector<BarKinematics> released_bar_copies(const std::vector<BarKinematics>& bars) {
  bool any_release = false;
  for (const auto& b : bars) any_release = any_release || !b.release.empty();
  if (!any_release) return {};
  std::vector<BarKinematics> out = bars;
  for (auto& b : out) b.release = vlx_elements::ReleaseOp();
  return out;
}

// Has three outcomes. The result is empty when the frame holds no unreleased records, one zero
// vector per bar when no load of the case matters to a released bar, and the assembled end loads
// otherwise. The caller tests for empty first and then indexes by bar position.
std::vector<Vec12> unreleased_end_loads(const RecoveryFrame& frame, const vlx_model::LoadCase& lc) {
  if (frame.unreleased_bars.empty()) return {};
  vlx_model::LoadCase bar_loads;
  bar_loads.id = lc.id;
  for (const auto& load : lc.loads) {
    // Self weight names no bar, so it is kept whole. A load that names a bar is kept only if that
    // bar is found and has a release, since the result is read at released bars alone.
    bool keep = vlx_model::kind_of(load) == vlx_model::LoadKind::SelfWeight;
    if (auto bar = loaded_bar(load)) {
      auto p = vlx_model::lookup(frame.index.bars, *bar);
      keep = p && *p < frame.bars.size() && !frame.bars[*p].release.empty();
    }
    if (keep) bar_loads.loads.push_back(load);
  }
  // Zeros rather than an empty vector: the caller takes empty as a reason to skip the released
  // rotations, which are needed even on a bar without load.
  if (bar_loads.loads.empty()) return std::vector<Vec12>(frame.bars.size(), Vec12::Zero());
  auto lv = vlx_assembly::assemble_loads(bar_loads, frame.index, frame.unreleased_bars, frame.map, frame.rotations);
  // The same loads assembled without trouble on the released records.
  if (!lv) vlx_base::panic("unreleased load assembly failed: " + lv.error().message());
  return std::move(lv.value().bar_end_loads);
}

// Expands the solution and the imposed displacements to the full vector, then hands over to
// recover_displaced_case. bar_end_loads needs an entry for each bar of the frame, as it is indexed
// by bar position without a check.
CaseResult recover_solved_case(const RecoveryFrame& frame, const vlx_model::Model& model,
                               const vlx_model::LoadCase& lc, Eigen::Ref<const Eigen::VectorXd> solution,
                               const std::vector<double>& full, const std::vector<Vec12>& bar_end_loads,
                               const ImposedList& imposed, const SelfWeightTable& weights,
                               const std::vector<SpanBar>& standing) {
  return recover_displaced_case(frame, model, lc, scatter_full_displacements(frame.map, frame.rotations, solution, imposed),
                                full, [&](size_t b) { return bar_end_loads[b]; }, weights, standing);
}

CaseResult recover_displaced_case(const RecoveryFrame& frame, const vlx_model::Model& model,
                                  const vlx_model::LoadCase& lc, std::vector<double> u_full,
                                  const std::vector<double>& full, const BarEndLoadsAt& bar_end_loads,
                                  const SelfWeightTable& weights, const std::vector<SpanBar>& standing) {
  CaseResult out;
  out.case_id = lc.id;
  out.u_full = std::move(u_full);
  const CaseSpanLoads spans(frame.bars, lc.loads, frame.index.bars, &weights);
  const std::vector<Vec12> unreleased = unreleased_end_loads(frame, lc);
  std::vector<double> acc(out.u_full.size(), 0.0);
  // Reuses the frame's table when there is one, so that cases can share it; otherwise it is built
  // for this case.
  SharedBarConstants constants = frame.constants ? frame.constants : bar_constants_table(model, frame.bars);
  const bool derived = frame.placements != nullptr;
  out.bar_forces = derived ? BarResults(std::move(constants), frame.placements,
                                        std::make_shared<const std::vector<double>>(out.u_full))
                           : BarResults(std::move(constants));
  BarResults::Block scratch;
  const bool from_base = spans.any() && frame.span_base != nullptr;
  // Must come before the loop, whose set_span_load calls write over this base, and is closed by
  // settle_span_loads after the last bar.
  if (from_base) out.bar_forces.start_from_span_loads(*frame.span_base);
  for (size_t b = 0; b < frame.bars.size(); ++b) {
    const BarKinematics& bk = frame.bars[b];
    Vec12 d;
    for (int k = 0; k < 6; ++k) {
      // Six consecutive entries per node: for n1 = 3 and k = 2 this reads u_full[20].
      d[k] = out.u_full[6 * bk.n1 + k];
      d[6 + k] = out.u_full[6 * bk.n2 + k];
    }
    BarRecovery rec = recover_bar_forces(bk, d);
    for (int k = 0; k < 6; ++k) {
      // Bars meeting at a node add up here, so after the loop acc holds the total bar end force on
      // every degree of freedom.
      acc[6 * bk.n1 + k] += rec.g[k];
      acc[6 * bk.n2 + k] += rec.g[6 + k];
    }
    const bool released = !unreleased.empty() && !bk.release.empty();
    const Vec12 loads = bar_end_loads(b);
    // Has to run before bar_end_values, which reads the rec.d_local handed over here.
    if (released) recover_released_rotations(bk, unreleased[b], rec.d_local);
    if (!derived) {
      bar_end_values(rec, loads, out.bar_forces.f_local(b), out.bar_forces.d_local(b));
    } else {
      // Derived on read, except at released ends: their rotations came from
      // the condensation, not from the node displacements.
      bar_end_values(rec, loads, out.bar_forces.f_local(b), scratch);
      if (released) out.bar_forces.set_d_local(b, scratch);
    }
    if (spans.any()) out.bar_forces.set_span_load(b, spans.at(b));
  }
  if (from_base) out.bar_forces.settle_span_loads();
  // The reactions take the sums' place: no second block of that size.
  const size_t m = std::min(acc.size(), full.size());
  // Reaction = bar forces less applied load: with a sum of 10 and a load of 4, the support gives
  // 6. Entries past the end of full are set to zero below, not left as raw sums.
  for (size_t k = 0; k < m; ++k) acc[k] = acc[k] - full[k];
  for (size_t k = m; k < acc.size(); ++k) acc[k] = 0.0;
  out.reactions = std::move(acc);
  out.spans = case_span_actions(model, standing, frame.bars, lc.loads, frame.index.bars);
  out.non_superposable = false;
  return out;
}

}  // namespace vlx_analysis
