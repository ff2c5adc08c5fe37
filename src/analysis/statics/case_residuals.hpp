// Residuals F - K u of a few load cases at once on the stored stiffness:
// the cases step through K together, each of its columns read once for the
// group.  The static pipeline's residual gate measures its solutions with
// the working-precision form; its accuracy steps correct them with the
// exact form, which adds what K's stored sums rounded away.  Private to
// the statics family.
#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "solver/csc_matrix.hpp"

namespace vlx_analysis::statics {

// One case of a group: its load F, of which the first m entries count, and
// a solution u of K's dimension.
struct ResidualCase {
  const double* f = nullptr;
  size_t m = 0;
  const double* u = nullptr;
};

// The most cases one call takes.
inline constexpr size_t kResidualGroup = 8;

// The room a group's residuals take (a few vectors of K's dimension per
// case), kept by a caller that forms several groups in turn on one thread.
struct ResidualRoom {
  std::vector<double> x, hi, lo, y, y_low;
};

// The largest |F - K u| over the first m entries of each case, K u summed
// in working precision; NaN when one is NaN.  out[c] for case c.
void largest_residuals(const vlx_solver::CscMatrix& k, std::span<const ResidualCase> group, double* out,
                       ResidualRoom& room);

// r = F - (K + rounding) u on the first m entries of each case and 0 on the
// rest, every product and sum carried with its exact error (double-double),
// then rounded: the residual of a solution whose K u cancels the load to
// 1e-16 of itself and beyond, its digits good until it is some 1e-31 of
// the products it cancels.  `rounding` holds, entry by stored entry of
// K, what its sum rounded away (assemble_stiffness); r[c] receives K's
// dimension of entries for case c.
// `k_largest` is the largest magnitude of K's entries.
void exact_residuals(const vlx_solver::CscMatrix& k, const std::vector<double>& rounding, double k_largest,
                     std::span<const ResidualCase> group, double* const* r, ResidualRoom& room);

// Runs group(g, room) for g in [0, groups) on the pool, each worker forming
// its groups in turn in one room; the results do not depend on which.
void for_each_group(size_t groups, const std::function<void(size_t, ResidualRoom&)>& group);

}  // namespace vlx_analysis::statics
