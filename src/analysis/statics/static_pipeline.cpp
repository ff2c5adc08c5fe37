// The static pipeline: build (number, assemble, factor once), load assembly
// of every case, the multi-column solve, the residual gate and recovery.
#include "analysis/statics/static_pipeline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "analysis/loose_motion.hpp"
#include "analysis/statics/accuracy_steps.hpp"
#include "analysis/statics/case_recovery.hpp"
#include "analysis/statics/case_residuals.hpp"
#include "analysis/statics/rounding_share.hpp"
#include "analysis/statics/case_span_actions.hpp"
#include "analysis/statics/stiffness_contrast.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/self_weight_table.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "base/panic.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "solver/solve_error.hpp"
#include "solver/sparse_cholesky.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics {

using vlx_assembly::BarKinematics;
using vlx_assembly::LoadVectors;
using vlx_base::Err;
using vlx_base::Result;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_elements::Vec12;
using vlx_model::LoadCase;
using vlx_model::Model;
using accuracy::case_text;
using accuracy::solve_block;

namespace {

// The backward error a solution may keep after one refinement step.
constexpr double kResidualTolerance = 1e-4;
constexpr double kMechanismPivot = vlx_solver::SparseCholesky::kMechanismPivot;

const char* const kCableWhat = "the linear static pipeline (solve_static and everything composed on it)";
const char* const kCableLiftedBy =
    "the cable-aware driver, solve_cable_static";

bool all_finite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

AnalysisError non_finite(const LoadCase& lc) {
  return vlx_solver::SolveError::non_finite_solution(case_text(lc));
}

// Bar-cases (bars times cases, plus one) below which a whole solve runs on
// the calling thread.
constexpr size_t kInlineBarCases = 40000;

// Bars a group of cases recovers case after case before the next ones: the
// group reads the bars' records from cache, and each case streams through
// its own displacements, sums and end forces alone.
constexpr size_t kRecoveryTile = 512;

// Cases formed between two questions to `stop`, and columns solved between
// two: the solver goes through the columns in chunks of 256 (the backend's
// own), so that tiles of that many solve each column as one call does.
constexpr size_t kCaseTile = 32;
constexpr size_t kSolveTile = 256;
// Cases whose residuals and accuracy steps are measured between two
// questions to `stop`.
constexpr size_t kGateTile = 64;

bool runs_inline(const Model& model) {
  return model.bars.size() * (model.load_cases.size() + 1) < kInlineBarCases;
}

// The largest magnitude of the first m entries; NaN when one is NaN.  Four
// running maxima, so that each comparison does not wait for the last.
double max_abs(const double* v, size_t m) {
  double out[4] = {0.0, 0.0, 0.0, 0.0};
  bool nan = false;
  size_t k = 0;
  for (; k + 4 <= m; k += 4)
    for (size_t l = 0; l < 4; ++l) {
      const double a = std::fabs(v[k + l]);
      nan = nan || std::isnan(a);
      out[l] = a > out[l] ? a : out[l];
    }
  for (; k < m; ++k) {
    const double a = std::fabs(v[k]);
    nan = nan || std::isnan(a);
    out[0] = a > out[0] ? a : out[0];
  }
  if (nan) return std::numeric_limits<double>::quiet_NaN();
  return std::max(std::max(out[0], out[1]), std::max(out[2], out[3]));
}

// The largest absolute row sum of a matrix stored by columns with both
// triangles (a symmetric one: the largest column sum is the same).
double norm_inf(const vlx_solver::CscMatrix& a) {
  const auto& ptr = a.col_ptr();
  const auto& vals = a.values();
  double out = 0.0;
  for (uint64_t j = 0; j < a.cols(); ++j) {
    double sum = 0.0;
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) sum += std::fabs(vals[p]);
    if (!(sum <= out)) out = sum;
  }
  return out;
}

// The square roots of the diagonal of K, given as SparseCholesky::diagonal
// reads it.
std::vector<double> diagonal_roots(std::vector<double> diagonal) {
  for (double& v : diagonal) v = std::sqrt(v);
  return diagonal;
}

// norm_inf of K and the 1-norm of D K D (D the inverse square roots of K's
// diagonal, `roots` holding the square roots) in one pass over K: each
// entry of D K D as |k_ij| / s_i, the column's sum then divided by s_j.
struct StiffnessNorms {
  double plain = 0.0;   // norm_inf(K), the same sums in the same order
  double scaled = 0.0;  // of D K D
};
StiffnessNorms stiffness_norms(const vlx_solver::CscMatrix& a, const std::vector<double>& roots) {
  const auto& ptr = a.col_ptr();
  const auto& rows = a.row_idx();
  const auto& vals = a.values();
  std::vector<double> inverse(roots.size());
  for (size_t i = 0; i < roots.size(); ++i) inverse[i] = 1.0 / roots[i];
  StiffnessNorms out;
  for (uint64_t j = 0; j < a.cols(); ++j) {
    double sum = 0.0, scaled = 0.0;
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) {
      const double v = std::fabs(vals[p]);
      sum += v;
      scaled += v * inverse[rows[p]];
    }
    if (!(sum <= out.plain)) out.plain = sum;
    out.scaled = std::max(out.scaled, scaled * inverse[j]);
  }
  return out;
}

// Whether the condition of D K D, D the inverse square roots of K's
// diagonal (the condition the Cholesky solve's error follows), may cost a
// solution digits beyond `tolerance` of its relative error: `norm`, the
// 1-norm of D K D (stiffness_norms), times a lower bound on the 1-norm of its inverse A = S K^-1 S
// (S = D^-1), against the unit roundoff, by Hager's estimator.  Its first
// two steps from its two usual starts (the uniform vector and Higham's
// alternating one) run as two block solves of two columns each, which read
// the factor once apiece as a single column does: A x over |x| for each
// start, then |A sign(A x)| at its largest entry (bounded by |A|, sign(A x)
// holding no entry above 1).  On the decks and on every model of the tests
// that bound stayed within 2.5 of the estimator's last step; only a bound
// within ten times of the threshold takes the further steps, one column at
// a time, from the entry where it is largest.
bool condition_may_cost_digits(const vlx_solver::CholeskyFactor& f, double norm, const std::vector<double>& s,
                               double tolerance) {
  const size_t n = s.size();
  if (n == 0) return false;
  const double threshold = tolerance / std::numeric_limits<double>::epsilon();
  const auto apply = [&](Eigen::MatrixXd& x) {
    for (Eigen::Index c = 0; c < x.cols(); ++c)
      for (size_t i = 0; i < n; ++i) x(static_cast<Eigen::Index>(i), c) *= s[i];
    solve_block(f, x.data(), n, static_cast<size_t>(x.cols()));
    for (Eigen::Index c = 0; c < x.cols(); ++c)
      for (size_t i = 0; i < n; ++i) x(static_cast<Eigen::Index>(i), c) *= s[i];
  };
  const auto signs = [](Eigen::MatrixXd& x) {
    for (double& v : x.reshaped()) v = v < 0.0 ? -1.0 : 1.0;
  };
  Eigen::MatrixXd x(static_cast<Eigen::Index>(n), 2);
  double alternating = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const auto r = static_cast<Eigen::Index>(i);
    x(r, 0) = 1.0 / static_cast<double>(n);
    x(r, 1) = (i % 2 ? -1.0 : 1.0) * (1.0 + static_cast<double>(i) / static_cast<double>(std::max<size_t>(1, n - 1)));
    alternating += std::fabs(x(r, 1));
  }
  apply(x);
  double estimate = std::max(x.col(0).lpNorm<1>(), x.col(1).lpNorm<1>() / alternating);
  signs(x);
  apply(x);
  Eigen::Index at = 0;
  double peak = -1.0;
  for (Eigen::Index c = 0; c < 2; ++c) {
    Eigen::Index i = 0;
    const double largest = x.col(c).cwiseAbs().maxCoeff(&i);
    if (largest > peak) peak = largest, at = i;
  }
  estimate = std::max(estimate, peak);
  if (!(norm * estimate * 10.0 > threshold)) return false;
  // Near the threshold: the estimator's further steps, from the unit vector
  // at the largest entry.
  size_t last = n;
  for (int it = 0; it < 4 && norm * estimate <= threshold; ++it) {
    const auto j = static_cast<size_t>(at);
    if (j == last) break;
    last = j;
    Eigen::MatrixXd e = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), 1);
    e(at, 0) = 1.0;
    apply(e);
    estimate = std::max(estimate, e.col(0).lpNorm<1>());
    signs(e);
    apply(e);
    Eigen::Index i = 0;
    const double largest = e.col(0).cwiseAbs().maxCoeff(&i);
    if (!(largest > e(at, 0))) break;
    at = i;
  }
  return norm * estimate > threshold;
}

// The smallest rigidity of a bar per length (E A / L, G J / L, E I / L^3 of
// the properties it has), in extended precision: a stiffness that is not
// finite with such a rigidity far below 1 comes of numbers too small, not
// too large (an E of 1e-300 makes its flexibilities overflow).
long double smallest_rigidity(const BarKinematics& b) {
  const long double L = b.length, e = b.e, g = b.g;
  long double least = INFINITY;
  for (const long double k : {e * b.area / L, g * b.ix / L, e * b.iy / (L * L * L), e * b.iz / (L * L * L)})
    if (k > 0.0L && k < least) least = k;
  return least;
}

// A bar whose properties make its stiffness leave the range of doubles (an
// E of 1e308 or of 1e-300, say): named, not left to the factorisation to
// call a mechanism.  A matrix that a few recent bars share (girders and
// cross beams in turn) is looked at once.
std::optional<AnalysisError> stiffness_overflow(const Model& model, const std::vector<BarKinematics>& bars) {
  std::array<const vlx_elements::Mat12*, 8> seen{};
  size_t next = 0;
  for (const BarKinematics& b : bars) {
    const vlx_elements::Mat12& k = b.k_local();
    if (std::find(seen.begin(), seen.end(), &k) != seen.end()) continue;
    seen[next++ % seen.size()] = &k;
    if (k.allFinite()) continue;
    const long double least = smallest_rigidity(b);
    const std::string how =
        least < 1e-150L ? vlx_text::format("cannot be formed in double-precision numbers: a rigidity per length of "
                                           "{:.1e} is too small",
                                           static_cast<double>(least))
                        : std::string("overflows the range of double-precision numbers");
    return AnalysisError::invalid_input(vlx_text::format(
        "bar {}: its stiffness {} (E = {}, A = {}, Iy = {}, Iz = {}, J = {}, length {}); give E and the section in "
        "other units",
        model.bars[b.bar].id, how, b.e, b.area, b.iy, b.iz, b.ix, b.length));
  }
  return std::nullopt;
}

// The stiffness with each bar's matrix, and each node's support springs,
// scaled to a largest diagonal entry of 1, so that nothing is stiffer than
// another.  Positive factors leave the zero-energy modes of the sum as they
// are.
vlx_solver::CscMatrix one_scale_stiffness(const std::vector<BarKinematics>& bars, const vlx_assembly::DofMap& map,
                                          std::span<const vlx_solver::Triplet> springs) {
  std::vector<vlx_solver::Triplet> t =
      vlx_assembly::gather_bar_triplets(bars, map, [](const BarKinematics& b) {
        vlx_elements::Mat12 g = b.global_stiffness();
        const double s = g.diagonal().cwiseAbs().maxCoeff();
        if (std::isfinite(s) && s > 0.0) g /= s;
        return g;
      });
  // A support's springs couple the DOFs of its one node only.
  std::unordered_map<size_t, double> spring_scale;
  for (const vlx_solver::Triplet& s : springs)
    if (s.row == s.col && std::isfinite(s.value)) {
      double& top = spring_scale[s.row / 6];
      top = std::max(top, std::fabs(s.value));
    }
  for (const vlx_solver::Triplet& s : springs) {
    const size_t r = map.entries[s.row], c = map.entries[s.col];
    if (s.value == 0.0 || r == vlx_assembly::DofMap::kFixed || c == vlx_assembly::DofMap::kFixed) continue;
    const double top = spring_scale[s.row / 6];
    t.push_back({r, c, top > 0.0 ? s.value / top : s.value});
  }
  return vlx_solver::CscMatrix::from_triplets(map.n_free, map.n_free, t);
}

// Whether the structure keeps a zero-energy mode whatever its stiffnesses:
// its stiffness at one scale still factors with a pivot of rounding size (a
// mechanism, which no contrast of stiffnesses is to blame for).
bool mechanism_whatever_the_stiffnesses(const vlx_solver::CscMatrix& one_scale) {
  auto f = vlx_solver::SparseCholesky::factor(one_scale);
  if (!f) return f.error().kind == vlx_solver::SolveErrorKind::NotPositiveDefinite;
  return !vlx_solver::SparseCholesky::check_negligible_pivots(*f, one_scale, kMechanismPivot);
}

}  // namespace

namespace accuracy {

void solve_block(const vlx_solver::CholeskyFactor& f, double* data, size_t rows, size_t cols) {
  Eigen::Map<Eigen::MatrixXd> m(data, static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
  vlx_solver::SparseCholesky::solve_in_place(f, m);
}

void solve_block(const std::optional<vlx_solver::CholeskyFactor>& f, double* data, size_t rows, size_t cols) {
  if (!f || rows == 0) return;
  solve_block(*f, data, rows, cols);
}

std::string case_text(const LoadCase& lc) {
  if (lc.id == -1 && lc.name) return *lc.name;
  return vlx_text::format("load case {}", lc.id);
}

}  // namespace accuracy

struct StaticPipeline::LazyTables {
  vlx_pool::OnceFlag once;
  std::shared_ptr<const accuracy::Tables> tables;
  std::optional<AnalysisError> error;
};

StaticPipeline::StaticPipeline(vlx_model::Index index, vlx_assembly::DofMap map,
                               vlx_assembly::NodeRotations rotations, std::vector<BarKinematics> bars,
                               std::vector<vlx_solver::Triplet> springs, vlx_solver::CscMatrix k,
                               std::optional<vlx_solver::CholeskyFactor> factor)
    : index_(std::move(index)),
      map_(std::move(map)),
      rotations_(std::move(rotations)),
      bars_(std::move(bars)),
      springs_(std::move(springs)),
      k_(std::move(k)),
      factor_(std::move(factor)) {
  lazy_accuracy_ = std::make_shared<LazyTables>();
  unreleased_bars_ = released_bar_copies(bars_);
  placements_ = bar_placements(bars_);
}

const vlx_solver::CholeskyFactor& StaticPipeline::factor() const {
  if (!factor_) vlx_base::panic("the factor of a pipeline without free DOFs was asked for");
  return *factor_;
}

Result<StaticPipeline, AnalysisError> StaticPipeline::build_prevalidated(const Model& model, vlx_model::Index index,
                                                                         vlx_base::StopCheck& stop,
                                                                         SolvePhases* phases) {
  return build_prevalidated(model, std::move(index), AllFixed::Refuse, stop, phases);
}

Result<StaticPipeline, AnalysisError> StaticPipeline::build_prevalidated(const Model& model, vlx_model::Index index,
                                                                         AllFixed all_fixed,
                                                                         vlx_base::StopCheck& stop,
                                                                         SolvePhases* phases) {
  if (!model.cable_elements.empty()) return Err{AnalysisError::cables_unsupported(kCableWhat, kCableLiftedBy)};
  PhaseClock clock(phases);
  auto map = vlx_assembly::DofMap::build(model, index, all_fixed == AllFixed::Solve);
  if (!map) return Err{AnalysisError(std::move(map).error())};
  clock.mark(&SolvePhases::dof_map);
  auto rotations = vlx_assembly::node_rotations(model, index);
  auto bars = vlx_assembly::bar_kinematics(model, index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  if (auto overflow = stiffness_overflow(model, *bars)) return Err{std::move(*overflow)};
  auto springs = vlx_assembly::elastic_springs(model, index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  clock.mark(&SolvePhases::bar_records);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  clock.mark(&SolvePhases::assembly);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  // Supports that hold every DOF leave nothing to factor: each case is
  // answered by its fixed-end forces alone.
  std::optional<vlx_solver::CholeskyFactor> factor;
  // K's diagonal, read once for the pivot check and the condition estimate.
  std::vector<double> k_diagonal;
  if (map->n_free > 0) {
    // A pivot that is not positive, or of rounding size, is a mechanism's,
    // named by what it moves, or a stiffness contrast's beyond what double
    // precision carries: a bar that stands out is named.
    const auto refused = [&](vlx_solver::SolveError e) {
      if (e.kind == vlx_solver::SolveErrorKind::NotPositiveDefinite) {
        const vlx_solver::CscMatrix one_scale = one_scale_stiffness(*bars, *map, *springs);
        if (!mechanism_whatever_the_stiffnesses(one_scale)) {
          if (auto cause = stiffness_contrast(*bars, index.bars))
            return AnalysisError::invalid_input(vlx_text::format(
                "matrix not positive-definite ({}): {} (else check for a mechanism / unrestrained DOF)", e.context,
                *cause));
        } else if (auto what = loose_motion(model, index.nodes, *map, one_scale)) {
          e.context += "; " + *what;
        }
      }
      return AnalysisError(std::move(e));
    };
    // The numeric factorisation is the longest step that cannot stop: a
    // Ctrl-C met during the ordering ends the solve before it.
    auto ordered = vlx_solver::SparseCholesky::factor_unless_stopped(*k, [&] {
      clock.mark(&SolvePhases::ordering);
      return !stop.requested();
    });
    if (!ordered) return Err{refused(std::move(ordered).error())};
    if (!ordered.value()) return Err{AnalysisError::interrupted()};
    vlx_solver::CholeskyFactor& f = *ordered.value();
    // A mechanism factors with a pivot of rounding size: refused whatever the
    // loads, since a load that does not excite it would be answered with an
    // arbitrary rigid motion.
    k_diagonal = vlx_solver::SparseCholesky::diagonal(*k);
    if (auto st = vlx_solver::SparseCholesky::check_negligible_pivots(f, k_diagonal, kMechanismPivot); !st)
      return Err{refused(std::move(st).error())};
    factor.emplace(std::move(f));
  }
  clock.mark(&SolvePhases::factor);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  StaticPipeline out(std::move(index), std::move(map).value(), std::move(rotations), std::move(bars).value(),
                     std::move(springs).value(), std::move(k).value(), std::move(factor));
  out.extent_ = accuracy::bars_extent(model, out.bars_);
  clock.mark(&SolvePhases::bar_records);
  // K's norm for the gate, and the norm of K scaled by its diagonal for the
  // condition estimate, read together.
  std::vector<double> roots;
  double scaled_norm = 0.0;
  if (out.factor_) {
    roots = diagonal_roots(std::move(k_diagonal));
    const StiffnessNorms norms = stiffness_norms(out.k_, roots);
    out.k_norm_ = norms.plain;
    scaled_norm = norms.scaled;
  } else {
    out.k_norm_ = norm_inf(out.k_);
  }
  // The accuracy steps are made ready only where the condition of K may
  // cost a solution digits; each case then shows by its first step whether
  // it lost any.
  if (out.factor_ && condition_may_cost_digits(*out.factor_, scaled_norm, roots, accuracy::kForwardTolerance)) {
    auto rounding = vlx_assembly::stiffness_rounding(out.bars_, out.map_, out.springs_);
    if (!rounding) return Err{AnalysisError(std::move(rounding).error())};
    out.accuracy_ =
        accuracy::make_tables(out.k_, std::move(rounding).value(), out.bars_, out.map_, out.springs_, true,
                              out.extent_);
  }
  clock.mark(&SolvePhases::condition);
  return out;
}

Result<std::shared_ptr<const accuracy::Tables>, AnalysisError> StaticPipeline::moved_tables() const {
  if (accuracy_) return accuracy_;
  LazyTables& lazy = *lazy_accuracy_;
  // Cases of several branches of a timeline may ask at once.
  vlx_pool::call_once(lazy.once, [&] {
    auto rounding = vlx_assembly::stiffness_rounding(bars_, map_, springs_);
    if (!rounding) {
      lazy.error.emplace(AnalysisError(std::move(rounding).error()));
      return;
    }
    lazy.tables = accuracy::make_tables(k_, std::move(rounding).value(), bars_, map_, springs_, false, extent_);
  });
  if (lazy.error) return Err{*lazy.error};
  return lazy.tables;
}

std::unordered_map<vlx_model::Id, size_t> StaticPipeline::node_index(const std::vector<vlx_model::Node>& nodes) {
  std::unordered_map<vlx_model::Id, size_t> m;
  m.reserve(nodes.size());
  for (size_t p = 0; p < nodes.size(); ++p) m[nodes[p].id] = p;
  return m;
}

StaticResults StaticPipeline::results_record(const Model& model, std::vector<CaseResult> cases,
                                             SolvePhases* phases) const {
  PhaseClock clock(phases);
  StaticResults out;
  out.cases = std::move(cases);
  out.node_index = node_index(model.nodes);
  out.dofs_per_node = 6;
  out.index_bars();
  clock.mark(&SolvePhases::result_store);
  return out;
}

Result<StaticResults, AnalysisError> StaticPipeline::solve_cases(const Model& model, const std::vector<LoadCase>& cases,
                                                                 vlx_base::StopCheck& stop, SolvePhases* phases) const {
  auto results = solve_cases_prepared(model, cases, stop, phases);
  if (!results) return Err{std::move(results).error()};
  return results_record(model, std::move(results).value(), phases);
}

Result<StaticResults, AnalysisError> StaticPipeline::solve_cases_last(const Model& model,
                                                                      const std::vector<LoadCase>& cases,
                                                                      vlx_base::StopCheck& stop,
                                                                      SolvePhases* phases) && {
  auto results = solve_and_recover(model, cases, stop, phases, [this] {
    factor_.reset();
    k_ = vlx_solver::CscMatrix();
    accuracy_.reset();
    lazy_accuracy_.reset();
  });
  if (!results) return Err{std::move(results).error()};
  return results_record(model, std::move(results).value(), phases);
}

double StaticPipeline::residual(const double* f, size_t m, const double* u, std::vector<double>& r) const {
  const size_t n = map_.n_free;
  std::vector<long double> y(n, 0.0L);
  const auto& ptr = k_.col_ptr();
  const auto& rows = k_.row_idx();
  const auto& vals = k_.values();
  for (size_t j = 0; j < n; ++j) {
    const double uj = u[j];
    if (uj == 0.0) continue;
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p)
      y[rows[p]] += static_cast<long double>(vals[p]) * static_cast<long double>(uj);
  }
  double out = 0.0;
  for (size_t k = 0; k < n; ++k) {
    r[k] = k < m ? static_cast<double>(static_cast<long double>(f[k]) - y[k]) : 0.0;
    const double e = std::fabs(r[k]);
    out = keep_max(out, e);
  }
  return out;
}

void StaticPipeline::fold_springs(const ImposedList& imposed, std::vector<double>& rhs) const {
  fold_spring_kfp_into(springs_, map_, imposed, rhs);
}

Result<std::vector<CaseResult>, AnalysisError> StaticPipeline::solve_cases_prepared(
    const Model& model, const std::vector<LoadCase>& cases, vlx_base::StopCheck& stop, SolvePhases* phases) const {
  return solve_and_recover(model, cases, stop, phases, [] {});
}

Result<std::vector<CaseResult>, AnalysisError> StaticPipeline::solve_and_recover(
    const Model& model, const std::vector<LoadCase>& cases, vlx_base::StopCheck& stop, SolvePhases* phases,
    const std::function<void()>& solved) const {
  PhaseClock clock(phases);
  // Each case's loads are formed twice: for its right-hand side and again
  // for its recovery.
  const auto self_weight = vlx_assembly::SelfWeightTable::build(cases, bars_, map_.n_full(), 2);
  // Only the right-hand sides are held for the solve; each case's full
  // load vector and bar end loads are formed again, with the same bits,
  // by the task that recovers it, so the loads of every case are never
  // all held at once.
  struct Rhs {
    std::vector<double> rhs;
    ImposedList imposed;
  };
  using Assembled = Result<Rhs, vlx_assembly::AssemblyError>;
  const std::vector<size_t> turned = vlx_assembly::turned_nodes(rotations_);
  std::vector<std::vector<double>> rhs;
  std::vector<ImposedList> imposed;
  rhs.reserve(cases.size());
  imposed.reserve(cases.size());
  // In tiles of cases, `stop` asked between them: each case is formed in
  // its own slot whatever the tiling.
  for (size_t first = 0; first < cases.size(); first += kCaseTile) {
    if (first > 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    const size_t count = std::min(kCaseTile, cases.size() - first);
    auto assembled = vlx_pool::parallel_map<Assembled>(count, [&](size_t k) -> Assembled {
      const size_t i = first + k;
      auto lv = vlx_assembly::assemble_rhs(cases[i], index_, bars_, map_, rotations_, &self_weight, &turned);
      if (!lv) return Err{std::move(lv).error()};
      if (!springs_.empty() && !lv->imposed.empty()) fold_springs(lv->imposed, lv->rhs);
      return Rhs{std::move(lv->rhs), std::move(lv->imposed)};
    });
    for (auto& r : assembled) {
      if (!r) return Err{AnalysisError(std::move(r).error())};
      rhs.push_back(std::move(r.value().rhs));
      imposed.push_back(std::move(r.value().imposed));
    }
  }
  clock.mark(&SolvePhases::loads);
  if (stop.requested()) return Err{AnalysisError::interrupted()};

  auto solution = solve_gated(cases, rhs, stop, phases, &imposed);
  if (!solution) return Err{std::move(solution).error()};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  clock = PhaseClock(phases);
  std::vector<std::vector<double>>().swap(rhs);  // recovery does not read them
  // Every case's full displacements are made now; the solution block stays,
  // shared by the cases' bar results, which read their end displacements
  // from it rather than from a copy of their node displacements.
  auto u_full = vlx_pool::parallel_map<std::vector<double>>(cases.size(), [&](size_t i) {
    return scatter_full_displacements(map_, rotations_, turned, solution->col(static_cast<Eigen::Index>(i)),
                                      imposed[i]);
  });
  auto free = std::make_shared<FreeDisplacements>();
  free->columns.swap(*solution);
  free->equations = map_.entries;
  solved();
  auto recovered = recover_in_chunks(model, cases, stop, [&](size_t i) {
    // The bar end loads as terms: no 12-vector per bar held by the task.
    auto lv = vlx_assembly::assemble_recovery_loads(cases[i], index_, bars_, map_, &self_weight);
    // The same loads were assembled without trouble for the solve.
    if (!lv) vlx_base::panic("load assembly for recovery failed: " + lv.error().message());
    CaseRecoveryInput in;
    in.u_full = std::move(u_full[i]);
    in.formed.emplace(std::move(lv).value());
    return in;
  }, std::move(free), &imposed);
  clock.mark(&SolvePhases::recovery);
  return recovered;
}

Result<Eigen::MatrixXd, AnalysisError> StaticPipeline::solve_gated(const std::vector<LoadCase>& cases,
                                                                   const std::vector<std::vector<double>>& rhs,
                                                                   vlx_base::StopCheck& stop,
                                                                   SolvePhases* phases,
                                                                   const std::vector<ImposedList>* imposed) const {
  PhaseClock clock(phases);
  const size_t n = map_.n_free;
  const size_t cols = std::max<size_t>(1, cases.size());
  // Each column written once, by the worker of its slot: on a large model
  // the block is tens of megabytes, and zeroing it first on one thread then
  // copying over it cost more than the residual checks.
  Eigen::MatrixXd x(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(cols));
  vlx_pool::parallel_for(cols, [&](size_t i) {
    double* col = x.col(static_cast<Eigen::Index>(i)).data();
    const size_t m = i < cases.size() && i < rhs.size() ? std::min(n, rhs[i].size()) : 0;
    if (m > 0) std::copy(rhs[i].begin(), rhs[i].begin() + static_cast<std::ptrdiff_t>(m), col);
    std::fill(col + m, col + n, 0.0);
  });
  // In tiles of columns, `stop` asked between them.  A tile is a whole
  // number of the solver's own column chunks, so that the columns are
  // solved in the same blocks, with the same bits, as in one call.
  if (!cases.empty())
    for (size_t first = 0; first < cols; first += kSolveTile) {
      if (first > 0 && stop.requested()) return Err{AnalysisError::interrupted()};
      solve_block(factor_, x.data() + first * n, n, std::min(kSolveTile, cols - first));
    }
  clock.mark(&SolvePhases::solve);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  if (cases.size() <= kGateTile) {
    auto gate = residual_gate(cases, rhs, x, imposed);
    if (!gate) return Err{std::move(gate).error()};
  } else {
    // In tiles of cases, `stop` asked between them: a case's residual and
    // accuracy steps keep their bits whichever cases are measured beside it,
    // and the first failing case of the first tile that has one is the first
    // of all.
    for (size_t first = 0; first < cases.size(); first += kGateTile) {
      if (first > 0 && stop.requested()) return Err{AnalysisError::interrupted()};
      const size_t count = std::min(kGateTile, cases.size() - first);
      const auto part = [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        const size_t b = std::min(first, v.size()), e = std::min(first + count, v.size());
        return V(v.begin() + static_cast<std::ptrdiff_t>(b), v.begin() + static_cast<std::ptrdiff_t>(e));
      };
      const std::vector<LoadCase> tile_cases = part(cases);
      const std::vector<std::vector<double>> tile_rhs = part(rhs);
      std::optional<std::vector<ImposedList>> tile_imposed;
      if (imposed) tile_imposed.emplace(part(*imposed));
      Eigen::MatrixXd tile = x.middleCols(static_cast<Eigen::Index>(first), static_cast<Eigen::Index>(count));
      auto gate = residual_gate(tile_cases, tile_rhs, tile, tile_imposed ? &*tile_imposed : nullptr);
      if (!gate) return Err{std::move(gate).error()};
      x.middleCols(static_cast<Eigen::Index>(first), static_cast<Eigen::Index>(count)) = tile;
    }
  }
  clock.mark(&SolvePhases::residual_gate);
  return x;
}

// The gate measures the normwise backward error of u as a solution of
// K u = F in the largest magnitude: |F - K u| / (|K| |u| + |F|).  Measured
// against |F| alone, the residual of a load whose nodal moments cancel (a
// uniform load on a fine mesh) is rounding of the large K u terms over a
// small F, whatever the accuracy of u; against |K| |u| + |F| it is the
// relative change of K and F that u solves exactly, whatever the load's
// pattern.  NaN stays NaN.  Working precision measures it well below the
// tolerance; the refinement step, where one is needed, works on the residual
// in extended precision.
Status<AnalysisError> StaticPipeline::residual_gate(const std::vector<LoadCase>& cases,
                                                    const std::vector<std::vector<double>>& rhs,
                                                    Eigen::MatrixXd& solution,
                                                    const std::vector<ImposedList>* imposed) const {
  if (cases.empty()) return Unit{};
  const size_t n = map_.n_free;
  // The products K u of a few cases at a time, each column of K read once
  // for the group.
  std::vector<GateOutcome> outcomes(cases.size());
  std::vector<char> examined(cases.size(), 0);
  const size_t groups = (cases.size() + kResidualGroup - 1) / kResidualGroup;
  for_each_group(groups, [&](size_t g, ResidualRoom& room) {
    const size_t begin = g * kResidualGroup, end = std::min(cases.size(), begin + kResidualGroup);
    std::vector<size_t> live;
    std::vector<ResidualCase> group;
    std::vector<double> f_norms;  // the largest magnitude of each live case's F within the n entries read
    for (size_t i = begin; i < end && i < rhs.size(); ++i) {
      const std::vector<double>& f = rhs[i];
      // F's largest magnitude, read once: zero for an empty or zero F, which
      // is accepted unchanged; not finite when an entry is not.
      const double f_largest = max_abs(f.data(), f.size());
      if (f_largest == 0.0) continue;
      // Entries whose norm leaves the range of doubles cannot be checked
      // (nor, in general, solved): the load is named, not taken for a
      // near-singular model.  The loads given are finite, so an entry that
      // is not is one their equivalent forces overflowed into (a settlement
      // times the stiffness of the bars beside it, infinite, or two such
      // that met at a DOF, NaN).  Entries whose squares stay within range
      // all together cannot make it leave.
      const bool finite = std::isfinite(f_largest);
      const double largest = finite ? f_largest : std::numeric_limits<double>::infinity();
      double ff = finite ? 0.0 : largest;
      if (finite && !(largest * largest * static_cast<double>(f.size()) < std::numeric_limits<double>::max()))
        for (double v : f) ff += v * v;
      if (std::isinf(ff)) {
        outcomes[i].error = AnalysisError::invalid_input(vlx_text::format(
            "{}: the load overflows: its norm |F| exceeds the range of double-precision numbers (largest entry "
            "{}); give the loads in larger units",
            case_text(cases[i]), largest));
        continue;
      }
      live.push_back(i);
      group.push_back({f.data(), std::min(n, f.size()), solution.col(static_cast<Eigen::Index>(i)).data()});
      f_norms.push_back(f.size() <= n ? largest : max_abs(f.data(), n));
    }
    if (live.empty()) return;
    double r_max[kResidualGroup];
    largest_residuals(k_, group, r_max, room);
    for (size_t c = 0; c < live.size(); ++c) {
      const size_t i = live[c];
      const auto [f, m, x] = group[c];
      const double norm_f = f_norms[c];
      double omega = r_max[c] / (k_norm_ * max_abs(x, n) + norm_f);
      examined[i] = 1;
      if (omega <= kResidualTolerance) continue;
      // The residual in extended precision, then rounded: a residual formed
      // in working precision is as large as the error it should correct.
      std::vector<double> r(n, 0.0);
      omega = residual(f, m, x, r) / (k_norm_ * max_abs(x, n) + norm_f);
      if (omega <= kResidualTolerance) continue;
      // One refinement step on the residual.
      std::vector<double> u(x, x + n);
      solve_block(factor_, r.data(), n, 1);
      for (size_t k = 0; k < n; ++k) u[k] += r[k];
      omega = residual(f, m, u.data(), r) / (k_norm_ * max_abs(u.data(), n) + norm_f);
      if (!(omega <= kResidualTolerance)) {
        examined[i] = 0;
        outcomes[i].error = AnalysisError(vlx_solver::SolveError::near_singular(vlx_text::format(
            "{}: relative residual \u2016K\u00b7u \u2212 F\u2016/(\u2016K\u2016\u00b7\u2016u\u2016 + "
            "\u2016F\u2016) = {:.2e} (after one refinement step); the model is near-singular \u2014 check for "
            "a near-mechanism or under-restrained DOF",
            case_text(cases[i]), omega)));
        continue;
      }
      outcomes[i].corrected = Eigen::Map<const Eigen::VectorXd>(u.data(), static_cast<Eigen::Index>(n));
    }
  });
  // Where K's condition leaves every solution its digits, a case that moves
  // a support is still measured: a bar far stiffer than those beside it (a
  // bearing node a millimetre off the deck's) carries the motion almost
  // rigidly, and its forces are read from displacements whose rounding is a
  // share of the whole motion, not of its deformation.
  std::vector<size_t> live;
  for (size_t i = 0; i < cases.size(); ++i)
    if (examined[i] && (accuracy_ || (imposed && i < imposed->size() && !(*imposed)[i].empty()))) live.push_back(i);
  if (!live.empty()) {
    auto tables = moved_tables();
    if (!tables) outcomes[live.front()].error = std::move(tables).error();
    else accuracy::run_steps(*this, **tables, cases, rhs, solution, live, outcomes, imposed);
  }
  for (size_t i = 0; i < outcomes.size(); ++i)
    if (outcomes[i].error) return Err{std::move(*outcomes[i].error)};
  for (size_t i = 0; i < outcomes.size(); ++i)
    if (outcomes[i].corrected) solution.col(static_cast<Eigen::Index>(i)) = *outcomes[i].corrected;
  return Unit{};
}

Result<SolvedCase, AnalysisError> StaticPipeline::solve_case(const LoadCase& lc) const {
  auto lv = vlx_assembly::assemble_loads(lc, index_, bars_, map_, rotations_);
  if (!lv) return Err{AnalysisError(std::move(lv).error())};
  SolvedCase out;
  out.loads = std::move(lv).value();
  if (!springs_.empty() && !out.loads.imposed.empty()) fold_springs(out.loads.imposed, out.loads.rhs);
  const size_t n = map_.n_free;
  out.solution = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), 1);
  for (size_t k = 0; k < n && k < out.loads.rhs.size(); ++k) out.solution(static_cast<Eigen::Index>(k), 0) = out.loads.rhs[k];
  solve_block(factor_, out.solution.data(), n, 1);
  const std::vector<LoadCase> one{lc};
  const std::vector<std::vector<double>> rhs{out.loads.rhs};
  const std::vector<ImposedList> moved{out.loads.imposed};
  auto gate = residual_gate(one, rhs, out.solution, &moved);
  if (!gate) return Err{std::move(gate).error()};
  out.u_full = scatter_full_displacements(map_, rotations_, out.solution.col(0), out.loads.imposed);
  if (!all_finite(out.u_full)) return Err{non_finite(lc)};
  return out;
}

Result<CaseResult, AnalysisError> StaticPipeline::recover_case_result(const Model& model, const LoadCase& lc,
                                                                      SolvedCase solved) const {
  CaseLoads loads;
  loads.full.push_back(std::move(solved.loads.full));
  loads.rhs.push_back(std::move(solved.loads.rhs));
  loads.bar_end_loads.push_back(std::move(solved.loads.bar_end_loads));
  loads.imposed.push_back(std::move(solved.loads.imposed));
  const std::vector<LoadCase> one{lc};
  auto r = recover_cases(model, one, solved.solution, loads);
  if (!r) return Err{std::move(r).error()};
  return std::move(r.value().front());
}

Result<std::vector<CaseResult>, AnalysisError> StaticPipeline::recover_cases(const Model& model,
                                                                             const std::vector<LoadCase>& cases,
                                                                             const Eigen::MatrixXd& solution,
                                                                             const CaseLoads& loads,
                                                                             vlx_base::StopCheck& stop) const {
  return recover_in_chunks(model, cases, stop, [&](size_t i) {
    CaseRecoveryInput in;
    in.u_full = scatter_full_displacements(map_, rotations_, solution.col(static_cast<Eigen::Index>(i)),
                                           loads.imposed[i]);
    in.full = &loads.full[i];
    in.ends = &loads.bar_end_loads[i];
    return in;
  });
}

Result<std::vector<CaseResult>, AnalysisError> StaticPipeline::recover_in_chunks(
    const Model& model, const std::vector<LoadCase>& cases, vlx_base::StopCheck& stop,
    const std::function<CaseRecoveryInput(size_t)>& input, SharedFreeDisplacements free,
    const std::vector<ImposedList>* imposed) const {
  // Self-weight intensities are the same in every case with the same
  // gravity; bar ids, lengths and rigidities are kept once for every case.
  CaseRecoveryTables tables{SelfWeightTable(bars_, cases), standing_span_bars(model, bars_), area_law_bars(bars_),
                            bar_constants_table(model, bars_)};
  // Nodes whose axes a skew support turns: their bars keep their end
  // displacements when these are read from the free displacements.
  std::vector<uint8_t> turned;
  if (free)
    for (size_t p = 0; p < rotations_.size(); ++p)
      if (rotations_[p]) {
        turned.resize(rotations_.size(), 0);
        turned[p] = 1;
      }
  // A task recovers a group of cases that step through the bars together:
  // every bar's record is read from memory once for the group, not once per
  // case.  A group holds its cases' load vectors meanwhile, so it stays
  // within a few tens of megabytes of them.  Each case is recovered by
  // itself, bar after bar, whatever the grouping: the grouping changes no bit.
  const size_t workers = std::max<size_t>(1, vlx_pool::num_threads());
  constexpr size_t kGroupBytes = size_t{32} << 20;
  constexpr size_t kMaxGroup = 16;
  const size_t per_case = std::max<size_t>(1, 8 * map_.n_full());
  const size_t group = std::clamp<size_t>(
      std::min(kGroupBytes / per_case, (cases.size() + workers - 1) / std::max<size_t>(1, workers)), 1, kMaxGroup);
  // Recovery is the longest stage of a solve with many cases: it runs in
  // chunks of one group per worker, and `stop` is asked between chunks.
  const size_t chunk = workers * group;
  std::vector<CaseResult> results;
  results.reserve(cases.size());
  // Whether each case's displacements and reactions are finite, slot by case.
  std::vector<uint8_t> finite(cases.size(), 0);
  for (size_t first = 0; first < cases.size();) {
    if (first > 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    // Case 0 goes first by itself: the later cases keep their span loads as
    // differences from its.
    const size_t count = first == 0 ? 1 : std::min(chunk, cases.size() - first);
    const size_t groups = (count + group - 1) / group;
    std::vector<std::optional<CaseResult>> part(count);
    vlx_pool::parallel_for(groups, [&](size_t g) {
      const size_t begin = first + g * group, end = std::min(first + count, begin + group);
      const RecoveryFrame frame{index_,           map_,        rotations_,       bars_,
                                unreleased_bars_, tables.constants, placements_, tables.span_base,
                                tables.span_base ? &cases.front().loads : nullptr,
                                free,             &turned};
      std::vector<CaseRecoveryInput> in;
      std::vector<CaseRecoveryRun> runs;
      in.reserve(end - begin);
      runs.reserve(end - begin);
      for (size_t i = begin; i < end; ++i) {
        in.push_back(input(i));
        if (free)
          runs.emplace_back(frame, model, cases[i], std::move(in.back().u_full), tables.weights, i, &(*imposed)[i]);
        else
          runs.emplace_back(frame, model, cases[i], std::move(in.back().u_full), tables.weights);
      }
      for (size_t tile = 0; tile < bars_.size(); tile += kRecoveryTile) {
        const size_t tile_end = std::min(bars_.size(), tile + kRecoveryTile);
        for (size_t k = 0; k < runs.size(); ++k)
          for (size_t b = tile; b < tile_end; ++b)
            runs[k].bar(b, in[k].formed ? in[k].formed->bar_end_loads.at(b) : (*in[k].ends)[b]);
      }
      for (size_t k = 0; k < runs.size(); ++k) {
        const std::vector<double>& full = in[k].formed ? in[k].formed->full : *in[k].full;
        part[begin - first + k].emplace(runs[k].finish(model, full, tables.standing, &tables.area_law));
        finite[begin + k] = runs[k].finite();
        in[k] = CaseRecoveryInput{};
      }
    });
    // Span-load polynomials that repeat case 0's (self weight) are held
    // once: the later cases start from its list as they are recovered.
    for (auto& slot : part) results.push_back(std::move(*slot));
    if (!tables.span_base && !results.empty()) {
      results.front().bar_forces.make_span_loads_shared();
      tables.span_base = &results.front().bar_forces;  // `results` holds every case: it does not move
    }
    first += count;
  }
  for (size_t i = 0; i < results.size(); ++i)
    if (!finite[i]) return Err{non_finite(cases[i])};
  return results;
}

Result<StaticResults, AnalysisError> solve_static(const Model& model, vlx_base::StopCheck& stop, SolvePhases* phases) {
  // A small model's stages take less than waking the workers costs: it is
  // solved on the calling thread alone (the same bits either way).
  std::optional<vlx_pool::InlineScope> on_caller;
  if (runs_inline(model)) on_caller.emplace();
  PhaseClock clock(phases);
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  clock.mark(&SolvePhases::validation);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  std::optional<Result<StaticResults, AnalysisError>> out;
  {
    auto pipeline = StaticPipeline::build_prevalidated(model, std::move(index).value(), AllFixed::Solve, stop, phases);
    if (!pipeline) return Err{std::move(pipeline).error()};
    out.emplace(std::move(*pipeline).solve_cases_last(model, model.load_cases, stop, phases));
    clock = PhaseClock(phases);
  }
  // Letting the pipeline go (its bar records: the factor and the stiffness
  // went before the recovery) is part of the solve's time.
  clock.mark(&SolvePhases::result_store);
  return std::move(*out);
}

void sparse_matvec(const vlx_solver::CscMatrix& a, std::span<const double> x, std::span<double> y) {
  for (double& v : y) v = 0.0;
  const auto& ptr = a.col_ptr();
  const auto& rows = a.row_idx();
  const auto& vals = a.values();
  for (uint64_t j = 0; j < a.cols(); ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) y[rows[p]] += vals[p] * xj;
  }
}

void sparse_abs_matvec(const vlx_solver::CscMatrix& a, std::span<const double> x, std::span<double> y) {
  for (double& v : y) v = 0.0;
  const auto& ptr = a.col_ptr();
  const auto& rows = a.row_idx();
  const auto& vals = a.values();
  for (uint64_t j = 0; j < a.cols(); ++j) {
    const double xj = std::fabs(x[j]);
    if (xj == 0.0) continue;
    for (uint64_t p = ptr[j]; p < ptr[j + 1]; ++p) y[rows[p]] += std::fabs(vals[p]) * xj;
  }
}

void fold_spring_kfp_into(const std::vector<vlx_solver::Triplet>& springs, const vlx_assembly::DofMap& map,
                          const ImposedList& imposed, std::vector<double>& rhs) {
  if (springs.empty() || imposed.empty()) return;
  std::unordered_map<size_t, double> value;  // the value each DOF finally receives
  for (const auto& [j, v] : imposed) value[j] = v;
  for (const auto& s : springs) {
    if (s.value == 0.0) continue;
    auto e = map.equation(s.row);
    if (!e) continue;
    auto it = value.find(s.col);
    if (it != value.end()) rhs[*e] -= s.value * it->second;
  }
}

}  // namespace vlx_analysis::statics
