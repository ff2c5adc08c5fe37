#include "analysis/second_order/lambda_bisection.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/second_order/tangent_pattern.hpp"
#include "analysis/second_order/validated_pipeline.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/unilateral_hold.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/sparse_build.hpp"
#include "solver/reusable_ldlt.hpp"
#include "solver/sparse_cholesky.hpp"

namespace vlx_analysis::second_order {

namespace {

using vlx_base::Err;

SecondOrderError wrap(vlx_assembly::AssemblyError e) { return SecondOrderError(AnalysisError(std::move(e))); }

// The tangent K_e - G_cte - lambda G_var on a fixed pattern, refactorised
// on one supernodal structure.
class Prober {
 public:
  // `pipe` supplies the symbolic analysis of its stiffness, used when the
  // tangent has that pattern (the geometric blocks of frame bars lie within
  // the elastic ones).
  Prober(size_t n, std::vector<vlx_solver::Triplet> trips, size_t tail, std::vector<double> kg_var,
         const statics::StaticPipeline& pipe, vlx_base::StopCheck& stop)
      : n_(n), trips_(std::move(trips)), tail_(tail), kg_var_(std::move(kg_var)), pipe_(pipe), stop_(stop) {}

  // Whether the tangent at lambda has lost positive definiteness: whether
  // its factorisation meets a pivot that is not strictly positive and
  // finite (Sylvester: a negative pivot of L D L^T is a negative eigenvalue;
  // an exactly zero or non-finite one counts as lost too).  The supernodal
  // Cholesky stops at exactly such a pivot, so it decides alone.
  vlx_base::Result<bool, SecondOrderError> lost(double lambda) {
    if (stop_.requested()) return Err{SecondOrderError::interrupted()};
    for (size_t i = 0; i < kg_var_.size(); ++i) trips_[tail_ + i].value = -lambda * kg_var_[i];
    auto m = vlx_assembly::build_square(n_, trips_);
    if (!m) return Err{wrap(std::move(m).error())};
    if (!structured_) {
      // The structure comes with the first tangent; a failed analysis is an
      // error, never an answer.
      const auto& k0 = pipe_.stiffness();
      if (m->col_ptr() == k0.col_ptr() && m->row_idx() == k0.row_idx()) {
        tangent_.use_cholesky_structure(pipe_.factor().structure());
      } else {
        auto s = vlx_solver::SparseCholesky::symbolic(m.value());
        if (!s) return Err{SecondOrderError(AnalysisError(std::move(s).error()))};
        tangent_.use_cholesky_structure(std::move(s).value());
      }
      structured_ = true;
    }
    auto st = tangent_.update(m.value());
    if (st.ok()) return false;
    if (st.error().kind == vlx_solver::SolveErrorKind::NotPositiveDefinite) return true;
    return Err{SecondOrderError(AnalysisError(std::move(st).error()))};
  }

 private:
  size_t n_;
  std::vector<vlx_solver::Triplet> trips_;
  size_t tail_;
  std::vector<double> kg_var_;
  const statics::StaticPipeline& pipe_;
  vlx_base::StopCheck& stop_;
  bool structured_ = false;
  vlx_solver::ReusableLdlt tangent_{vlx_solver::ReusableLdlt::Method::Cholesky};
};

}  // namespace

vlx_base::Result<double, SecondOrderError> buckling_lambda_bisection(const vlx_model::Model& model,
                                                                     std::optional<size_t> cte_case, size_t var_case,
                                                                     const SecondOrderOptions& options,
                                                                     vlx_base::StopCheck& stop) {
  if (auto e = check_options(options)) return Err{std::move(*e)};
  if (!model.cable_elements.empty())
    return Err{SecondOrderError(AnalysisError::cables_unsupported(
        "the FLAMBEMENT lambda-bisection (K, KG pencil)",
        "a cable-aware geometric stiffness on a converged solve_cable_static state"))};
  auto built = validated_pipeline(model);
  if (!built) return Err{SecondOrderError(std::move(built).error())};
  const statics::StaticPipeline& pipe = built.value();
  auto solved = pipe.solve_cases(model, model.load_cases);
  if (!solved) return Err{SecondOrderError(std::move(solved).error())};
  const auto& cases = solved.value().cases;

  if (var_case >= cases.size()) return Err{SecondOrderError::case_out_of_range("variable", var_case, cases.size())};
  const auto& bars = pipe.bars();
  const vlx_assembly::GeometricField n_var = vlx_assembly::geometric_field(bars, cases[var_case].bar_forces.f_locals());
  if (n_var.all_zero()) return Err{SecondOrderError::zero_variable_axial(var_case)};

  const auto& map = pipe.dof_map();
  const auto& rot = pipe.node_rotations();
  std::vector<vlx_solver::Triplet> trips = csc_triplets(pipe.stiffness(), 1.0);
  std::optional<vlx_assembly::GeometricField> n_cte;
  if (cte_case) {
    if (*cte_case >= cases.size())
      return Err{SecondOrderError::case_out_of_range("constant", *cte_case, cases.size())};
    n_cte = vlx_assembly::geometric_field(bars, cases[*cte_case].bar_forces.f_locals());
    auto kg_cte = vlx_assembly::assemble_geometric(bars, map, *n_cte, rot);
    if (!kg_cte) return Err{wrap(std::move(kg_cte).error())};
    for (const auto& t : csc_triplets(kg_cte.value(), -1.0)) trips.push_back(t);
  }
  auto kg_var = vlx_assembly::assemble_geometric(bars, map, n_var, rot);
  if (!kg_var) return Err{wrap(std::move(kg_var).error())};
  const size_t tail = trips.size();
  for (const auto& t : csc_triplets(kg_var.value(), 1.0)) trips.push_back({t.row, t.col, 0.0});
  Prober probe(map.n_free, std::move(trips), tail, kg_var.value().values(), pipe, stop);

  auto at0 = probe.lost(0.0);
  if (!at0) return Err{std::move(at0).error()};
  if (at0.value()) return Err{SecondOrderError::not_positive_definite(cte_case)};
  // A compressed bar with no bending DOF of its own whose own buckling would
  // come first is refused by id, whatever the search then finds.
  auto strut_lost = [&](double first) -> std::optional<SecondOrderError> {
    auto e = vlx_assembly::released_strut(model, bars, n_var, n_cte ? &*n_cte : nullptr, first);
    if (!e) return std::nullopt;
    return wrap(std::move(*e));
  };

  // A unilateral support held where the load at the multiplier found
  // (none: infinite) would pull on it or leave it unloaded, refused by node.
  const auto unilateral = unilateral_dofs(model.supports, model.supports, pipe.index().nodes);
  auto unilateral_lost = [&](double first) -> std::optional<SecondOrderError> {
    if (unilateral.empty()) return std::nullopt;
    auto e = unilateral_buckling_refusal("lambda-bisection", unilateral,
                                         cte_case ? cases[*cte_case].reactions : std::vector<double>{}, {},
                                         cases[var_case].reactions, first);
    if (!e) return std::nullopt;
    return SecondOrderError(AnalysisError::unsupported(std::move(*e)));
  };

  double lo = 0.0;
  double hi = 1.0;
  for (;;) {
    auto p = probe.lost(hi);
    if (!p) return Err{std::move(p).error()};
    if (p.value()) break;
    lo = hi;
    if (2.0 * hi > options.lambda_max) {
      if (auto e = strut_lost(options.lambda_max)) return Err{std::move(*e)};
      if (auto e = unilateral_lost(std::numeric_limits<double>::infinity())) return Err{std::move(*e)};
      return Err{SecondOrderError::no_inertia_flip(options.lambda_max)};
    }
    hi *= 2.0;
  }
  while (hi - lo > options.lambda_tol_rel * hi) {
    const double mid = (lo + hi) * 0.5;
    if (mid <= lo || mid >= hi) break;
    auto p = probe.lost(mid);
    if (!p) return Err{std::move(p).error()};
    if (p.value()) hi = mid;
    else lo = mid;
  }
  if (auto e = strut_lost((lo + hi) * 0.5)) return Err{std::move(*e)};
  if (auto e = unilateral_lost((lo + hi) * 0.5)) return Err{std::move(*e)};
  return (lo + hi) * 0.5;
}

}  // namespace vlx_analysis::second_order
