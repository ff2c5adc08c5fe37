// The cable-aware phasing run: its construction and resume, which refuse a
// model without cable elements, and the final state of every active cable.
#include <cmath>

#include "analysis/phasing/phasage_run.hpp"
#include "analysis/tangent/fingerprint.hpp"
#include "base/panic.hpp"
#include "cable/cable_element.hpp"
#include "model/index.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;

namespace {

// Shared by both constructors below, which return it before any context is built, so a model
// without cables costs no setup.
PhasingError no_cables() {
  return PhasingError::cable_event_rejected(CablePhaseRejectKind{
      "the model has no cable elements: add them with Model.add_cable_element and run the timeline with "
        "Model.solve_phasage_cables"});
}

}  // namespace

// The state is made from the finished context, and only then is the context moved into the run;
// swapping these two steps would read a moved-from context.
Result<PhasageRun, PhasingError> PhasageRun::make_with_cables(const vlx_model::Model& model,
                                                              const vlx_model::creep::TimeDependentConcrete& law,
                                                              double t0) {
  if (model.cable_elements.empty()) return Err{no_cables()};
  auto ctx = PhasingCtx::make(model, law, t0);
  if (!ctx) return Err{std::move(ctx).error()};
  PhasingState state = PhasingState::make(*ctx);
  return PhasageRun(std::move(ctx).value(), std::move(state));
}

// Refuses a snapshot whose model or concrete law differs from the ones passed in, comparing
// fingerprints before the context is built. The start day comes from the snapshot, so the caller
// cannot shift it.
Result<PhasageRun, PhasingError> PhasageRun::resume_with_cables(const vlx_model::Model& model,
                                                                const vlx_model::creep::TimeDependentConcrete& law,
                                                                const PhasingSnapshot& snapshot) {
  if (model.cable_elements.empty()) return Err{no_cables()};
  const uint64_t fp = tangent::model_fingerprint(model);
  if (fp != snapshot.model_fingerprint)
    return Err{AnalysisError::model_fingerprint_mismatch(snapshot.model_fingerprint, fp)};
  const uint64_t cf = concrete_fingerprint(law);
  if (cf != snapshot.concrete_fingerprint)
    return Err{PhasingError::law_fingerprint_mismatch(snapshot.concrete_fingerprint, cf)};
  auto ctx = PhasingCtx::make(model, law, snapshot.t0_start);
  if (!ctx) return Err{std::move(ctx).error()};
  auto state = PhasingState::from_snapshot(*ctx, snapshot);
  if (!state) return Err{std::move(state).error()};
  PhasageRun run(std::move(ctx).value(), std::move(state).value());
  // The origin and the open tendon and strand records are set on the run itself, after the state
  // has been restored; leaving one out would resume without it.
  run.resumed_from_ = ResumeOrigin{snapshot.label, snapshot.date, fp};
  run.open_tendons_ = snapshot.open_tendons;
  run.open_strand_ = snapshot.open_strand;
  return run;
}

// Solves each active cable again between its displaced anchors instead of reading stored forces.
// The first cable that fails ends the call with its id; with no active cable the list is empty.
Result<std::vector<CablePhaseState>, PhasingError> PhasageRun::cable_states() const {
  const auto& model = ctx_.model();
  const auto& u = state_.acc.u_full;
  // Displacements are stored six per node, by position in the node list and not by id, with the
  // translations first: the node at position 2 reads u[12], u[13] and u[14].
  auto anchor = [&](int64_t node) {
    auto p = vlx_model::lookup(ctx_.index().nodes, node);
    if (!p) vlx_base::panic("validated: cable anchor node resolves");
    const auto& n = model.nodes[*p];
    return vlx_cable::element3::Vec3{n.pos.x + u[6 * *p], n.pos.y + u[6 * *p + 1], n.pos.z + u[6 * *p + 2]};
  };
  std::vector<CablePhaseState> out;
  out.reserve(state_.active_cables.size());
  // The length comes from the run's active set, which may differ from the one written on the
  // model's cable element.
  for (const auto& [id, l0] : state_.active_cables) {  // ascending id
    auto it = ctx_.cable_pos().find(id);
    if (it == ctx_.cable_pos().end()) vlx_base::panic("phasing: an active cable is a model cable");
    const auto& c = model.cable_elements[it->second];
    // These are the solver options solve_increment_cables uses too; keep the two in step, so that
    // the forces reported here are solved as tightly as the increments were.
    auto solved = vlx_cable::element3::solve_cable_element(anchor(c.n1), anchor(c.n2),
                                                           vlx_cable::kernel::CableSolveOptions{100, 1e-12, 200, 1e-13},
                                                           l0, c.ea, c.w);
    if (!solved) return Err{PhasingError::coupled_cable_element(id, std::move(solved).error())};
    const double h = solved->planar.h, v1 = solved->planar.v1;
    CablePhaseState s;
    s.cable = id;
    s.l0 = l0;
    s.h = h;
    // The horizontal tension is the same at both ends, while the vertical part changes by the
    // whole weight c.w * l0. With h = 30, v1 = -40 and a weight of 80, the far end has 40 and both
    // tensions are 50.
    s.t1 = std::hypot(h, v1);
    s.t2 = std::hypot(h, v1 + c.w * l0);
    s.force_anchor1 = solved->f1;
    s.force_anchor2 = solved->f2;
    out.push_back(s);
  }
  return out;
}

Result<std::pair<PhasageResult, std::vector<CablePhaseState>>, PhasingError> solve_phasage_cables(
    const vlx_model::Model& model, const vlx_model::creep::TimeDependentConcrete& law, double t0,
    std::span<const PhaseEvent> events) {
  auto run = PhasageRun::make_with_cables(model, law, t0);
  if (!run) return Err{std::move(run).error()};
  if (auto r = run->run(events); !r) return Err{std::move(r).error()};
  // The cable states must be read before into_result, which consumes the run.
  auto states = run->cable_states();
  if (!states) return Err{std::move(states).error()};
  return std::pair{std::move(run).value().into_result(), std::move(states).value()};
}

}  // namespace vlx_analysis::phasing
