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
#include "model/prestress_tendon.hpp"
#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing {

// A tensioned tendon whose force is still tracked: its geometry and current
// force, the loss inputs given at tensioning, the clock date of tensioning
// and the deferred loss applied ahead by a manual fraction and not yet
// consumed by a Date.
struct LiveTendon {
  vlx_model::prestress::Tendon tendon;
  vlx_model::prestress::TendonLosses losses;
  double t0 = 0.0;
  double manual_loss_credit = 0.0;
};

// The open/closed state of a phase hinge at one bar end.
struct HingeEntry {
  bool ry = false, rz = false, closed = false;
};

// One section swap: the bar's accumulated end vectors locked in at the swap.
struct SectionStage {
  int64_t bar = 0;
  int64_t old_section = 0;
  int64_t new_section = 0;
  double date = 0.0;
  std::array<double, 12> locked_f_local{};
  std::array<double, 12> locked_d_local{};
};

// The frozen offset of a node placed on the deformed structure.
struct PlacementRecord {
  int64_t node = 0;
  PlacementMode mode = PlacementMode::Rel;
  RepercussionRule rule = RepercussionRule::RigidLever;
  std::array<double, 6> offset{};
  std::optional<int64_t> carrier;
};

struct PhasingState {
  CaseResult acc;
  std::vector<std::pair<std::string, CaseResult>> etats;
  PrestressLedgers ledgers;
  std::vector<std::pair<const char*, AnalysisRegime>> regime_stamps;
  AnalysisRegime regime = AnalysisRegime::Linear;
  double date = 0.0;
  double shr_prev = 0.0;
  std::set<int64_t> active_bars;
  std::set<int64_t> active_supports;
  std::map<int64_t, double> bar_t0;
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

  // One row per hinge, open or closed, ascending (bar, end).
  std::vector<PhaseHinge> hinge_ledger() const;
  // The active substructure as the increment solvers read it.
  ActiveView view() const;
  // Bars enter stress-free with their creep clock at the current date;
  // supports enter as given.  Never fails.
  void activate(const PhasingCtx& ctx, const std::vector<int64_t>& bars, const std::vector<int64_t>& supports);
  // Adds an increment to the master state and to one ledger, and stamps it.
  void book(const CaseResult& inc, CaseResult PrestressLedgers::*ledger, const char* kind);
  // Tensions the tendons of one event as one increment booked to S(Po); the
  // tendons live before the event then lose force to its shortening.
  vlx_base::Status<AnalysisError> tension(
      const PhasingCtx& ctx,
      const std::vector<std::pair<vlx_model::prestress::Tendon, vlx_model::prestress::TendonLosses>>& tendons);
};

// Removes the listed supports that are active from `active_supports` and
// returns, for each, a nodal force reversing its accumulated reaction (when
// not all zero) and the base index 6p of every released node that has a
// position.
struct SupportRelease {
  std::vector<vlx_model::Load> loads;
  std::vector<size_t> bases;
};
SupportRelease release_supports(const std::vector<int64_t>& nodes, std::set<int64_t>& active_supports,
                                const vlx_model::IdMap& node_map, const std::vector<double>& reactions);

// The K = 1 elastic shortening of the live tendons under an increment,
// solved as one more increment booked to S(Po).  Without live tendons it
// changes nothing.
vlx_base::Status<AnalysisError> apply_elastic_redistribution(const PhasingCtx& ctx, const ActiveView& view,
                                                             CaseResult& acc, CaseResult& ledger_po,
                                                             std::span<LiveTendon> tendons,
                                                             const std::vector<BarForces>& increment,
                                                             AnalysisRegime regime,
                                                             std::vector<std::pair<const char*, AnalysisRegime>>& stamps);

}  // namespace vlx_analysis::phasing
