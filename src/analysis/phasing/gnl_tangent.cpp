// The fixed-pattern tangent of a second-order stage increment.
#include "analysis/phasing/gnl_tangent.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/second_order/tangent_pattern.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/sparse_build.hpp"
#include "elements/eccentricity.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_solver::CscMatrix;

namespace {

// The position of (row, col) in m, or m.nnz() when m stores nothing there.
uint64_t position(const CscMatrix& m, uint64_t row, uint64_t col) {
  const auto first = m.row_idx().begin() + static_cast<std::ptrdiff_t>(m.col_ptr()[col]);
  const auto last = m.row_idx().begin() + static_cast<std::ptrdiff_t>(m.col_ptr()[col + 1]);
  // The binary search needs the row indices ascending within each column. Without that order a
  // stored entry could be reported as absent.
  const auto it = std::lower_bound(first, last, row);
  return it != last && *it == row ? static_cast<uint64_t>(it - m.row_idx().begin()) : m.nnz();
}

AnalysisError escaped() {
  return AnalysisError(vlx_assembly::AssemblyError::sparse_build_failed(
      "geometric pattern escaped the structural template (KG subset invariant violated)"));
}

}  // namespace

// The result keeps pointers to `bars` and `rotations`, so both must outlive it, while `map` and
// `ke` are read only here.
vlx_base::Result<SecondOrderTangent, PhasingError> SecondOrderTangent::make(
    const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& map,
    const vlx_assembly::NodeRotations& rotations, const CscMatrix& ke) {
  SecondOrderTangent t;
  t.bars_ = &bars;
  t.rotations_ = &rotations;
  auto pattern = vlx_assembly::geometric_pattern(bars, map, rotations);
  if (!pattern) return Err{AnalysisError(std::move(pattern).error())};
  t.kg_ = std::move(pattern).value();
  // A copy has the same slots, so `entry_slot_` addresses the rounding matrix as well as KG.
  t.kr_ = t.kg_;

  std::vector<vlx_solver::Triplet> trips = second_order::csc_triplets(ke, 1.0);
  // The template enters with zero values: the sum takes its positions into the union pattern but
  // leaves K_e's values unchanged.
  for (const auto& x : second_order::csc_triplets(t.kg_, 1.0)) trips.push_back({x.row, x.col, 0.0});
  auto kt = vlx_assembly::build_square(map.n_free, trips);
  if (!kt) return Err{AnalysisError(std::move(kt).error())};
  t.kt_ = std::move(kt).value();
  // `tangent` restarts from this copy each time, so the KG of an earlier field never lingers in
  // the result.
  t.kt_elastic_ = t.kt_.values();
  t.kt_slot_.resize(t.kg_.nnz());
  for (uint64_t c = 0; c < t.kg_.cols(); ++c)
    for (uint64_t k = t.kg_.col_ptr()[c]; k < t.kg_.col_ptr()[c + 1]; ++k)
      t.kt_slot_[k] = position(t.kt_, t.kg_.row_idx()[k], c);

  // Each bar's entries for P = 1 (the assembler scales the unit matrix by P),
  // and for a bar on rigid offsets the rotation blocks its arms fill.
  t.bar_start_.reserve(bars.size() + 1);
  const vlx_assembly::ArmForces none;
  for (const auto& b : bars) {
    t.bar_start_.push_back(t.entry_slot_.size());
    const vlx_elements::Mat12 unit = vlx_assembly::bar_geometric_matrix(b, -1.0, rotations, &none);
    // Tells whether arm forces may fill an entry whose unit value is zero: both indices must be
    // rotations of the same bar end, and that end must have an offset. Row 4, column 5 can
    // qualify; row 4, column 10 cannot, as it couples the two ends.
    auto armed = [&](int i, int j) {
      if (!b.ecc_transform || i % 6 < 3 || j % 6 < 3 || i / 6 != j / 6) return false;
      return !vlx_elements::exc_offset(*b.ecc_transform, i / 6).isZero(0.0);
    };
    uint64_t eq[12];
    for (int i = 0; i < 6; ++i) {
      eq[i] = map.entries[6 * b.n1 + i];
      eq[6 + i] = map.entries[6 * b.n2 + i];
    }
    for (int i = 0; i < 12; ++i) {
      if (eq[i] == vlx_assembly::DofMap::kFixed) continue;
      for (int j = 0; j < 12; ++j) {
        if (eq[j] == vlx_assembly::DofMap::kFixed || (unit(i, j) == 0.0 && !armed(i, j))) continue;
        const uint64_t slot = position(t.kg_, eq[i], eq[j]);
        // A missing position must stop here, since `nnz()` as a slot would write past the end of
        // the values.
        if (slot == t.kg_.nnz()) return Err{escaped()};
        t.entry_slot_.push_back(slot);
        t.entry_unit_.push_back(unit(i, j));
        // The largest code is 12 * 11 + 11 = 143, which fits a byte. Row 4, column 5 gives 53,
        // read back as 53 / 12 = 4 and 53 % 12 = 5.
        t.entry_at_.push_back(static_cast<uint8_t>(12 * i + j));
      }
    }
  }
  t.bar_start_.push_back(t.entry_slot_.size());
  return t;
}

// Call this before `tangent`, which subtracts whatever KG was last written here.
const CscMatrix& SecondOrderTangent::set_field(const vlx_assembly::GeometricField& field) {
  std::span<double> v = kg_.values_in_place();
  std::fill(v.begin(), v.end(), 0.0);
  const auto& bars = *bars_;
  for (size_t k = 0; k < bars.size(); ++k) {
    const auto& b = bars[k];
    // The unit entries are for compression, so the sign flips: an axial force of -50 gives p = 50.
    const double p = -field.axial[b.bar];
    if (!b.ecc_transform) {
      // Only a bar without offsets can be skipped at zero force; on the others the arms may still
      // contribute.
      if (p == 0.0) continue;
      for (uint64_t e = bar_start_[k]; e < bar_start_[k + 1]; ++e) v[entry_slot_[e]] += entry_unit_[e] * p;
      continue;
    }
    // The bar's entry as the assembler forms it: its unit entry scaled (a
    // zero one stays 0) plus its arms'.
    const vlx_elements::Mat12 arm = vlx_assembly::arm_geometric_matrix(b, field.arms[b.bar], *rotations_);
    for (uint64_t e = bar_start_[k]; e < bar_start_[k + 1]; ++e) {
      const double u = entry_unit_[e];
      v[entry_slot_[e]] += (u != 0.0 ? u * p : 0.0) + arm(entry_at_[e] / 12, entry_at_[e] % 12);
    }
  }
  return kg_;
}

const CscMatrix& SecondOrderTangent::rounding(std::span<const double> axial_rounding) {
  std::span<double> v = kr_.values_in_place();
  std::fill(v.begin(), v.end(), 0.0);
  const auto& bars = *bars_;
  for (size_t k = 0; k < bars.size(); ++k) {
    const double r = bars[k].bar < axial_rounding.size() ? axial_rounding[bars[k].bar] : 0.0;
    if (r == 0.0) continue;
    // Absolute values keep the bounds from cancelling: unit entries 2 and -2 in one slot with r =
    // 0.1 give 0.4, not 0.
    for (uint64_t e = bar_start_[k]; e < bar_start_[k + 1]; ++e) v[entry_slot_[e]] += std::fabs(entry_unit_[e]) * r;
  }
  return kr_;
}

const CscMatrix& SecondOrderTangent::tangent() {
  std::span<double> v = kt_.values_in_place();
  std::copy(kt_elastic_.begin(), kt_elastic_.end(), v.begin());
  const std::vector<double>& g = kg_.values();
  // Each template entry has its own union slot, so a K_e entry of 10 with a KG entry of 3 gives 7,
  // on repeated calls too.
  for (size_t k = 0; k < g.size(); ++k) v[kt_slot_[k]] += -g[k];
  return kt_;
}

}  // namespace vlx_analysis::phasing
