// The active-set loop of unilateral supports and support yield caps.
#include "analysis/nonlinear_supports/uplift_plastic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "analysis/statics/static_pipeline.hpp"
#include "assembly/node_rotations.hpp"
#include "model/printed.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::nonlinear_supports {
namespace {

using vlx_base::Err;
using vlx_model::Model;
using vlx_text::format;

// Solves each load case by repeated linear solves until no support DOF wants to change between
// sticking, free and slipping. Unilateral signs and yield caps are first merged into one list of
// managed DOFs, and the states, offsets and settlements are vectors indexed like that list. Each
// pass builds a working model from the states, solves it, then tests the reactions of sticking
// DOFs and the displacements of the others to choose the next states. Offsets are written only
// once a case has settled, and they carry over into the next case, so the order of the load cases
// matters.
constexpr double kMinNormal = std::numeric_limits<double>::min();
constexpr const char* kLabel = "DECOL active-set";

// One support DOF under the loop's control. It may carry a sign limit, a yield limit or both; an
// entry with neither is not created.
struct ManagedDof {
  bool unilateral = false;
  // Sign of the only reaction a unilateral DOF may carry: with +1, a reaction below -tol_f lifts
  // it off. Stays 0 for a DOF that is merely capped, where it is not read.
  double sign = 0.0;
  // Empty means no yield limit. Slip is entered only when this holds a value, which is why the
  // Slip branches dereference it without a test.
  std::optional<double> f_y;
  int64_t node = 0;
  uint64_t dof = 0;
};

// Stick blocks the DOF, Free releases it with no force, and Slip releases it under a constant
// yield force.
enum class State : uint8_t { Stick, Free, Slip };

struct DofState {
  State state = State::Stick;
  double s = 0.0;  // direction of a Slip
  bool operator==(const DofState&) const = default;
};

AnalysisError cap_error(std::string text) { return AnalysisError(vlx_model::ModelError::unsupported(std::move(text))); }

const vlx_model::Support* first_support(const Model& m, int64_t node) {
  for (const auto& s : m.supports)
    if (s.node == node) return &s;
  return nullptr;
}

// The checks of cap j in order; the first failure is returned.
vlx_base::Status<AnalysisError> check_cap(const Model& m, const std::vector<SupportYieldCap>& caps, size_t j) {
  const SupportYieldCap& c = caps[j];
  if (!(std::isfinite(c.f_y) && c.f_y > 0.0))
    return Err{cap_error(format("support yield cap {} (node {}, dof {}): f_y = {} must be finite and > 0", j, c.node,
                                c.dof, c.f_y))};
  // Must come before the later checks, which use dof as an index into the six blocked flags.
  if (c.dof > 5)
    return Err{
        cap_error(format("support yield cap {} (node {}): dof {} must be a SPATIALE index in 0..6", j, c.node, c.dof))};
  if (m.option != vlx_model::AnalysisOption::Spatiale && !vlx_model::dof_active(m.option, static_cast<int>(c.dof)))
    return Err{cap_error(format("support yield cap {} (node {}): dof {} is inactive under {}", j, c.node, c.dof,
                                vlx_model::option_name(m.option)))};
  // Compares with earlier caps only, so of two equal caps the second is the one reported. The
  // final lookup of offsets by node and DOF relies on this uniqueness.
  for (size_t i = 0; i < j; ++i)
    if (caps[i].node == c.node && caps[i].dof == c.dof)
      return Err{cap_error(
          format("support yield cap {}: duplicate cap on node {} dof {} (no silent overwrite)", j, c.node, c.dof))};
  const vlx_model::Support* s = first_support(m, c.node);
  if (!s) return Err{cap_error(format("support yield cap {}: node {} carries no support", j, c.node))};
  if (std::holds_alternative<vlx_model::SupportElasticDiag>(s->kind) ||
      std::holds_alternative<vlx_model::SupportElasticFull>(s->kind))
    return Err{cap_error(format("support yield cap {} (node {}): caps apply to Rigid or DECOL unilateral supports only "
                                "(elastic supports cap through SoilSpring f_lo/f_hi)",
                                j, c.node))};
  if (!s->blocked[c.dof])
    return Err{
        cap_error(format("support yield cap {} (node {}): dof {} is not blocked on that support", j, c.node, c.dof))};
  // An angle of exactly 0 passes. Any other is refused because the slip path puts its force on a
  // plain fx..mz component and reads the offset straight from u_full, without turning either into
  // the node's axes.
  if (s->rot_alpha && *s->rot_alpha != 0.0)
    return Err{cap_error(format("support yield cap {} (node {}): a cap on a ROT support frame is not supported", j,
                                c.node))};
  return vlx_base::Unit{};
}

// Length scale for the displacement tolerance: nodes at (0,0,0) and (3,4,0) give 5, a single node
// gives 0.
double bounding_diagonal(const Model& m) {
  if (m.nodes.empty()) return 0.0;
  vlx_model::Vec3 lo = m.nodes[0].pos, hi = lo;
  for (const auto& n : m.nodes) {
    lo = {std::min(lo.x, n.pos.x), std::min(lo.y, n.pos.y), std::min(lo.z, n.pos.z)};
    hi = {std::max(hi.x, n.pos.x), std::max(hi.y, n.pos.y), std::max(hi.z, n.pos.z)};
  }
  return std::sqrt((hi.x - lo.x) * (hi.x - lo.x) + (hi.y - lo.y) * (hi.y - lo.y) + (hi.z - lo.z) * (hi.z - lo.z));
}

// The support displacement the case itself imposes on (node, dof): the last
// one given wins, as in the load assembly; 0 when none.
double case_settlement(const vlx_model::LoadCase& lc, int64_t node, uint64_t dof) {
  double v = 0.0;
  for (const auto& l : lc.loads)
    if (const auto* d = std::get_if<vlx_model::SupportDisp>(&l); d && d->node == node && d->d[dof]) v = *d->d[dof];
  return v;
}

// The working model of one iteration: the managed DOFs blocked or released
// by their states, unilateral supports made rigid, slipping DOFs loaded with
// their yield force, sticking DOFs imposed at settlement plus offset.  A
// released DOF drops what the case imposes on it (nothing holds it there).
Model working_model(const Model& m, const vlx_model::LoadCase& lc, const std::vector<ManagedDof>& managed,
                    const std::vector<DofState>& states, const std::vector<double>& offsets,
                    const std::vector<double>& settlement) {
  Model w = m.clone_without_cases();
  for (auto& s : w.supports) {
    // All managed entries of the node are applied, while blocked DOFs that are not managed keep
    // their flag.
    for (size_t k = 0; k < managed.size(); ++k)
      if (managed[k].node == s.node) s.blocked[managed[k].dof] = states[k].state == State::Stick;
    // The linear solve must see a plain restraint here; the sign rule is enforced by the state
    // changes between solves.
    if (std::holds_alternative<vlx_model::SupportUnilateral>(s.kind)) s.kind = vlx_model::SupportRigid{};
  }
  vlx_model::LoadCase c = lc;
  for (size_t k = 0; k < managed.size(); ++k) {
    if (states[k].state == State::Stick) continue;
    for (auto& l : c.loads)
      if (auto* d = std::get_if<vlx_model::SupportDisp>(&l); d && d->node == managed[k].node)
        d->d[managed[k].dof].reset();
  }
  for (size_t k = 0; k < managed.size(); ++k) {
    const ManagedDof& md = managed[k];
    // The yield force acts on the structure with the sign of the reaction it replaces: s = -1 with
    // f_y = 50 applies -50.
    if (states[k].state == State::Slip) {
      vlx_model::NodalForce f;
      f.node = md.node;
      double* comp[6] = {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz};
      *comp[md.dof] = states[k].s * *md.f_y;
      c.loads.emplace_back(f);
    } else if (states[k].state == State::Stick && offsets[k] != 0.0) {
      vlx_model::SupportDisp d;
      d.node = md.node;
      // Holds the total, not just the offset, because the last displacement given for a DOF wins
      // over the case's own: a settlement of -0.002 with an offset of -0.005 imposes -0.007. With
      // a zero offset nothing is added and the case's own value stands.
      d.d[md.dof] = settlement[k] + offsets[k];
      c.loads.emplace_back(d);
    }
  }
  w.load_cases.push_back(std::move(c));
  return w;
}

}  // namespace

vlx_base::Result<UpliftPlasticResult, AnalysisError> solve_static_uplift_plastic_capped(
    const Model& model, const std::vector<SupportYieldCap>& caps, std::optional<uint64_t> max_iterations,
    vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported(
        "the DECOL uplift active-set driver",
        "one Newton loop over the supports and the cables together, which the module does not have")};

  // Unilateral DOFs go in first, so that a cap on the same node and DOF joins the existing entry.
  // Two entries for one DOF would overwrite each other's blocked flag in the working model.
  std::vector<ManagedDof> managed;
  for (const auto& s : model.supports) {
    const auto* u = std::get_if<vlx_model::SupportUnilateral>(&s.kind);
    if (!u) continue;
    for (uint64_t d = 0; d < 6; ++d)
      if (s.blocked[d] && u->sign[d]) managed.push_back({true, *u->sign[d], std::nullopt, s.node, d});
  }
  for (size_t j = 0; j < caps.size(); ++j) {
    if (auto st = check_cap(model, caps, j); !st) return Err{std::move(st).error()};
    auto it = std::find_if(managed.begin(), managed.end(),
                           [&](const ManagedDof& md) { return md.node == caps[j].node && md.dof == caps[j].dof; });
    if (it != managed.end())
      it->f_y = caps[j].f_y;
    else
      managed.push_back({false, 0.0, caps[j].f_y, caps[j].node, caps[j].dof});
  }

  // With nothing to manage the linear solution is the answer, and every cap reports a zero offset.
  if (managed.empty() || model.load_cases.empty()) {
    auto lin = statics::solve_static(model);
    if (!lin) return Err{std::move(lin).error()};
    return UpliftPlasticResult{std::move(lin).value(), std::vector<double>(caps.size(), 0.0)};
  }
  // Three managed DOFs give 2 x 3 + 10 = 16 solves by default. An explicit limit of 0 is refused
  // before any solve.
  const uint64_t cap = max_iterations ? *max_iterations : 2 * managed.size() + 10;
  if (cap == 0) return Err{AnalysisError::not_converged(kLabel, 0)};

  // Validated once and reused for every working model, which changes supports and loads but not
  // the nodes this index locates.
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  // A model 20 long gives 2e-8. The floor keeps the tolerance's base above zero when all nodes
  // coincide.
  const double tol_d = 1e-9 * std::max(bounding_diagonal(model), kMinNormal);
  const auto frames = vlx_assembly::node_rotations(model, *index);
  double f_max = 0.0;
  for (const auto& md : managed)
    if (md.f_y) f_max = std::max(f_max, *md.f_y);

  // Lives outside the case loop, whereas the states restart at Stick in every case: a DOF that
  // yielded earlier sticks again, but at its shifted position.
  std::vector<double> offsets(managed.size(), 0.0);
  statics::StaticResults out;
  bool have_index = false;
  for (const vlx_model::LoadCase& lc : model.load_cases) {
    std::vector<DofState> states(managed.size());
    std::vector<double> settlement(managed.size());
    for (size_t k = 0; k < managed.size(); ++k) settlement[k] = case_settlement(lc, managed[k].node, managed[k].dof);
    uint64_t counter = 0;
    for (;;) {
      if (stop.requested()) return Err{AnalysisError::not_converged(kLabel, counter)};
      const Model w = working_model(model, lc, managed, states, offsets, settlement);
      // Released DOFs can leave a model free to translate although the original was held, so
      // restraint is tested again on each working model.
      if (auto r = vlx_model::check_translational_restraint(w); !r)
        return Err{AnalysisError(vlx_model::ModelError::no_translational_restraint())};
      auto pipeline = statics::StaticPipeline::build_prevalidated(w, *index);
      if (!pipeline) return Err{std::move(pipeline).error()};
      auto solved = pipeline->solve_cases(w, w.load_cases);
      if (!solved) return Err{std::move(solved).error()};
      statics::StaticResults& sr = *solved;

      // A managed DOF's reaction and displacement along its node's axes: a
      // support turned by rot_alpha blocks, and carries, along its own axes.
      auto along = [&](const std::vector<double>& v, const ManagedDof& md) {
        const auto pos = vlx_model::lookup(index->nodes, md.node);
        if (!pos || sr.dofs_per_node != 6 || 6 * *pos + 6 > v.size()) return 0.0;
        return vlx_assembly::in_node_axes(frames[*pos], &v[6 * *pos], md.dof);
      };
      std::vector<double> r(managed.size()), u(managed.size());
      double r_max = 0.0;
      for (size_t k = 0; k < managed.size(); ++k) {
        r[k] = along(sr.cases[0].reactions, managed[k]);
        u[k] = along(sr.cases[0].u_full, managed[k]);
        r_max = std::max(r_max, std::fabs(r[k]));
      }
      // Scaled by the largest managed reaction or cap, so it follows the size of the forces in
      // this solve: 1e5 gives 1e-4.
      const double tol_f = 1e-9 * std::max({r_max, f_max, kMinNormal});

      bool changed = false;
      for (size_t k = 0; k < managed.size(); ++k) {
        const ManagedDof& md = managed[k];
        DofState next = states[k];
        // Displacement against the support's present position, which includes both the settlement
        // and the earlier slip.
        const double rel = u[k] - (settlement[k] + offsets[k]);
        switch (states[k].state) {
          case State::Stick:
            // Lift-off is tested before yielding, so a reaction of the forbidden sign releases a
            // capped unilateral DOF instead of making it slip. For the cap, f_y = 50 and r = 62
            // lead to Slip with s = +1.
            if (md.unilateral && md.sign * r[k] < -tol_f)
              next = {State::Free, 0.0};
            else if (md.f_y && r[k] > *md.f_y + tol_f)
              next = {State::Slip, 1.0};
            else if (md.f_y && r[k] < -*md.f_y - tol_f)
              next = {State::Slip, -1.0};
            break;
          case State::Free:
            // The node has moved past the support on the side where it would be pushed back: with
            // sign +1, a rel below -tol_d means contact again.
            if (md.sign * rel < -tol_d) next = {State::Stick, 0.0};
            break;
          case State::Slip:
            // Yielding opposes the motion, so a reaction of +f_y belongs to a negative rel.
            // Movement along s means the slip has reversed and the DOF must be held again.
            if (states[k].s * rel > tol_d) next = {State::Stick, 0.0};
            break;
        }
        if (!(next == states[k])) changed = true;
        states[k] = next;
      }
      if (changed) {
        // Counts passes that changed a state. With a limit of 1, the first solve must already
        // leave the states unchanged.
        if (++counter >= cap) return Err{AnalysisError::not_converged(kLabel, cap)};
        continue;
      }

      statics::CaseResult cr = std::move(sr.cases[0]);
      for (size_t k = 0; k < managed.size(); ++k) {
        if (states[k].state != State::Slip) continue;
        const auto pos = sr.node_index.find(managed[k].node);
        if (pos == sr.node_index.end()) continue;
        const size_t at = 6 * pos->second + managed[k].dof;
        // The plastic offset is the slip of the support against its ground:
        // a settlement the case imposed is not part of it.
        offsets[k] = cr.u_full[at] - settlement[k];
        // The solve saw the yield force as a load on a released DOF, so it is entered here as the
        // reaction the support carries.
        cr.reactions[at] = states[k].s * *managed[k].f_y;
      }
      // The states found depend on this case's loads and on the offsets before it, so its results
      // cannot be added to those of other cases.
      cr.non_superposable = true;
      out.cases.push_back(std::move(cr));
      if (!have_index) {
        // Moved out only after the slip loop above has finished looking up nodes in it.
        out.node_index = std::move(sr.node_index);
        out.dofs_per_node = sr.dofs_per_node;
        have_index = true;
      }
      break;
    }
  }

  // Goes back from the managed order, where unilateral DOFs come first, to the order of the caps
  // given by the caller.
  std::vector<double> final_offsets;
  final_offsets.reserve(caps.size());
  for (const auto& c : caps) {
    double v = 0.0;
    for (size_t k = 0; k < managed.size(); ++k)
      if (managed[k].node == c.node && managed[k].dof == c.dof) {
        v = offsets[k];
        break;
      }
    final_offsets.push_back(v);
  }
  return UpliftPlasticResult{std::move(out), std::move(final_offsets)};
}

}  // namespace vlx_analysis::nonlinear_supports
