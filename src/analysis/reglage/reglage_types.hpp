// Reglage: the tuning of load-case amplitudes and cable unstrained-length
// adjustments so that chosen displacements, reactions, bar end forces and
// cable tensions meet target values or ranges with the smallest weighted
// norm of the factors.  The records a caller states the problem with, the
// compiled forms the solution paths work on, the result and the error.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/cable_static/cable_static.hpp"
#include "analysis/reglage/optim/optim_types.hpp"

namespace vlx_analysis::reglage {

using ReglageObjective = optim::Objective;

// A load-case amplitude (the case's loads enter multiplied by the factor and
// the case leaves the base state) or an addition to a cable's L0.
struct RegUnknown {
  enum class Kind : uint8_t { CaseFactor, CableL0 };
  Kind kind = Kind::CaseFactor;
  int64_t id = 0;  // load-case id or cable-element id
  static RegUnknown case_factor(int64_t c) { return {Kind::CaseFactor, c}; }
  static RegUnknown cable_l0(int64_t c) { return {Kind::CableL0, c}; }
  // "CaseFactor { case: 4 }", "CableL0 { cable: 7 }".
  std::string debug() const;
  bool operator==(const RegUnknown&) const = default;
};

struct RegUnknownSpec {
  RegUnknown unknown;
  double weight = 1.0;  // finite and > 0
  double lower = -INFINITY;
  double upper = INFINITY;
};

// The measured quantity: `id` is the node, bar or cable; `a` the DOF (0..5)
// or the bar end (0 origin, 1 extremity); `b` the bar force component (0..5).
struct RegObservable {
  enum class Kind : uint8_t { Displacement, Reaction, BarForce, CableTension };
  Kind kind = Kind::Displacement;
  int64_t id = 0;
  uint64_t a = 0;
  uint64_t b = 0;
  static RegObservable displacement(int64_t node, uint64_t dof) { return {Kind::Displacement, node, dof, 0}; }
  static RegObservable reaction(int64_t node, uint64_t dof) { return {Kind::Reaction, node, dof, 0}; }
  static RegObservable bar_force(int64_t bar, uint64_t end, uint64_t comp) { return {Kind::BarForce, bar, end, comp}; }
  static RegObservable cable_tension(int64_t cable) { return {Kind::CableTension, cable, 0, 0}; }
  // "Displacement { node: 3, dof: 2 }", "BarForce { bar: 12, end: 1, comp: 4 }", ...
  std::string debug() const;
};

struct RegGoal {
  enum class Kind : uint8_t { Equal, Range };
  Kind kind = Kind::Equal;
  double lower = 0.0;  // the value of an Equal goal
  double upper = 0.0;
  static RegGoal equal(double v) { return {Kind::Equal, v, v}; }
  static RegGoal range(double lo, double hi) { return {Kind::Range, lo, hi}; }
};

struct RegTarget {
  RegGoal goal;
  RegObservable observable;
};

struct ReglageOptions {
  cable_static::CableStaticOptions cable_statics;
  uint64_t max_outer = 30;
  double tol_drift_rel = 1e-10;
  double tol_feas_rel = 1e-9;
  double svd_rank_tol = 1e-10;
};

struct CompiledUnknown {
  RegUnknown::Kind kind = RegUnknown::Kind::CaseFactor;
  size_t position = 0;  // in the model's case list or cable list
  double base = 0.0;    // the cable's model L0
};

struct CompiledTarget {
  bool equality = true;
  double value = 0.0;  // equality value or the range's lower side
  double upper = 0.0;  // range only
  RegObservable::Kind observable = RegObservable::Kind::Displacement;
  size_t slot = 0;       // 6 p + dof, the bar position or the cable position
  size_t component = 0;  // 6 end + comp of a bar force
  double scale = 1.0;
};

struct ReglageResults {
  std::vector<double> factors;      // unknown order
  std::vector<double> observables;  // target order, on the last re-analysed state
  double objective = 0.0;
  uint64_t iterations = 0;
  double max_violation = 0.0;
  std::vector<double> violation_trace;
  std::vector<double> bound_multipliers;   // per unknown: upper minus lower
  std::vector<double> target_multipliers;  // per target: equality, or upper minus lower
  optim::KktResiduals kkt;
  std::optional<cable_static::CableStaticResults> state;  // cable path only
};

class ReglageError {
 public:
  enum class Kind : uint8_t {
    BadOptions,
    NoUnknown,
    NoTarget,
    SizeCaps,
    DuplicateUnknown,
    BadWeight,
    BadBounds,
    MissingCase,
    MissingCable,
    MissingNode,
    MissingBar,
    MissingTargetCable,
    Target,
    ReactionNotRigid,
    BlockedDisplacement,
    RotatedReaction,
    UnilateralSupport,
    CasesLeft,
    NonNodalUnknownCase,
    OverDetermined,
    DependentEqualities,
    ContradictoryEqualities,
    InfeasibleSet,
    SvdNotConverged,
    Optimizer,
    CableEquilibrium,
    LinearAnalysis,
    NoConvergence,
    Interrupted,  // the caller asked to stop between passes or Newton iterations
  };

  static ReglageError bad_options(std::string check);
  static ReglageError no_unknown();
  static ReglageError no_target();
  static ReglageError size_caps(uint64_t unknowns, uint64_t targets);
  static ReglageError duplicate_unknown(uint64_t index);
  static ReglageError bad_weight(uint64_t index, double weight);
  static ReglageError bad_bounds(uint64_t index);
  static ReglageError missing_case(int64_t id);
  static ReglageError missing_cable(int64_t id);
  static ReglageError missing_node(int64_t id);
  static ReglageError missing_bar(int64_t id);
  static ReglageError missing_target_cable(int64_t id);
  static ReglageError target(uint64_t index, std::string reason);
  static ReglageError reaction_not_rigid(int64_t node, uint64_t dof);
  static ReglageError blocked_displacement(int64_t node, uint64_t dof);
  static ReglageError rotated_reaction(int64_t node);
  static ReglageError unilateral_support(int64_t node);
  static ReglageError cases_left(uint64_t count);
  static ReglageError non_nodal_unknown_case(int64_t id, std::string load_kind);
  static ReglageError over_determined(uint64_t equalities, uint64_t unknowns);
  static ReglageError dependent_equalities(std::vector<uint64_t> targets);
  static ReglageError contradictory_equalities(std::vector<uint64_t> targets);
  static ReglageError infeasible_set(std::vector<std::string> descriptions);
  static ReglageError svd_not_converged(uint64_t sweeps);
  static ReglageError optimizer(optim::OptimError e);
  static ReglageError cable_equilibrium(cable_static::CableStaticError e);
  static ReglageError linear_analysis(AnalysisError e);
  static ReglageError no_convergence(uint64_t passes, double violation, double drift, std::vector<double> trace);
  static ReglageError interrupted();

  Kind kind() const { return kind_; }
  const std::vector<double>& trace() const { return trace_; }
  std::string message() const;

 private:
  explicit ReglageError(Kind k) : kind_(k) {}
  Kind kind_;
  std::string text_;
  int64_t id_ = 0;
  uint64_t n0_ = 0, n1_ = 0;
  double x0_ = 0.0, x1_ = 0.0;
  std::vector<uint64_t> indices_;
  std::vector<std::string> texts_;
  std::vector<double> trace_;
  std::optional<optim::OptimError> optim_;
  std::optional<cable_static::CableStaticError> cable_;
  std::optional<AnalysisError> analysis_;
};

// Caps of the dense problem.
inline constexpr uint64_t kMaxUnknowns = 256;
inline constexpr uint64_t kMaxTargets = 1024;

}  // namespace vlx_analysis::reglage
