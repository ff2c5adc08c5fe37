// The coupled cable-frame Newton iteration.
#include "analysis/cable_static/coupled_newton.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "analysis/statics/static_pipeline.hpp"
#include "assembly/sparse_build.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::cable_static {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

double max_abs_skip_nan(const double* x, size_t n) {
  double m = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double a = std::fabs(x[i]);
    if (a > m) m = a;  // false for NaN
  }
  return m;
}

CoupledNewton::CoupledNewton(const CoupledProblem& problem, std::vector<vlx_solver::Triplet> triplets)
    : pb_(problem), triplets_(std::move(triplets)) {}

std::vector<double> CoupledNewton::total(const Eigen::VectorXd& u, const statics::ImposedList& imposed) const {
  std::vector<double> full = statics::scatter_full_displacements(pb_.map, pb_.rotations, u, imposed);
  if (pb_.base_u)
    for (size_t i = 0; i < full.size() && i < pb_.base_u->size(); ++i) full[i] = (*pb_.base_u)[i] + full[i];
  return full;
}

vlx_base::Result<std::vector<CableElementForces>, CableFailure> CoupledNewton::eval(
    const Eigen::VectorXd& u, const statics::ImposedList& imposed) const {
  return eval_cables(pb_.coords, pb_.cables, total(u, imposed), pb_.catenary);
}

void CoupledNewton::residual(CoupledPoint& p, const std::vector<double>& f) const {
  const size_t n = pb_.map.n_free;
  ku_.assign(n, 0.0);
  statics::sparse_matvec(pb_.k, std::span<const double>(p.u.data(), n), ku_);
  c_.assign(pb_.map.n_full(), 0.0);
  cable_resisting_full(pb_.cables, p.forces, pb_.rotations, c_);
  p.r.resize(static_cast<Eigen::Index>(n));
  for (size_t e = 0; e < n; ++e) p.r[static_cast<Eigen::Index>(e)] = f[e] - ku_[e];
  // d = c - b, kept in c_ for the scale below.  About a base state d is the
  // difference of two cable force vectors of size |c|: it cannot be resolved
  // below the rounding of |c|, so |c| joins the scale (a small change of
  // length on a stiff cable would otherwise never converge).
  const std::vector<double>* b = pb_.base_resisting;
  const double total = b ? max_abs_skip_nan(c_.data(), c_.size()) : 0.0;
  for (size_t i = 0; i < c_.size(); ++i) {
    const double d = b && i < b->size() ? c_[i] - (*b)[i] : c_[i];
    c_[i] = d;
    if (d != 0.0) {  // NaN counts as not zero
      const auto e = pb_.map.equation(i);
      if (e) p.r[static_cast<Eigen::Index>(*e)] -= d;
    }
  }
  p.residual = max_abs_skip_nan(p.r.data(), n);
  const double scale = std::max({max_abs_skip_nan(f.data(), f.size()), max_abs_skip_nan(ku_.data(), n),
                                 max_abs_skip_nan(c_.data(), c_.size()), total, 2.2250738585072014e-308});
  p.tol = pb_.tol_rel * scale;
  p.scale = scale;
  p.floor = rounding_floor(p, f);
}

double CoupledNewton::rounding_floor(const CoupledPoint& p, const std::vector<double>& f) const {
  // Per equation: |F_e| + sum_j |K_ej u_j|, the magnitudes that cancel in
  // F - K u.
  const size_t n = pb_.map.n_free;
  abs_.assign(n, 0.0);
  const auto& ptr = pb_.k.col_ptr();
  const auto& rows = pb_.k.row_idx();
  const auto& vals = pb_.k.values();
  for (uint64_t j = 0; j < pb_.k.cols(); ++j) {
    const double xj = std::fabs(p.u[static_cast<Eigen::Index>(j)]);
    if (xj == 0.0) continue;
    for (uint64_t q = ptr[j]; q < ptr[j + 1]; ++q) abs_[rows[q]] += std::fabs(vals[q]) * xj;
  }
  double frame = 0.0;
  for (size_t e = 0; e < n && e < f.size(); ++e) frame = std::max(frame, std::fabs(f[e]) + abs_[e]);
  // A cable's force is resolved to its axial stiffness times the rounding of
  // its anchor positions (coordinates of the size of the model's).
  double cable = 0.0;
  for (size_t i = 0; i < pb_.cables.size() && i < p.forces.size(); ++i) {
    const auto& c = pb_.cables[i];
    const auto& cf = p.forces[i];
    double reach = std::hypot(cf.dxh, cf.planar.dz);
    for (size_t node : {c.n1, c.n2})
      for (double x : pb_.coords[node]) reach = std::max(reach, std::fabs(x));
    double force = 0.0;
    for (int k = 0; k < 3; ++k) force = std::max({force, std::fabs(cf.f1[k]), std::fabs(cf.f2[k])});
    const double axial = c.l0 > 0.0 ? c.ea / c.l0 : 0.0;
    cable = std::max(cable, force + axial * reach);
  }
  double base = 0.0;
  if (pb_.base_resisting) base = max_abs_skip_nan(pb_.base_resisting->data(), pb_.base_resisting->size());
  constexpr double kUlps = 8.0 * 2.220446049250313e-16;
  const double m = std::max({frame, cable, base});
  return std::isfinite(m) ? kUlps * m : 0.0;
}

Status<StepFailure> CoupledNewton::factor_tangent(const std::vector<CableElementForces>& forces) {
  write_cable_slots(pb_.cables, forces, pb_.rotations, triplets_);
  const uint64_t n = pb_.map.n_free;
  if (positions_.empty() && !triplets_.empty()) {
    auto built = vlx_assembly::build_square(n, triplets_);
    if (!built) return Err{StepFailure{StepFailure::Kind::Build, std::move(built).error(), std::nullopt}};
    tangent_ = std::move(built).value();
    // The pattern never changes: later tangents sum the triplet values into
    // the same positions, in triplet order, as the build does.
    positions_.resize(triplets_.size());
    const auto& ptr = tangent_.col_ptr();
    const auto& rows = tangent_.row_idx();
    for (size_t t = 0; t < triplets_.size(); ++t) {
      const auto first = rows.begin() + static_cast<std::ptrdiff_t>(ptr[triplets_[t].col]);
      const auto last = rows.begin() + static_cast<std::ptrdiff_t>(ptr[triplets_[t].col + 1]);
      positions_[t] = static_cast<uint64_t>(std::lower_bound(first, last, triplets_[t].row) - rows.begin());
    }
  } else {
    std::vector<double> values(tangent_.nnz(), 0.0);
    for (size_t t = 0; t < triplets_.size(); ++t) values[positions_[t]] += triplets_[t].value;
    tangent_ = vlx_solver::CscMatrix::from_parts(n, n, tangent_.col_ptr(), tangent_.row_idx(), std::move(values));
  }
  if (auto st = factor_.update(tangent_); !st)
    return Err{StepFailure{StepFailure::Kind::Solve, std::nullopt, std::move(st).error()}};
  return Unit{};
}

Status<StepFailure> CoupledNewton::iterate(CoupledPoint& p, const std::vector<double>& f,
                                           const statics::ImposedList& imposed, uint64_t max_backtracks) {
  auto st = factor_tangent(p.forces);
  if (!st) return Err{std::move(st).error()};
  Eigen::MatrixXd step = p.r;
  factor_.solve_in_place(std::span<double>(step.data(), static_cast<size_t>(step.size())));
  double alpha = 1.0;
  for (uint64_t rejected = 0; rejected < max_backtracks;) {
    CoupledPoint trial;
    trial.u = p.u + alpha * step.col(0);
    auto forces = eval(trial.u, imposed);
    if (forces) {
      trial.forces = std::move(forces).value();
      residual(trial, f);
      if (p.residual > trial.residual || trial.residual <= trial.tol) {
        p = std::move(trial);
        return Unit{};
      }
    }
    alpha *= 0.5;
    ++rejected;
  }
  return Err{StepFailure{StepFailure::Kind::LineSearch, std::nullopt, std::nullopt}};
}

}  // namespace vlx_analysis::cable_static
