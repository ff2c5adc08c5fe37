// The accumulated state of a phasing run: the master state, its origin
// ledgers, the clock, the regime, the active sets and the records the event
// families keep.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/phasing/hereditary_state.hpp"
#include "analysis/phasing/ledgers.hpp"
#include "analysis/phasing/phase_event.hpp"
#include "analysis/phasing/phase_hinge.hpp"
#include "analysis/phasing/phasing_ctx.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "analysis/phasing/tendon_groups.hpp"
#include "analysis/phasing/phasing_snapshot.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "model/prestress_tendon.hpp"
#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing {

struct PhasingState {
  statics::CaseResult acc;
  std::vector<std::pair<std::string, statics::CaseResult>> etats;
  PrestressLedgers ledgers;
  std::vector<std::pair<const char*, AnalysisRegime>> regime_stamps;
  AnalysisRegime regime = AnalysisRegime::Linear;
  // Whether an increment of the accumulated state was solved under a
  // non-linear regime (its stamps say so): its bars' end forces then balance
  // them as they stand.
  bool holds_second_order_forces() const;
  // The accumulated state when the run last left a non-linear regime, as
  // the geometric stiffness read it (`state_for_geometry`): the P-Delta it
  // held then is in it, that of the linear increments after it is not.
  std::optional<statics::CaseResult> left_nonlinear;
  double date = 0.0;
  double shr_prev = 0.0;
  std::set<int64_t> active_bars;
  std::set<int64_t> active_supports;
  std::map<int64_t, double> bar_t0;
  // The concrete age (days) at activation of the bars activated with one
  // given; the others are cast when activated.
  std::map<int64_t, double> bar_age;
  std::vector<LiveTendon> live_tendons;
  std::map<int64_t, vlx_model::Support> support_overrides;
  std::map<int64_t, int64_t> section_overrides;
  std::vector<SectionStage> section_stages;
  std::map<std::pair<int64_t, BarEnd>, HingeEntry> hinges;
  std::map<int64_t, PlacementRecord> placements;
  std::map<int64_t, double> active_cables;
  std::optional<HereditaryState> hereditary;  // present for the hereditary creep kernels

  // Zero master state and ledgers, clock at the context's start, linear.
  static PhasingState make(const PhasingCtx& ctx);

  // The save point of this state under `label`: sets and maps as ascending
  // lists, the fingerprints of the context's model and law.
  PhasingSnapshot to_snapshot(const PhasingCtx& ctx, const std::string& label) const;
  // The state a snapshot describes, after checking that it fits the
  // context's model: layouts, the bar order of acc, the keyed
  // orders and the section and cable ids (assembly refusals).
  static vlx_base::Result<PhasingState, PhasingError> from_snapshot(const PhasingCtx& ctx,
                                                                    const PhasingSnapshot& snap);

  // The support in force at an active support node: its override, else the
  // model's first support of that node (refused as not active otherwise).
  vlx_base::Result<vlx_model::Support, PhasingError> effective_support(const vlx_model::Model& model,
                                                                         int64_t node) const;
  // Solves the jack load alone, books it to acc and S(G), stamps "jack" and
  // redistributes onto the live tendons.
  vlx_base::Status<PhasingError> apply_jack_increment(const PhasingCtx& ctx, int64_t node,
                                                      const vlx_model::Opt6& displacements);
  // Sets the ledger note for a jack derived from the accumulated state when
  // `flag` is true and no note exists yet.
  void mark_jack_invalidation(const char* label, int64_t node, bool flag);
  // Nodes of the active bars (model order, unknown ids skipped) and the
  // active support nodes.
  std::set<int64_t> active_structure_nodes(const PhasingCtx& ctx) const;
  // The record of `node` placed from `carrier` (both model nodes), reading
  // the carrier's effective displacement: acc plus its frozen offset, taken
  // from `pending` first, then from the ledger.
  PlacementRecord build_placement(const PhasingCtx& ctx, int64_t node, int64_t carrier,
                                  const std::map<int64_t, PlacementRecord>& pending, PlacementMode mode,
                                  RepercussionRule rule) const;

  // One row per hinge, open or closed, ascending (bar, end).
  std::vector<PhaseHinge> hinge_ledger() const;
  // The active substructure as the increment solvers read it.
  ActiveView view() const;
  // Bars enter stress-free with their creep clock at the current date;
  // supports enter as given.  Never fails.
  void activate(const PhasingCtx& ctx, const std::vector<int64_t>& bars, const std::vector<int64_t>& supports,
                std::optional<double> age = std::nullopt);
  // What turns a clock date into the age of bar `bar`'s concrete (age =
  // date + shift): its age at activation less its activation date for a bar
  // activated with an age; else 0 for a bar in place while the clock still
  // read its start t0_start (the clock is its age), minus its activation
  // date for a bar activated later (cast then, age 0).
  double age_shift(int64_t bar, double t0_start) const;
  // The same from a bar's activation date and its given age (null: none).
  static double age_shift_of(double activated, const double* age, double t0_start);
  // Adds an increment to the master state and to one ledger, and stamps it.
  void book(const statics::CaseResult& inc, statics::CaseResult PrestressLedgers::*ledger, const char* kind);
  // The cable events.  Each refuses what it must before changing anything,
  // then solves one coupled increment (see apply_cable_increment).
  vlx_base::Status<PhasingError> activate_cables(const PhasingCtx& ctx, const events::ActivateCables& e);
  vlx_base::Status<PhasingError> tension_cables(const PhasingCtx& ctx, const events::TensionCables& e);
  vlx_base::Status<PhasingError> cable_thermal(const PhasingCtx& ctx, const events::CableThermal& e);
  // The common checks of a cable event's list: the model has cables, the
  // list is not empty, every id is a model cable named once.
  static vlx_base::Status<PhasingError> check_cable_event(const PhasingCtx& ctx, const std::vector<int64_t>& cables);
  // Solves the coupled increment of `specs` about acc, books it to acc and
  // `ledger`, stamps `label`, stores the new lengths, then redistributes onto
  // the live tendons.  A failed solve changes nothing.
  vlx_base::Status<PhasingError> apply_cable_increment(const PhasingCtx& ctx, const std::vector<CableSpec>& specs,
                                                       const std::vector<std::pair<int64_t, double>>& updates,
                                                       statics::CaseResult PrestressLedgers::*ledger,
                                                       const char* label);

  // Tensions the tendons of one event as one increment booked to S(Po); the
  // tendons live before the event then lose force to its shortening, except
  // the earlier pieces of a tendon over several bars the event goes on with
  // (`TendonShare::earlier_pieces`).  A tendon with a share (index-aligned,
  // possibly empty) takes its draw-in from it, the others from their own bar.
  vlx_base::Status<PhasingError> tension(
      const PhasingCtx& ctx,
      const std::vector<std::pair<vlx_model::prestress::Tendon, vlx_model::prestress::TendonLosses>>& tendons,
      std::span<const TendonShare> shares = {});
};

// Removes the listed supports that are active from `active_supports` and
// returns, for each, a nodal force reversing its accumulated reaction on the
// components of `option` (when not all zero) and the base index 6p of every
// released node that has a position.
struct SupportRelease {
  std::vector<vlx_model::Load> loads;
  std::vector<size_t> bases;
};
SupportRelease release_supports(vlx_model::AnalysisOption option, const std::vector<int64_t>& nodes,
                                std::set<int64_t>& active_supports, const vlx_model::IdMap& node_map,
                                const std::vector<double>& reactions);

// A pass of the recovery a tendon's own losses call for, solved with them:
// what the bonded tendons get back as the concrete springs back loads the
// concrete again.  Per live tendon, at its knots (xi, value) along its bar
// (its middle alone for a tendon of one force along the bar): `applied`
// holds the losses of the pass before (the date's own losses before the
// first recovery pass), `self` the share x of its own loss a tendon gets
// back (estimated at the first pass as the plain recovery over that loss, 0
// where nothing was lost), `residual` what the recovery applied so far
// lacks of the plain recovery of all that was applied (the date's losses
// and every pass).  The step of a pass is that residual divided by the
// tendon's own stiffening, -residual / (1 + x): at the first pass
// r / (1 + x), r the plain recovery of the date's losses.  A tendon alone
// on a determinate span is settled by the first pass (the next finds
// nothing left).  Where tendons act on each other through the structure
// (one whose own loss is small beside the others' credited with the whole
// recovery at its level), x is no more than a guess and the steps alone
// would shrink what is left by as little as 1 % a pass: each pass instead
// applies the combination of its step and the passes before that leaves
// the least step behind (Anderson mixing; the recovery is linear in the
// losses, so a few passes settle it).
struct RecoveryPasses {
  std::vector<std::vector<ForceKnot>> applied, self, residual;
  // Per tendon, a strand's place past each cut end of its bar (origin,
  // extremity): its own share and what is left of its loss there.
  std::vector<std::array<double, 4>> past;
  bool first = true;
  double negligible = 0.0;  // a pass moving no tendon by more than this applies nothing
  // The mixing's memory, over all tendons' knots in turn: the last step,
  // the knots per tendon it was read at, and per pass before what it
  // applied and how its step changed.
  std::vector<double> last_step;
  std::vector<size_t> layout;
  std::vector<std::vector<double>> moved, step_change;
};

// What one pass of the elastic redistribution solved: its increment and the
// largest force change it gave a tendon (at a bar's middle or ends).
struct RedistributionPass {
  statics::CaseResult increment;
  double largest = 0.0;
};

// The K = 1 elastic shortening of the live tendons under an increment,
// solved as one more increment booked to S(Po).  Without live tendons it
// changes nothing.  `pass`, when given, receives what it solved (an empty
// increment and 0 when nothing moved).  `all`: every live tendon, when
// `tendons` are only some of them (those a tensioning leaves to lose): the
// force profiles of the others kink the increment's forces too.
// `joint_loads`: what acts at the member's joints in the increment besides
// what the model and the tendons put there (a load's own increment: its
// loads).
vlx_base::Status<PhasingError> apply_elastic_redistribution(const PhasingCtx& ctx, const ActiveView& view,
                                                            statics::CaseResult& acc, statics::CaseResult& ledger_po,
                                                            std::span<LiveTendon> tendons,
                                                            const statics::CaseResult& increment,
                                                            AnalysisRegime regime,
                                                            std::vector<std::pair<const char*, AnalysisRegime>>& stamps,
                                                            RedistributionPass* pass = nullptr,
                                                            RecoveryPasses* recovery = nullptr,
                                                            std::span<const LiveTendon> all = {},
                                                            const JointLoads& joint_loads = {JointLoads::Kind::None,
                                                                                             nullptr});

}  // namespace vlx_analysis::phasing
