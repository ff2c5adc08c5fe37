// Residuals F - K u of a few load cases at once on the stored stiffness:
// the cases step through K together, each of its columns read once for the
// group.  The static pipeline's residual gate measures its solutions with
// the working-precision form; its accuracy steps correct them with the
// exact form, which adds what K's stored sums rounded away.  Private to
// the statics family.
#pragma once
#include <cstddef>
#include <span>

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

// The largest |F - K u| over the first m entries of each case, K u summed
// in working precision; NaN when one is NaN.  out[c] for case c.
void largest_residuals(const vlx_solver::CscMatrix& k, std::span<const ResidualCase> group, double* out);

// r = F - (K + rounding) u on the first m entries of each case and 0 on the
// rest, every product and sum carried with its exact error (double-double),
// then rounded once: the residual of a solution whose K u cancels the load
// to 1e-16 of itself and beyond.  `rounding` has K's pattern (what K's sums
// rounded away, stiffness_rounding); r[c] receives K's dimension of entries
// for case c.
void exact_residuals(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& rounding,
                     std::span<const ResidualCase> group, double* const* r);

}  // namespace vlx_analysis::statics
