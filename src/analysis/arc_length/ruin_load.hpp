// The ruin load: the first limit or failure point of the model's one load
// case under a growing multiplier, enclosed in a certified bracket.  At
// lambda_lower a converged equilibrium with a positive-definite tangent
// exists; at lambda_upper the stability monitor fired (an indefinite or
// singular converged tangent, or a Newton that did not converge).  The
// multiplier grows geometrically until a probe fails, then bisects; every
// probe is a load-controlled ramp warm-started from the highest certified
// state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analysis/arc_length/arc_length_trace.hpp"
#include "analysis/arc_length/kt_factor.hpp"
#include "analysis/arc_length/load_direction.hpp"
#include "analysis/corot/corot_system.hpp"
#include "analysis/corot/solve_nonlinear.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::arc_length {

struct RuinOptions {
  corot::NonlinearOptions newton{30, 1e-10, 0.0, 1e-12, 0.0, 4, 40};
  double lambda_init = 1.0;
  double growth = 2.0;
  double lambda_max = 1e12;
  double lambda_tol_rel = 1e-6;
};

struct CorotState {
  std::vector<double> u_free;
  std::vector<double> u_full;
  std::vector<corot::CorotEval> records;
};

struct TangentIndefinite {
  double lambda = 0.0;
  uint64_t n_neg = 0;
};
struct SingularTangent {
  double lambda = 0.0;
};
struct Diverged {
  double lambda = 0.0;
  uint64_t iterations = 0;
  double residual = 0.0;
};
using RuinOracle = std::variant<TangentIndefinite, SingularTangent, Diverged>;

// "tangent_indefinite(lambda=..., n_neg=...)" and its two siblings.
std::string oracle_text(const RuinOracle& oracle);

struct RuinLoad {
  RuinOracle oracle;
  std::vector<double> displacements;  // u_full of the lower-bound state
  std::vector<vlx_model::Id> node_ids;
  double lambda_lower = 0.0;
  double lambda_upper = 0.0;
  uint64_t probes = 0;
};

class RuinError {
 public:
  enum class Kind : uint8_t { BadOptions, Corot, ZeroLoad, NotPositiveDefinite, StableUpToMax, NonFiniteLoad, PathRising,
                              ModeNearSingular };

  static RuinError bad_options(std::string text);
  static RuinError corot(corot::NonlinearError e);
  static RuinError zero_load();
  // A nodal force of the load case is NaN or infinite (named in the text).
  static RuinError non_finite_load(const NonFiniteLoad& load);
  // `loose`: "; " and what a mechanism leaves loose, or empty.
  static RuinError not_positive_definite(uint64_t negative, std::string loose = {});
  static RuinError stable_up_to_max(double lambda_max);
  // Newton failed, even in the smallest steps, just above a stable state at
  // `lambda` whose tangent is far from singular, along the load and in every
  // mode it does not excite: the path still rises there, and the failure is
  // no collapse.
  static RuinError path_rising(double lambda, double step);
  // The same where the tangent, regular along the load, is nearly singular
  // in a mode the load does not excite (`mode`: its stiffness against the
  // unloaded one): a bifurcation the load-controlled path does not take,
  // which a run of the same model turned or moved may take or pass.
  static RuinError mode_near_singular(double lambda, double step, double mode);

  Kind kind() const { return kind_; }
  std::string message() const;

 private:
  explicit RuinError(Kind k) : kind_(k) {}
  Kind kind_;
  std::string text_;
  uint64_t count_ = 0;
  double value_ = 0.0;
  double step_ = 0.0;
  double mode_ = 0.0;
  std::optional<corot::NonlinearError> corot_;
};

// One probe's outcome.
struct ProbeStable {
  CorotState state;
};
struct ProbeUnstable {
  RuinOracle oracle;
  std::optional<std::pair<double, CorotState>> last_stable;
};
struct ProbeFailed {
  corot::NonlinearError error;
};
using ProbeOutcome = std::variant<ProbeStable, ProbeUnstable, ProbeFailed>;

// Ramps lambda_from -> lambda_to in `substeps` increments from `start`,
// checking the inertia of every converged tangent; leaves the last tangent's
// factor in `factor`.  An increment longer than `smallest_step` whose end
// tangents differ too much in compliance along the load counts as failed.
// Given the unloaded tangent, an increment that departs from its start
// tangent's prediction into a mode where that tangent is nearly singular
// (the path turning onto a buckled branch at a bifurcation) counts as
// failed too.
ProbeOutcome ruin_probe(const corot::CorotSystem& sys, vlx_solver::ReusableLdlt& factor, CorotState start,
                        double lambda_from, double lambda_to, NewtonScratch& scratch, const RuinOptions& options,
                        double smallest_step = 0.0, const vlx_solver::CscMatrix* unloaded = nullptr);

// Asked before every probe; returning true ends the search with the Corot
// kind around the Interrupted nonlinear error.
vlx_base::Result<RuinLoad, RuinError> ruin_load(const vlx_model::Model& model, const RuinOptions& options,
                                                vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::arc_length
