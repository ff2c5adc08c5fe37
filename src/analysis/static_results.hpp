// Result records of a static analysis: per case the full displacements,
// reactions and one BarForces per bar, from which internal forces and
// displacements anywhere along the bar are recovered.  Shared by every
// analysis, the snapshots and the Python layer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/span_actions.hpp"

namespace vlx_analysis {

// One bar in one case.  Internal forces run from minus the origin end force
// to the extremity end force, so N is tension-positive.
struct BarForces {
  int64_t bar = 0;
  double length = 0.0;
  // Forces the two nodes exert on the bar, local axes [N, Ty, Tz, Mx, My, Mz]
  // at the origin then at the extremity.
  std::array<double, 12> f_local{};
  // End displacements [u, v, w, thx, thy, thz] at the bar's ends (after the
  // eccentric offsets), local axes.
  std::array<double, 12> d_local{};
  double ea = 0.0;
  double eiy = 0.0;
  double eiz = 0.0;
  double gasy = 0.0;
  double gasz = 0.0;
  // Distributed load as c0 + c1*xi + c2*xi^2 per local component x, y, z.
  std::array<double, 9> span_load{};

  // Internal force component c (0..5 = N, Ty, Tz, Mx, My, Mz) at relative
  // abscissa xi (not clamped).
  double force_at(size_t c, double xi) const;
  std::array<double, 6> forces_at(double xi) const;
  // Local displacements [u, v, w, thx, thy, thz] at xi; thy and thz are the
  // slopes -dw/dx and dv/dx of the deflection, shear deformation included.
  std::array<double, 6> local_disp_at(double xi) const;

  bool operator==(const BarForces&) const = default;
};

struct CaseResult {
  int64_t case_id = -1;  // -1: belongs to no load case (combinations, envelopes)
  std::vector<double> u_full;     // 6 per node, node order, global axes
  std::vector<double> reactions;  // same layout
  std::vector<BarForces> bar_forces;  // model bar order
  bool non_superposable = false;
  // The minimum or the maximum of an envelope: its bar records hold extremes
  // of the end values only, read at the bar ends alone (analysis/bar_reads).
  bool envelope_extreme = false;
  // Loads, imposed strains, jumps, beds and varying sections of the bars
  // whose values between the ends need more than their end record.
  SpanActions spans;

  CaseResult clone() const { return *this; }
  bool operator==(const CaseResult&) const = default;
};

// Factor-weighted sum of cases of equal shape; absent for no term, a
// non-superposable term or a shape mismatch.  Bar id, length and rigidities
// come from the first term.
std::optional<CaseResult> combine_caseresults(const std::vector<std::pair<const CaseResult*, double>>& terms);

struct StaticResults {
  std::vector<CaseResult> cases;
  std::unordered_map<int64_t, size_t> node_index;  // node id -> node position
  // Bar id -> position in case 0's bar list (the first of a repeated id),
  // filled by index_bars.
  std::unordered_map<int64_t, size_t> bar_index;
  size_t dofs_per_node = 6;

  // Fills bar_index from case 0; whoever makes the results calls it once.
  void index_bars();
  // The record of a bar in a case: at the indexed position when the case
  // holds that bar there (every case of one analysis has case 0's bar
  // list), otherwise the first with that id in a scan of the case.  Null for
  // no such case or bar.
  const BarForces* bar_forces(size_t case_index, int64_t bar) const;

  // The stored component of a node in a case; absent for an unknown node, a
  // case out of range or a component of 6 or more.
  std::optional<double> node_disp(size_t case_index, int64_t node, size_t component) const;
  std::optional<double> reaction(size_t case_index, int64_t node, size_t component) const;

  StaticResults clone() const { return *this; }
};

}  // namespace vlx_analysis
