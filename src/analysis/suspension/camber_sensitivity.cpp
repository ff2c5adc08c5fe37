// The camber sensitivity from the coupled tangent of a cable state.
#include "analysis/suspension/camber_sensitivity.hpp"

#include <span>

#include <Eigen/Core>

#include "analysis/cable_static/cable_setup.hpp"
#include "analysis/cable_static/cable_state.hpp"
#include "analysis/form_finding/initial_state.hpp"
#include "analysis/statics/recovery.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"
#include "solver/sparse_ldlt.hpp"

namespace vlx_analysis::suspension {

using vlx_base::Err;
using vlx_base::Result;

namespace {

// F - K u of the frame alone on the free DOFs, at the model's geometry, for
// the free displacements u (node axes).
Result<std::vector<double>, AnalysisError> frame_residual(const vlx_model::Model& model, const Eigen::VectorXd& u) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto map = vlx_assembly::DofMap::build(model, *index);
  if (!map) return Err{AnalysisError(std::move(map).error())};
  const auto rotations = vlx_assembly::node_rotations(model, *index);
  auto bars = vlx_assembly::bar_kinematics(model, *index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  auto springs = vlx_assembly::elastic_springs(model, *index);
  if (!springs) return Err{AnalysisError(std::move(springs).error())};
  auto k = vlx_assembly::assemble_stiffness(*bars, *map, *springs);
  if (!k) return Err{AnalysisError(std::move(k).error())};
  auto loads = vlx_assembly::assemble_loads(model.load_cases.front(), *index, *bars, *map, rotations);
  if (!loads) return Err{AnalysisError(std::move(loads).error())};
  std::vector<double> r = loads->rhs;
  statics::fold_spring_kfp_into(*springs, *map, loads->imposed, r);
  std::vector<double> ku(map->n_free, 0.0);
  statics::sparse_matvec(*k, std::span<const double>(u.data(), map->n_free), ku);
  for (size_t e = 0; e < r.size(); ++e) r[e] -= ku[e];
  return r;
}

}  // namespace

Result<std::optional<std::vector<double>>, AnalysisError> camber_sensitivity(
    const vlx_model::Model& model, const statics::StaticResults& state, const std::vector<size_t>& positions,
    const vlx_cable::kernel::CableSolveOptions& catenary, vlx_base::StopCheck& stop) {
  auto t = tangent::TangentState::of_cable_state(model, state, catenary);
  if (!t) return Err{std::move(t).error()};
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  const auto rotations = vlx_assembly::node_rotations(model, *index);
  const auto& u_full = state.cases.front().u_full;
  // The tangent was taken from the same state with the same settings, so
  // every cable solves again; a failure would be a broken invariant.
  auto cables = cable_static::eval_cables_at_state(model.cable_elements, *index, cable_static::node_coords(model),
                                                   u_full, catenary);
  if (!cables)
    return Err{AnalysisError(vlx_assembly::AssemblyError::unsupported(
        "camber sensitivity: cable element " + std::to_string(cables.error().id) + ": " +
        cables.error().error.message()))};

  const auto& map = t->dofs;
  const size_t nt = positions.size();
  // The free displacements of the state, node axes.
  Eigen::VectorXd u = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(map.n_free));
  cable_static::free_displacements(map, rotations, u_full, std::span<double>(u.data(), map.n_free));
  // Raising a node also turns and stretches its bars, and with them the
  // frame's forces at fixed displacements; the deck's axial stiffness makes
  // that term count (a cambered deck is a shallow arch).  Central
  // differences of F - K u over the node's elevation give it.
  const double h = 1e-6 * form_finding::span_scale(model);
  // The frame alone: a nudged anchor must not meet the cables' own checks.
  vlx_model::Model moved = model.clone();
  moved.cable_elements.clear();
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(map.n_free), static_cast<Eigen::Index>(nt));
  std::vector<double> full(map.n_full());
  for (size_t k = 0; k < nt; ++k) {
    if (stop.requested()) return std::optional<std::vector<double>>{};
    const double z = model.nodes[positions[k]].pos.z;
    moved.nodes[positions[k]].pos.z = z + h;
    auto up = frame_residual(moved, u);
    if (!up) return Err{std::move(up).error()};
    moved.nodes[positions[k]].pos.z = z - h;
    auto down = frame_residual(moved, u);
    if (!down) return Err{std::move(down).error()};
    moved.nodes[positions[k]].pos.z = z;
    if (up->size() != map.n_free || down->size() != map.n_free)
      return Err{AnalysisError(vlx_assembly::AssemblyError::unsupported("camber sensitivity: DOF count changed"))};
    for (size_t e = 0; e < map.n_free; ++e)
      b(static_cast<Eigen::Index>(e), static_cast<Eigen::Index>(k)) = ((*up)[e] - (*down)[e]) / (2.0 * h);
    // A camber dz of the target node moves the anchors of its cables by dz:
    // the resisting forces change by the cable blocks times that move, and
    // the frame answers with K_T du = -(that change).
    std::fill(full.begin(), full.end(), 0.0);
    bool any = false;
    for (const auto& c : *cables) {
      if (c.n1 != positions[k] && c.n2 != positions[k]) continue;
      const auto k3 = c.forces.k_node();
      const vlx_cable::element3::Vec3 col = {k3[0][2], k3[1][2], k3[2][2]};
      const double s = c.n1 == positions[k] ? 1.0 : -1.0;
      cable_static::add_force_at_node(full, rotations, c.n1, {-s * col[0], -s * col[1], -s * col[2]});
      cable_static::add_force_at_node(full, rotations, c.n2, {s * col[0], s * col[1], s * col[2]});
      any = true;
    }
    if (!any) continue;
    for (size_t i = 0; i < full.size(); ++i) {
      if (full[i] == 0.0) continue;
      if (auto e = map.equation(i)) b(static_cast<Eigen::Index>(*e), static_cast<Eigen::Index>(k)) += full[i];
    }
  }
  auto sym = vlx_solver::SparseLdlt::symbolic(t->stiffness);
  if (!sym) return Err{AnalysisError(std::move(sym).error())};
  auto factor = vlx_solver::SparseLdlt::factor_with_symbolic(*sym, t->stiffness);
  if (!factor) return Err{AnalysisError(std::move(factor).error())};
  vlx_solver::SparseLdlt::solve_in_place(*factor, b);

  std::vector<double> jac(nt * nt, 0.0);
  for (size_t k = 0; k < nt; ++k) {
    const Eigen::VectorXd du = b.col(static_cast<Eigen::Index>(k));
    for (size_t i = 0; i < nt; ++i)
      jac[k * nt + i] = (i == k ? 1.0 : 0.0) + statics::node_displacements(map, rotations, du, {}, positions[i])[2];
  }
  return std::optional<std::vector<double>>(std::move(jac));
}

}  // namespace vlx_analysis::suspension
