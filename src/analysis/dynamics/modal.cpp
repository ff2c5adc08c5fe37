// Modal analysis: operator build, the eigen solution over LAPACK and the
// participation quantities of each mode.
#include "analysis/dynamics/modal.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "analysis/dynamics/massless_condensation.hpp"
#include "analysis/dynamics/time_integration.hpp"
#include "analysis/tangent/provenance_gate.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/mass_assembly.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "base/out_of_memory.hpp"
#include "base/panic.hpp"
#include "model/validate.hpp"
#include "solver/dense_form.hpp"
#include "solver/generalized_eigen.hpp"
#include "solver/sparse_ldlt.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

using vlx_assembly::DofMap;
using vlx_assembly::NodeRotation;
using vlx_assembly::NodeRotations;
using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;

constexpr const char* kCableLift =
    "a linear stiffness of the cables about a converged solve_cable_static state";
constexpr const char* kCableLiftOnState =
    "the cable-aware coupled tangent of a converged cable state (TangentState::of_cable_state)";
constexpr const char* kMassNotPdFull = "modal: mass matrix not positive-definite (define ρ or nodal mass)";
constexpr const char* kMassNotPdFreq = "modal: mass matrix not positive-definite (define ρ on materials)";

AnalysisError missing_node(int64_t id) {
  return AnalysisError::unsupported(vlx_text::format("modal: nodal mass on missing node {}", id));
}

// The free and full DOF counts of a problem, once its DOF map is known.
struct ProblemSize {
  size_t n_free = 0;
  size_t n_full = 0;
};

// K and M of a model, with what the result needs to read them.
struct Operators {
  vlx_model::Index index;
  DofMap dofs;
  NodeRotations rotations;
  Eigen::MatrixXd k;
  Eigen::MatrixXd m;
};

Result<Operators, AnalysisError> build_operators(const Model& model, const char* analysis, ProblemSize& size) {
  if (!model.cable_elements.empty()) return Err{AnalysisError::cables_unsupported(analysis, kCableLift)};
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto dofs = DofMap::build(model, *index);
  if (!dofs) return Err{AnalysisError(std::move(dofs).error())};
  size = {dofs->n_free, dofs->n_full()};
  NodeRotations rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  auto springs = vlx_assembly::elastic_springs(model, *index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  auto k = vlx_assembly::assemble_stiffness(*bars, *dofs, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  Operators op{std::move(index).value(), std::move(dofs).value(), std::move(rotations), vlx_solver::dense_of(*k), {}};
  op.m = vlx_assembly::assemble_mass(*bars, op.dofs, op.rotations);
  return op;
}

// Adds a 6x6 block (node axes) on the free pairs of the node at position p.
void add_block(Eigen::MatrixXd& m, const DofMap& dofs, size_t p, const std::array<std::array<double, 6>, 6>& b) {
  for (size_t a = 0; a < 6; ++a) {
    const auto ea = dofs.equation(dofs.full_index(p, a));
    if (!ea) continue;
    for (size_t c = 0; c < 6; ++c) {
      const auto ec = dofs.equation(dofs.full_index(p, c));
      if (!ec) continue;
      m(static_cast<Eigen::Index>(*ea), static_cast<Eigen::Index>(*ec)) += b[a][c];
    }
  }
}

Result<bool, AnalysisError> add_nodal_masses(Eigen::MatrixXd& m, const vlx_model::Index& index, const DofMap& dofs,
                                             const NodeRotations& rotations, const std::vector<NodalMass>& masses) {
  for (const NodalMass& nm : masses) {
    const auto p = vlx_model::lookup(index.nodes, nm.node);
    if (!p) return Err{missing_node(nm.node)};
    if (rotations[*p]) {
      // A lumped mass is a diagonal block in global axes; at a turned node it
      // couples the node-axis components.
      add_block(m, dofs, *p, turn_block(*rotations[*p], diagonal_block(nm.values)));
      continue;
    }
    for (size_t c = 0; c < 6; ++c) {
      const auto e = dofs.equation(dofs.full_index(*p, c));
      if (e) m(static_cast<Eigen::Index>(*e), static_cast<Eigen::Index>(*e)) += nm.values[c];
    }
  }
  return true;
}

Result<bool, AnalysisError> add_nodal_blocks(Eigen::MatrixXd& m, const vlx_model::Index& index, const DofMap& dofs,
                                             const NodeRotations& rotations, const std::vector<NodalBlock>& blocks) {
  std::vector<size_t> positions;
  positions.reserve(blocks.size());
  for (const NodalBlock& nb : blocks) {
    const auto p = vlx_model::lookup(index.nodes, nb.node);
    if (!p) return Err{missing_node(nb.node)};
    positions.push_back(*p);
  }
  for (size_t k = 0; k < blocks.size(); ++k) {
    const size_t p = positions[k];
    add_block(m, dofs, p, rotations[p] ? turn_block(*rotations[p], blocks[k].block) : blocks[k].block);
  }
  return true;
}

// What the complete dense solution of n free DOFs holds at its peak: K, M
// and the divide-and-conquer workspace (2n^2) while the solver runs, then the
// eigenvectors and the n_full-long shapes of the result.
double modal_bytes(size_t n, size_t n_full, bool vectors) {
  const double nn = static_cast<double>(n) * static_cast<double>(n);
  if (!vectors) return 2.0 * 8.0 * nn;
  return std::max(4.0 * 8.0 * nn, 8.0 * nn + 8.0 * static_cast<double>(n) * static_cast<double>(n_full));
}

// Runs a modal computation; a memory request it cannot meet becomes a
// MemoryError that says what the whole solution needs.  `size` holds the
// free and full DOF counts once the DOF map is known.
template <class F>
auto with_memory_text(const char* what, bool vectors, F&& f) {
  ProblemSize size;
  try {
    return f(size);
  } catch (const std::bad_alloc&) {
    if (size.n_free == 0) throw;
    throw vlx_base::OutOfMemory(vlx_text::format(
        "{} of {} free DOFs does not fit in memory: the complete dense solution needs {} ({}; time grows "
        "as n³)",
        what, size.n_free, vlx_base::bytes_text(modal_bytes(size.n_free, size.n_full, vectors)),
        vectors ? "K, which becomes the eigenvectors, M and the eigensolver's workspace of 2 x 8n²: 4 x 8n² bytes"
                : "K and M: 2 x 8n² bytes"));
  }
}

// The rigid-body products of M in new coordinates at the turned nodes (the
// massless directions' residue dropped), returned in the old coordinates.
RigidMass rigid_mass_turned(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                            const DofMap& dofs, const NodeRotations& rotations, const MassBasis& basis,
                            const Eigen::MatrixXd& mass) {
  RigidMass out;
  for (size_t d = 0; d < 6; ++d) {
    std::vector<double> r = rigid_body_influence(nodes, index, dofs, rotations, d);
    to_new_coordinates(basis, r);
    out.mr[d] = matvec(mass, r);
    double t = 0.0;
    for (size_t j = 0; j < r.size(); ++j) t += r[j] * out.mr[d][j];
    out.total_mass[d] = t;
    covector_to_old(basis, out.mr[d]);
  }
  return out;
}

// The eigenpairs of a structure whose eigenvalues spread over many orders of
// magnitude.  The dense solve reduces through the Cholesky factor of M: every
// eigenvalue comes with an absolute error of about eps times the largest, so a
// stiff part beside a small mass (a cap drawn as a stiff bar under a short
// bearing bar: some 1e15 of stiffness against 0.6 kg m^2) leaves the low modes
// without digits, X and Y sway of a symmetric pier apart, a sway at zero.
// Reduced through the Cholesky factor of K instead (M x = mu K x, lambda =
// 1/mu) the errors are eps times the smallest lambda: the low modes keep
// their digits and the highest lose them.  Each end is read from the solve
// that resolves it, split where both are equally good.  The second solve runs
// only when the diagonals already show a wide spread (ordinary models keep
// the one solve and its bits), the first solve confirms it and its own
// residuals show its low modes off by more than kFirstSolveGood.  Where K is
// not positive definite (a part free to move, a state beyond buckling, or a
// contrast so wide that K loses it in rounding) there is no second reduction:
// the first solve stands where it resolves its own lowest eigenvalue.
//
// Two limits are refused, naming the DOF of the widest contrast: a spread so
// wide that even the split leaves fewer than six digits, and a stiffness so
// far above what the lowest mode strains that K itself, rounded to 16 digits,
// holds that mode to fewer than four (its rounding moves lambda by about
// eps sum_i K_ii phi_i^2, which measures it within a factor of a few).
constexpr double kWideDiagonal = 1e4;    // spread of K_ii / M_ii that keeps copies for a second solve
constexpr double kResolvedSpread = 1e8;  // lambda_max / lambda_low the first solve resolves (to ~2e-8)
constexpr double kLostDigits = 1e-6;     // relative error at the split beyond which the solve is refused
constexpr double kStiffnessFloor = 1e-4;  // relative error of the lowest lambda beyond which it is refused
constexpr double kEps = 2.220446049250313e-16;
constexpr double kFirstSolveGood = 1e-8;  // estimated relative error of the low modes the first solve keeps

struct Spread {
  bool wide = false;
  Eigen::Index top = -1;  // the DOF of the largest K_ii / M_ii
};

Spread diagonal_spread(const Eigen::MatrixXd& k, const Eigen::MatrixXd& m) {
  Spread s;
  double lo = std::numeric_limits<double>::infinity(), hi = 0.0;
  for (Eigen::Index i = 0; i < k.rows(); ++i) {
    const double mi = m(i, i), ki = k(i, i);
    if (!(mi > 0.0) || !(ki > 0.0) || !std::isfinite(mi) || !std::isfinite(ki)) continue;
    const double r = ki / mi;
    lo = std::min(lo, r);
    if (r > hi) hi = r, s.top = i;
  }
  s.wide = s.top >= 0 && hi > kWideDiagonal * lo;
  return s;
}

int orders(double ratio) { return static_cast<int>(std::floor(std::log10(ratio))); }

// The lowest `count` modes of `out` made as good as static solves of K.  The
// dense reduction through the Cholesky factor of K rounds the cancellations
// of a stiff part's near-rigid motion in its own order and leaves the sway of
// a pier under a cap 1e8 times as stiff some 1e-5 off, X apart from Y.
// Subspace iteration with the sparse LDL^T factor of K (X <- K^-1 M X, then
// Rayleigh-Ritz on the projected pencil, Y^T K Y read as Y^T M X: formed from
// K Y it would cancel that rigid motion in rounding once more) starts from
// those modes and stops once the Ritz values settle, to 1e-12 or to the
// rounding of K when that is coarser (a sweep no longer halves their change).
// The modes stay as they are where K does not factor or the small solve
// fails.  K and M come as their lower triangles.
constexpr int kRefineSweeps = 12;
constexpr double kRitzSettled = 1e-12;

vlx_solver::CscMatrix lower_triangle(const Eigen::MatrixXd& a) {
  std::vector<uint64_t> col_ptr{0}, rows;
  std::vector<double> values;
  col_ptr.reserve(static_cast<size_t>(a.cols()) + 1);
  for (Eigen::Index j = 0; j < a.cols(); ++j) {
    const double* col = a.col(j).data();
    for (Eigen::Index i = j; i < a.rows(); ++i)
      if (col[i] != 0.0) {
        rows.push_back(static_cast<uint64_t>(i));
        values.push_back(col[i]);
      }
    col_ptr.push_back(rows.size());
  }
  return vlx_solver::CscMatrix::from_parts(static_cast<uint64_t>(a.rows()), static_cast<uint64_t>(a.cols()),
                                           std::move(col_ptr), std::move(rows), std::move(values));
}

// A X for a symmetric A held as its lower triangle, in a fixed order.
Eigen::MatrixXd symmetric_times(const vlx_solver::CscMatrix& a, const Eigen::MatrixXd& x) {
  Eigen::MatrixXd y = Eigen::MatrixXd::Zero(x.rows(), x.cols());
  const auto& cp = a.col_ptr();
  const auto& ri = a.row_idx();
  const auto& v = a.values();
  for (Eigen::Index c = 0; c < x.cols(); ++c) {
    const double* xc = x.col(c).data();
    double* yc = y.col(c).data();
    for (uint64_t j = 0; j < a.cols(); ++j)
      for (uint64_t e = cp[j]; e < cp[j + 1]; ++e) {
        const uint64_t i = ri[e];
        yc[i] += v[e] * xc[j];
        if (i != j) yc[j] += v[e] * xc[i];
      }
  }
  return y;
}

// The relative error of the first solve's low modes, estimated from their
// residuals r = K phi - lambda M phi (phi M-normalised): lambda stands
// phi^T r from the Rayleigh quotient of phi, which itself is off by about
// r^T M^-1 r / lambda (M^-1 read from its diagonal).  The modes up to
// kCheckedBand times the lowest positive eigenvalue are read (`band_end`):
// their relative errors are the widest.  `absolute` is the largest error in
// lambda itself: the rounding of the reduction through M is of one size
// across the spectrum, so the modes above the band are off by about
// absolute / lambda.  Infinite where M has a diagonal without mass.
constexpr double kCheckedBand = 100.0;

struct FirstSolveError {
  double worst = 0.0;     // the largest relative error in the band
  double absolute = 0.0;  // the largest error in lambda in the band
};

size_t band_end(const std::vector<double>& w, double low) {
  size_t to = 0;
  while (to < w.size() && !(w[to] > 0.0)) ++to;
  while (to < w.size() && w[to] <= kCheckedBand * low) ++to;
  return to;
}

// The relative errors of the first solve's modes [from, to), by the estimate
// above (infinite where it is not finite); their vectors are at hand.
std::vector<double> mode_errors(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& m,
                                const vlx_solver::EigenColumns& first, size_t from, size_t to) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<double>& w = first.values;
  const auto cols = static_cast<Eigen::Index>(to - from);
  const Eigen::MatrixXd x = first.vectors.middleCols(static_cast<Eigen::Index>(from), cols);
  const Eigen::MatrixXd kx = symmetric_times(k, x), mx = symmetric_times(m, x);
  Eigen::VectorXd m_diag = Eigen::VectorXd::Zero(x.rows());
  const auto& cp = m.col_ptr();
  const auto& ri = m.row_idx();
  for (uint64_t j = 0; j < m.cols(); ++j)
    for (uint64_t e = cp[j]; e < cp[j + 1]; ++e)
      if (ri[e] == j) m_diag(static_cast<Eigen::Index>(j)) = m.values()[e];
  std::vector<double> out(to - from, kInf);
  if (!(m_diag.minCoeff() > 0.0)) return out;
  for (Eigen::Index c = 0; c < cols; ++c) {
    const double l = w[from + static_cast<size_t>(c)];
    const Eigen::VectorXd r = kx.col(c) - l * mx.col(c);
    const double shift = std::abs(x.col(c).dot(r));
    const double quotient = (r.array().square() / m_diag.array()).sum() / l;
    const double e = (shift + quotient) / l;
    if (std::isfinite(e)) out[static_cast<size_t>(c)] = e;
  }
  return out;
}

FirstSolveError first_solve_error(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& m,
                                  const vlx_solver::EigenColumns& first, double low) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<double>& w = first.values;
  size_t from = 0;
  while (from < w.size() && !(w[from] > 0.0)) ++from;
  const size_t to = band_end(w, low);
  if (to == from) return {};
  FirstSolveError out;
  const std::vector<double> errors = mode_errors(k, m, first, from, to);
  for (size_t c = 0; c < errors.size(); ++c) {
    const double e = errors[c];
    if (!std::isfinite(e)) return {kInf, kInf};
    out.worst = std::max(out.worst, e);
    out.absolute = std::max(out.absolute, e * w[from + c]);
  }
  return out;
}

// `block` >= `count` columns are iterated (the modes above `count` guard
// the convergence of those below); the lowest `count` are written back.
// Returns the last relative change of their Ritz values, none when nothing
// was written back.
std::optional<double> refine_low_modes(const vlx_solver::CscMatrix& k, const vlx_solver::CscMatrix& m,
                                       vlx_solver::EigenColumns& out, size_t count, size_t block,
                                       vlx_base::StopCheck& stop) {
  const auto p = static_cast<Eigen::Index>(count);
  const auto q = static_cast<Eigen::Index>(std::max(block, count));
  if (p == 0 || out.vectors.cols() < q) return std::nullopt;
  auto factor = vlx_solver::SparseLdlt::factor(k);
  if (!factor) return std::nullopt;
  Eigen::MatrixXd x = out.vectors.leftCols(q);
  std::vector<double> values(out.values.begin(), out.values.begin() + q);
  double last_change = std::numeric_limits<double>::infinity();
  double change = std::numeric_limits<double>::infinity();
  for (int sweep = 0; sweep < kRefineSweeps; ++sweep) {
    if (stop.requested()) return std::nullopt;
    const Eigen::MatrixXd mx = symmetric_times(m, x);
    Eigen::MatrixXd y = mx;
    vlx_solver::SparseLdlt::solve_in_place(*factor, y);
    Eigen::MatrixXd kr = y.transpose() * mx;
    Eigen::MatrixXd mr = y.transpose() * symmetric_times(m, y);
    kr = 0.5 * (kr + kr.transpose()).eval();
    mr = 0.5 * (mr + mr.transpose()).eval();
    auto small = vlx_solver::generalized_eigen_sym_in_place(std::move(kr), std::move(mr));
    if (!small || small->values.size() != static_cast<size_t>(q)) return std::nullopt;
    x = y * small->vectors;
    change = 0.0;
    for (size_t j = 0; j < static_cast<size_t>(q); ++j) {
      const double v = small->values[j];
      if (!(v > 0.0) || !std::isfinite(v)) return std::nullopt;
      if (j < count) change = std::max(change, std::abs(v - values[j]) / v);
      values[j] = v;
    }
    // Settled, or down to the rounding of K (the change no longer falls).
    if (change < kRitzSettled || change > 0.5 * last_change) break;
    last_change = change;
  }
  out.vectors.leftCols(p) = x.leftCols(p);
  std::copy(values.begin(), values.begin() + p, out.values.begin());
  return change;
}

// The first solve's low modes, where its residuals show them off by no more
// than kPolishable, are refined by that subspace iteration alone (a few
// sparse solves) instead of the dense second solve: the modes below
// absolute / kFirstSolveGood, guarded by those up to kGuardBand times the
// highest of them, and by at least kGuardModes more up to kGuardCeiling
// times it (a cluster at the top).  A guard higher still would spread the
// projected pencil, whose own solve then rounds the low modes once more.
constexpr double kPolishable = 1e-6;
constexpr double kGuardBand = 10.0;
constexpr double kGuardCeiling = 1e3;
constexpr size_t kGuardModes = 8;
constexpr double kPolished = 1e-10;  // the last change of the Ritz values a polish must reach
constexpr int kCountRounds = 4;      // the rounds that may widen the refined modes to the guard modes off

// The shapes above the `count` refined ones are the first solve's, M-orthogonal
// to its low shapes but not to the refined ones: each carries a small part of
// the low modes (as large as its own rounding over its distance to them, some
// 1e-6 beside a refined cluster), which the modal sums would count twice.  That
// part is taken out and each shape is scaled back to unit modal mass.
void orthogonalise_above(const vlx_solver::CscMatrix& m, Eigen::MatrixXd& vectors, Eigen::Index count) {
  const Eigen::Index rest = vectors.cols() - count;
  if (count == 0 || rest <= 0) return;
  const Eigen::MatrixXd low = vectors.leftCols(count);
  const Eigen::MatrixXd m_low = symmetric_times(m, low);
  const Eigen::MatrixXd part = m_low.transpose() * vectors.rightCols(rest);
  vectors.rightCols(rest) -= low * part;
  for (Eigen::Index j = count; j < vectors.cols(); ++j) {
    const Eigen::MatrixXd x = vectors.col(j);
    const double mass = x.col(0).dot(symmetric_times(m, x).col(0));
    vectors.col(j) /= std::sqrt(mass);
  }
}

// The eigenpairs (values alone without `vectors`) of (k, m), both handed
// over; none when the first solve fails (M not positive definite, or a stop).
// For the values alone the first solve keeps its reduction and forms the
// eigenvectors of the low modes only, those its checks read.
Result<std::optional<vlx_solver::EigenColumns>, AnalysisError> graded_eigen(
    Eigen::MatrixXd&& k, Eigen::MatrixXd&& m, bool vectors, const std::function<std::string(size_t)>& dof_text,
    vlx_base::StopCheck& stop) {
  using Out = std::optional<vlx_solver::EigenColumns>;
  auto solve = [&](Eigen::MatrixXd&& a, Eigen::MatrixXd&& b, bool with_vectors) -> Out {
    if (with_vectors) return vlx_solver::generalized_eigen_sym_in_place(std::move(a), std::move(b), stop);
    auto w = vlx_solver::generalized_eigenvalues_sym_in_place(std::move(a), std::move(b), stop);
    if (!w) return std::nullopt;
    return vlx_solver::EigenColumns{std::move(*w), {}};
  };
  const Spread spread = diagonal_spread(k, m);
  if (!spread.wide) return solve(std::move(k), std::move(m), vectors);
  const Eigen::VectorXd k_diag = k.diagonal();
  // The sparse lower triangles of K and M, for the first solve's residuals,
  // the refinement of the low modes and the second solve (whose driver reads
  // the lower triangles alone).
  const vlx_solver::CscMatrix k_lower = lower_triangle(k), m_lower = lower_triangle(m);
  Out first;
  std::optional<vlx_solver::ReducedPencil> reduced;
  if (vectors) {
    first = solve(std::move(k), std::move(m), true);
  } else {
    reduced = vlx_solver::ReducedPencil::reduce(std::move(k), std::move(m), stop);
    if (reduced) first = vlx_solver::EigenColumns{reduced->values(), {}};
  }
  if (!first) return first;
  // The eigenvectors of the lowest `count` modes of the first solve at hand:
  // formed from the kept reduction for the values alone (where inverse
  // iteration fails, every vector by a complete solve of K and M again).
  auto low_vectors = [&](size_t count) -> bool {
    const auto have = static_cast<size_t>(first->vectors.cols());
    if (have >= count) return true;
    if (reduced) {
      if (auto z = reduced->vectors(have, count)) {
        if (have == 0) {
          first->vectors = std::move(*z);
        } else {
          first->vectors.conservativeResize(Eigen::NoChange, z->cols() + static_cast<Eigen::Index>(have));
          first->vectors.rightCols(z->cols()) = *z;
        }
        return true;
      }
    }
    Out whole = solve(vlx_solver::dense_of(k_lower), vlx_solver::dense_of(m_lower), true);
    if (!whole) return false;
    whole->values = first->values;
    first = std::move(whole);
    reduced.reset();
    return true;
  };
  // The lowest mode's rounding under the stiffness, checked on the result.
  auto checked = [&](Out out) -> Result<Out, AnalysisError> {
    const std::vector<double>& w = out->values;
    size_t j = 0;
    while (j < w.size() && !(w[j] > 0.0)) ++j;
    if (j == w.size()) return out;
    if (out->vectors.cols() <= static_cast<Eigen::Index>(j))
      vlx_base::panic("modal: the lowest mode's shape not formed");
    const auto phi = out->vectors.col(static_cast<Eigen::Index>(j));
    double sum = 0.0, big = -1.0;
    Eigen::Index at = 0;
    for (Eigen::Index i = 0; i < phi.size(); ++i) {
      const double e = k_diag(i) * phi(i) * phi(i);
      sum += e;
      if (e > big) big = e, at = i;
    }
    if (kEps * sum > kStiffnessFloor * w[j])
      return Err{AnalysisError::unsupported(vlx_text::format(
          "modal: the stiffness at {} lies some {} orders of magnitude above what the lowest mode strains, which "
          "leaves that mode fewer than four digits once the stiffness is rounded to double precision: draw the "
          "very stiff part as a rigid offset (ecc_or, ecc_ex), or give it a stiffness in proportion",
          dof_text(static_cast<size_t>(at)), orders(sum / w[j])))};
    if (!vectors) out->vectors.resize(0, 0);
    return out;
  };
  const std::vector<double> lam = first->values;
  const size_t n = lam.size();
  double low = 0.0;
  for (double l : lam)
    if (l > 0.0) {
      low = l;
      break;
    }
  const double high = lam.back();
  if (!(low > 0.0) || !(high > kResolvedSpread * low)) {
    size_t lowest = 0;
    while (lowest < n && !(lam[lowest] > 0.0)) ++lowest;
    if (lowest < n && !low_vectors(lowest + 1)) return Out{};
    return checked(std::move(first));
  }
  // A wide spread alone need not cost the low modes their digits (a deck's
  // spans beside the short bars of its bearings): the first solve stands
  // where its own residuals hold its low modes as close as an ordinary
  // spread does.
  if (!low_vectors(band_end(lam, low))) return Out{};
  const FirstSolveError error = first_solve_error(k_lower, m_lower, *first, low);
  if (error.worst <= kFirstSolveGood) return checked(std::move(first));
  if (stop.requested()) return Out{};
  // Nearly there: the low modes polished where they stand.
  if (error.worst <= kPolishable) {
    const double top = error.absolute / kFirstSolveGood;
    size_t count = 0;
    while (count < n && lam[count] < top) ++count;
    size_t block = count;
    // A pair of equal modes (a square pier's two sways) is refined whole; the
    // guard modes above the refined ones.
    auto extend = [&] {
      while (count > 0 && count < n && lam[count] <= lam[count - 1] * (1.0 + kPolishable)) ++count;
      block = count;
      while (count > 0 && block < n &&
             (lam[block] <= kGuardBand * lam[count - 1] ||
              (block < count + kGuardModes && lam[block] <= kGuardCeiling * lam[count - 1])))
        ++block;
    };
    extend();
    // The modes above the refined ones keep the first solve's values: each
    // up to kGuardCeiling times the highest refined one is read on its own
    // residual (the rounding does not fall as 1 / lambda above the band), the
    // guard modes and those beyond them alike, and those off by more than
    // kFirstSolveGood join the refined ones.  (Read up to the guard modes
    // alone, a cluster of modes 800 times above the refined ones was left
    // 2e-8 off where the guard modes below it came out of the first solve
    // within 1e-8.)
    bool settled = false;
    for (int round = 0; round < kCountRounds && count > 0 && !settled; ++round) {
      size_t read = block;
      while (read < n && lam[read] <= kGuardCeiling * lam[count - 1]) ++read;
      if (!low_vectors(read)) break;
      const std::vector<double> errors = mode_errors(k_lower, m_lower, *first, count, read);
      size_t off = 0;
      for (size_t j = 0; j < errors.size(); ++j)
        if (!(errors[j] <= kFirstSolveGood)) off = count + j + 1;
      if (off == 0) {
        settled = true;
      } else {
        count = off;
        extend();
      }
    }
    // Unsettled, or the block grown to half the modes (where the iteration
    // would cost more than the second solve): the second solve.
    if (settled && 2 * block <= n) {
      vlx_solver::EigenColumns polished{lam, first->vectors.leftCols(static_cast<Eigen::Index>(block))};
      const auto change = refine_low_modes(k_lower, m_lower, polished, count, block, stop);
      // Kept where settled, and where the highest refined value stays below
      // the first one left as it was (else the second solve sorts them).
      if (change && *change <= kPolished && (count == n || polished.values[count - 1] <= lam[count])) {
        std::copy(polished.values.begin(), polished.values.begin() + static_cast<std::ptrdiff_t>(count),
                  first->values.begin());
        first->vectors.leftCols(static_cast<Eigen::Index>(count)) =
            polished.vectors.leftCols(static_cast<Eigen::Index>(count));
        if (vectors) orthogonalise_above(m_lower, first->vectors, static_cast<Eigen::Index>(count));
        return checked(std::move(first));
      }
    }
    if (stop.requested()) return Out{};
  }
  auto too_wide = [&](double lowest) {
    return Err{AnalysisError::unsupported(vlx_text::format(
        "modal: the eigenvalues spread over {} orders of magnitude, beyond what double precision resolves: the "
        "stiffness at {} stands against too small a mass (a very stiff bar beside light parts); draw that part as "
        "a rigid offset (ecc_or, ecc_ex), or give it a stiffness in proportion",
        orders(high / lowest), dof_text(static_cast<size_t>(std::max<Eigen::Index>(spread.top, 0)))))};
  };
  // Without a reduction through K the first solve stands only where it
  // resolves its own lowest eigenvalue.
  auto first_alone = [&]() -> Result<Out, AnalysisError> {
    if (kEps * high > kStiffnessFloor * low) return too_wide(low);
    return checked(std::move(first));
  };
  reduced.reset();
  // M x = mu K x: mu ascending, x K-orthonormal.
  Out second = solve(vlx_solver::dense_of(m_lower), vlx_solver::dense_of(k_lower), true);
  if (!second) {
    if (stop.requested()) return Out{};
    return first_alone();  // K not positive definite: no reduction through it
  }
  const std::vector<double>& mu = second->values;
  const double mu_top = mu.back();
  if (!(mu_top > 0.0)) return first_alone();
  const double lam_low = 1.0 / mu_top;
  const double split = std::sqrt(high) * std::sqrt(lam_low);
  if (kEps * std::sqrt(high / lam_low) > kLostDigits) return too_wide(lam_low);
  // The lowest from the second solve, up to the split; the rest from the
  // first (for the values alone, the vectors of the modes the refinement and
  // the checks read).
  size_t kept = 0;
  while (kept < n && mu[n - 1 - kept] > 0.0 && 1.0 / mu[n - 1 - kept] < split) ++kept;
  const size_t formed = vectors ? n : std::max(kept, static_cast<size_t>(first->vectors.cols()));
  vlx_solver::EigenColumns out;
  out.values.resize(n);
  out.vectors.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(formed));
  for (size_t j = 0; j < kept; ++j) {
    const double mj = mu[n - 1 - j];
    out.values[j] = 1.0 / mj;
    out.vectors.col(static_cast<Eigen::Index>(j)) =
        second->vectors.col(static_cast<Eigen::Index>(n - 1 - j)) / std::sqrt(mj);
  }
  second->vectors.resize(0, 0);
  for (size_t j = kept; j < n; ++j) {
    out.values[j] = lam[j];
    if (j < formed) out.vectors.col(static_cast<Eigen::Index>(j)) = first->vectors.col(static_cast<Eigen::Index>(j));
  }
  refine_low_modes(k_lower, m_lower, out, kept, kept, stop);
  if (stop.requested()) return Out{};
  return checked(Out{std::move(out)});
}

// K and M are handed over to the eigensolver; the rigid-body products that
// the participations need are taken from M first.  Directions without mass
// are condensed out first and the modes expanded back to them.
Result<ModalResult, AnalysisError> solve_modes(const std::vector<vlx_model::Node>& nodes,
                                               const std::vector<vlx_model::Bar>& bars,
                                               const vlx_model::Index& index, const DofMap& dofs,
                                               const NodeRotations& rotations, const SupportCoupling& coupling,
                                               Eigen::MatrixXd&& k, Eigen::MatrixXd&& m, vlx_base::StopCheck& stop) {
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  VLX_TRY(basis, expose_massless(nodes, bars, index, dofs, k, m, stop));
  RigidMass rigid = basis.turned.empty() ? rigid_mass(nodes, index, dofs, rotations, m)
                                         : rigid_mass_turned(nodes, index, dofs, rotations, basis, m);
  // A mode is excited by the load the ground makes, supports' coupling
  // included, as the direct route's seismic force is.
  for (size_t d = 0; d < 6; ++d) {
    if (!coupling.coupled[d]) continue;
    rigid.coupled[d] = true;
    for (size_t j = 0; j < rigid.mr[d].size(); ++j) rigid.mr[d][j] += coupling.by_direction[d][j];
  }
  if (basis.massless.empty()) {
    VLX_TRY(sol, graded_eigen(std::move(k), std::move(m), true,
                              [&](size_t e) { return massless_dof_text(nodes, index, dofs, basis, e); }, stop));
    if (!sol && stop.requested()) return Err{AnalysisError::interrupted()};
    if (!sol) return Err{AnalysisError::unsupported(kMassNotPdFull)};
    return modal_result_from_eigen(dofs, rotations, rigid, sol->values, sol->vectors);
  }
  const size_t n_free = static_cast<size_t>(k.rows());
  VLX_TRY(cond, condense(nodes, index, dofs, basis, k, m, kMassNotPdFull, stop));
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  VLX_TRY(sol, graded_eigen(std::move(k), std::move(m), true,
                            [&](size_t i) { return massless_dof_text(nodes, index, dofs, basis, cond.massed[i]); },
                            stop));
  if (!sol && stop.requested()) return Err{AnalysisError::interrupted()};
  if (!sol) return Err{AnalysisError::unsupported(kMassNotPdFull)};
  VLX_TRY(phi, expand(cond, n_free, sol->vectors, stop));
  vectors_to_old(basis, phi);
  return modal_result_from_eigen(dofs, rotations, rigid, sol->values, phi);
}

Result<std::vector<double>, AnalysisError> solve_omegas(const std::vector<vlx_model::Node>& nodes,
                                               const std::vector<vlx_model::Bar>& bars,
                                                        const vlx_model::Index& index, const DofMap& dofs,
                                                        Eigen::MatrixXd&& k, Eigen::MatrixXd&& m,
                                                        vlx_base::StopCheck& stop) {
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  VLX_TRY(basis, expose_massless(nodes, bars, index, dofs, k, m, stop));
  std::vector<size_t> massed;
  if (!basis.massless.empty()) {
    VLX_TRY(cond, condense(nodes, index, dofs, basis, k, m, kMassNotPdFreq, stop));
    massed = std::move(cond.massed);
  }
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  VLX_TRY(lambdas, graded_eigen(std::move(k), std::move(m), false,
                                [&](size_t i) {
                                  return massless_dof_text(nodes, index, dofs, basis, massed.empty() ? i : massed[i]);
                                },
                                stop));
  if (!lambdas && stop.requested()) return Err{AnalysisError::interrupted()};
  if (!lambdas) return Err{AnalysisError::unsupported(kMassNotPdFreq)};
  std::vector<double> out;
  out.reserve(lambdas->values.size());
  for (double l : lambdas->values) out.push_back(std::sqrt(l > 0.0 ? l : 0.0));
  return out;
}

}  // namespace

std::array<double, 6> unit_rigid_motion(const vlx_model::Vec3& at, size_t d) {
  const auto [x, y, z] = at;
  std::array<double, 6> g{};
  switch (d) {
    case 0:
    case 1:
    case 2:
      g[d] = 1.0;
      break;
    case 3:
      g[1] = -z, g[2] = y, g[3] = 1.0;
      break;
    case 4:
      g[0] = z, g[2] = -x, g[4] = 1.0;
      break;
    default:
      g[0] = -y, g[1] = x, g[5] = 1.0;
      break;
  }
  return g;
}

std::vector<double> matvec(const Eigen::MatrixXd& a, const std::vector<double>& x) {
  if (static_cast<Eigen::Index>(x.size()) > a.cols())
    vlx_base::panic(vlx_text::format("matvec: a vector of {} entries against {} columns", x.size(), a.cols()));
  // Column by column (the storage order): each y_i still sums its terms in
  // ascending j from 0.0, the bits of the row-by-row sum.
  std::vector<double> y(static_cast<size_t>(a.rows()), 0.0);
  for (size_t j = 0; j < x.size(); ++j) {
    const double xj = x[j];
    const double* col = a.col(static_cast<Eigen::Index>(j)).data();
    for (size_t i = 0; i < y.size(); ++i) y[i] += col[i] * xj;
  }
  return y;
}

std::vector<double> rigid_body_influence(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                                         const DofMap& dofs, const NodeRotations& rotations, size_t d) {
  std::vector<vlx_model::Vec3> at(dofs.n_nodes);
  for (const auto& n : nodes)
    if (auto p = vlx_model::lookup(index.nodes, n.id); p && *p < at.size()) at[*p] = n.pos;
  std::vector<double> r(dofs.n_free, 0.0);
  for (size_t p = 0; p < dofs.n_nodes; ++p) {
    std::array<double, 6> g = unit_rigid_motion(at[p], d);
    if (rotations[p]) {
      const NodeRotation& q = *rotations[p];
      std::array<double, 6> local{};
      for (size_t i = 0; i < 6; ++i) {
        double s = 0.0;
        for (size_t k = 0; k < 6; ++k) s += q[k * 6 + i] * g[k];
        local[i] = s;
      }
      g = local;
    }
    for (size_t c = 0; c < 6; ++c)
      if (auto e = dofs.equation(dofs.full_index(p, c))) r[*e] = g[c];
  }
  return r;
}

std::vector<double> scatter_global(const std::vector<double>& free, const DofMap& dofs,
                                   const NodeRotations& rotations) {
  std::vector<double> full(dofs.n_full(), 0.0);
  for (size_t j = 0; j < full.size(); ++j)
    if (auto e = dofs.equation(j)) full[j] = free[*e];
  for (size_t p = 0; p < dofs.n_nodes && p < rotations.size(); ++p) {
    if (!rotations[p]) continue;
    const NodeRotation& q = *rotations[p];
    double* u = &full[dofs.full_index(p, 0)];
    std::array<double, 6> g{};
    for (size_t i = 0; i < 6; ++i) {
      double s = 0.0;
      for (size_t k = 0; k < 6; ++k) s += q[i * 6 + k] * u[k];
      g[i] = s;
    }
    std::copy(g.begin(), g.end(), u);
  }
  return full;
}

RigidMass rigid_mass(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index, const DofMap& dofs,
                     const NodeRotations& rotations, const Eigen::MatrixXd& mass) {
  RigidMass out;
  for (size_t d = 0; d < 6; ++d) {
    const std::vector<double> r = rigid_body_influence(nodes, index, dofs, rotations, d);
    out.mr[d] = matvec(mass, r);
    double t = 0.0;
    for (size_t j = 0; j < r.size(); ++j) t += r[j] * out.mr[d][j];
    out.total_mass[d] = t;
  }
  return out;
}

DofMap every_active_dof(const Model& model) {
  const size_t n_nodes = model.nodes.size();
  DofMap dofs;
  dofs.n_nodes = n_nodes;
  dofs.entries.assign(6 * n_nodes, DofMap::kFixed);
  for (size_t j = 0; j < 6 * n_nodes; ++j)
    if (vlx_model::dof_active(model.option, static_cast<int>(j % 6))) dofs.entries[j] = dofs.n_free++;
  return dofs;
}

SupportCoupling support_coupling(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                                 const DofMap& dofs, const DofMap& whole, const NodeRotations& rotations,
                                 const std::vector<vlx_assembly::BarKinematics>& bars,
                                 const std::vector<std::pair<size_t, Block6x6>>& nodal) {
  SupportCoupling out;
  // The supported components of the whole numbering: active, blocked here.
  std::vector<bool> held(whole.n_free, false);
  bool any = false;
  for (size_t j = 0; j < whole.entries.size(); ++j)
    if (auto w = whole.equation(j); w && !dofs.equation(j)) held[*w] = any = true;
  for (auto& c : out.by_direction) c.assign(dofs.n_free, 0.0);
  if (!any) return out;
  const RowMatrix m = mass_rows(bars, whole, rotations, nodal);
  std::vector<double> y;
  for (size_t d = 0; d < 6; ++d) {
    std::vector<double> r = rigid_body_influence(nodes, index, whole, rotations, d);
    for (size_t k = 0; k < r.size(); ++k)
      if (!held[k]) r[k] = 0.0;
    m.multiply(r, y);
    std::vector<double>& c = out.by_direction[d];
    for (size_t j = 0; j < whole.entries.size(); ++j) {
      const auto e = dofs.equation(j);
      if (!e) continue;
      const double v = y[*whole.equation(j)];
      if (v != 0.0) {
        c[*e] = v;
        out.coupled[d] = true;
      }
    }
  }
  return out;
}

Result<SupportCoupling, AnalysisError> support_coupling(const Model& model,
                                                        const std::vector<NodalMass>& nodal_masses,
                                                        const std::vector<NodalBlock>& nodal_blocks) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto dofs = DofMap::build(model, *index);
  if (!dofs) return Err{AnalysisError(std::move(dofs).error())};
  const NodeRotations rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  // The nodes were checked when the masses went into M; one not found adds nothing here.
  std::vector<std::pair<size_t, Block6x6>> nodal;
  for (const NodalMass& nm : nodal_masses)
    if (auto p = vlx_model::lookup(index->nodes, nm.node)) nodal.push_back({*p, diagonal_block(nm.values)});
  for (const NodalBlock& nb : nodal_blocks)
    if (auto p = vlx_model::lookup(index->nodes, nb.node)) nodal.push_back({*p, nb.block});
  return support_coupling(model.nodes, *index, *dofs, every_active_dof(model), rotations, *bars, nodal);
}

Result<std::array<double, 6>, AnalysisError> total_mass_with_supports(const Model& model,
                                                                     const std::vector<NodalMass>& nodal_masses,
                                                                     const std::vector<NodalBlock>& nodal_blocks) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  std::optional<DofMap> dofs{every_active_dof(model)};
  const NodeRotations rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  const Model& whole = model;
  std::vector<vlx_model::Vec3> at(dofs->n_nodes);
  for (const auto& n : whole.nodes)
    if (auto p = vlx_model::lookup(index->nodes, n.id); p && *p < at.size()) at[*p] = n.pos;
  // The unit rigid motion d at a node, global components, 0 where the
  // analysis option leaves a component inactive.
  auto rigid_at = [&](size_t p, size_t d) {
    std::array<double, 6> g = unit_rigid_motion(at[p], d);
    for (size_t c = 0; c < 6; ++c)
      if (!dofs->is_free(dofs->full_index(p, c))) g[c] = 0.0;
    return g;
  };
  std::array<double, 6> out{};
  for (size_t d = 0; d < 6; ++d) {
    const std::vector<double> r = rigid_body_influence(whole.nodes, *index, *dofs, rotations, d);
    const std::vector<double> mr = mass_times(*bars, *dofs, rotations, r);
    double t = 0.0;
    for (size_t j = 0; j < r.size(); ++j) t += r[j] * mr[j];
    for (const NodalMass& nm : nodal_masses) {
      const auto p = vlx_model::lookup(index->nodes, nm.node);
      if (!p) continue;
      const auto g = rigid_at(*p, d);
      for (size_t c = 0; c < 6; ++c) t += nm.values[c] * g[c] * g[c];
    }
    for (const NodalBlock& nb : nodal_blocks) {
      const auto p = vlx_model::lookup(index->nodes, nb.node);
      if (!p) continue;
      const auto g = rigid_at(*p, d);
      for (size_t a = 0; a < 6; ++a)
        for (size_t c = 0; c < 6; ++c) t += g[a] * nb.block[a][c] * g[c];
    }
    out[d] = t;
  }
  return out;
}

ModalResult modal_result_from_eigen(const DofMap& dofs, const NodeRotations& rotations, const RigidMass& rigid,
                                    const std::vector<double>& eigenvalues, const Eigen::MatrixXd& eigenvectors) {
  ModalResult out;
  out.total_mass = rigid.total_mass;
  const auto& mr = rigid.mr;
  const size_t n = static_cast<size_t>(eigenvectors.rows());
  std::array<double, 6> cumulative{};
  out.modes.reserve(eigenvalues.size());
  out.cumulative_ratio.reserve(eigenvalues.size());
  std::vector<double> phi(n);
  for (size_t i = 0; i < eigenvalues.size(); ++i) {
    const double* col = eigenvectors.col(static_cast<Eigen::Index>(i)).data();
    std::copy(col, col + n, phi.begin());
    VibrationMode mode;
    for (size_t d = 0; d < 6; ++d) {
      double g = 0.0;
      for (size_t j = 0; j < phi.size(); ++j) g += phi[j] * mr[d][j];
      mode.participation[d] = g;
      mode.effective_mass[d] = g * g;
    }
    mode.shape = scatter_global(phi, dofs, rotations);
    out.modes.push_back(std::move(mode));
  }
  // With the supports' coupling the modes of the complete basis move
  // m^T M_ff^-1 m (m = M_ff r_f + M_fs r_s): the whole mass less what the
  // supports hold, the sum of the effective masses.
  for (size_t d = 0; d < 6; ++d) {
    if (!rigid.coupled[d]) continue;
    double t = 0.0;
    for (const VibrationMode& mode : out.modes) t += mode.effective_mass[d];
    out.total_mass[d] = t;
  }
  for (size_t i = 0; i < eigenvalues.size(); ++i) {
    VibrationMode& mode = out.modes[i];
    for (size_t d = 0; d < 6; ++d) {
      const double g2 = mode.effective_mass[d];
      mode.mass_ratio[d] = out.total_mass[d] > 0.0 ? g2 / out.total_mass[d] : 0.0;
      cumulative[d] += mode.mass_ratio[d];
    }
    out.cumulative_ratio.push_back(cumulative);
    const double lambda = eigenvalues[i];
    mode.omega = std::sqrt(lambda > 0.0 ? lambda : 0.0);
    mode.frequency = mode.omega / kTwoPi;
    mode.period = mode.omega > 1e-12 ? kTwoPi / mode.omega : std::numeric_limits<double>::infinity();
  }
  return out;
}

Result<ModalResult, AnalysisError> modal_analysis(const Model& model, const std::vector<NodalMass>& nodal_masses,
                                                  vlx_base::StopCheck& stop) {
  return with_memory_text("modal analysis", true, [&](ProblemSize& size) -> Result<ModalResult, AnalysisError> {
    VLX_TRY(op, build_operators(model, "modal analysis (consistent-mass eigenproblem)", size));
    VLX_TRY(added, add_nodal_masses(op.m, op.index, op.dofs, op.rotations, nodal_masses));
    (void)added;
    VLX_TRY(whole, total_mass_with_supports(model, nodal_masses, {}));
    VLX_TRY(coupling, support_coupling(model, nodal_masses, {}));
    VLX_TRY(res, solve_modes(model.nodes, model.bars, op.index, op.dofs, op.rotations, coupling, std::move(op.k),
                             std::move(op.m), stop));
    res.total_mass_with_supports = whole;
    return res;
  });
}

Result<ModalResult, AnalysisError> modal_analysis_full(const Model& model, const std::vector<NodalBlock>& nodal_blocks,
                                                       vlx_base::StopCheck& stop) {
  return with_memory_text("modal analysis", true, [&](ProblemSize& size) -> Result<ModalResult, AnalysisError> {
    VLX_TRY(op, build_operators(model, "modal analysis (full-block consistent-mass eigenproblem)", size));
    VLX_TRY(added, add_nodal_blocks(op.m, op.index, op.dofs, op.rotations, nodal_blocks));
    (void)added;
    VLX_TRY(whole, total_mass_with_supports(model, {}, nodal_blocks));
    VLX_TRY(coupling, support_coupling(model, {}, nodal_blocks));
    VLX_TRY(res, solve_modes(model.nodes, model.bars, op.index, op.dofs, op.rotations, coupling, std::move(op.k),
                             std::move(op.m), stop));
    res.total_mass_with_supports = whole;
    return res;
  });
}

Result<std::vector<double>, AnalysisError> modal_frequencies(const Model& model, vlx_base::StopCheck& stop) {
  return with_memory_text("modal analysis", false,
                          [&](ProblemSize& size) -> Result<std::vector<double>, AnalysisError> {
                            VLX_TRY(op, build_operators(model, "modal analysis (consistent-mass eigenproblem)", size));
                            return solve_omegas(model.nodes, model.bars, op.index, op.dofs, std::move(op.k),
                                                std::move(op.m), stop);
                          });
}

Result<OnStateOperators, AnalysisError> on_state_operators(const Model& model, const tangent::TangentState& tangent) {
  VLX_TRY(working, tangent::provenance_gate(model, tangent));
  const Model& wm = working.get();
  if (!std::holds_alternative<tangent::CableStateSource>(tangent.provenance.source) && !wm.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported("modal analysis about a saved tangent (consistent-mass eigenproblem)",
                                                 kCableLiftOnState)};
  auto index = vlx_model::validate(wm);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto dofs = DofMap::build(wm, *index);
  if (!dofs) return Err{AnalysisError(std::move(dofs).error())};
  if (dofs->n_free != tangent.n_free())
    return Err{AnalysisError::unsupported(vlx_text::format(
        "on-state analysis: the saved tangent has {} free DOFs but the rebuilt working model has {} — the tangent "
        "does not belong to this provenance",
        tangent.n_free(), dofs->n_free))};
  NodeRotations rotations = vlx_assembly::node_rotations(wm, *index);
  auto bars = vlx_assembly::bar_kinematics(wm, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  VLX_TRY(state_forces, tangent::state_end_forces(model.bars, wm.bars, tangent.state, tangent.own_forces));
  const vlx_assembly::GeometricField field = vlx_assembly::geometric_field(*bars, state_forces);
  Eigen::MatrixXd k_eff = vlx_solver::dense_of(tangent.stiffness);
  if (!field.all_zero()) {
    auto kg = vlx_assembly::assemble_geometric(*bars, *dofs, field, rotations);
    if (!kg) return Err{AnalysisError(std::move(kg).error())};
    k_eff -= vlx_solver::dense_of(*kg);
  }
  Eigen::MatrixXd mass = vlx_assembly::assemble_mass(*bars, *dofs, rotations);
  return OnStateOperators{std::move(working),  std::move(index).value(), std::move(dofs).value(),
                          std::move(rotations), std::move(k_eff),        std::move(mass)};
}

Result<ModalResult, AnalysisError> modal_analysis_on_state(const Model& model, const tangent::TangentState& tangent,
                                                           const std::vector<NodalMass>& nodal_masses,
                                                           vlx_base::StopCheck& stop) {
  return with_memory_text("modal analysis about a saved tangent", true,
                          [&](ProblemSize& size) -> Result<ModalResult, AnalysisError> {
                            size = {tangent.n_free(), 6 * model.nodes.size()};
                            VLX_TRY(op, on_state_operators(model, tangent));
                            size = {op.dofs.n_free, op.dofs.n_full()};
                            VLX_TRY(added, add_nodal_masses(op.mass, op.index, op.dofs, op.rotations, nodal_masses));
                            (void)added;
                            VLX_TRY(whole, total_mass_with_supports(op.working.get(), nodal_masses, {}));
                            const Model& working = op.working.get();
                            VLX_TRY(coupling, support_coupling(working, nodal_masses, {}));
                            VLX_TRY(res, solve_modes(working.nodes, working.bars, op.index, op.dofs, op.rotations,
                                                     coupling, std::move(op.k_eff), std::move(op.mass), stop));
                            res.total_mass_with_supports = whole;
                            return res;
                          });
}

Result<std::vector<double>, AnalysisError> modal_frequencies_on_state(const Model& model,
                                                                      const tangent::TangentState& tangent,
                                                                      vlx_base::StopCheck& stop) {
  return with_memory_text("modal analysis about a saved tangent", false,
                          [&](ProblemSize& size) -> Result<std::vector<double>, AnalysisError> {
                            size = {tangent.n_free(), 6 * model.nodes.size()};
                            VLX_TRY(op, on_state_operators(model, tangent));
                            const Model& working = op.working.get();
                            return solve_omegas(working.nodes, working.bars, op.index, op.dofs, std::move(op.k_eff),
                                                std::move(op.mass), stop);
                          });
}

}  // namespace vlx_analysis::dynamics
