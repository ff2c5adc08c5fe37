// The records a phasing state keeps beside its accumulated vectors: live
// tendons, hinge states, section swaps and node placements.  Save points copy
// them as they stand.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/phasing/phase_event.hpp"
#include "model/prestress_tendon.hpp"
#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing {

// One knot of a tendon's force along its bar: (xi, dP), the force at the
// relative abscissa xi less the force at the tendon's `s`.
using ForceKnot = std::array<double, 2>;

// A tensioned tendon whose force is still tracked: its geometry and current
// force, the loss inputs given at tensioning, the clock date of tensioning
// and the deferred loss applied ahead by a manual fraction and not yet
// consumed by a Date.
struct LiveTendon {
  vlx_model::prestress::Tendon tendon;
  vlx_model::prestress::TendonLosses losses;
  double t0 = 0.0;
  double manual_loss_credit = 0.0;
  // How friction and draw-in make the force vary along the bar, linear
  // between the knots (xi ascending from 0 to 1), `tendon.force` being the
  // force at `s`; empty: the same force all along.  Later losses move the
  // whole profile alike.
  std::vector<ForceKnot> profile;
  // The profile as tensioned, when the steel's initial stress `sigma_pi` is
  // the tensioning's own (at `s`): its relaxation starts from that stress
  // along the bar.
  std::vector<ForceKnot> tensioned;
  // A piece of a post-tensioned tendon over several bars that goes on from
  // the live tendon just before it: the pieces of one tendon are tensioned
  // together, one after the other (`unbonded_tendon_heads`).
  bool goes_on = false;
  // Where the bar's two ends lie along a post-tensioned tendon over several
  // bars (their abscissae from the jack, origin first; the first above the
  // second where the bar runs towards the jack), when the tendon's bars are
  // known to lie end to end along it; empty otherwise.
  std::optional<std::array<double, 2>> along;
  bool operator==(const LiveTendon&) const = default;
};

// The open/closed state of a phase hinge at one bar end.
struct HingeEntry {
  bool ry = false, rz = false, closed = false;
  bool operator==(const HingeEntry&) const = default;
};

// One section swap: the bar's accumulated end vectors locked in at the swap.
struct SectionStage {
  int64_t bar = 0;
  int64_t old_section = 0;
  int64_t new_section = 0;
  double date = 0.0;
  std::array<double, 12> locked_f_local{};
  std::array<double, 12> locked_d_local{};
  bool operator==(const SectionStage&) const = default;
};

// The frozen offset of a node placed on the deformed structure.
struct PlacementRecord {
  int64_t node = 0;
  PlacementMode mode = PlacementMode::Rel;
  RepercussionRule rule = RepercussionRule::RigidLever;
  std::array<double, 6> offset{};
  std::optional<int64_t> carrier;
  bool operator==(const PlacementRecord&) const = default;
};

}  // namespace vlx_analysis::phasing
