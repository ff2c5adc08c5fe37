// LinearSolver: the shape a sparse solver offers its callers, bound at
// compile time (each caller is written against one solver type).
#pragma once
#include <concepts>

#include <Eigen/Core>

#include "base/result.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/solve_error.hpp"
#include "solver/sparse_cholesky.hpp"
#include "solver/sparse_ldlt.hpp"
#include "solver/symbolic_structure.hpp"

namespace vlx_solver {

// Factor once, solve many.
template <class S>
concept LinearSolver = requires(const CscMatrix& a, const typename S::Factor& f,
                                Eigen::Ref<Eigen::MatrixXd> rhs) {
  { S::factor(a) } -> std::same_as<vlx_base::Result<typename S::Factor, SolveError>>;
  { S::solve_in_place(f, rhs) } -> std::same_as<void>;
};

// Symbolic once, numeric per iteration.
template <class S>
concept ReusableLinearSolver =
    LinearSolver<S> && requires(const CscMatrix& a, const SharedStructure& s,
                                typename S::Factor& f) {
      { S::symbolic(a) } -> std::same_as<vlx_base::Result<SharedStructure, SolveError>>;
      {
        S::factor_with_symbolic(s, a)
      } -> std::same_as<vlx_base::Result<typename S::Factor, SolveError>>;
      { S::refactor(s, f, a) } -> std::same_as<vlx_base::Status<SolveError>>;
    };

static_assert(ReusableLinearSolver<SparseLdlt>);
static_assert(LinearSolver<SparseCholesky>);

}  // namespace vlx_solver
