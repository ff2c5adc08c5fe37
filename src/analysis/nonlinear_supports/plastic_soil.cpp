// The two initial-stress soil drivers on one factorisation per call.
#include "analysis/nonlinear_supports/plastic_soil.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "analysis/statics/recovery.hpp"
#include "analysis/statics/span_recovery.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/load_vectors.hpp"
#include "model/printed.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::nonlinear_supports {
namespace {

using vlx_base::Err;
using vlx_model::Model;
using vlx_text::format;

// Limits the force of elastic soil, at node springs or along bars, without changing the stiffness.
// Both drivers check their records, build one pipeline and hand three callbacks to fixed_point,
// which repeats for each load case: add the current corrections as loads, solve, and derive new
// corrections from the elastic soil force. A correction is the clamped force minus the elastic
// one, so once it stops changing the structure feels the clamped force. Corrections are indexed by
// record, in the order of the caller's list, and the callbacks share that indexing.
constexpr const char* kRejected =
    "one Newton loop over the soil and the cables together, which the module does not have";
// Counts solves of one load case, not of the whole run, since the counter restarts with each case.
constexpr uint64_t kDefaultCap = 2000;

AnalysisError unsupported(std::string text) { return AnalysisError(vlx_model::ModelError::unsupported(std::move(text))); }

// One record's share of an iteration: its elastic value and new correction.
struct Update {
  // A force or moment for a node spring, a force per length for a bar. Only the first pass's
  // values enter the convergence scale.
  double e = 0.0;
  double c = 0.0;
};

// The frame of both drivers: per case, corrections from zero until the
// largest change is at most 1e-10 x max(1, first largest |e|).  `add_loads`
// appends the correction loads to the case copy (or fails), `evaluate`
// reads each record's update from a solved case (and the case solved),
// `report` adds what the soil carries beyond the reactions to the result.
template <class AddLoads, class Evaluate, class Report>
vlx_base::Result<statics::StaticResults, AnalysisError> fixed_point(const Model& model,
                                                                    const statics::StaticPipeline& pipeline,
                                                                    size_t n_records, uint64_t cap, const char* label,
                                                                    AddLoads&& add_loads, Evaluate&& evaluate,
                                                                    Report&& report, vlx_base::StopCheck& stop) {
  statics::StaticResults out;
  for (const vlx_model::LoadCase& lc : model.load_cases) {
    // Each case starts from uncorrected soil, so its result does not depend on the order of the
    // cases.
    std::vector<double> c(n_records, 0.0);
    std::vector<Update> upd(n_records);
    uint64_t counter = 0;
    double s = 1.0;
    for (;;) {
      if (stop.requested()) return Err{AnalysisError::not_converged(label, counter)};
      // A fresh copy on each pass makes the new corrections replace the old ones; adding to the
      // previous copy would pile them up.
      vlx_model::LoadCase work = lc;
      if (auto st = add_loads(work, c); !st) return Err{std::move(st).error()};
      auto solved = pipeline.solve_case(work);
      if (!solved) return Err{std::move(solved).error()};
      if (auto st = evaluate(work, *solved, upd); !st) return Err{std::move(st).error()};
      double delta = 0.0;
      for (size_t i = 0; i < n_records; ++i) {
        // The scale is frozen after the first pass, so the tolerance does not drift with the
        // iterates. A first largest |e| of 3000 gives a tolerance of 3e-7; values below 1 leave it
        // at 1e-10.
        if (counter == 0) s = std::max(s, std::fabs(upd[i].e));
        delta = std::max(delta, std::fabs(upd[i].c - c[i]));
      }
      // If nothing reaches its limit, the first corrections are all zero and the case ends here
      // after one solve, with the plain elastic result.
      if (delta <= 1e-10 * s) {
        // Recovers with `work`, whose loads are those that produced `solved`. Loads and
        // displacements must belong to the same pass for the recovered forces to balance.
        auto cr = pipeline.recover_case_result(model, work, std::move(solved).value());
        if (!cr) return Err{std::move(cr).error()};
        // The recovery counts the corrections as loads, so the soil's share of
        // the reactions is its elastic force alone.  The soil carries the
        // clamped force: the corrections of the final displacements are
        // handed back to it by `report`.
        for (size_t i = 0; i < n_records; ++i) c[i] = upd[i].c;
        if (auto st = report(*cr, c); !st) return Err{std::move(st).error()};
        // The clamp makes the response depend on the load level, so results of separate cases
        // cannot be added or scaled.
        cr->non_superposable = true;
        out.cases.push_back(std::move(cr).value());
        break;
      }
      for (size_t i = 0; i < n_records; ++i) c[i] = upd[i].c;
      // A cap of 1 therefore allows one solve, which must already meet the tolerance.
      if (++counter >= cap) return Err{AnalysisError::not_converged(label, cap)};
    }
  }
  out.node_index = statics::StaticPipeline::node_index(model.nodes);
  out.dofs_per_node = 6;
  return out;
}

vlx_base::Result<statics::StaticPipeline, AnalysisError> build_pipeline(const Model& model) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  return statics::StaticPipeline::build_prevalidated(model, std::move(index).value());
}

// Any support on the node with a non-zero angle counts, whatever its kind.
bool skew_node(const Model& m, int64_t node) {
  for (const auto& s : m.supports)
    if (s.node == node && s.rot_alpha && *s.rot_alpha != 0.0) return true;
  return false;
}

// Takes the first elastic support at the node that has a value for this component. With none it
// returns 0, so the elastic force is 0 and the correction is just 0 clamped to the band.
double spring_stiffness(const Model& m, const SoilSpring& sp) {
  for (const auto& s : m.supports) {
    if (s.node != sp.node) continue;
    const auto* e = std::get_if<vlx_model::SupportElasticDiag>(&s.kind);
    if (e && sp.dof < 6 && e->k[sp.dof]) return *e->k[sp.dof];
  }
  return 0.0;
}

}  // namespace

vlx_base::Result<statics::StaticResults, AnalysisError> solve_static_plastic_soil_capped(
    const Model& model, const std::vector<SoilSpring>& springs, std::optional<uint64_t> max_iterations,
    vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported("the plastic/no-tension Winkler soil driver", kRejected)};
  if (springs.empty() || model.load_cases.empty()) return statics::solve_static(model);
  // A spring is read and corrected in global components; at a skew support
  // those differ from the node axes in which the spring acts, except along
  // and about Z.  A band without a clamped value is refused as well.
  for (size_t i = 0; i < springs.size(); ++i) {
    const SoilSpring& sp = springs[i];
    // Must come first: dof later indexes the component names, the six force fields and the
    // displacement vector.
    if (sp.dof > 5)
      return Err{unsupported(format("soil spring {} (node {}): dof {} must be a SPATIALE index in 0..6", i, sp.node,
                                    sp.dof))};
    if (sp.dof != 2 && sp.dof != 5 && skew_node(model, sp.node))
      return Err{unsupported(format(
          "soil spring {} (node {}): ROT support frames are not in the soil-spring surface", i, sp.node))};
    // The negated comparison also refuses NaN, and std::clamp needs lower <= upper. Infinite
    // bounds pass, which leaves that side of the spring unlimited.
    if (!(sp.f_lo <= sp.f_hi))
      return Err{unsupported(format("soil spring {} (node {}): f_lo = {} and f_hi = {} must satisfy f_lo <= f_hi", i,
                                    sp.node, sp.f_lo, sp.f_hi))};
  }
  const uint64_t cap = max_iterations ? *max_iterations : kDefaultCap;
  constexpr const char* kLabel = "nonlinear Winkler soil";
  if (cap == 0) return Err{AnalysisError::not_converged(kLabel, 0)};
  auto pipeline = build_pipeline(model);
  if (!pipeline) return Err{std::move(pipeline).error()};
  const auto node_pos = statics::StaticPipeline::node_index(model.nodes);
  std::vector<double> k(springs.size());
  for (size_t i = 0; i < springs.size(); ++i) k[i] = spring_stiffness(model, springs[i]);

  auto add_loads = [&](vlx_model::LoadCase& work, const std::vector<double>& c) -> vlx_base::Status<AnalysisError> {
    for (size_t i = 0; i < springs.size(); ++i) {
      // A spring within its band adds no load, so the node and component checks below concern only
      // springs that are being corrected.
      if (c[i] == 0.0) continue;
      const SoilSpring& sp = springs[i];
      if (!node_pos.count(sp.node))
        return Err{AnalysisError(vlx_model::ModelError::load_case_missing(work.id, format("node {}", sp.node)))};
      if (!vlx_model::dof_active(model.option, static_cast<int>(sp.dof)))
        return Err{unsupported(format("nodal force on node {} (case {}) has a non-zero {} component ({}), which is "
                                      "inactive under {}",
                                      sp.node, work.id, vlx_model::kDofNames[sp.dof], c[i],
                                      vlx_model::option_name(model.option)))};
      vlx_model::NodalForce f;
      f.node = sp.node;
      // The order of this table must match the dof numbering, 0 to 2 for forces and 3 to 5 for
      // moments.
      double* comp[6] = {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz};
      *comp[sp.dof] = c[i];
      work.loads.emplace_back(f);
    }
    return vlx_base::Unit{};
  };
  auto evaluate = [&](const vlx_model::LoadCase&, const statics::SolvedCase& solved,
                      std::vector<Update>& upd) -> vlx_base::Status<AnalysisError> {
    for (size_t i = 0; i < springs.size(); ++i) {
      const auto p = node_pos.find(springs[i].node);
      const double u = p == node_pos.end() ? 0.0 : solved.u_full[6 * p->second + springs[i].dof];
      const double e = -k[i] * u;
      // With k = 100, u = 0.3 and a band of -20 to 0, e is -30 and the correction is 30 - 20 = 10,
      // so the node feels -30 + 10 = -20. A lower bound of 0 would give 30 and cancel the pull
      // entirely.
      upd[i] = {e, k[i] * u + std::clamp(e, springs[i].f_lo, springs[i].f_hi)};
    }
    return vlx_base::Unit{};
  };
  auto report = [&](statics::CaseResult& cr, const std::vector<double>& c) -> vlx_base::Status<AnalysisError> {
    // A case holding only the corrections is assembled, so none of the real loads reach the
    // reactions a second time.
    vlx_model::LoadCase soil;
    soil.id = cr.case_id;
    if (auto st = add_loads(soil, c); !st) return Err{std::move(st).error()};
    if (soil.loads.empty()) return vlx_base::Unit{};
    auto lv = vlx_assembly::assemble_loads(soil, pipeline->index(), pipeline->bars(), pipeline->dof_map(),
                                           pipeline->node_rotations());
    if (!lv) return Err{AnalysisError(std::move(lv).error())};
    const size_t m = std::min(cr.reactions.size(), lv->full.size());
    // Elastic reaction plus correction gives the clamped force, -30 + 10 = -20 in the example
    // above. Here k is a vector position and hides the stiffness array of that name.
    for (size_t k = 0; k < m; ++k) cr.reactions[k] += lv->full[k];
    return vlx_base::Unit{};
  };
  return fixed_point(model, *pipeline, springs.size(), cap, kLabel, add_loads, evaluate, report, stop);
}

vlx_base::Result<statics::StaticResults, AnalysisError> solve_static_plastic_soil_bars_capped(
    const Model& model, const std::vector<BarSoilCap>& caps, std::optional<uint64_t> max_iterations,
    vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported("the distributed pseudo-plastic soil driver", kRejected)};
  static constexpr const char* kAxis[4] = {"Fx", "Fy", "Fz", "Mx"};
  std::vector<size_t> bar_pos(caps.size());
  for (size_t j = 0; j < caps.size(); ++j) {
    const BarSoilCap& c = caps[j];
    if (!(std::isfinite(c.p_lim) && c.p_lim > 0.0))
      return Err{unsupported(format("bar soil cap {} (bar {}): p_lim = {} must be finite and > 0", j, c.bar, c.p_lim))};
    if (!c.pos && !c.neg)
      return Err{unsupported(format("bar soil cap {} (bar {}): at least one of POS/NEG must admit the reaction", j, c.bar))};
    // Refusing Mx here keeps the axis within 0 to 2, which the three-entry load table and the row
    // of the bar frame rely on.
    if (c.axis == SoilAxis::Mx)
      return Err{unsupported(format("bar soil cap {} (bar {}): torsional (Mx) distributed-soil caps are not supported "
                                    "(no distributed twisting-moment load class)",
                                    j, c.bar))};
    // Two caps on one bar and axis would each correct the same bed force, so the excess would be
    // removed twice. Different axes of one bar may each have a cap.
    for (size_t i = 0; i < j; ++i)
      if (caps[i].bar == c.bar && caps[i].axis == c.axis)
        return Err{unsupported(format("bar soil cap {}: duplicate cap on bar {} axis {} (no silent overwrite)", j, c.bar,
                                      kAxis[static_cast<int>(c.axis)]))};
    auto it = std::find_if(model.bars.begin(), model.bars.end(), [&](const vlx_model::Bar& b) { return b.id == c.bar; });
    if (it == model.bars.end()) return Err{unsupported(format("bar soil cap {}: bar {} does not exist", j, c.bar))};
    if (!it->soil_zones.empty())
      return Err{unsupported(format("bar soil cap {} (bar {}): per-zone soil is not supported with a plastic cap (the "
                                    "legacy solver allows one soil layer per plastic bar; discretize into bars)",
                                    j, c.bar))};
    const int a = static_cast<int>(c.axis);
    // A bar without soil gets a modulus of 0 and is refused just below. The choice relies on
    // SoilAxis numbering the axes in the order of kAxis.
    const double modulus = !it->soil ? 0.0 : a == 0 ? it->soil->kfx : a == 1 ? it->soil->kfy : it->soil->kfz;
    if (!(std::isfinite(modulus) && modulus > 0.0))
      return Err{unsupported(format("bar soil cap {} (bar {}): no elastic Winkler bed on axis {} (modulus {}) to cap", j,
                                    c.bar, kAxis[a], modulus))};
    // Kept as a position because the pipeline's bars and the recovered forces are looked up by
    // position, not by id.
    bar_pos[j] = static_cast<size_t>(it - model.bars.begin());
  }
  // Comes after the checks, so a bad cap is reported even when the model has no load cases.
  if (caps.empty() || model.load_cases.empty()) return statics::solve_static(model);
  const uint64_t cap = max_iterations ? *max_iterations : kDefaultCap;
  constexpr const char* kLabel = "distributed plastic soil";
  if (cap == 0) return Err{AnalysisError::not_converged(kLabel, 0)};
  auto pipeline = build_pipeline(model);
  if (!pipeline) return Err{std::move(pipeline).error()};

  struct Cell {
    // Points into the pipeline's own bars, so the pipeline must stay in place while the cells are
    // used.
    const vlx_assembly::BarKinematics* kin = nullptr;
    double lo = 0.0, hi = 0.0;
    int axis = 0;
  };
  std::vector<Cell> cells(caps.size());
  for (size_t j = 0; j < caps.size(); ++j) {
    const BarSoilCap& c = caps[j];
    Cell& cell = cells[j];
    for (const auto& b : pipeline->bars())
      if (b.bar == bar_pos[j]) cell.kin = &b;
    // A direction that is not admitted gets a limit of 0. With p_lim = 50 and only pos set, the
    // band is 0 to 50. It always contains 0, so an unloaded bed needs no correction.
    cell.lo = c.neg ? -c.p_lim : 0.0;
    cell.hi = c.pos ? c.p_lim : 0.0;
    cell.axis = static_cast<int>(c.axis);
  }

  auto add_loads = [&](vlx_model::LoadCase& work, const std::vector<double>& c) -> vlx_base::Status<AnalysisError> {
    for (size_t j = 0; j < caps.size(); ++j) {
      if (c[j] == 0.0) continue;
      vlx_model::BarUniform u;
      u.bar = caps[j].bar;
      // The cap acts along the bar's own axes, so the correction must be given in the local frame
      // too.
      u.frame = vlx_model::LoadFrame::Local;
      double* comp[3] = {&u.wx, &u.wy, &u.wz};
      *comp[cells[j].axis] = c[j];
      work.loads.emplace_back(u);
    }
    return vlx_base::Unit{};
  };
  // The bed's force on each capped bar, from the exact solution of the bar
  // on its bed under the case's loads and the corrections.
  auto bed_of = [&](const statics::CaseResult& cr, const Cell& cell) {
    const size_t b = cell.kin->bar;
    return statics::bed_load_split(cr.bar_forces[b], cr.spans.find(b));
  };
  auto evaluate = [&](const vlx_model::LoadCase& work, const statics::SolvedCase& solved,
                      std::vector<Update>& upd) -> vlx_base::Status<AnalysisError> {
    // A full recovery is needed on every pass because the bed force depends on the displacements
    // along the bar, not only at its ends. `solved` is not moved from here, since fixed_point
    // still needs it for the final recovery.
    auto cr = pipeline->recover_case_result(model, work, solved);
    if (!cr) return Err{std::move(cr).error()};
    for (size_t j = 0; j < caps.size(); ++j) {
      const Cell& cell = cells[j];
      const auto split = bed_of(*cr, cell);
      // The mean bed force per length is what gets capped, not the pressure at each point, so a
      // peak within a long bar can exceed p_lim. Shorter bars follow the limit more closely.
      const double e = split ? split->total[static_cast<size_t>(cell.axis)] / cell.kin->length : 0.0;
      // With a band of 0 to 50, e = 80 gives -30 and e = -20 gives 20, which cancels the bed's
      // pull.
      upd[j] = {e, std::clamp(e, cell.lo, cell.hi) - e};
    }
    return vlx_base::Unit{};
  };
  // The soil reports its force at the nodes of its bars, as the soil
  // springs do: the elastic bed and the uniform correction, each shared
  // between the two ends so that its force and its moment about the origin
  // are kept.
  auto report = [&](statics::CaseResult& cr, const std::vector<double>& c) -> vlx_base::Status<AnalysisError> {
    for (size_t j = 0; j < cells.size(); ++j) {
      const Cell& cell = cells[j];
      const auto split = bed_of(cr, cell);
      if (!split) continue;
      const size_t a = static_cast<size_t>(cell.axis);
      const double half = 0.5 * c[j] * cell.kin->length;
      // moment[a] serves directly as the second end's share, so it is a force: the bed's first
      // moment about the first end divided by the length. For a length of 4, an even bed force of
      // 80 per length and c = -30, the total is 320, moment[a] is 160 and half is -60. Each end
      // gets 100, together 200 = 50 * 4.
      const double share[2] = {split->total[a] - split->moment[a] + half, split->moment[a] + half};
      const size_t node[2] = {cell.kin->n1, cell.kin->n2};
      // Row a of the frame holds the local axis in global components, so this turns the share into
      // global forces. It adds to the reactions because capped bars may meet at a node and one bar
      // may be capped on several axes.
      for (int end = 0; end < 2; ++end)
        for (size_t g = 0; g < 3; ++g)
          cr.reactions[6 * node[end] + g] +=
              cell.kin->frame(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(g)) * share[end];
    }
    return vlx_base::Unit{};
  };
  return fixed_point(model, *pipeline, caps.size(), cap, kLabel, add_loads, evaluate, report, stop);
}

}  // namespace vlx_analysis::nonlinear_supports
