// The working data of the cable path: the working model (one case holding
// the base loads), the frame data built once, the template load vectors,
// and the equilibrium of the last measurement.
#pragma once
#include <vector>

#include "analysis/reglage/paths.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "model/index.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::reglage {

struct CableWork {
  const PathInput& in;
  vlx_model::Model working;
  size_t base_loads = 0;
  vlx_model::Index index;
  vlx_assembly::DofMap map;
  vlx_assembly::NodeRotations rotations;
  std::vector<vlx_assembly::BarKinematics> bars;
  vlx_solver::CscMatrix k;
  std::vector<vlx_assembly::LoadVectors> templates;  // per unknown; empty for a cable unknown
  cable_static::CableStaticResults state;            // of the last measurement
  std::vector<double> observed;                      // its observables, target order
  // The coupled tangent: its pattern is the same at every pass, so it is
  // analysed on the first and only refactorised afterwards.
  vlx_solver::ReusableLdlt tangent{vlx_solver::ReusableLdlt::Method::Ldlt};

  // The base-case check, the frame data and the working model; measures nothing.
  static vlx_base::Result<CableWork, ReglageError> prepare(const PathInput& in);

  // Truncates the working case of m to the base loads, then writes the
  // factors: cable lengths, and the template nodal forces times their factor.
  void apply(vlx_model::Model& m, const std::vector<double>& x) const;

  // Cold-start cable statics at x; the observables in target order.  The
  // equilibrium becomes `state`.
  vlx_base::Result<std::vector<double>, ReglageError> measure(const std::vector<double>& x);

  // d(observable)/d(factor) at `state` (measured at x), one row per target,
  // and the floor of each observable: its own rounding and how far the
  // residual floor of the state moves it.
  vlx_base::Result<Linearised, ReglageError> sensitivities(const std::vector<double>& x);
};

}  // namespace vlx_analysis::reglage
