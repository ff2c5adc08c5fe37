// The reglage optimiser's shared records: labelled constraint rows, the
// problem they form, the standard-form linear programme of the simplex, the
// solution records and the optimiser's error.  Sizes are small (a few hundred
// unknowns, a few thousand rows), so everything is dense.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vlx_analysis::reglage::optim {

// Which goal or bound a constraint row stands for.
struct ConstraintRef {
  enum class Kind : uint8_t { TargetEquality, TargetUpper, TargetLower, UnknownUpper, UnknownLower };
  Kind kind = Kind::TargetEquality;
  size_t index = 0;
  // "target 2 (equality)", "unknown 0 (lower bound)", ...
  std::string text() const;
  bool operator==(const ConstraintRef&) const = default;
};

// coefficients . x = rhs (equality row) or coefficients . x <= rhs (inequality row).
struct LinRow {
  ConstraintRef label;
  std::vector<double> coefficients;  // one per unknown
  double rhs = 0.0;
};

struct OptimProblem {
  std::vector<double> weights;  // one positive value per unknown
  std::vector<LinRow> equalities;
  std::vector<LinRow> inequalities;
  size_t n = 0;
};

// The norm minimised; the byte values are the order of the reglage objective.
enum class Objective : uint8_t { L1 = 0, L2 = 1, Linf = 2 };

// The objective of a linear-programme encoding.
enum class LpKind : uint8_t { Feasibility, L1, Linf };

// minimise cost . z subject to rows . z = rhs, z >= 0.  Columns: x+ (n), x- (n),
// t (Linf only), one slack per inequality row.
struct StandardLp {
  std::vector<std::vector<double>> rows;
  std::vector<double> rhs;  // every entry >= 0
  std::vector<ConstraintRef> labels;
  std::vector<double> cost;
  std::vector<bool> negated;  // per row: the source row was negated to make its rhs >= 0
};

struct LpSolution {
  std::vector<double> z;      // one per column
  std::vector<double> duals;  // one per row
  double objective = 0.0;
};

// The four scaled optimality residuals.
struct KktResiduals {
  double stationarity = 0.0;
  double primal = 0.0;
  double dual = 0.0;
  double complementarity = 0.0;
};

// x with its multipliers, by row position of the problem; at a solution
// g + sum lambda_i a_i + sum mu_j a_j = 0 with mu_j >= 0.
struct OptimSolution {
  std::vector<double> x;
  std::vector<double> eq_multipliers;
  std::vector<double> ineq_multipliers;
  double objective = 0.0;
  KktResiduals kkt;
};

class OptimError {
 public:
  enum class Kind : uint8_t { Infeasible, PivotCap, SingularKkt, KktViolated };

  static OptimError infeasible(std::vector<ConstraintRef> labels);
  static OptimError pivot_cap(std::string phase, uint64_t iterations);
  static OptimError singular_kkt(std::string where);
  static OptimError kkt_violated(std::string condition, double residual, double tolerance);

  Kind kind() const { return kind_; }
  const std::vector<ConstraintRef>& labels() const { return labels_; }
  const std::string& text() const { return text_; }
  uint64_t count() const { return count_; }
  double residual() const { return residual_; }
  std::string message() const;

 private:
  explicit OptimError(Kind k) : kind_(k) {}
  Kind kind_;
  std::vector<ConstraintRef> labels_;
  std::string text_;
  uint64_t count_ = 0;
  double residual_ = 0.0, tolerance_ = 0.0;
};

}  // namespace vlx_analysis::reglage::optim
