// SolveError: the failure of a sparse factorisation or of a solution built
// on one, with the context text the failing layer supplies.
#pragma once
#include <cstdint>
#include <string>

namespace vlx_solver {

enum class SolveErrorKind : uint8_t {
  NotPositiveDefinite = 0,
  NonFiniteSolution = 1,
  NearSingular = 2,
  SingularMatrix = 3,
  BackendFailure = 4,
};

struct SolveError {
  SolveErrorKind kind;
  std::string context;

  static SolveError not_positive_definite(std::string context) {
    return {SolveErrorKind::NotPositiveDefinite, std::move(context)};
  }
  static SolveError non_finite_solution(std::string context) {
    return {SolveErrorKind::NonFiniteSolution, std::move(context)};
  }
  static SolveError near_singular(std::string context) {
    return {SolveErrorKind::NearSingular, std::move(context)};
  }
  static SolveError singular_matrix(std::string context) {
    return {SolveErrorKind::SingularMatrix, std::move(context)};
  }
  static SolveError backend_failure(std::string context) {
    return {SolveErrorKind::BackendFailure, std::move(context)};
  }

  // The text shown to the user: the context inside the kind's fixed template.
  std::string message() const;

  bool operator==(const SolveError&) const = default;
};

}  // namespace vlx_solver
