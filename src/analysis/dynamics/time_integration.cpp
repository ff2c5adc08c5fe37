// Newmark / HHT-alpha direct integration on sparse operators.
#include "analysis/dynamics/time_integration.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include "analysis/dynamics/massless_integration.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/mass_assembly.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/sparse_cholesky.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

using vlx_base::Err;
using vlx_base::Result;

// Row-wise form of a CSC matrix (its transpose read as columns).
RowMatrix rows_of(const vlx_solver::CscMatrix& a) {
  const size_t n = static_cast<size_t>(a.rows());
  RowMatrix r;
  r.n = n;
  r.row_ptr.assign(n + 1, 0);
  const auto& cp = a.col_ptr();
  const auto& ri = a.row_idx();
  const auto& v = a.values();
  for (size_t p = 0; p < ri.size(); ++p) ++r.row_ptr[ri[p] + 1];
  for (size_t i = 0; i < n; ++i) r.row_ptr[i + 1] += r.row_ptr[i];
  r.col.resize(ri.size());
  r.val.resize(ri.size());
  std::vector<size_t> next(r.row_ptr.begin(), r.row_ptr.end() - 1);
  for (size_t j = 0; j < static_cast<size_t>(a.cols()); ++j)
    for (size_t p = cp[j]; p < cp[j + 1]; ++p) {
      const size_t at = next[ri[p]]++;
      r.col[at] = j;
      r.val[at] = v[p];
    }
  return r;
}

// The CSC of the lower triangle read from rows (entry (i, j), j <= i, as
// row i of column j), for the Cholesky factor.
vlx_solver::CscMatrix lower_csc(const RowMatrix& a, const std::vector<double>& val) {
  std::vector<vlx_solver::Triplet> t;
  t.reserve(a.col.size() / 2 + a.n);
  for (size_t i = 0; i < a.n; ++i)
    for (size_t p = a.row_ptr[i]; p < a.row_ptr[i + 1]; ++p)
      if (a.col[p] <= i) t.push_back({i, a.col[p], val[p]});
  return vlx_solver::CscMatrix::from_triplets(a.n, a.n, t);
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t j = 0; j < a.size(); ++j) s += a[j] * b[j];
  return s;
}

void solve(const vlx_solver::CholeskyFactor& f, std::vector<double>& x) {
  Eigen::Map<Eigen::MatrixXd> m(x.data(), static_cast<Eigen::Index>(x.size()), 1);
  vlx_solver::SparseCholesky::solve_in_place(f, m);
}

// A lower bound of the largest eigenvalue of (K, M): the largest Ritz value
// of a Lanczos run on M^-1 K in the M inner product, from a vector of
// alternating signs (which leans on the highest modes).  Ritz values never
// exceed the largest eigenvalue, in floating point too (to rounding, which
// the last factor takes off), and the largest one finds even a top mode a
// fraction of a percent above its neighbours in a few dozen steps, where
// plain power iteration stays between them.
template <class KX, class MX, class MS>
double lambda_max_below(size_t n, KX&& kx, MX&& mx, MS&& msolve) {
  if (n == 0) return 0.0;
  std::vector<double> q(n), q_prev(n, 0.0), w, mq;
  for (size_t j = 0; j < n; ++j) q[j] = (j % 2 == 0) ? 1.0 : -1.0;
  mx(q, mq);
  const double q_norm = std::sqrt(dot(q, mq));
  if (!(q_norm > 0.0) || !std::isfinite(q_norm)) return 0.0;
  for (double& y : q) y /= q_norm;
  const size_t steps = std::min<size_t>(n, 80);
  Eigen::VectorXd alpha(static_cast<Eigen::Index>(steps)), beta(static_cast<Eigen::Index>(steps));
  double beta_prev = 0.0, best = 0.0;
  for (size_t j = 0; j < steps; ++j) {
    kx(q, w);
    const double a = dot(q, w);  // q^T K q, q M-normal
    if (!std::isfinite(a)) break;
    msolve(w);
    for (size_t i = 0; i < n; ++i) w[i] -= a * q[i] + beta_prev * q_prev[i];
    // One pass of reorthogonalisation against the last two vectors.
    mx(w, mq);
    const double c = dot(q, mq);
    for (size_t i = 0; i < n; ++i) w[i] -= c * q[i];
    mx(w, mq);
    const double b2 = dot(w, mq);
    const auto len = static_cast<Eigen::Index>(j + 1);
    alpha(len - 1) = a + c;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es;
    es.computeFromTridiagonal(alpha.head(len), beta.head(len - 1), Eigen::EigenvaluesOnly);
    if (es.info() == Eigen::Success) best = std::max(best, es.eigenvalues()(len - 1));
    const double b = std::sqrt(std::max(b2, 0.0));
    if (!(b > 1e-12 * std::fabs(alpha(len - 1))) || !std::isfinite(b)) break;
    beta(len - 1) = b;
    q_prev.swap(q);
    for (size_t i = 0; i < n; ++i) q[i] = w[i] / b;
    beta_prev = b;
  }
  return best * (1.0 - 1e-9);
}

double lambda_max_below(const RowMatrix& k, const RowMatrix& m, const vlx_solver::CholeskyFactor& mf) {
  return lambda_max_below(
      k.n, [&](const std::vector<double>& q, std::vector<double>& w) { k.multiply(q, w); },
      [&](const std::vector<double>& q, std::vector<double>& w) { m.multiply(q, w); },
      [&](std::vector<double>& x) { solve(mf, x); });
}

// The same bound for the DOFs with mass of a condensed problem: K_c q from
// the whole K with the DOFs without mass recovered, M and its factor on the
// DOFs with mass.
double lambda_max_below(const RowMatrix& k, const RowMatrix& m, const MasslessPart& ml) {
  std::vector<double> full(k.n), prod;
  auto spread = [&](const std::vector<double>& q) {
    std::fill(full.begin(), full.end(), 0.0);
    for (size_t i = 0; i < ml.m.size(); ++i) full[ml.m[i]] = q[i];
  };
  auto gather = [&](std::vector<double>& w) {
    w.resize(ml.m.size());
    for (size_t i = 0; i < ml.m.size(); ++i) w[i] = prod[ml.m[i]];
  };
  return lambda_max_below(
      ml.m.size(),
      [&](const std::vector<double>& q, std::vector<double>& w) {
        spread(q);
        ml.recover(nullptr, full);
        k.multiply(full, prod);
        gather(w);
      },
      [&](const std::vector<double>& q, std::vector<double>& w) {
        spread(q);
        m.multiply(full, prod);
        gather(w);
      },
      [&](std::vector<double>& x) { solve(*ml.mmm, x); });
}

// The numbers of a call, refused before any work when one is not finite (or
// dt not > 0): a NaN would otherwise run through every step.
Result<bool, AnalysisError> check_values(const std::vector<std::vector<double>>& force, const std::vector<double>& u0,
                                         const std::vector<double>& v0, double dt, double alpha_r, double beta_r,
                                         const NewmarkScheme& scheme) {
  auto bad = [](std::string text) { return Err{AnalysisError::unsupported("time_integrate: " + std::move(text))}; };
  if (!(std::isfinite(dt) && dt > 0.0)) return bad(vlx_text::format("dt = {} must be finite and > 0", dt));
  // A negative coefficient feeds energy into the modes it dominates.
  if (!(std::isfinite(alpha_r) && alpha_r >= 0.0))
    return bad(vlx_text::format("rayleigh[0] = {} must be finite and >= 0", alpha_r));
  if (!(std::isfinite(beta_r) && beta_r >= 0.0))
    return bad(vlx_text::format("rayleigh[1] = {} must be finite and >= 0", beta_r));
  if (!std::isfinite(scheme.alpha)) return bad(vlx_text::format("alpha = {} must be finite", scheme.alpha));
  if (!std::isfinite(scheme.gamma)) return bad(vlx_text::format("gamma = {} must be finite", scheme.gamma));
  if (!std::isfinite(scheme.beta)) return bad(vlx_text::format("beta = {} must be finite", scheme.beta));
  for (size_t j = 0; j < u0.size(); ++j)
    if (!std::isfinite(u0[j])) return bad(vlx_text::format("u0[{}] = {} must be finite", j, u0[j]));
  for (size_t j = 0; j < v0.size(); ++j)
    if (!std::isfinite(v0[j])) return bad(vlx_text::format("v0[{}] = {} must be finite", j, v0[j]));
  for (size_t k = 0; k < force.size(); ++k)
    for (size_t j = 0; j < force[k].size(); ++j)
      if (!std::isfinite(force[k][j]))
        return bad(vlx_text::format("force[{}][{}] = {} must be finite", k, j, force[k][j]));
  return true;
}

}  // namespace

// The free-DOF consistent bar mass from the same per-bar blocks as the dense
// assembly, summed in bar order per entry, then the nodal blocks (node
// positions given) in their order, turned into node axes where the support
// turns them.
RowMatrix mass_rows(const std::vector<vlx_assembly::BarKinematics>& bars, const vlx_assembly::DofMap& dofs,
                    const vlx_assembly::NodeRotations& rotations,
                    const std::vector<std::pair<size_t, Block6x6>>& nodal) {
  const size_t n = dofs.n_free;
  auto mt = vlx_assembly::gather_bar_triplets(
      bars, dofs, [&](const vlx_assembly::BarKinematics& b) { return vlx_assembly::bar_mass_matrix(b, rotations); });
  for (const auto& [p, given] : nodal) {
    const Block6x6 b = rotations[p] ? turn_block(*rotations[p], given) : given;
    for (size_t r = 0; r < 6; ++r) {
      const auto er = dofs.equation(dofs.full_index(p, r));
      if (!er) continue;
      for (size_t c = 0; c < 6; ++c) {
        const auto ec = dofs.equation(dofs.full_index(p, c));
        if (ec && !(b[r][c] == 0.0)) mt.push_back({*er, *ec, b[r][c]});
      }
    }
  }
  return rows_of(vlx_solver::CscMatrix::from_triplets(n, n, mt));
}

void RowMatrix::multiply(const std::vector<double>& x, std::vector<double>& y) const {
  y.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (size_t p = row_ptr[i]; p < row_ptr[i + 1]; ++p) s += val[p] * x[col[p]];
    y[i] = s;
  }
}

std::vector<double> mass_times(const std::vector<vlx_assembly::BarKinematics>& bars,
                               const vlx_assembly::DofMap& dofs, const vlx_assembly::NodeRotations& rotations,
                               const std::vector<double>& x, const std::vector<std::pair<size_t, Block6x6>>& nodal) {
  std::vector<double> y;
  mass_rows(bars, dofs, rotations, nodal).multiply(x, y);
  return y;
}

Result<DynamicOperators, AnalysisError> dynamic_operators(const vlx_model::Model& model,
                                                           const std::vector<NodalBlock>& nodal_masses,
                                                           vlx_base::StopCheck& stop) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{AnalysisError(std::move(dofs).error())};
  auto nodal = placed_blocks("time_integrate", index->nodes, nodal_masses);
  if (!nodal) return Err{AnalysisError::unsupported(std::move(nodal).error())};
  auto rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  auto springs = vlx_assembly::elastic_springs(model, *index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  auto k = vlx_assembly::assemble_stiffness(*bars, *dofs, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  const size_t n = dofs->n_free;
  const RowMatrix kr = rows_of(*k);
  const RowMatrix mr = mass_rows(*bars, *dofs, rotations, *nodal);
  DynamicOperators op{std::move(index).value(), std::move(dofs).value(), std::move(rotations), {}, {}, nullptr};
  RowMatrix& u = op.k;
  u.n = n;
  u.row_ptr.assign(1, 0);
  for (size_t i = 0; i < n; ++i) {
    size_t a = kr.row_ptr[i], b = mr.row_ptr[i];
    const size_t ae = kr.row_ptr[i + 1], be = mr.row_ptr[i + 1];
    while (a < ae || b < be) {
      const size_t ca = a < ae ? kr.col[a] : SIZE_MAX, cb = b < be ? mr.col[b] : SIZE_MAX;
      const size_t c = std::min(ca, cb);
      u.col.push_back(c);
      u.val.push_back(ca == c ? kr.val[a++] : 0.0);
      op.m_val.push_back(cb == c ? mr.val[b++] : 0.0);
    }
    u.row_ptr.push_back(u.col.size());
  }
  VLX_TRY(ml, massless_part(model, op.index, op.dofs, op.k, op.m_val, stop));
  op.massless = std::move(ml);
  return op;
}

namespace {

// Where the states go: every state in its own row of the returned channels.
// With turned coordinates the rows hold them until `finish` turns every row
// back to the DOFs.
struct HistoryStore {
  TimeHistory& h;
  void begin(size_t steps, size_t n) {
    h.displacements.assign(steps + 1, std::vector<double>(n, 0.0));
    h.velocities.assign(steps + 1, std::vector<double>(n, 0.0));
    h.accelerations.assign(steps + 1, std::vector<double>(n, 0.0));
    h.energy.reserve(steps + 1);
  }
  std::vector<double>& u(size_t k) { return h.displacements[k]; }
  std::vector<double>& v(size_t k) { return h.velocities[k]; }
  std::vector<double>& a(size_t k) { return h.accelerations[k]; }
  void done(size_t, double energy, const MasslessPart*) { h.energy.push_back(energy); }
  void finish(const MasslessPart* ml) {
    if (!ml || !ml->turned()) return;
    for (auto* channel : {&h.displacements, &h.velocities, &h.accelerations})
      for (auto& row : *channel) ml->to_dofs(row);
  }
};

// Two states in turn, keeping only the largest |u| of one free DOF.
struct PeakStore {
  size_t dof = 0;
  double peak = 0.0;
  std::array<std::vector<double>, 2> us, vs, as;
  std::vector<double> turned;
  void begin(size_t, size_t n) {
    for (auto* c : {&us, &vs, &as}) (*c)[0].assign(n, 0.0), (*c)[1].assign(n, 0.0);
  }
  std::vector<double>& u(size_t k) { return us[k % 2]; }
  std::vector<double>& v(size_t k) { return vs[k % 2]; }
  std::vector<double>& a(size_t k) { return as[k % 2]; }
  void done(size_t k, double, const MasslessPart* ml) {
    const std::vector<double>* row = &us[k % 2];
    if (ml && ml->turned()) {
      turned = *row;
      ml->to_dofs(turned);
      row = &turned;
    }
    const double x = dof < row->size() ? std::abs((*row)[dof]) : 0.0;
    if (x > peak) peak = x;
  }
  void finish(const MasslessPart*) {}
};

// A given initial displacement or velocity on the DOFs without mass must be
// the one the DOFs with mass (and the load) hold them at: they have no state
// of their own.  Each is judged in its own kind against the largest values of
// both kinds in the given and the held state, a rotation carried into a
// translation (and back) by its node's length, the one modal analysis weighs
// its rotations at: so the verdict does not depend on the unit of length, and
// a rotation the translations hold at zero, found only to rounding, is zero.
// A coordinate of a turned node, whose rotations are scaled by that length,
// is a translation.  `given` and `held` are in the coordinates of the step,
// `given_dofs` is the state as given.
Result<bool, AnalysisError> check_massless_state(const char* what, const std::vector<double>& given_dofs,
                                                 const std::vector<double>& given, const std::vector<double>& held,
                                                 const MasslessPart& ml, const vlx_model::Model& model,
                                                 const DynamicOperators& op) {
  std::vector<double> held_dofs = held;
  if (ml.turned()) ml.to_dofs(held_dofs);
  const vlx_assembly::DofMap& dofs = op.dofs;
  std::vector<char> rotation(dofs.n_free, 0);
  std::vector<size_t> node_of(dofs.n_free, 0);
  double largest[2] = {0.0, 0.0};  // translations, rotations
  for (size_t j = 0; j < dofs.n_full(); ++j) {
    const auto e = dofs.equation(j);
    if (!e) continue;
    const int kind = j % 6 >= 3 ? 1 : 0;
    rotation[*e] = static_cast<char>(kind);
    node_of[*e] = j / 6;
    largest[kind] = std::max({largest[kind], std::fabs(given_dofs[*e]), std::fabs(held_dofs[*e])});
  }
  for (const NodeBasis& nb : ml.basis.turned)
    for (size_t e : nb.eqs) rotation[e] = 0;
  for (size_t e : ml.z) {
    const double ell = ml.basis.lengths[node_of[e]];
    const double scale = rotation[e] ? std::max(largest[1], largest[0] / ell) : std::max(largest[0], ell * largest[1]);
    if (!(std::fabs(given[e] - held[e]) <= 1e-8 * scale))
      return Err{AnalysisError::unsupported(vlx_text::format(
          "time_integrate: {} gives {} = {}, but a DOF without mass has no state of its own: the DOFs with mass "
          "{}hold it at {}",
          what, ml.dof_text(model, op.index, op.dofs, e), given[e],
          std::string(what) == "u0" ? "and the load of row 0 " : "", held[e]))};
  }
  return true;
}

// The integration, each state computed in place where the store keeps it:
// the step itself holds O(n) more.  With DOFs without mass (op.massless),
// their displacement and velocity are left out of the right-hand side, which
// makes the step that of the condensed problem, and their state is recovered
// after it; where coordinates are turned the loads are turned into them and
// the states back to the DOFs at the end.
template <class Store>
Result<bool, AnalysisError> run_steps(const vlx_model::Model& model, const DynamicOperators& op,
                                      const std::vector<std::vector<double>>& force, const std::vector<double>& u0,
                                      const std::vector<double>& v0, double dt, double alpha_r, double beta_r,
                                      const NewmarkScheme& scheme, vlx_base::StopCheck& stop, Store& store) {
  const size_t n = op.dofs.n_free;
  const MasslessPart* ml = op.massless.get();
  auto length = [&](const std::string& what, size_t len) {
    return AnalysisError::unsupported(
        vlx_text::format("time_integrate: {} has {} entries, expected {} free DOFs", what, len, n));
  };
  if (!u0.empty() && u0.size() != n) return Err{length("u0", u0.size())};
  if (!v0.empty() && v0.size() != n) return Err{length("v0", v0.size())};
  for (size_t k = 0; k < force.size(); ++k)
    if (force[k].size() != n) return Err{length(vlx_text::format("force row {}", k), force[k].size())};

  const RowMatrix& K = op.k;
  RowMatrix M = K, C = K;
  M.val = op.m_val;
  const double g = scheme.gamma, b = scheme.beta, al = scheme.alpha;
  std::vector<double> keff(K.val.size());
  for (size_t p = 0; p < K.val.size(); ++p) {
    C.val[p] = beta_r * K.val[p] + alpha_r * M.val[p];
    keff[p] = (1.0 + al) * b * dt * dt * K.val[p] + (g * (1.0 + al) * dt * C.val[p] + M.val[p]);
  }
  // A step so long that dt² K or dt C overflows leaves no system to solve.
  for (double x : keff)
    if (!std::isfinite(x))
      return Err{AnalysisError::unsupported(vlx_text::format(
          "time_integrate: dt = {} is too large: the effective matrix (1 + alpha) beta dt² K + (1 + alpha) gamma "
          "dt C + M is not finite",
          dt))};
  // M is factored whole, or on the DOFs with mass alone.
  std::optional<vlx_solver::CholeskyFactor> mf;
  if (!ml) {
    auto f = vlx_solver::SparseCholesky::factor(lower_csc(K, M.val));
    if (!f) return Err{AnalysisError::unsupported("time_integrate: mass matrix not positive-definite")};
    mf.emplace(std::move(f).value());
  }
  // A step beyond a conditionally stable scheme's limit makes the highest
  // modes grow without bound: NaN histories, or finite ones that mean
  // nothing.  The bound found is below the true omega_max, so this refuses
  // only steps that are certainly too long.
  if (const auto limit = stability_limit(scheme)) {
    const double omega = std::sqrt(ml ? lambda_max_below(K, M, *ml) : lambda_max_below(K, M, *mf));
    if (dt * omega > *limit) return Err{beyond_stability_limit("time_integrate", scheme, dt, omega, *limit, false)};
  }
  auto kf = vlx_solver::SparseCholesky::factor(lower_csc(K, keff));
  if (!kf) return Err{AnalysisError::unsupported("time_integrate: effective matrix not positive-definite")};

  // The load rows, turned into the coordinates where they are turned.
  const bool turn_loads = ml && ml->turned();
  std::array<std::vector<double>, 2> turned_rows;
  auto row_at = [&](size_t k) -> const std::vector<double>& {
    if (!turn_loads) return force[k];
    std::vector<double>& t = turned_rows[k % 2];
    t = force[k];
    ml->load_to_coordinates(t);
    return t;
  };

  const size_t steps = force.empty() ? 0 : force.size() - 1;
  store.begin(steps, n);
  if (!u0.empty()) std::copy(u0.begin(), u0.end(), store.u(0).begin());
  if (!v0.empty()) std::copy(v0.begin(), v0.end(), store.v(0).begin());
  const std::vector<double> zero(n, 0.0);
  const std::vector<double>& f0 = force.empty() ? zero : row_at(0);
  std::vector<double> cv, ku, mv;
  {
    std::vector<double>& u = store.u(0);
    std::vector<double>& v = store.v(0);
    std::vector<double>& a = store.a(0);
    if (ml) {
      if (ml->turned()) {
        ml->to_coordinates(u);
        ml->to_coordinates(v);
      }
      const std::vector<double> given_u = u, given_v = v;
      ml->recover(f0.data(), u);
      ml->recover(nullptr, v);
      if (!u0.empty())
        if (auto c = check_massless_state("u0", u0, given_u, u, *ml, model, op); !c) return Err{std::move(c).error()};
      if (!v0.empty())
        if (auto c = check_massless_state("v0", v0, given_v, v, *ml, model, op); !c) return Err{std::move(c).error()};
    }
    C.multiply(v, cv);
    K.multiply(u, ku);
    for (size_t j = 0; j < n; ++j) a[j] = f0[j] - cv[j] - ku[j];
    if (ml) {
      std::vector<double> am(ml->m.size());
      for (size_t i = 0; i < am.size(); ++i) am[i] = a[ml->m[i]];
      solve(*ml->mmm, am);
      for (size_t i = 0; i < am.size(); ++i) a[ml->m[i]] = am[i];
      ml->recover(nullptr, a);
    } else {
      solve(*mf, a);
    }
    M.multiply(v, mv);
    store.done(0, 0.5 * (dot(u, ku) + dot(v, mv)), ml);
  }

  std::vector<double> ut(n), vt(n), vm(n), um(n);
  for (size_t s = 0; s < steps; ++s) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const std::vector<double>& u = store.u(s);
    const std::vector<double>& v = store.v(s);
    const std::vector<double>& a = store.a(s);
    for (size_t j = 0; j < n; ++j) {
      ut[j] = (0.5 - b) * (dt * dt) * a[j] + (dt * v[j] + u[j]);
      vt[j] = (1.0 - g) * dt * a[j] + v[j];
      vm[j] = (1.0 + al) * vt[j] - al * v[j];
      um[j] = (1.0 + al) * ut[j] - al * u[j];
    }
    // Without their displacement and velocity in the products, the DOFs
    // without mass drop out of the step exactly.
    if (ml)
      for (size_t e : ml->z) vm[e] = um[e] = 0.0;
    C.multiply(vm, cv);
    K.multiply(um, ku);
    const std::vector<double>& fn = row_at(s);
    const std::vector<double>& f1 = row_at(s + 1);
    std::vector<double>& a1 = store.a(s + 1);
    for (size_t j = 0; j < n; ++j) a1[j] = f1[j] * (1.0 + al) - al * fn[j] - cv[j] - ku[j];
    solve(*kf, a1);
    std::vector<double>& u1 = store.u(s + 1);
    std::vector<double>& v1 = store.v(s + 1);
    for (size_t j = 0; j < n; ++j) {
      u1[j] = b * (dt * dt) * a1[j] + ut[j];
      v1[j] = g * dt * a1[j] + vt[j];
    }
    if (ml) {
      ml->recover(f1.data(), u1);
      ml->recover(nullptr, v1);
      ml->recover(nullptr, a1);
    }
    bool finite = true;
    for (size_t j = 0; j < n; ++j) finite = finite && std::isfinite(u1[j]) && std::isfinite(v1[j]);
    // A history that overflows is refused, not handed back as NaN rows.
    if (!finite) {
      const auto limit = stability_limit(scheme);
      return Err{AnalysisError::unsupported(vlx_text::format(
          "time_integrate: the response overflows at step {} (t = {} s){}", s + 1,
          static_cast<double>(s + 1) * dt,
          limit ? vlx_text::format(": the scheme is only conditionally stable, dt·ω_max must stay below {}", *limit)
                : std::string()))};
    }
    K.multiply(u1, ku);
    M.multiply(v1, mv);
    store.done(s + 1, 0.5 * (dot(u1, ku) + dot(v1, mv)), ml);
  }
  store.finish(ml);
  return true;
}

}  // namespace

std::optional<double> stability_limit(const NewmarkScheme& scheme) {
  const double gap = 0.5 * scheme.gamma - scheme.beta;
  if (!(gap > 0.0)) return std::nullopt;
  return 1.0 / std::sqrt(gap);
}

AnalysisError beyond_stability_limit(const char* who, const NewmarkScheme& scheme, double dt, double omega,
                                     double limit, bool exact) {
  const bool linear = scheme.gamma == 0.5 && std::fabs(scheme.beta - 1.0 / 6.0) <= 1e-15 && scheme.alpha == 0.0;
  return AnalysisError::unsupported(vlx_text::format(
      "{}: the {} scheme is only conditionally stable and dt = {} s is beyond its limit: dt·ω_max {} {} exceeds {} "
      "(ω_max {} {} rad/s, a history would grow without bound); take dt at most {} s or the unconditionally "
      "stable \"average\" scheme",
      who, linear ? "\"linear\"" : vlx_text::format("(gamma = {}, beta = {})", scheme.gamma, scheme.beta), dt,
      exact ? "=" : "≥", dt * omega, linear ? std::string("√12 = 3.4641") : vlx_text::format("{}", limit),
      exact ? "=" : "≥", omega, limit / omega));
}

Result<TimeHistory, AnalysisError> integrate_on(const vlx_model::Model& model, const DynamicOperators& op,
                                                const std::vector<std::vector<double>>& force,
                                                const std::vector<double>& u0, const std::vector<double>& v0,
                                                double dt, double alpha_r, double beta_r, const NewmarkScheme& scheme,
                                                vlx_base::StopCheck& stop) {
  TimeHistory h;
  h.dt = dt;
  HistoryStore store{h};
  VLX_TRY(ok, run_steps(model, op, force, u0, v0, dt, alpha_r, beta_r, scheme, stop, store));
  (void)ok;
  return h;
}

Result<double, AnalysisError> integrate_peak(const vlx_model::Model& model, const DynamicOperators& op,
                                             const std::vector<std::vector<double>>& force, double dt, double alpha_r,
                                             double beta_r, const NewmarkScheme& scheme, size_t dof,
                                             vlx_base::StopCheck& stop) {
  PeakStore store;
  store.dof = dof;
  VLX_TRY(ok, run_steps(model, op, force, {}, {}, dt, alpha_r, beta_r, scheme, stop, store));
  (void)ok;
  return store.peak;
}

Result<TimeHistory, AnalysisError> time_integrate(const vlx_model::Model& model,
                                                  const std::vector<std::vector<double>>& force,
                                                  const std::vector<double>& u0, const std::vector<double>& v0,
                                                  double dt, double alpha_r, double beta_r,
                                                  const NewmarkScheme& scheme,
                                                  const std::vector<NodalBlock>& nodal_masses,
                                                  vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported(
        "linear time-history integration (Newmark/HHT)",
        "a linear stiffness of the cables about a converged solve_cable_static state")};
  VLX_TRY(values_ok, check_values(force, u0, v0, dt, alpha_r, beta_r, scheme));
  (void)values_ok;
  VLX_TRY(op, dynamic_operators(model, nodal_masses, stop));
  return integrate_on(model, op, force, u0, v0, dt, alpha_r, beta_r, scheme, stop);
}

}  // namespace vlx_analysis::dynamics
