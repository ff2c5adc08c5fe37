// The DOFs without mass of a direct integration, condensed as modal analysis
// condenses them (massless_condensation.hpp): found node by node in the
// principal directions of the mass, turned into their own coordinates at the
// nodes where they are not single DOFs, and held statically by the DOFs with
// mass.  A DOF without mass carries no inertia force: its equation of motion
// is static, K_zm u_m + K_zz u_z = f_z, and the DOFs with mass move under
// the condensed stiffness K_mm - K_mz K_zz^-1 K_zm, the mass M_mm and the
// Rayleigh damping built on them, the pair modal analysis solves.
//
// The step itself needs no condensed matrix: the effective matrix of the
// whole problem, whose mass vanishes on the DOFs without it, eliminates them
// exactly when the right-hand side leaves out their displacement and
// velocity.  Their state is recovered afterwards: u_z = K_zz^-1 (f_z - K_zm
// u_m), and velocity and acceleration -K_zz^-1 K_zm times those of the DOFs
// with mass (a load on a DOF without mass acts there statically).
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/dynamics/massless_condensation.hpp"
#include "assembly/dof_map.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "solver/cholesky_factor.hpp"

namespace vlx_analysis::dynamics {

struct RowMatrix;

struct MasslessPart {
  MassBasis basis;                 // turned nodes and the coordinates without mass
  std::vector<size_t> z, m;        // coordinates without and with mass, ascending
  std::vector<char> is_z;          // per coordinate
  // Rows of K on z, columns with mass only (global coordinate numbers).
  std::vector<size_t> kzm_ptr{0}, kzm_col;
  std::vector<double> kzm_val;
  std::unique_ptr<vlx_solver::CholeskyFactor> kzz;  // K_zz, local numbering
  std::unique_ptr<vlx_solver::CholeskyFactor> mmm;  // M on the DOFs with mass, local numbering
  // Where M is turned (some node's direction without mass is not a DOF):
  // the problem is solved in the new coordinates y, x = T y node by node.
  bool turned() const { return !basis.turned.empty(); }

  // y_z = K_zz^-1 (f_z - K_zm y_m); f in the new coordinates, or null for none.
  void recover(const double* f, std::vector<double>& y) const;
  // x <- T x (coordinates to DOFs) and f <- T^T f (a load on the DOFs to the
  // coordinates), node by node.
  void to_dofs(std::vector<double>& x) const;
  void load_to_coordinates(std::vector<double>& f) const;
  // y <- T^-1 y (DOFs to coordinates).
  void to_coordinates(std::vector<double>& y) const;
  // The DOF text of coordinate e for messages.
  std::string dof_text(const vlx_model::Model& model, const vlx_model::Index& index,
                       const vlx_assembly::DofMap& dofs, size_t e) const;
};

// find_massless on the free-DOF mass M (values m_val on the rows' pattern of
// `pattern`): the directions without mass, or the refusal, behind `who`, of a
// node whose mass has a direction of negative mass.
vlx_base::Result<MassBasis, AnalysisError> mass_directions(const vlx_model::Model& model,
                                                           const vlx_model::Index& index,
                                                           const vlx_assembly::DofMap& dofs,
                                                           const RowMatrix& pattern, const std::vector<double>& m_val,
                                                           const char* who, vlx_base::StopCheck& stop);

// Finds the directions without mass of the model's free-DOF mass M (values
// m_val on the pattern of k) and prepares their condensation; null when
// every DOF carries mass.  Where directions must be turned, k and m_val are
// replaced by T^T K T and T^T M T on a pattern of their own, with M's rows and
// columns of the coordinates without mass set to zero.  Refuses a model
// without any mass, a node of negative mass and DOFs without mass that move
// without straining anything (named).
vlx_base::Result<std::shared_ptr<const MasslessPart>, AnalysisError> massless_part(
    const vlx_model::Model& model, const vlx_model::Index& index, const vlx_assembly::DofMap& dofs, RowMatrix& k,
    std::vector<double>& m_val, vlx_base::StopCheck& stop);

}  // namespace vlx_analysis::dynamics
