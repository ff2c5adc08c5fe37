// What the static pipeline's residual gate shares with its accuracy steps
// (accuracy_steps.cpp): the limits the steps work to, the block solve on the
// pipeline's factor and how messages name a case.  Private to the statics
// family.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "model/model.hpp"
#include "solver/cholesky_factor.hpp"

namespace vlx_analysis::statics::accuracy {

// The relative error a solution is brought below when the condition of K
// says it may hold more, in at most kSteps steps: 1e-8 of the bars'
// deformation (its square for their strain energy).
inline constexpr double kForwardTolerance = 1e-8;
inline constexpr int kSteps = 24;
// The relative error (the square root of the energy share) a solution may
// keep when the accuracy steps stall or run out before kForwardTolerance:
// beyond it the case is refused, not answered.
inline constexpr double kForwardRefusal = 1e-6;
// The share of the largest value of its kind (force or moment) a bar or
// spring force may owe to the rounding of the displacements it is read
// from and to what the solve leaves in them.
inline constexpr double kForceRounding = 1e-4;

// Solves the columns of a dense block in place on the factor; nothing when
// the factor is absent (nothing free).
void solve_block(const vlx_solver::CholeskyFactor& f, double* data, size_t rows, size_t cols);
void solve_block(const std::optional<vlx_solver::CholeskyFactor>& f, double* data, size_t rows, size_t cols);

// How messages name a case.  Analyses that solve loads of their own (a
// construction increment, the unit loads of an influence sweep) give them the
// id -1 of no load case and a name that says whose loads they are; a case of
// the model is named by its id.
std::string case_text(const vlx_model::LoadCase& lc);

}  // namespace vlx_analysis::statics::accuracy
