// The coupled cable-frame Newton iteration.
#include "analysis/cable_static/coupled_newton.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "analysis/statics/static_pipeline.hpp"
#include "assembly/sparse_build.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::cable_static {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

CoupledNewton::CoupledNewton(const CoupledProblem& problem, std::vector<vlx_solver::Triplet> triplets)
    : pb_(problem), triplets_(std::move(triplets)), kinds_(equation_kinds(problem.map)) {}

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
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const size_t n = pb_.map.n_free;
  const std::span<const double> u(p.u.data(), n);
  ku_.assign(n, 0.0);
  abs_.assign(n, 0.0);
  statics::sparse_matvec(pb_.k, u, ku_);
  statics::sparse_abs_matvec(pb_.k, u, abs_);
  c_.assign(pb_.map.n_full(), 0.0);
  cable_resisting_full(pb_.cables, p.forces, pb_.rotations, c_);
  cable_rounding(p, round_);
  p.r.resize(static_cast<Eigen::Index>(n));
  for (size_t e = 0; e < n; ++e) p.r[static_cast<Eigen::Index>(e)] = f[e] - ku_[e];
  // About a base state the cables enter by the difference d = c - b of two
  // force vectors of size |c|: it cannot be resolved below the rounding of
  // |c|, so |c| joins the scale of the forces (a small change of length on a
  // stiff cable would otherwise never converge).
  const std::vector<double>* b = pb_.base_resisting;
  double cables_scale = 0.0;
  ResidualTally tally;
  p.floor.assign(n, 0.0);
  for (size_t i = 0; i < c_.size(); ++i) {
    const double base = b && i < b->size() ? (*b)[i] : 0.0;
    const double d = b ? c_[i] - base : c_[i];
    cables_scale = std::max({cables_scale, std::fabs(d), b ? std::fabs(c_[i]) : 0.0});
    const auto e = pb_.map.equation(i);
    if (!e) continue;
    const auto x = static_cast<Eigen::Index>(*e);
    if (d != 0.0) p.r[x] -= d;  // NaN counts as not zero
    const double floor =
        kRoundingUlps * (eps * (std::fabs(f[*e]) + abs_[*e] + std::fabs(c_[i]) + std::fabs(base)) + round_[i]);
    p.floor[*e] = std::isfinite(floor) ? floor : 0.0;
    tally.add(kinds_[*e], p.r[x], floor, std::max({std::fabs(f[*e]), std::fabs(ku_[*e]), std::fabs(d)}));
  }
  // Forces at blocked anchors count in the scale of the forces too.
  tally.add(0, 0.0, 0.0, cables_scale);
  p.norms = tally.norms();
  const ResidualCheck check = check_residual(p.norms, pb_.tol_rel, 0.0, true);
  p.converged = check.ok;
  p.within_tol = check_residual(p.norms, pb_.tol_rel, 0.0, false).ok;
  p.residual = check.residual;
  p.tol = check.tol;
}

void CoupledNewton::cable_rounding(const CoupledPoint& p, std::vector<double>& out) const {
  // A cable's end forces are a function of its chord, the difference of its
  // anchors' positions (coordinates plus displacements), each rounded to an
  // ulp of its size: the force changes by up to |K| times that rounding.
  constexpr double eps = std::numeric_limits<double>::epsilon();
  out.assign(pb_.map.n_full(), 0.0);
  if (pb_.cables.empty()) return;
  const std::vector<double> at = total(p.u, {});
  for (size_t c = 0; c < pb_.cables.size() && c < p.forces.size(); ++c) {
    const auto& cable = pb_.cables[c];
    std::array<double, 3> place{};
    for (int j = 0; j < 3; ++j)
      for (size_t node : {cable.n1, cable.n2})
        place[j] = std::max(place[j], eps * (std::fabs(pb_.coords[node][j]) + std::fabs(at[6 * node + j])));
    const auto k = p.forces[c].k_node();
    std::array<double, 3> bound{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) bound[i] += std::fabs(k[i][j]) * place[j];
    for (size_t node : {cable.n1, cable.n2}) {
      std::array<double, 3> g = bound;
      if (const auto& q = pb_.rotations[node]) {
        // In the node's axes: |Q^T| bound, a bound again.
        for (int i = 0; i < 3; ++i)
          g[i] = std::fabs((*q)[0 * 6 + i]) * bound[0] + std::fabs((*q)[1 * 6 + i]) * bound[1] +
                 std::fabs((*q)[2 * 6 + i]) * bound[2];
      }
      for (int i = 0; i < 3; ++i) out[6 * node + i] += g[i];
    }
  }
  for (double& x : out)
    if (!std::isfinite(x)) x = 0.0;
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
      if (trial.converged || trial.norms.r_inf < p.norms.r_inf) {
        p = std::move(trial);
        return Unit{};
      }
    }
    alpha *= 0.5;
    ++rejected;
  }
  return Err{StepFailure{StepFailure::Kind::LineSearch, std::nullopt, std::nullopt}};
}

void CoupledNewton::settle(CoupledPoint& p, const std::vector<double>& f, const statics::ImposedList& imposed,
                           uint64_t max_steps, uint64_t& iterations) {
  for (uint64_t k = 0; k < max_steps && p.converged && !p.within_tol; ++k) {
    if (!factor_tangent(p.forces)) return;
    Eigen::MatrixXd step = p.r;
    factor_.solve_in_place(std::span<double>(step.data(), static_cast<size_t>(step.size())));
    CoupledPoint trial;
    trial.u = p.u + step.col(0);
    auto forces = eval(trial.u, imposed);
    if (!forces) return;
    trial.forces = std::move(forces).value();
    residual(trial, f);
    ++iterations;
    if (!(trial.converged && trial.norms.r_inf < p.norms.r_inf)) return;
    p = std::move(trial);
  }
}

}  // namespace vlx_analysis::cable_static
