// Condensation of the DOFs without mass for the direct integrations.
#include "analysis/dynamics/massless_integration.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Core>

#include "analysis/dynamics/time_integration.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/sparse_cholesky.hpp"

namespace vlx_analysis::dynamics {

namespace {

using vlx_base::Err;
using vlx_base::Result;

// Entry (i, j) of a matrix stored on the rows' pattern.
double entry(const RowMatrix& a, const std::vector<double>& val, size_t i, size_t j) {
  const auto b = a.col.begin() + static_cast<std::ptrdiff_t>(a.row_ptr[i]);
  const auto e = a.col.begin() + static_cast<std::ptrdiff_t>(a.row_ptr[i + 1]);
  // The binary search needs the columns of each row in ascending order, which turn_pair restores
  // by sorting when it rebuilds the pattern. A pair outside the pattern reads as 0.0.
  const auto it = std::lower_bound(b, e, j);
  return it != e && *it == j ? val[static_cast<size_t>(it - a.col.begin())] : 0.0;
}

// T^T A T for K and M on their shared pattern: an entry of a turned node's
// row or column spreads over the node's coordinates.  Entries of two nodes
// that are not turned keep their bits.
void turn_pair(const MassBasis& b, RowMatrix& k, std::vector<double>& m_val) {
  const size_t n = k.n;
  // owner stays null for an equation of a node that is not turned. For the others, local holds the
  // equation's row in that node's t.
  std::vector<const NodeBasis*> owner(n, nullptr);
  std::vector<size_t> local(n, 0);
  for (const NodeBasis& nb : b.turned)
    for (size_t i = 0; i < nb.eqs.size(); ++i) owner[nb.eqs[i]] = &nb, local[nb.eqs[i]] = i;
  struct Term {
    size_t row, col;
    double k, m;
  };
  std::vector<Term> terms;
  terms.reserve(k.col.size());
  for (size_t r = 0; r < n; ++r)
    for (size_t p = k.row_ptr[r]; p < k.row_ptr[r + 1]; ++p) {
      const size_t c = k.col[p];
      const NodeBasis *nr = owner[r], *nc = owner[c];
      if (!nr && !nc) {
        terms.push_back({r, c, k.val[p], m_val[p]});
        continue;
      }
      // A side that is not turned acts as a 1x1 identity. An entry between a turned node of 3
      // equations and a plain DOF therefore yields 3 terms, and one between two such turned nodes
      // yields 9.
      const size_t ni = nr ? nr->eqs.size() : 1, nj = nc ? nc->eqs.size() : 1;
      for (size_t i = 0; i < ni; ++i) {
        const double ti = nr ? nr->t(static_cast<Eigen::Index>(local[r]), static_cast<Eigen::Index>(i)) : 1.0;
        const size_t ri = nr ? nr->eqs[i] : r;
        for (size_t j = 0; j < nj; ++j) {
          const double tj = nc ? nc->t(static_cast<Eigen::Index>(local[c]), static_cast<Eigen::Index>(j)) : 1.0;
          // This is t(r, i) * a(r, c) * t(c, j), the share of one old entry in T^T A T. K and M
          // travel in the same term, so they still share one pattern after the merge.
          terms.push_back({ri, nc ? nc->eqs[j] : c, ti * k.val[p] * tj, ti * m_val[p] * tj});
        }
      }
    }
  // Being stable, the sort keeps terms of the same (row, col) in the order they were generated, so
  // their sum rounds the same way on every run.
  std::stable_sort(terms.begin(), terms.end(),
                   [](const Term& a, const Term& c) { return a.row != c.row ? a.row < c.row : a.col < c.col; });
  RowMatrix out;
  out.n = n;
  out.row_ptr.assign(n + 1, 0);
  std::vector<double> mo;
  for (size_t t = 0; t < terms.size();) {
    Term sum = terms[t++];
    while (t < terms.size() && terms[t].row == sum.row && terms[t].col == sum.col) {
      sum.k += terms[t].k;
      sum.m += terms[t].m;
      ++t;
    }
    // A sum that cancels to zero is still stored, so the new pattern depends on the old one and
    // the turned nodes, not on the values.
    out.col.push_back(sum.col);
    out.val.push_back(sum.k);
    mo.push_back(sum.m);
    // Entries are counted one slot ahead so that the running sum below turns counts into offsets:
    // rows of 2, 0 and 3 entries give 0, 2, 2, 5.
    ++out.row_ptr[sum.row + 1];
  }
  for (size_t i = 0; i < n; ++i) out.row_ptr[i + 1] += out.row_ptr[i];
  k = std::move(out);
  m_val = std::move(mo);
}

// The lower triangle of a on the coordinates `keep` (local numbering).
vlx_solver::CscMatrix lower_block(const RowMatrix& a, const std::vector<double>& val, const std::vector<size_t>& keep,
                                  const std::vector<size_t>& local_of, const std::vector<char>& in) {
  std::vector<vlx_solver::Triplet> t;
  for (size_t li = 0; li < keep.size(); ++li) {
    const size_t r = keep[li];
    for (size_t p = a.row_ptr[r]; p < a.row_ptr[r + 1]; ++p) {
      const size_t c = a.col[p];
      // The mask has to be tested as well, because local numbers repeat between the two sides:
      // with z = {1, 4} and m = {0, 2, 3}, coordinates 0 and 1 both have local number 0.
      if (in[c] && local_of[c] <= li) t.push_back({li, local_of[c], val[p]});
    }
  }
  return vlx_solver::CscMatrix::from_triplets(keep.size(), keep.size(), t);
}

// A DOF without mass to name in a massless mechanism: the first column of
// K_zz that a dense factorisation in the natural order cannot pivot on
// (dense work, so only for a moderate count).
constexpr size_t kNamedMechanismLimit = 2000;

}  // namespace

// Only the entries of y with mass are read, since kzm_col holds no others. Whatever y held on z is
// overwritten, so the caller must set y_m first, in the new coordinates where the part is turned.
void MasslessPart::recover(const double* f, std::vector<double>& y) const {
  Eigen::VectorXd r(static_cast<Eigen::Index>(z.size()));
  for (size_t k = 0; k < z.size(); ++k) {
    double s = f ? f[z[k]] : 0.0;
    for (size_t p = kzm_ptr[k]; p < kzm_ptr[k + 1]; ++p) s -= kzm_val[p] * y[kzm_col[p]];
    r(static_cast<Eigen::Index>(k)) = s;
  }
  // The map views r's own storage as a one-column matrix, so the solve leaves u_z in r.
  Eigen::Map<Eigen::MatrixXd> rm(r.data(), r.size(), 1);
  vlx_solver::SparseCholesky::solve_in_place(*kzz, rm);
  for (size_t k = 0; k < z.size(); ++k) y[z[k]] = r(static_cast<Eigen::Index>(k));
}

namespace {

// x <- T x, or T^T x, on the equations of every turned node.
void apply_t(const MassBasis& basis, std::vector<double>& x, bool transposed) {
  for (const NodeBasis& nb : basis.turned) {
    const size_t kk = nb.eqs.size();
    // Each result needs all the old values of the node, so they are copied before x is
    // overwritten. The buffer limits a node to six equations.
    double y[6] = {};
    for (size_t l = 0; l < kk; ++l) y[l] = x[nb.eqs[l]];
    for (size_t i = 0; i < kk; ++i) {
      double s = 0.0;
      for (size_t l = 0; l < kk; ++l) {
        // Swapping the indices applies T^T without forming it.
        const auto r = static_cast<Eigen::Index>(transposed ? l : i), c = static_cast<Eigen::Index>(transposed ? i : l);
        s += nb.t(r, c) * y[l];
      }
      x[nb.eqs[i]] = s;
    }
  }
}

}  // namespace

void MasslessPart::to_dofs(std::vector<double>& x) const { apply_t(basis, x, false); }

// The transpose keeps the work of a load unchanged: (T^T f) . y = f . (T y).
void MasslessPart::load_to_coordinates(std::vector<double>& f) const { apply_t(basis, f, true); }

void MasslessPart::to_coordinates(std::vector<double>& y) const { to_new_coordinates(basis, y); }

std::string MasslessPart::dof_text(const vlx_model::Model& model, const vlx_model::Index& index,
                                   const vlx_assembly::DofMap& dofs, size_t e) const {
  return massless_dof_text(model.nodes, index, dofs, basis, e);
}

Result<MassBasis, AnalysisError> mass_directions(const vlx_model::Model& model, const vlx_model::Index& index,
                                                 const vlx_assembly::DofMap& dofs, const RowMatrix& pattern,
                                                 const std::vector<double>& m_val, const char* who,
                                                 vlx_base::StopCheck& stop) {
  const size_t n = pattern.n;
  // A row stays flagged only if all its stored entries equal zero, or it has none. A NaN fails the
  // comparison and so counts as mass.
  std::vector<char> exact(n, 1);
  for (size_t i = 0; i < n; ++i)
    for (size_t p = pattern.row_ptr[i]; p < pattern.row_ptr[i + 1] && exact[i]; ++p)
      if (!(m_val[p] == 0.0)) exact[i] = 0;
  const MassEntry read = [&](size_t i, size_t j) { return entry(pattern, m_val, i, j); };
  return find_massless(model.nodes, model.bars, index, dofs, exact, read, who, stop);
}

Result<std::shared_ptr<const MasslessPart>, AnalysisError> massless_part(const vlx_model::Model& model,
                                                                        const vlx_model::Index& index,
                                                                        const vlx_assembly::DofMap& dofs,
                                                                        RowMatrix& k, std::vector<double>& m_val,
                                                                        vlx_base::StopCheck& stop) {
  const size_t n = k.n;
  VLX_TRY(basis, mass_directions(model, index, dofs, k, m_val, "time_integrate", stop));
  // On this return k and m_val are as the caller passed them.
  if (basis.massless.empty()) return std::shared_ptr<const MasslessPart>{};
  if (basis.massless.size() == n)
    return Err{AnalysisError::unsupported(
        "time_integrate: no DOF carries mass: give the materials a density (rho) or pass the masses lumped at the "
        "nodes (nodal_masses, as modal_analysis takes them)")};
  auto part = std::make_shared<MasslessPart>();
  part->basis = std::move(basis);
  // The turn must precede everything below: the massless numbers refer to the new coordinates, and
  // K_zm, K_zz and M_mm are all cut from the k and m_val it replaces.
  if (part->turned()) turn_pair(part->basis, k, m_val);
  part->is_z.assign(n, 0);
  for (size_t e : part->basis.massless) part->is_z[e] = 1;
  std::vector<size_t> local_of(n, 0);
  for (size_t e = 0; e < n; ++e) {
    std::vector<size_t>& side = part->is_z[e] ? part->z : part->m;
    // The position within its own side becomes the local number, so both lists ascend and local
    // order follows global order.
    local_of[e] = side.size();
    side.push_back(e);
  }
  // M without its directions without mass (their residue, at most 1e-9 of
  // the heaviest node's, is dropped as modal analysis drops it).
  for (size_t i = 0; i < n; ++i)
    for (size_t p = k.row_ptr[i]; p < k.row_ptr[i + 1]; ++p)
      if (part->is_z[i] || part->is_z[k.col[p]]) m_val[p] = 0.0;
  for (size_t e : part->z) {
    for (size_t p = k.row_ptr[e]; p < k.row_ptr[e + 1]; ++p)
      if (!part->is_z[k.col[p]]) {
        part->kzm_col.push_back(k.col[p]);
        part->kzm_val.push_back(k.val[p]);
      }
    // kzm_ptr starts with a 0, so it ends with one more entry than z. A coordinate with no
    // neighbour that has mass gets an empty row.
    part->kzm_ptr.push_back(part->kzm_col.size());
  }
  // The sparse factorisations below take no stop check, so a pending stop is honoured before they
  // begin.
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  std::vector<char> in_m(n, 0);
  for (size_t e : part->m) in_m[e] = 1;
  const vlx_solver::CscMatrix kzz = lower_block(k, k.val, part->z, local_of, part->is_z);
  auto kf = vlx_solver::SparseCholesky::factor(kzz);
  bool regular = static_cast<bool>(kf);
  // A factorisation can succeed on a nearly singular K_zz through pivots that are mere rounding,
  // so they are checked against the matrix too.
  if (regular) regular = static_cast<bool>(vlx_solver::SparseCholesky::check_negligible_pivots(*kf, kzz, 1e-12));
  if (!regular) {
    // At the limit of 2000 the dense copy already takes 2000 x 2000 x 8 bytes, 32 MB, and the work
    // grows with the cube of the count.
    if (part->z.size() > kNamedMechanismLimit)
      return Err{AnalysisError::unsupported(
          "time_integrate: the DOFs without mass can move without straining anything once held by the DOFs with "
          "mass (a massless mechanism): give them mass, a support or a stiffness")};
    const auto nz = static_cast<Eigen::Index>(part->z.size());
    Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(nz, nz);
    for (Eigen::Index i = 0; i < nz; ++i)
      for (Eigen::Index j = 0; j < nz; ++j)
        dense(i, j) = entry(k, k.val, part->z[static_cast<size_t>(i)], part->z[static_cast<size_t>(j)]);
    VLX_TRY(f, panel_cholesky(std::move(dense), stop));
    // bad is a local number: with z = {3, 7, 9}, a value of 1 names coordinate 7. Where the dense
    // factorisation finds no bad pivot, the first coordinate without mass is named.
    const size_t bad = f.bad >= 0 ? part->z[static_cast<size_t>(f.bad)] : part->z.front();
    return Err{
        AnalysisError::unsupported(massless_mechanism("time_integrate", part->dof_text(model, index, dofs, bad)))};
  }
  part->kzz = std::make_unique<vlx_solver::CholeskyFactor>(std::move(kf).value());
  // M_mm is numbered by position in m, as K_zz is by position in z, so vectors must be gathered in
  // that order before a solve with either factor.
  auto mf = vlx_solver::SparseCholesky::factor(lower_block(k, m_val, part->m, local_of, in_m));
  if (!mf)
    return Err{
        AnalysisError::unsupported("time_integrate: the mass of the DOFs that carry mass is not positive-definite")};
  part->mmm = std::make_unique<vlx_solver::CholeskyFactor>(std::move(mf).value());
  return std::shared_ptr<const MasslessPart>(std::move(part));
}

}  // namespace vlx_analysis::dynamics
