// The phasing run: construction, the event dispatch and the arms of the
// structural, load and observation events.
#include "analysis/phasing/phasage_run.hpp"

#include <cmath>

#include "analysis/phasing/cable_refusal.hpp"
#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/phasing/input_checks.hpp"
#include "analysis/phasing/regime.hpp"
#include "analysis/phasing/standing_loads.hpp"
#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;

// The word for a regime in the texts of the run. The switch has no default, so a compiler can warn
// of a new regime that lacks its word; the return after it serves values outside the enum.
const char* regime_word(AnalysisRegime r) {
  switch (r) {
    case AnalysisRegime::Linear: return "linear";
    case AnalysisRegime::SecondOrder: return "second_order";
    case AnalysisRegime::Corotational: return "corotational";
  }
  return "linear";
}

// Built like regime_word; set_regime puts this word into its refusal of the corotational regime.
const char* kernel_word(CreepKernel::Kind k) {
  switch (k) {
    case CreepKernel::Kind::OneShot: return "one_shot";
    case CreepKernel::Kind::Volterra: return "volterra";
    case CreepKernel::Kind::KelvinChain: return "kelvin_chain";
  }
  return "one_shot";
}

// The names are read by the variant's index, so their order must be that of the alternatives in
// PhaseEvent. A type inserted there without its name at the same place here would shift the later
// names, and one added at the end would read past the array.
const char* event_name(const PhaseEvent& e) {
  static constexpr const char* names[] = {
      "Activate",     "Deactivate", "Charg",          "Prestress",   "PrestressLosses", "PrestressLossRatio",
      "Detension",    "Grout",      "ReleaseBench",   "Date",        "Etat",            "Sauver",
      "Jack",         "JackToZero", "ReplaceSupport", "PlaceHinge",  "CloseHinge",      "ReplaceHinge",
      "ActivatePlaced", "ModifySection", "ActivateCables", "TensionCables", "CableThermal", "SetRegime"};
  return names[e.index()];
}

// Builds the context, then the state from it, and constructs the run only with both in hand. A
// model with cable elements is turned away before that, with a text that points to the calls made
// for cables.
Result<PhasageRun, PhasingError> PhasageRun::make(const vlx_model::Model& model,
                                                  const vlx_model::creep::TimeDependentConcrete& law,
                                                  CreepKernel kernel, double t0) {
  if (!model.cable_elements.empty())
    return Err{cables_refused(
        "the phasing of solve_phasage, solve_phasage_variants and solve_phasage_chain",
        "run a phasing with cables through Model.solve_phasage_cables, whose timeline brings them in and "
        "tensions them (activate_cables, tension_cables, cable_thermal); for variants or a chain, run the common "
        "part once with a save point (Timeline.sauver) and continue each branch from it with "
        "Model.resume_phasage_cables")};
  auto ctx = PhasingCtx::make(model, law, t0);
  if (!ctx) return Err{std::move(ctx).error()};
  // Set before the state is made, because PhasingState::make takes the context as it stands.
  ctx->set_kernel(std::move(kernel));
  PhasingState state = PhasingState::make(*ctx);
  return PhasageRun(std::move(ctx).value(), std::move(state));
}

// Whether an event may run while the regime is non-linear: only those whose
// effect does not rest on superposing linear increments.
bool allowed_under_gnl(const PhaseEvent& event, AnalysisRegime regime, CreepKernel::Kind kernel) {
  // set_regime also lets a one_shot run go non-linear, but its dates are then refused here until
  // the run is back to linear.
  if (std::holds_alternative<events::Date>(event))
    return regime == AnalysisRegime::SecondOrder && kernel == CreepKernel::Kind::KelvinChain;
  // SetRegime has to be on this list, or a run could never leave a non-linear regime.
  return std::holds_alternative<events::Activate>(event) || std::holds_alternative<events::Charg>(event) ||
         std::holds_alternative<events::Etat>(event) || std::holds_alternative<events::Sauver>(event) ||
         std::holds_alternative<events::ActivatePlaced>(event) ||
         std::holds_alternative<events::ModifySection>(event) || std::holds_alternative<events::SetRegime>(event);
}

// No age given is no defect, and an age of 0 is accepted. A NaN fails isfinite and is reported
// like a negative age.
std::optional<std::string> activation_age_defect(std::optional<double> age) {
  if (!age || (std::isfinite(*age) && *age >= 0.0)) return std::nullopt;
  return vlx_text::format("phasage activation age {} is not a finite number of days >= 0", *age);
}

// Gathers the geometry of a bar that carries a tendon. An unknown bar gives nothing at all. A bar
// whose nodes or frame cannot be found still gives its length, tolerance and node ids, with p1,
// p2, y and z left as TendonBar initialises them.
std::optional<TendonBar> PhasageRun::tendon_bar(int64_t bar) const {
  auto it = ctx_.bar_pos().find(bar);
  if (it == ctx_.bar_pos().end()) return std::nullopt;
  const auto& m = ctx_.model();
  const auto& b = m.bars[it->second];
  TendonBar t{state_.acc.bar_forces.length(it->second), ctx_.length_tol(), b.n1, b.n2};
  const auto n1 = vlx_model::lookup(ctx_.index().nodes, b.n1), n2 = vlx_model::lookup(ctx_.index().nodes, b.n2);
  if (n1 && n2)
    if (auto f = vlx_elements::flexible_frame(m.option, m.nodes[*n1].pos, m.nodes[*n2].pos, b)) {
      // The bar's ends are its nodes moved by the eccentricities. With eccentric links they differ
      // from the nodes, and the local axes belong to the line between the ends.
      const auto e1 = vlx_model::bar_end(m.nodes[*n1].pos, b.ecc_or), e2 = vlx_model::bar_end(m.nodes[*n2].pos, b.ecc_ex);
      t.p1 = {e1.x, e1.y, e1.z};
      t.p2 = {e2.x, e2.y, e2.z};
      for (int k = 0; k < 3; ++k) {
        t.y[k] = f->y[k];
        t.z[k] = f->z[k];
      }
    }
  return t;
}

// Runs one event through dispatch and hands its result on. A TendonForceRejected error gets the
// event's name added, such as "Charg at day 28" or "Date(90)"; other errors pass unchanged.
Status<PhasingError> PhasageRun::apply(const PhaseEvent& event, std::span<const TendonShare> shares) {
  // Read before the event runs, so the text gives the day on which the event began.
  const double clock = state_.date;
  auto r = dispatch(event, shares);
  // A tendon's force is changed by whatever solves an increment while it is
  // live; only here is it known which event that was.
  if (!r && r.error().kind() == PhasingError::Kind::TendonForceRejected) {
    if (const auto* d = std::get_if<events::Date>(&event))
      r.error().name_event(vlx_text::format("Date({})", d->t));
    else
      r.error().name_event(vlx_text::format("{} at day {}", event_name(event), clock));
  }
  return r;
}

// Gates first, then the arms: the event's numbers, a refused tendon share, the regime. An event
// reaches its own method only when these have passed, so the methods can rely on them. The arms
// test the types in turn and one of them runs.
Status<PhasingError> PhasageRun::dispatch(const PhaseEvent& event, std::span<const TendonShare> shares) {
  if (auto d = event_defect(event)) return Err{AnalysisError::invalid_input(std::move(*d))};
  // Only the first share is looked at. PrestressLosses is left out because its method receives the
  // shares itself.
  if (!std::holds_alternative<events::PrestressLosses>(event) && !shares.empty() && shares.front().refusal)
    return Err{AnalysisError::invalid_input(*shares.front().refusal)};
  // The mark tells the hereditary state that something other than a date, an Etat or a Sauver came
  // in between. It is set before the event runs, so it stands even if the event is refused further
  // down.
  if (state_.hereditary && !std::holds_alternative<events::Date>(event) && !std::holds_alternative<events::Etat>(event) &&
      !std::holds_alternative<events::Sauver>(event))
    state_.hereditary->changed_since_date = true;
  if (state_.regime != AnalysisRegime::Linear && !allowed_under_gnl(event, state_.regime, ctx_.kernel().kind))
    return Err{PhasingError::regime(regime_event_under(event_name(event), state_.regime))};
  if (const auto* e = std::get_if<events::Activate>(&event)) {
    // Tested before activate, whose call is followed by no check of its own.
    if (auto d = activation_age_defect(e->age)) return Err{AnalysisError::invalid_input(std::move(*d))};
    state_.activate(ctx_, e->bars, e->supports, e->age);
    return Unit{};
  }
  if (const auto* e = std::get_if<events::Deactivate>(&event)) return deactivate(*e);
  if (const auto* e = std::get_if<events::Charg>(&event)) return charg(*e);
  if (const auto* e = std::get_if<events::Prestress>(&event)) return prestress(*e);
  if (const auto* e = std::get_if<events::PrestressLosses>(&event)) return prestress_losses(*e, shares);
  if (const auto* e = std::get_if<events::PrestressLossRatio>(&event)) return prestress_loss_ratio(*e);
  if (const auto* e = std::get_if<events::Detension>(&event)) return detension(*e);
  if (const auto* e = std::get_if<events::Grout>(&event)) return grout(*e);
  if (const auto* e = std::get_if<events::ReleaseBench>(&event)) return release_bench(*e);
  if (const auto* e = std::get_if<events::Date>(&event)) return date(*e);
  if (const auto* e = std::get_if<events::Etat>(&event)) {
    // Records the accumulated state under the event's label without solving anything. The same
    // label used twice gives two entries.
    state_.etats.emplace_back(e->label, state_.acc);
    return Unit{};
  }
  if (const auto* e = std::get_if<events::Sauver>(&event)) return sauver(*e);
  if (const auto* e = std::get_if<events::Jack>(&event)) return jack(*e);
  if (const auto* e = std::get_if<events::JackToZero>(&event)) return jack_to_zero(*e);
  if (const auto* e = std::get_if<events::ReplaceSupport>(&event)) return replace_support(*e);
  if (const auto* e = std::get_if<events::PlaceHinge>(&event)) return place_hinge(*e);
  if (const auto* e = std::get_if<events::CloseHinge>(&event)) return close_hinge(*e);
  if (const auto* e = std::get_if<events::ReplaceHinge>(&event)) return replace_hinge(*e);
  if (const auto* e = std::get_if<events::ModifySection>(&event)) return modify_section(*e);
  if (const auto* e = std::get_if<events::ActivatePlaced>(&event)) return activate_placed(*e);
  if (const auto* e = std::get_if<events::ActivateCables>(&event)) return state_.activate_cables(ctx_, *e);
  if (const auto* e = std::get_if<events::TensionCables>(&event)) return state_.tension_cables(ctx_, *e);
  if (const auto* e = std::get_if<events::CableThermal>(&event)) return state_.cable_thermal(ctx_, *e);
  // The last type left. std::get throws for any other, so a new event type needs its own arm above
  // this line.
  return set_regime(std::get<events::SetRegime>(event).regime);
}

// Chooses how later increments are solved. Entering second order from linear is the one switch
// that can add an increment to the state; the others change only the regime and, on leaving a
// non-linear one, the geometry kept from it.
Status<PhasingError> PhasageRun::set_regime(AnalysisRegime r) {
  if (r == state_.regime) return Unit{};
  // A second-order or co-rotational state holds the P-Delta of its own
  // forces on its own shape: a later switch from linear owes only what the
  // linear increments after it added.
  if (state_.regime != AnalysisRegime::Linear) {
    // Taken while acc is still as the non-linear regime left it. A later entry into second order
    // from linear hands it to solve_held_pdelta.
    auto left = state_for_geometry(ctx_, state_.acc, state_.live_tendons);
    if (!left) return Err{std::move(left).error()};
    state_.left_nonlinear = std::move(left).value();
  }
  // Going back to linear skips the refusals below, which concern the non-linear regimes only.
  if (r == AnalysisRegime::Linear) {
    state_.regime = r;
    return Unit{};
  }
  const CreepKernel::Kind kernel = ctx_.kernel().kind;
  // Volterra is refused for both non-linear regimes, the Kelvin chain for the corotational one
  // only, and one_shot for neither.
  if (kernel == CreepKernel::Kind::Volterra) return Err{PhasingError::regime(regime_volterra_kernel(r))};
  if (kernel == CreepKernel::Kind::KelvinChain && r == AnalysisRegime::Corotational)
    return Err{PhasingError::regime(regime_corotational_on_kernel(kernel_word(kernel)))};
  // One open hinge is enough to refuse. A closed one does not count, so a CloseHinge can clear the
  // way.
  for (const auto& [where, h] : state_.hinges)
    if (!h.closed) return Err{PhasingError::regime(regime_open_hinges(r))};
  if (!state_.active_cables.empty()) return Err{PhasingError::regime(regime_active_cables(r))};
  // A live tendon stands in the way only when both its modulus and its area are given; with ep = 0
  // or ap = 0 it does not.
  for (const LiveTendon& t : state_.live_tendons)
    if (t.losses.ep > 0.0 && t.losses.ap > 0.0) return Err{PhasingError::regime(regime_live_tendons(r))};
  // A switch from corotational to second order does not enter here; it falls through to the plain
  // assignment at the end.
  if (r == AnalysisRegime::SecondOrder && state_.regime == AnalysisRegime::Linear) {
    // The axial forces already held act on the shape already held: what the
    // linear increments left out is solved now, so that the stages give the
    // state the loads give together.
    const ActiveView view = state_.view();
    // The pointer refers into state_.left_nonlinear, so the reset has to wait until the solve is
    // over. It is null when no non-linear state has been left since the last such solve.
    const HeldPDelta owed{false, state_.left_nonlinear ? &*state_.left_nonlinear : nullptr};
    bool solved = false;
    auto inc = solve_held_pdelta(ctx_, view, state_.acc, owed, solved, *stop_);
    if (!inc) return Err{std::move(inc).error()};
    // Changed only once the solve has succeeded, so a failure leaves the run linear and the kept
    // geometry in place.
    state_.regime = r;
    state_.left_nonlinear.reset();
    // With nothing solved, no increment is added, the ledgers can still be weighted and no stamp
    // is written.
    if (!solved) return Unit{};
    state_.ledgers.invalidate(vlx_text::format(
        "SetRegime(second_order) at date {} solved the P-Delta of the held axial forces on the held shape "
        "(weighting the ledgers by origin holds for linearly solved increments only; the raw ledgers stay "
        "readable and their sum still reproduces the master state)",
        state_.date));
    // acc and S(G) take the same increment, which keeps the sum of the ledgers equal to acc.
    statics::accumulate(state_.acc, *inc);
    statics::accumulate(state_.ledgers.ledger_g, *inc);
    state_.regime_stamps.emplace_back("set-regime", state_.regime);
    // Called once the increment is in acc. It receives S(Po) because elastic redistribution of the
    // prestress is booked in that ledger.
    return apply_elastic_redistribution(ctx_, view, state_.acc, state_.ledgers.ledger_po, state_.live_tendons,
                                        *inc, state_.regime, state_.regime_stamps, nullptr, nullptr, {},
                                        JointLoads{JointLoads::Kind::Of, &*inc});
  }
  // Reached from linear to corotational and between the two non-linear regimes.
  state_.regime = r;
  return Unit{};
}

// Solves a load stage on one of three paths: non-linear, linear with no live tendon or cable, and
// linear with some. Each path puts the increment into both acc and S(G), after the same two checks
// of the loads.
Status<PhasingError> PhasageRun::charg(const events::Charg& e) {
  const ActiveView view = state_.view();
  // A nodal load on a node no active bar reaches would be carried by the
  // node's hold, a reaction of no real support.
  if (auto r = check_loaded_bars_active(view, e.loads); !r) return r;
  // The lambda accepts every id because the loaded bars have been checked just above. What is left
  // to test is whether the loaded nodes are among those the active bars reach.
  if (auto r = loads_on_standing_structure(ctx_.model(), [](int64_t) { return true; },
                                           view_reached_nodes(ctx_.model(), view), e.loads,
                                           std::string(kIncrementLoads), false);
      !r)
    return Err{std::move(r).error()};
  if (state_.regime != AnalysisRegime::Linear) {
    // Takes the whole accumulated state, not just the displacements as the linear solve does,
    // because a non-linear increment depends on the forces already held.
    auto inc = solve_increment_gnl(ctx_, view, state_.acc, state_.regime, e.loads, *stop_);
    if (!inc) return Err{std::move(inc).error()};
    // invalidate keeps the first note, so a second Charg under this regime leaves the earlier date
    // in the text.
    state_.ledgers.invalidate(vlx_text::format(
        "Charg solved under the {} regime at date {} (weighting the ledgers by origin holds for "
        "linearly solved increments only; the raw ledgers stay readable and their sum still "
        "reproduces the master state)",
        regime_word(state_.regime), state_.date));
    statics::accumulate(state_.acc, *inc);
    statics::accumulate(state_.ledgers.ledger_g, *inc);
    // An empty load list still goes through the solve but leaves no stamp.
    if (!e.loads.empty()) state_.regime_stamps.emplace_back("charg", state_.regime);
    return apply_elastic_redistribution(ctx_, view, state_.acc, state_.ledgers.ledger_po, state_.live_tendons,
                                        *inc, state_.regime, state_.regime_stamps, nullptr, nullptr, {},
                                        JointLoads{JointLoads::Kind::Of, &*inc});
  }
  if (state_.live_tendons.empty() && state_.active_cables.empty()) {
    // Nothing reads the increment itself: add it straight into acc and S(G).
    auto r = ctx_.add_increment(view, e.loads, {&state_.acc, &state_.ledgers.ledger_g});
    if (!r) return r;
    if (!e.loads.empty()) state_.regime_stamps.emplace_back("charg", state_.regime);
    return Unit{};
  }
  // Solved into a result of its own and not straight into the sums, because the redistribution
  // below needs the increment by itself.
  auto inc = ctx_.solve_increment(view, state_.acc.u_full, e.loads);
  if (!inc) return Err{std::move(inc).error()};
  statics::accumulate(state_.acc, *inc);
  statics::accumulate(state_.ledgers.ledger_g, *inc);
  if (!e.loads.empty()) state_.regime_stamps.emplace_back("charg", state_.regime);
  return apply_elastic_redistribution(ctx_, view, state_.acc, state_.ledgers.ledger_po, state_.live_tendons,
                                      *inc, state_.regime, state_.regime_stamps, nullptr, nullptr, {},
                                      JointLoads{JointLoads::Kind::Of, &*inc});
}

// Callable only on an rvalue, because it moves the results out: the run must take no event
// afterwards. The placements lose their node key and come out in the order of their container.
PhasageResult PhasageRun::into_result() && {
  PhasageResult r;
  r.etats = std::move(state_.etats);
  r.final_state = std::move(state_.acc);
  r.snapshots = std::move(snapshots_);
  r.ledgers = std::move(state_.ledgers);
  for (auto& [node, rec] : state_.placements) r.placements.push_back(std::move(rec));
  r.section_stages = std::move(state_.section_stages);
  r.regime_stamps = std::move(state_.regime_stamps);
  r.resumed_from = std::move(resumed_from_);
  return r;
}

// Two Date events on the same day count as two.
size_t count_dates(std::span<const PhaseEvent> timeline) {
  size_t n = 0;
  for (const PhaseEvent& e : timeline) n += std::holds_alternative<events::Date>(e) ? 1 : 0;
  return n;
}

// Makes the run, plays the events and takes the result, stopping at the first error. The run is
// local, so when an event fails the states reached so far are dropped with it and the caller gets
// the error alone.
Result<PhasageResult, PhasingError> solve_phasage_with_kernel(const vlx_model::Model& model,
                                                              const vlx_model::creep::TimeDependentConcrete& law,
                                                              CreepKernel kernel, double t0,
                                                              std::span<const PhaseEvent> events) {
  auto run = PhasageRun::make(model, law, std::move(kernel), t0);
  if (!run) return Err{std::move(run).error()};
  auto r = run->run(events);
  if (!r) return Err{std::move(r).error()};
  return std::move(run).value().into_result();
}

}  // namespace vlx_analysis::phasing
