// Display texts of SolveError.
#include "solver/solve_error.hpp"

#include "text/format.hpp"

namespace vlx_solver {

// Turns the error's kind and context into the text shown to the user, with one fixed template for
// each kind and the context inserted in it. The switch has no default label, so a compiler that
// warns about unhandled enumerators can point out a new kind.
std::string SolveError::message() const {
  switch (kind) {
    case SolveErrorKind::NotPositiveDefinite:
      return vlx_text::format(
          "matrix not positive-definite ({}); check for a mechanism / unrestrained DOF", context);
    case SolveErrorKind::NonFiniteSolution:
      return vlx_text::format(
          "non-finite solution ({}); the system is near-singular or an input is "
          "degenerate/infinite",
          context);
    case SolveErrorKind::NearSingular:
      return vlx_text::format(
          "near-singular system ({}); the model is under-restrained (a near-mechanism) and the "
          "solution is unreliable",
          context);
    case SolveErrorKind::SingularMatrix:
      return vlx_text::format(
          "singular matrix ({}); LDLT hit an exactly zero pivot \u2014 evaluate at a perturbed "
          "shift or fix the model",
          context);
    case SolveErrorKind::BackendFailure:
      return vlx_text::format("solver backend failure ({})", context);
  }
  // Reached only when kind holds a value outside the enumerators, such as a cast 9; the text is
  // then empty.
  return {};
}

}  // namespace vlx_solver
