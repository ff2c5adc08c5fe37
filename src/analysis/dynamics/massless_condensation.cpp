// Static condensation of the DOFs without mass, and the expansion of the
// condensed modes back to them.
#include "analysis/dynamics/massless_condensation.hpp"

#include <cmath>
#include <string>
#include <utility>

#include <Eigen/Cholesky>

#include "text/format.hpp"

namespace vlx_analysis::dynamics {

using vlx_assembly::DofMap;
using vlx_base::Err;
using vlx_base::Result;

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

AnalysisError unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

// "node {id} {component}" of free DOF e.
std::string dof_text(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index, const DofMap& dofs,
                     size_t e) {
  static constexpr const char* kNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};
  for (size_t full = 0; full < dofs.n_full(); ++full) {
    if (dofs.entries[full] != e) continue;
    const size_t p = full / dofs.dofs_per_node, c = full % dofs.dofs_per_node;
    for (const auto& nd : nodes)
      if (auto q = vlx_model::lookup(index.nodes, nd.id); q && *q == p)
        return vlx_text::format("node {} {}", nd.id, kNames[c]);
  }
  return vlx_text::format("free DOF {}", e);
}

}  // namespace

Result<Condensation, AnalysisError> condense(const std::vector<vlx_model::Node>& nodes,
                                             const vlx_model::Index& index, const DofMap& dofs, Eigen::MatrixXd& k,
                                             Eigen::MatrixXd& m, std::vector<size_t> massless, const char* no_mass) {
  Condensation c;
  c.massless = std::move(massless);
  const size_t n = static_cast<size_t>(k.rows());
  {
    size_t z = 0;
    for (size_t j = 0; j < n; ++j) {
      if (z < c.massless.size() && c.massless[z] == j) {
        ++z;
        continue;
      }
      c.massed.push_back(j);
    }
  }
  if (c.massed.empty()) return Err{unsupported(no_mass)};
  const auto nm = static_cast<Eigen::Index>(c.massed.size());
  const auto nz = static_cast<Eigen::Index>(c.massless.size());
  auto at = [](const std::vector<size_t>& v, Eigen::Index i) { return static_cast<Eigen::Index>(v[i]); };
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
  k.resize(0, 0);
  m.resize(0, 0);
  // A pivot at 1e-12 of its diagonal or below counts as singular; when the
  // blocked factorisation breaks down, a column-by-column pass finds where.
  Eigen::LLT<Eigen::MatrixXd> llt(kzz);
  Eigen::Index bad = -1;
  Eigen::MatrixXd l;
  if (llt.info() == Eigen::Success) {
    l = llt.matrixL();
    for (Eigen::Index j = 0; j < nz && bad < 0; ++j)
      if (!(l(j, j) * l(j, j) > 1e-12 * std::fabs(kzz(j, j)))) bad = j;
  } else {
    l = Eigen::MatrixXd::Zero(nz, nz);
    for (Eigen::Index j = 0; j < nz && bad < 0; ++j) {
      double p = kzz(j, j);
      for (Eigen::Index q = 0; q < j; ++q) p -= l(j, q) * l(j, q);
      if (!(p > 1e-12 * std::fabs(kzz(j, j))) || !std::isfinite(p)) {
        bad = j;
        break;
      }
      const double d = std::sqrt(p);
      l(j, j) = d;
      for (Eigen::Index i = j + 1; i < nz; ++i) {
        double v = kzz(i, j);
        for (Eigen::Index q = 0; q < j; ++q) v -= l(i, q) * l(j, q);
        l(i, j) = v / d;
      }
    }
  }
  if (bad >= 0)
    return Err{unsupported(vlx_text::format(
        "modal: {} carries no mass and no stiffness of its own once the other DOFs without mass are held (a "
        "massless mechanism): give it mass, a support or a stiffness",
        dof_text(nodes, index, dofs, c.massless[static_cast<size_t>(bad)])))};
  kzz.resize(0, 0);
  c.x = l.triangularView<Eigen::Lower>().solve(kzm);
  kzm.resize(0, 0);
  Eigen::MatrixXd kc = kmm;
  kc.noalias() -= c.x.transpose() * c.x;
  // The product is symmetric in exact arithmetic; keep it so bit for bit.
  for (Eigen::Index j = 0; j < nm; ++j)
    for (Eigen::Index i = j + 1; i < nm; ++i) kc(j, i) = kc(i, j);
  k = std::move(kc);
  m = std::move(mmm);
  c.l_zz = std::move(l);
  return c;
}

Eigen::MatrixXd expand(const Condensation& c, size_t n_free, const Eigen::MatrixXd& phi_m) {
  const Eigen::Index modes = phi_m.cols();
  Eigen::MatrixXd phi_z = -(c.l_zz.transpose().triangularView<Eigen::Upper>().solve(c.x * phi_m));
  Eigen::MatrixXd out(static_cast<Eigen::Index>(n_free), modes);
  for (Eigen::Index j = 0; j < modes; ++j) {
    for (size_t i = 0; i < c.massed.size(); ++i)
      out(static_cast<Eigen::Index>(c.massed[i]), j) = phi_m(static_cast<Eigen::Index>(i), j);
    for (size_t i = 0; i < c.massless.size(); ++i)
      out(static_cast<Eigen::Index>(c.massless[i]), j) = phi_z(static_cast<Eigen::Index>(i), j);
  }
  return out;
}

}  // namespace vlx_analysis::dynamics
