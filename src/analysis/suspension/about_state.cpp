// The consumer checks and the two solves about a cable state.
#include "analysis/suspension/about_state.hpp"

#include <variant>

#include <Eigen/Core>

#include "analysis/statics/recovery.hpp"
#include "analysis/tangent/provenance_gate.hpp"
#include "assembly/load_vectors.hpp"
#include "model/validate.hpp"
#include "solver/sparse_ldlt.hpp"

namespace vlx_analysis::suspension {

using vlx_base::Err;
using vlx_base::Result;
using E = SuspensionError;

// Both solves below start here, and the order of the steps matters. The gate yields the working
// model, and the index, DOF map, rotations and bars are all built from that model rather than from
// the argument, so they share one numbering. The first step that fails ends the call with its
// error.
vlx_base::Result<ConsumerRim, SuspensionError> consumer_rim(const vlx_model::Model& model,
                                                            const tangent::TangentState& t) {
  if (!std::holds_alternative<tangent::CableStateSource>(t.provenance.source)) return Err{E::not_cable_aware()};
  auto working = tangent::provenance_gate(model, t);
  if (!working) return Err{E::consumer(std::move(working).error())};
  const vlx_model::Model& wm = working->get();
  auto index = vlx_model::validate(wm);
  if (!index) return Err{E::consumer(AnalysisError(std::move(index).error()))};
  auto map = vlx_assembly::DofMap::build(wm, *index);
  if (!map) return Err{E::consumer(AnalysisError(std::move(map).error()))};
  // The map is rebuilt here, not read from the tangent, so the sizes must agree before a
  // right-hand side sized by the map meets the matrix.
  if (map->n_free != t.stiffness.rows()) return Err{E::free_dof_mismatch(map->n_free, t.stiffness.rows())};
  auto rotations = vlx_assembly::node_rotations(wm, *index);
  auto bars = vlx_assembly::bar_kinematics(wm, *index, rotations);
  if (!bars) return Err{E::consumer(AnalysisError(std::move(bars).error()))};
  // wm was obtained through working, so nothing may read it after this move.
  return ConsumerRim{std::move(working).value(), std::move(index).value(), std::move(map).value(),
                     std::move(rotations), std::move(bars).value()};
}

namespace {

// Factorises the saved tangent and solves it for the columns of b.
vlx_base::Status<SuspensionError> solve_tangent(const tangent::TangentState& t, Eigen::MatrixXd& b) {
  auto sym = vlx_solver::SparseLdlt::symbolic(t.stiffness);
  if (!sym) return Err{E::consumer(AnalysisError(std::move(sym).error()))};
  auto f = vlx_solver::SparseLdlt::factor_with_symbolic(*sym, t.stiffness);
  if (!f) return Err{E::consumer(AnalysisError(std::move(f).error()))};
  // b goes in as the right-hand sides and comes out as the solutions; the error returns above
  // leave it as it was.
  vlx_solver::SparseLdlt::solve_in_place(*f, b);
  return vlx_base::Unit{};
}

}  // namespace

// Assembles the live case on the free DOFs, solves the saved tangent once and spreads the answer
// over all nodes.
Result<std::vector<double>, SuspensionError> linearized_increment_about(const vlx_model::Model& model,
                                                                        const tangent::TangentState& t,
                                                                        const vlx_model::LoadCase& live) {
  auto rim = consumer_rim(model, t);
  if (!rim) return Err{std::move(rim).error()};
  auto loads = vlx_assembly::assemble_loads(live, rim->index, rim->bars, rim->map, rim->rotations);
  if (!loads) return Err{E::consumer(AnalysisError(std::move(loads).error()))};
  // The solve has free DOFs only and the scatter below is given no imposed values, so a support
  // displacement would be lost without this refusal.
  if (!loads->imposed.empty()) return Err{E::live_case_support_displacement()};
  // The map only views the load vector, but the assignment copies it, so the in-place solve
  // overwrites du and not the loads.
  Eigen::MatrixXd du = Eigen::Map<const Eigen::VectorXd>(loads->rhs.data(), static_cast<Eigen::Index>(loads->rhs.size()));
  auto st = solve_tangent(t, du);
  if (!st) return Err{std::move(st).error()};
  return statics::scatter_full_displacements(rim->map, rim->rotations, du.col(0), {});
}

// Loads the target node with a unit force along comp and solves once. The tangent is symmetric, so
// the movement of a load node along load_comp equals the target's movement under a unit force
// there.
Result<statics::InfluenceLine, SuspensionError> cable_influence_about(const vlx_model::Model& model,
                                                                      const tangent::TangentState& t, int64_t node,
                                                                      size_t comp,
                                                                      const std::vector<int64_t>& load_nodes,
                                                                      size_t load_comp, vlx_base::StopCheck& stop) {
  if (comp >= 3 || load_comp >= 3)
    return Err{E::bad_options("cable_influence_about: components must be translations 0..2")};
  if (load_nodes.empty()) return Err{E::bad_options("cable_influence_about: empty load-node sweep")};
  auto rim = consumer_rim(model, t);
  if (!rim) return Err{std::move(rim).error()};
  const auto effect = vlx_model::lookup(rim->index.nodes, node);
  if (!effect) return Err{E::missing_node(node)};
  // Places follow the sweep's order and a repeated id keeps its own entry; an unknown id ends the
  // call before the costly factorisation.
  std::vector<size_t> positions;
  positions.reserve(load_nodes.size());
  for (int64_t id : load_nodes) {
    const auto p = vlx_model::lookup(rim->index.nodes, id);
    if (!p) return Err{E::missing_node(id)};
    positions.push_back(*p);
  }

  // The global unit vector of the effect in the node's axes: u_global[comp]
  // = e . u_node.
  double e_node[6] = {0, 0, 0, 0, 0, 0};
  if (const auto& q = rim->rotations[*effect]) {
    // Row comp of the node's 6 x 6 rotation, stored by rows: comp = 2 reads entries 12 to 17.
    for (int i = 0; i < 6; ++i) e_node[i] = (*q)[comp * 6 + i];
  } else {
    e_node[comp] = 1.0;
  }
  Eigen::MatrixXd g = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(rim->map.n_free), 1);
  bool written = false;
  for (int i = 0; i < 6; ++i) {
    if (e_node[i] == 0.0) continue;
    // A DOF without an equation is not free and takes no part in the load.
    if (auto eq = rim->map.equation(6 * *effect + i)) {
      g(static_cast<Eigen::Index>(*eq), 0) = e_node[i];
      written = true;
    }
  }
  // With no free component the right-hand side would be zero and the line would read zero
  // everywhere, so the target is refused.
  if (!written) return Err{E::blocked_target(node)};
  if (stop.requested()) return Err{E::interrupted()};
  auto st = solve_tangent(t, g);
  if (!st) return Err{std::move(st).error()};
  if (stop.requested()) return Err{E::interrupted()};
  const std::vector<double> g_full = statics::scatter_full_displacements(rim->map, rim->rotations, g.col(0), {});

  statics::InfluenceLine line;
  line.load_nodes = load_nodes;
  line.values.reserve(load_nodes.size());
  std::vector<vlx_model::Vec3> points;
  points.reserve(load_nodes.size());
  for (size_t j = 0; j < load_nodes.size(); ++j) {
    points.push_back(rim->working.get().nodes[positions[j]].pos);
    // Six values per node: place 4 with load_comp = 2 reads entry 26.
    line.values.push_back(g_full[6 * positions[j] + load_comp]);
  }
  statics::LoadPath path = statics::load_path(points, load_nodes);
  line.x = std::move(path.x);
  // A path fault travels inside the line, beside its values, and does not fail the call.
  line.path_fault = std::move(path.fault);
  return line;
}

}  // namespace vlx_analysis::suspension
