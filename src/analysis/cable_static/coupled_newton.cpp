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
    : pb_(problem), triplets_(std::move(triplets)), kinds_(equation_kinds(problem.map)) {
  row_abs_.assign(pb_.map.n_free, 0.0);
  const auto& ptr = pb_.k.col_ptr();
  const auto& rows = pb_.k.row_idx();
  const auto& vals = pb_.k.values();
  for (uint64_t j = 0; j < pb_.k.cols(); ++j)
    for (uint64_t q = ptr[j]; q < ptr[j + 1]; ++q) row_abs_[rows[q]] += std::fabs(vals[q]);
  std::vector<size_t> held(pb_.map.n_nodes, 0);
  for (const auto& c : pb_.cables)
    for (size_t node : {c.n1, c.n2})
      if (node < held.size()) cables_per_node_ = std::max(cables_per_node_, ++held[node]);
}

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
  const std::span<const double> u(p.u.data(), n);
  ku_.assign(n, 0.0);
  statics::sparse_matvec(pb_.k, u, ku_);
  c_.assign(pb_.map.n_full(), 0.0);
  cable_resisting_full(pb_.cables, p.forces, pb_.rotations, c_);
  p.r.resize(static_cast<Eigen::Index>(n));
  for (size_t e = 0; e < n; ++e) p.r[static_cast<Eigen::Index>(e)] = f[e] - ku_[e];
  // About a base state the cables enter by the difference d = c - b of two
  // force vectors of size |c|: it cannot be resolved below the rounding of
  // |c|, so |c| joins the scale of the forces (a small change of length on a
  // stiff cable would otherwise never converge).
  const std::vector<double>* b = pb_.base_resisting;
  double cables_scale = 0.0;
  for (size_t i = 0; i < c_.size(); ++i) {
    const double d = b && i < b->size() ? c_[i] - (*b)[i] : c_[i];
    cables_scale = std::max({cables_scale, std::fabs(d), b ? std::fabs(c_[i]) : 0.0});
    if (d == 0.0) continue;  // NaN counts as not zero
    if (const auto e = pb_.map.equation(i)) p.r[static_cast<Eigen::Index>(*e)] -= d;
  }
  // The norms without the floors first: the floors only matter once the
  // residual is within their reach.
  p.floor.clear();
  p.norms = tally(p, f, cables_scale, false);
  const ResidualCheck plain = check_residual(p.norms, pb_.tol_rel, 0.0, false);
  p.within_tol = plain.ok;
  p.converged = plain.ok;
  p.residual = plain.residual;
  p.tol = plain.tol;
  if (plain.ok || !within_reach_of_floor(p, f)) return;
  fill_floor(p, f);
  p.norms = tally(p, f, cables_scale, true);
  const ResidualCheck check = check_residual(p.norms, pb_.tol_rel, 0.0, true);
  p.converged = check.ok;
  p.residual = check.residual;
  p.tol = check.tol;
}

ResidualNorms CoupledNewton::tally(const CoupledPoint& p, const std::vector<double>& f, double cables_scale,
                                   bool with_floor) const {
  const std::vector<double>* b = pb_.base_resisting;
  ResidualTally t;
  for (size_t i = 0; i < c_.size(); ++i) {
    const auto e = pb_.map.equation(i);
    if (!e) continue;
    const double d = b && i < b->size() ? c_[i] - (*b)[i] : c_[i];
    t.add(kinds_[*e], p.r[static_cast<Eigen::Index>(*e)], with_floor ? p.floor[*e] : 0.0,
          std::max({std::fabs(f[*e]), std::fabs(ku_[*e]), std::fabs(d)}));
  }
  // Forces at blocked anchors count in the scale of the forces too.
  t.add(0, 0.0, 0.0, cables_scale);
  return t.norms();
}

bool CoupledNewton::within_reach_of_floor(const CoupledPoint& p, const std::vector<double>& f) const {
  // A bound of every entry's floor per kind, from maxima: |F|, the rows of
  // |K| times the largest displacement, the cable forces, and each cable's
  // stiffness (EA / L0 and its tension over its chord, on the three
  // components of every cable its node holds) times an ulp of the
  // positions.  A kind whose residual exceeds its bound is not rounding.
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const size_t n = pb_.map.n_free;
  double umax = 0.0;
  for (size_t e = 0; e < n; ++e) umax = std::max(umax, std::fabs(p.u[static_cast<Eigen::Index>(e)]));
  std::array<double, 2> bound{0.0, 0.0};
  for (size_t e = 0; e < n; ++e) {
    const double fe = std::fabs(f[e]) + row_abs_[e] * umax;
    bound[kinds_[e]] = std::max(bound[kinds_[e]], fe);
  }
  double forces = 0.0;
  for (size_t i = 0; i < c_.size(); ++i) {
    forces = std::max(forces, std::fabs(c_[i]));
    if (pb_.base_resisting && i < pb_.base_resisting->size())
      forces = std::max(forces, std::fabs((*pb_.base_resisting)[i]));
  }
  double cables = 0.0;
  for (size_t c = 0; c < pb_.cables.size() && c < p.forces.size(); ++c) {
    const auto& cable = pb_.cables[c];
    const auto& cf = p.forces[c];
    double place = 0.0, tension = 0.0;
    for (size_t node : {cable.n1, cable.n2})
      for (double x : pb_.coords[node]) place = std::max(place, std::fabs(x));
    for (int k = 0; k < 3; ++k) tension = std::max({tension, std::fabs(cf.f1[k]), std::fabs(cf.f2[k])});
    const double chord = std::hypot(cf.dxh, cf.planar.dz);
    const double stiff = (cable.l0 > 0.0 ? cable.ea / cable.l0 : 0.0) + (chord > 0.0 ? tension / chord : 0.0);
    cables = std::max(cables, 3.0 * stiff * (place + umax));
  }
  bound[0] += forces + static_cast<double>(cables_per_node_) * cables;
  for (int kind = 0; kind < 2; ++kind) {
    const double reach = 4.0 * kRoundingUlps * eps * bound[kind];
    if (!(p.norms.r_kind[kind] <= std::max(reach, pb_.tol_rel * p.norms.scale[kind]))) return false;
  }
  return true;
}

void CoupledNewton::fill_floor(CoupledPoint& p, const std::vector<double>& f) const {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const size_t n = pb_.map.n_free;
  abs_.assign(n, 0.0);
  statics::sparse_abs_matvec(pb_.k, std::span<const double>(p.u.data(), n), abs_);
  cable_rounding(p, round_);
  const std::vector<double>* b = pb_.base_resisting;
  p.floor.assign(n, 0.0);
  for (size_t i = 0; i < c_.size(); ++i) {
    const auto e = pb_.map.equation(i);
    if (!e) continue;
    const double base = b && i < b->size() ? (*b)[i] : 0.0;
    const double floor =
        kRoundingUlps * (eps * (std::fabs(f[*e]) + abs_[*e] + std::fabs(c_[i]) + std::fabs(base)) + round_[i]);
    p.floor[*e] = std::isfinite(floor) ? floor : 0.0;
  }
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
  // Within reach of its rounding floor (its floors filled) a residual is
  // what the evaluation resolves, the catenaries' own tolerance included,
  // which the floors do not see: there the full step must at least halve it
  // against its bound to be progress.  A step that only shuffles rounding
  // (lower one time in two) would be taken again and again, each a little
  // lower by chance, until the iterations ran out.
  const bool at_floor = !p.floor.empty();
  auto progress = [&](const CoupledPoint& t) {
    if (t.converged) return true;
    if (!at_floor) return t.norms.r_inf < p.norms.r_inf;
    return t.residual * p.tol <= 0.5 * p.residual * t.tol;
  };
  double alpha = 1.0;
  for (uint64_t rejected = 0; rejected < (at_floor ? 1 : max_backtracks);) {
    CoupledPoint trial;
    trial.u = p.u + alpha * step.col(0);
    auto forces = eval(trial.u, imposed);
    if (forces) {
      trial.forces = std::move(forces).value();
      residual(trial, f);
      if (progress(trial)) {
        p = std::move(trial);
        return Unit{};
      }
    }
    alpha *= 0.5;
    ++rejected;
  }
  // No step makes progress on a residual that is within reach of its
  // rounding floor: the floors' estimate fell short of what the evaluation
  // of the catenaries resolves, and the state is the best the rounding
  // allows.
  residual(p, f);
  if (within_reach_of_floor(p, f)) {
    p.converged = true;
    return Unit{};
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
