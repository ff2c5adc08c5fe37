// Static condensation of the DOFs without mass, and the expansion of the
// condensed modes back to them.
#include "analysis/dynamics/massless_condensation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

#include "text/format.hpp"

namespace vlx_analysis::dynamics {

using vlx_assembly::DofMap;
using vlx_base::Err;
using vlx_base::Result;

// The diagonal is tested first, so a DOF with mass costs one read and the others a scan of their
// row and column. The comparison is exact: a tiny or NaN entry keeps the DOF out of the list, and
// tiny masses are left to find_massless.
std::vector<size_t> massless_dofs(const Eigen::MatrixXd& m) {
  std::vector<size_t> out;
  const Eigen::Index n = m.rows();
  for (Eigen::Index j = 0; j < n; ++j) {
    if (m(j, j) != 0.0) continue;
    bool zero = true;
    for (Eigen::Index i = 0; i < n && zero; ++i) zero = m(i, j) == 0.0 && m(j, i) == 0.0;
    if (zero) out.push_back(static_cast<size_t>(j));
  }
  return out;
}

namespace {

constexpr const char* kNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};

// Finds the id of the node at position p by looking up each node's id in turn. This linear search
// is used here only to word messages; callers print -1 or a plain DOF number when nothing matches.
std::optional<int64_t> node_id(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                               size_t p) {
  for (const auto& nd : nodes)
    if (auto q = vlx_model::lookup(index.nodes, nd.id); q && *q == p) return nd.id;
  return std::nullopt;
}

}  // namespace

std::string massless_dof_text(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                              const DofMap& dofs, const MassBasis& basis, size_t e) {
  // Turned nodes are searched first. Their equations no longer stand for single components after
  // the change of basis, so the name found through the DOF map would be misleading.
  for (const NodeBasis& nb : basis.turned)
    for (size_t i = 0; i < nb.eqs.size(); ++i) {
      if (nb.eqs[i] != e) continue;
      const auto col = nb.t.col(static_cast<Eigen::Index>(i));
      // Components below 1e-9 of the column's largest coefficient are taken as rounding left by
      // the eigensolver and are not named.
      const double big = col.cwiseAbs().maxCoeff();
      std::string comps;
      for (size_t r = 0; r < nb.eqs.size(); ++r)
        if (std::fabs(col(static_cast<Eigen::Index>(r))) > 1e-9 * big) {
          if (!comps.empty()) comps += ", ";
          comps += kNames[nb.comps[r]];
        }
      return vlx_text::format("node {} direction of ({})", node_id(nodes, index, nb.node).value_or(-1), comps);
    }
  for (size_t full = 0; full < dofs.n_full(); ++full) {
    if (dofs.entries[full] != e) continue;
    // Undoes the node-by-node numbering of the full DOFs: with 6 per node, full DOF 15 is node
    // position 2, component 3, named "rx".
    const size_t p = full / dofs.dofs_per_node, c = full % dofs.dofs_per_node;
    if (const auto id = node_id(nodes, index, p)) return vlx_text::format("node {} {}", *id, kNames[c]);
  }
  return vlx_text::format("free DOF {}", e);
}

namespace {

// Columns handled between two questions to the stop check in the panels of
// the condensation.
constexpr Eigen::Index kPanel = 128;

// The largest extent of the model along the global axes (1 for a single
// point).
double model_extent(const std::vector<vlx_model::Node>& nodes) {
  double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
  bool first = true;
  for (const auto& nd : nodes) {
    const double c[3] = {nd.pos.x, nd.pos.y, nd.pos.z};
    for (int a = 0; a < 3; ++a) {
      if (first || c[a] < lo[a]) lo[a] = c[a];
      if (first || c[a] > hi[a]) hi[a] = c[a];
    }
    first = false;
  }
  double ell = 0.0;
  for (int a = 0; a < 3; ++a) ell = std::max(ell, hi[a] - lo[a]);
  // An empty model, a single point or a non-finite extent gives 1, so the result can be divided
  // by.
  return std::isfinite(ell) && ell > 0.0 ? ell : 1.0;
}

// The length at which each node's rotations are weighed against
// translations: the longest bar it ends, the model's extent where it ends
// none.  A rotational inertia matters against the bars that turn it, not
// against the size of the whole model: weighed at a far node's distance, the
// inertia of a short post's head would count as nothing.
std::vector<double> rotation_lengths(const std::vector<vlx_model::Node>& nodes,
                                     const std::vector<vlx_model::Bar>& bars, const vlx_model::Index& index,
                                     size_t n_nodes) {
  // A length of 0 marks a node that no usable bar has reached yet; the last loop replaces it by
  // the model's extent. Every length returned is therefore positive and find_massless can take its
  // inverse.
  std::vector<double> len(n_nodes, 0.0);
  for (const auto& b : bars) {
    const auto p = vlx_model::lookup(index.nodes, b.n1), q = vlx_model::lookup(index.nodes, b.n2);
    if (!p || !q || *p >= n_nodes || *q >= n_nodes) continue;
    const vlx_model::Vec3& a = nodes[*p].pos;
    const vlx_model::Vec3& c = nodes[*q].pos;
    const double l = std::sqrt((c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y) + (c.z - a.z) * (c.z - a.z));
    // A non-finite length would win the maximum and wipe out the rotations' share of the mass at
    // both ends.
    if (!std::isfinite(l)) continue;
    len[*p] = std::max(len[*p], l);
    len[*q] = std::max(len[*q], l);
  }
  const double ell = model_extent(nodes);
  for (double& l : len)
    if (!(l > 0.0)) l = ell;
  return len;
}

// X <- T^T X T on the equations eqs (T square, eqs.size()).
void turn(Eigen::MatrixXd& x, const std::vector<size_t>& eqs, const Eigen::MatrixXd& t) {
  // Works in two passes, X T on the columns and then T^T on the rows of that result. Whole columns
  // and rows are turned, so the coupling of this node with all the others follows the new
  // coordinates too.
  const Eigen::Index n = x.rows(), kk = static_cast<Eigen::Index>(eqs.size());
  auto at = [&](Eigen::Index i) { return static_cast<Eigen::Index>(eqs[static_cast<size_t>(i)]); };
  Eigen::MatrixXd cols(n, kk);
  // The old columns are copied out first, because each new one mixes all of them and overwrites
  // one of them. The rows below need the same copy.
  for (Eigen::Index l = 0; l < kk; ++l) cols.col(l) = x.col(at(l));
  for (Eigen::Index j = 0; j < kk; ++j) {
    auto dst = x.col(at(j));
    dst.setZero();
    for (Eigen::Index l = 0; l < kk; ++l) dst += t(l, j) * cols.col(l);
  }
  Eigen::MatrixXd rows(kk, n);
  for (Eigen::Index l = 0; l < kk; ++l) rows.row(l) = x.row(at(l));
  for (Eigen::Index i = 0; i < kk; ++i) {
    auto dst = x.row(at(i));
    dst.setZero();
    for (Eigen::Index l = 0; l < kk; ++l) dst += t(l, i) * rows.row(l);
  }
}

// The lower triangle mirrored to the upper one (the eigensolver reads the
// lower one; turning two nodes rounds their shared entries differently).
void mirror_lower(Eigen::MatrixXd& x) {
  for (Eigen::Index j = 0; j < x.cols(); ++j)
    for (Eigen::Index i = j + 1; i < x.rows(); ++i) x(j, i) = x(i, j);
}

}  // namespace

Result<MassBasis, AnalysisError> find_massless(const std::vector<vlx_model::Node>& nodes,
                                               const std::vector<vlx_model::Bar>& bars, const vlx_model::Index& index,
                                               const DofMap& dofs, const std::vector<char>& exact,
                                               const MassEntry& entry, const char* who, vlx_base::StopCheck& stop) {
  MassBasis out;
  for (size_t e = 0; e < exact.size(); ++e)
    if (exact[e]) out.massless.push_back(e);
  out.lengths = rotation_lengths(nodes, bars, index, dofs.n_nodes);
  const std::vector<double>& lengths = out.lengths;

  // Principal directions of every node's scaled mass.
  struct Candidate {
    NodeBasis basis;
    Eigen::VectorXd lambda;  // ascending
    Eigen::MatrixXd q;
  };
  // Two passes are needed: the limit depends on the heaviest direction of the whole model, known
  // only once every node's mass has been split. Nodes are kept as candidates until then.
  std::vector<Candidate> cands;
  double heaviest = 0.0;
  for (size_t p = 0; p < dofs.n_nodes; ++p) {
    if (p % 256 == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    Candidate c;
    c.basis.node = p;
    const double inv_ell = 1.0 / lengths[p];
    // Supported DOFs have no equation and exactly massless ones are already listed, so both are
    // left out. A node with nothing else left gives no candidate.
    for (int comp = 0; comp < 6; ++comp)
      if (auto e = dofs.equation(dofs.full_index(p, static_cast<size_t>(comp))); e && !exact[*e]) {
        c.basis.eqs.push_back(*e);
        c.basis.comps.push_back(comp);
      }
    if (c.basis.eqs.empty()) continue;
    const auto kk = static_cast<Eigen::Index>(c.basis.eqs.size());
    // Dividing the rotations by the length turns an inertia into a mass, so that one limit can
    // judge both. An inertia of 8 at length 2 counts as 8 / 4 = 2.
    auto scale = [&](Eigen::Index i) { return c.basis.comps[static_cast<size_t>(i)] >= 3 ? inv_ell : 1.0; };
    Eigen::MatrixXd b(kk, kk);
    for (Eigen::Index j = 0; j < kk; ++j)
      for (Eigen::Index i = j; i < kk; ++i)
        b(i, j) = b(j, i) =
            entry(c.basis.eqs[static_cast<size_t>(i)], c.basis.eqs[static_cast<size_t>(j)]) * scale(i) * scale(j);
    // A non-finite mass is the eigensolver's refusal, not a direction.
    if (!b.allFinite()) continue;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(b);
    if (es.info() != Eigen::Success) continue;
    c.lambda = es.eigenvalues();
    c.q = es.eigenvectors();
    heaviest = std::max(heaviest, c.lambda.cwiseAbs().maxCoeff());
    cands.push_back(std::move(c));
  }
  // With a heaviest direction of 1000 the limit is 1e-6, in the same scaled units as the
  // eigenvalues.
  const double limit = kMasslessRelative * heaviest;
  for (Candidate& c : cands) {
    // The eigenvalues are ascending, so the first one settles whether any is negative. Values
    // between -limit and 0 are put down to rounding and are counted as massless below.
    if (c.lambda(0) < -limit)
      return Err{AnalysisError::unsupported(vlx_text::format(
          "{}: the mass at node {} is not positive semi-definite (a direction of negative mass): check the "
          "nodal block or masses given there",
          who, node_id(nodes, index, c.basis.node).value_or(-1)))};
    size_t n_null = 0;
    while (n_null < static_cast<size_t>(c.lambda.size()) && c.lambda(static_cast<Eigen::Index>(n_null)) <= limit)
      ++n_null;
    // A node with mass in every direction keeps its own DOFs; only nodes with something to
    // eliminate are turned.
    if (n_null == 0) continue;
    NodeBasis& nb = c.basis;
    const auto kk = static_cast<Eigen::Index>(nb.eqs.size());
    const double inv_ell = 1.0 / lengths[nb.node];
    nb.n_null = n_null;
    nb.t.resize(kk, kk);
    nb.t_inv.resize(kk, kk);
    for (Eigen::Index i = 0; i < kk; ++i) {
      const double s = nb.comps[static_cast<size_t>(i)] >= 3 ? inv_ell : 1.0;
      for (Eigen::Index j = 0; j < kk; ++j) {
        // Q is orthogonal, so the inverse of S Q is Q^T S^-1 and can be written down without
        // solving. Here s is the diagonal term of S for row i.
        nb.t(i, j) = s * c.q(i, j);
        nb.t_inv(j, i) = c.q(i, j) / s;
      }
    }
    // The null directions come first in Q, so they take over the node's first n_null equation
    // numbers. If a node has equations 12 to 17 and two null directions, 12 and 13 become
    // massless, whatever components they stood for before.
    for (size_t i = 0; i < n_null; ++i) out.massless.push_back(nb.eqs[i]);
    out.turned.push_back(std::move(nb));
  }
  // The exact equations and those of the turned nodes were appended in two runs. condense walks
  // the list with a single cursor and needs it ascending.
  std::sort(out.massless.begin(), out.massless.end());
  return out;
}

Result<MassBasis, AnalysisError> expose_massless(const std::vector<vlx_model::Node>& nodes,
                                                 const std::vector<vlx_model::Bar>& bars,
                                                 const vlx_model::Index& index, const DofMap& dofs,
                                                 Eigen::MatrixXd& k, Eigen::MatrixXd& m, vlx_base::StopCheck& stop) {
  const size_t n = static_cast<size_t>(m.rows());
  std::vector<char> exact(n, 0);
  for (size_t e : massless_dofs(m)) exact[e] = 1;
  // The reader refers to m itself, not to a copy. That works because find_massless has finished
  // reading before the loop below starts to turn m.
  const MassEntry entry = [&](size_t i, size_t j) {
    return m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
  };
  VLX_TRY(out, find_massless(nodes, bars, index, dofs, exact, entry, "modal", stop));
  for (size_t t = 0; t < out.turned.size(); ++t) {
    if (t % 64 == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    const NodeBasis& nb = out.turned[t];
    turn(k, nb.eqs, nb.t);
    turn(m, nb.eqs, nb.t);
    // The turned mass still holds up to the limit on these rows, plus rounding. Clearing them
    // makes m agree with the condensation, which treats these coordinates as having no inertia at
    // all.
    for (size_t i = 0; i < nb.n_null; ++i) {
      const auto e = static_cast<Eigen::Index>(nb.eqs[i]);
      m.row(e).setZero();
      m.col(e).setZero();
    }
  }
  if (!out.turned.empty()) {
    mirror_lower(k);
    mirror_lower(m);
  }
  return out;
}

void to_new_coordinates(const MassBasis& b, std::vector<double>& v) {
  for (const NodeBasis& nb : b.turned) {
    const size_t kk = nb.eqs.size();
    // The node's new values are gathered in y before any is stored, since each one needs all the
    // old ones.
    std::vector<double> y(kk, 0.0);
    for (size_t i = 0; i < kk; ++i)
      for (size_t l = 0; l < kk; ++l)
        y[i] += nb.t_inv(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(l)) * v[nb.eqs[l]];
    for (size_t i = 0; i < kk; ++i) v[nb.eqs[i]] = y[i];
  }
}

// Uses the transposed inverse so that the product of a covector and a vector is the same in both
// coordinates: w . (T^-1 x) = (T^-T w) . x. Hence the swapped indices, compared with
// to_new_coordinates.
void covector_to_old(const MassBasis& b, std::vector<double>& w) {
  for (const NodeBasis& nb : b.turned) {
    const size_t kk = nb.eqs.size();
    std::vector<double> y(kk, 0.0);
    for (size_t i = 0; i < kk; ++i)
      for (size_t l = 0; l < kk; ++l)
        y[i] += nb.t_inv(static_cast<Eigen::Index>(l), static_cast<Eigen::Index>(i)) * w[nb.eqs[l]];
    for (size_t i = 0; i < kk; ++i) w[nb.eqs[i]] = y[i];
  }
}

// The rows of y are numbered by free equation, so condensed eigenvectors must go through expand
// before they come here.
void vectors_to_old(const MassBasis& b, Eigen::MatrixXd& y) {
  for (const NodeBasis& nb : b.turned) {
    const auto kk = static_cast<Eigen::Index>(nb.eqs.size());
    Eigen::MatrixXd rows(kk, y.cols());
    for (Eigen::Index l = 0; l < kk; ++l) rows.row(l) = y.row(static_cast<Eigen::Index>(nb.eqs[static_cast<size_t>(l)]));
    for (Eigen::Index i = 0; i < kk; ++i) {
      auto dst = y.row(static_cast<Eigen::Index>(nb.eqs[static_cast<size_t>(i)]));
      dst.setZero();
      for (Eigen::Index l = 0; l < kk; ++l) dst += nb.t(i, l) * rows.row(l);
    }
  }
}

// Each panel column by column, then its rows below and the trailing update
// in slabs of columns.
Result<LowerFactor, AnalysisError> panel_cholesky(Eigen::MatrixXd a, vlx_base::StopCheck& stop) {
  const Eigen::Index n = a.rows();
  // The original diagonal is kept because the factor is written over a, and each pivot is judged
  // against the value its column started with.
  const Eigen::VectorXd diag = a.diagonal();
  LowerFactor out;
  for (Eigen::Index k0 = 0; k0 < n; k0 += kPanel) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const Eigen::Index kb = std::min(kPanel, n - k0), below = n - k0 - kb;
    for (Eigen::Index j = k0; j < k0 + kb; ++j) {
      double p = a(j, j);
      // Only columns of the present panel are subtracted: the trailing updates have already
      // removed the share of the earlier panels.
      for (Eigen::Index q = k0; q < j; ++q) p -= a(j, q) * a(j, q);
      // The negated comparison also catches a NaN pivot and a zero diagonal. With a diagonal of
      // 1e6 a pivot must exceed 1e-6; less means that the earlier columns have used up nearly all
      // of this DOF's stiffness.
      if (!(p > 1e-12 * std::fabs(diag(j))) || !std::isfinite(p)) {
        // This is returned as a success with l left empty, so a caller has to look at bad before
        // it uses the factor.
        out.bad = j;
        return out;
      }
      const double d = std::sqrt(p);
      a(j, j) = d;
      for (Eigen::Index i = j + 1; i < k0 + kb; ++i) {
        double v = a(i, j);
        for (Eigen::Index q = k0; q < j; ++q) v -= a(i, q) * a(j, q);
        a(i, j) = v / d;
      }
    }
    if (below == 0) break;
    auto l11 = a.block(k0, k0, kb, kb);
    auto l21 = a.block(k0 + kb, k0, below, kb);
    // Solves L21 L11^T = A21 in place, which turns the rows below the panel into their part of the
    // factor.
    l11.transpose().triangularView<Eigen::Upper>().solveInPlace<Eigen::OnTheRight>(l21);
    for (Eigen::Index c0 = 0; c0 < below; c0 += kPanel) {
      if (stop.requested()) return Err{AnalysisError::interrupted()};
      const Eigen::Index cw = std::min(kPanel, below - c0);
      // Each slab starts at its own diagonal, so little more than the lower triangle is updated.
      // The entries above it go stale, which is harmless as they are not read and are cleared at
      // the end.
      a.block(k0 + kb + c0, k0 + kb + c0, below - c0, cw).noalias() -=
          l21.bottomRows(below - c0) * l21.middleRows(c0, cw).transpose();
    }
  }
  a.triangularView<Eigen::StrictlyUpper>().setZero();
  out.l = std::move(a);
  return out;
}

std::string massless_mechanism(const char* who, const std::string& dof) {
  return vlx_text::format(
      "{}: {} carries no mass and no stiffness of its own once the other DOFs without mass are held (a massless "
      "mechanism): give it mass, a support or a stiffness",
      who, dof);
}

Result<Condensation, AnalysisError> condense(const std::vector<vlx_model::Node>& nodes,
                                             const vlx_model::Index& index, const DofMap& dofs, const MassBasis& basis,
                                             Eigen::MatrixXd& k, Eigen::MatrixXd& m, const char* no_mass,
                                             vlx_base::StopCheck& stop) {
  Condensation c;
  c.massless = basis.massless;
  const size_t n = static_cast<size_t>(k.rows());
  {
    // z moves along the ascending massless list while j counts all the equations. With n = 5 and
    // massless {1, 3}, massed becomes {0, 2, 4}.
    size_t z = 0;
    for (size_t j = 0; j < n; ++j) {
      if (z < c.massless.size() && c.massless[z] == j) {
        ++z;
        continue;
      }
      c.massed.push_back(j);
    }
  }
  if (c.massed.empty()) return Err{AnalysisError::unsupported(no_mass)};
  const auto nm = static_cast<Eigen::Index>(c.massed.size());
  const auto nz = static_cast<Eigen::Index>(c.massless.size());
  auto at = [](const std::vector<size_t>& v, Eigen::Index i) { return static_cast<Eigen::Index>(v[i]); };
  // K_mz is not copied: k is symmetric, so the transpose of kzm stands for it.
  Eigen::MatrixXd kzz(nz, nz), kzm(nz, nm), kmm(nm, nm), mmm(nm, nm);
  for (Eigen::Index j = 0; j < nz; ++j)
    for (Eigen::Index i = 0; i < nz; ++i) kzz(i, j) = k(at(c.massless, i), at(c.massless, j));
  for (Eigen::Index j = 0; j < nm; ++j)
    for (Eigen::Index i = 0; i < nz; ++i) kzm(i, j) = k(at(c.massless, i), at(c.massed, j));
  for (Eigen::Index j = 0; j < nm; ++j)
    for (Eigen::Index i = 0; i < nm; ++i) {
      kmm(i, j) = k(at(c.massed, i), at(c.massed, j));
      mmm(i, j) = m(at(c.massed, i), at(c.massed, j));
    }
  // The full matrices are released before the factorisation to limit peak memory. From here on a
  // failure or an interruption leaves k and m empty for the caller.
  k.resize(0, 0);
  m.resize(0, 0);
  VLX_TRY(f, panel_cholesky(std::move(kzz), stop));
  // f.bad is a position within K_zz; c.massless turns it back into the free DOF that the message
  // has to name.
  if (f.bad >= 0)
    return Err{AnalysisError::unsupported(massless_mechanism(
        "modal", massless_dof_text(nodes, index, dofs, basis, c.massless[static_cast<size_t>(f.bad)])))};
  // X = L_zz^-1 K_zm and K_mm - X^T X, a panel of columns at a time.
  const auto lower = f.l.triangularView<Eigen::Lower>();
  // With K_zz = L L^T, the term K_mz K_zz^-1 K_zm equals X^T X, so one triangular solve is enough
  // and no inverse is formed. For K_zz = 4, K_zm = 2 and K_mm = 3, L = 2, X = 1 and the condensed
  // stiffness is 3 - 1 = 2.
  for (Eigen::Index j0 = 0; j0 < nm; j0 += kPanel) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    // cols is a view into kzm, so the solve writes X over it panel by panel.
    auto cols = kzm.middleCols(j0, std::min(kPanel, nm - j0));
    lower.solveInPlace(cols);
  }
  c.x = std::move(kzm);
  Eigen::MatrixXd kc = std::move(kmm);
  for (Eigen::Index j0 = 0; j0 < nm; j0 += kPanel) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const Eigen::Index w = std::min(kPanel, nm - j0);
    kc.middleCols(j0, w).noalias() -= c.x.transpose() * c.x.middleCols(j0, w);
  }
  // The product is symmetric in exact arithmetic; keep it so bit for bit.
  for (Eigen::Index j = 0; j < nm; ++j)
    for (Eigen::Index i = j + 1; i < nm; ++i) kc(j, i) = kc(i, j);
  k = std::move(kc);
  m = std::move(mmm);
  // The factor is moved out last because the triangular view used in the solves above refers to
  // f.l.
  c.l_zz = std::move(f.l);
  return c;
}

Result<Eigen::MatrixXd, AnalysisError> expand(const Condensation& c, size_t n_free, const Eigen::MatrixXd& phi_m,
                                              vlx_base::StopCheck& stop) {
  const Eigen::Index modes = phi_m.cols();
  // The matrix starts uninitialised. The massed and massless lists together cover each free
  // equation once, so every row gets written, provided n_free is the size k had before condense.
  Eigen::MatrixXd out(static_cast<Eigen::Index>(n_free), modes);
  const auto upper = c.l_zz.transpose().triangularView<Eigen::Upper>();
  for (Eigen::Index j0 = 0; j0 < modes; j0 += kPanel) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const Eigen::Index w = std::min(kPanel, modes - j0);
    // Computes L^-T X phi_m, which is K_zz^-1 K_zm phi_m; the minus sign is applied when the rows
    // are stored. In the scalar case K_zz = 4, K_zm = 2, a massed value of 1 gives 1 / 2, stored
    // as -0.5, and the static equation 2 - 4 x 0.5 = 0 holds.
    Eigen::MatrixXd phi_z = c.x * phi_m.middleCols(j0, w);
    upper.solveInPlace(phi_z);
    for (Eigen::Index j = 0; j < w; ++j) {
      for (size_t i = 0; i < c.massed.size(); ++i)
        out(static_cast<Eigen::Index>(c.massed[i]), j0 + j) = phi_m(static_cast<Eigen::Index>(i), j0 + j);
      for (size_t i = 0; i < c.massless.size(); ++i)
        out(static_cast<Eigen::Index>(c.massless[i]), j0 + j) = -phi_z(static_cast<Eigen::Index>(i), j);
    }
  }
  return out;
}

}  // namespace vlx_analysis::dynamics
