// Display texts of every SolveError kind.
#include "solver/solve_error.hpp"

#include <gtest/gtest.h>

namespace vlx_solver {
namespace {

// Each error is built by its own factory with the same context, so a row fails if the factory
// picks another kind's template or the context lands in the wrong place.
TEST(SolveError, MessagesPutTheContextInTheKindTemplate) {
  struct Case {
    SolveError error;
    const char* text;
  };
  // The escaped bytes in the singular-matrix text are a UTF-8 em dash; the space after \x94 also
  // ends the hex escape, which would otherwise swallow the "e" of "evaluate".
  const Case cases[] = {
      {SolveError::not_positive_definite("ctx"),
       "matrix not positive-definite (ctx); check for a mechanism / unrestrained DOF"},
      {SolveError::non_finite_solution("ctx"),
       "non-finite solution (ctx); the system is near-singular or an input is "
       "degenerate/infinite"},
      {SolveError::near_singular("ctx"),
       "near-singular system (ctx); the model is under-restrained (a near-mechanism) and the "
       "solution is unreliable"},
      {SolveError::singular_matrix("ctx"),
       "singular matrix (ctx); LDLT hit an exactly zero pivot \xE2\x80\x94 evaluate at a "
       "perturbed shift or fix the model"},
      {SolveError::backend_failure("ctx"), "solver backend failure (ctx)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.text);
  // Pins the numeric value of the kind: a new enumerator placed ahead of this one without explicit
  // values would shift it from 4 to 5.
  EXPECT_EQ(static_cast<int>(SolveError::backend_failure("").kind), 4);
  EXPECT_EQ(static_cast<int>(SolveError::not_positive_definite("").kind), 0);
}

}  // namespace
}  // namespace vlx_solver
