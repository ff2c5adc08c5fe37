// Static condensation of the free DOFs that carry no mass, for modal
// analysis.  A DOF without mass carries no inertia force, so its equation of
// motion is static: K_zm phi_m + K_zz phi_z = 0.  Eliminating it exactly
// leaves (K_mm - K_mz K_zz^-1 K_zm) phi_m = lambda M_mm phi_m on the DOFs
// with mass, whose eigenvectors are expanded by phi_z = -K_zz^-1 K_zm phi_m.
// The expanded vectors keep phi^T M phi = 1 (M is zero on the eliminated
// DOFs), so participations read from the full M are unchanged.
//
// A direction without mass need not be a single DOF: a rotational inertia
// about one skew axis leaves the two rotations across it without mass, and a
// point mass set off its node without inertia of its own leaves the three
// rotations about the mass point without it.  Nor need its mass be exactly
// zero: J cos^2(pi/2) leaves 1e-28 kg m^2, and a tiny inertia put on every
// rotation to keep M regular makes the eigenproblem so ill-conditioned that
// its low modes come out wrong.  So the mass of each node (its free DOFs,
// rotations measured at the longest bar the node ends, so that the test does
// not depend on the length unit nor on how far other parts of the model
// reach) is split into its principal directions, and a
// direction whose mass is at most 1e-9 of the heaviest node's is taken as
// without mass: the node's DOFs are turned into those directions and the
// massless ones condensed out like any DOF without mass.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/analysis_error.hpp"
#include "assembly/dof_map.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::dynamics {

// The free DOFs whose row and column of M are exactly zero, ascending.
std::vector<size_t> massless_dofs(const Eigen::MatrixXd& m);

// The mass of a node's direction, relative to the heaviest node's, at or
// below which the direction counts as without mass.
inline constexpr double kMasslessRelative = 1e-9;

// The change of basis of the nodes whose mass has a direction without mass
// that is not a single DOF with an exactly zero row: new coordinates y with
// x = T y on the node's free equations `eqs` (those not exactly massless),
// T = S Q, Q the principal directions of the node's scaled mass (the
// massless ones first) and S the scaling of rotations by the node's length.
struct NodeBasis {
  size_t node = 0;           // node position
  std::vector<size_t> eqs;   // free equations, ascending
  std::vector<int> comps;    // their components 0..5
  Eigen::MatrixXd t;         // T
  Eigen::MatrixXd t_inv;     // T^-1
  size_t n_null = 0;         // the first n_null coordinates carry no mass
};

struct MassBasis {
  std::vector<NodeBasis> turned;
  std::vector<size_t> massless;  // free equations without mass after the change, ascending
  // Per node position, the length its rotations are weighed at against
  // translations (the S of a turned node): the longest bar it ends.
  std::vector<double> lengths;
};

// Reads M on two free equations (row, column).
using MassEntry = std::function<double(size_t, size_t)>;

// Finds the directions without mass from M, read entry by entry: `exact`
// flags the free equations whose row and column of M are exactly zero (left
// out of every node), `entry` reads M.  The turned nodes come with their
// change of basis; `massless` lists the exactly-zero equations and the first
// n_null equations of every turned node.  Fails, naming the node, when a
// node's mass has a direction of negative mass (a nodal block that is not
// positive semi-definite).  `who` begins that text ("modal",
// "time_integrate").
vlx_base::Result<MassBasis, AnalysisError> find_massless(const std::vector<vlx_model::Node>& nodes,
                                                         const std::vector<vlx_model::Bar>& bars,
                                                         const vlx_model::Index& index,
                                                         const vlx_assembly::DofMap& dofs,
                                                         const std::vector<char>& exact, const MassEntry& entry,
                                                         const char* who, vlx_base::StopCheck& stop);

// find_massless on the dense M, then, at the turned nodes, k and m turned (in
// place) into the new coordinates, with the massless rows and columns of m
// set to zero.
vlx_base::Result<MassBasis, AnalysisError> expose_massless(const std::vector<vlx_model::Node>& nodes,
                                                           const std::vector<vlx_model::Bar>& bars,
                                                           const vlx_model::Index& index,
                                                           const vlx_assembly::DofMap& dofs, Eigen::MatrixXd& k,
                                                           Eigen::MatrixXd& m, vlx_base::StopCheck& stop);

// "node {id} {component}" of free DOF e, or "node {id} direction of (rx, ry)"
// for a coordinate of a turned node (the components it mixes).
std::string massless_dof_text(const std::vector<vlx_model::Node>& nodes, const vlx_model::Index& index,
                              const vlx_assembly::DofMap& dofs, const MassBasis& basis, size_t e);

// v in the new coordinates from v in the old ones (T^-1 v), and a covector
// back to the old coordinates (T^-T w), at the turned nodes.
void to_new_coordinates(const MassBasis& b, std::vector<double>& v);
void covector_to_old(const MassBasis& b, std::vector<double>& w);
// Columns of vectors from the new coordinates back to the old ones (T y).
void vectors_to_old(const MassBasis& b, Eigen::MatrixXd& y);

// The lower Cholesky factor of the symmetric a (its lower triangle read), by
// panels of columns, the stop asked between them.  A pivot at 1e-12 of its
// diagonal or below (or not finite) stops the factorisation at its column,
// returned in `bad` (-1 when none), so that the DOF it belongs to can be named.
struct LowerFactor {
  Eigen::MatrixXd l;
  Eigen::Index bad = -1;
};
vlx_base::Result<LowerFactor, AnalysisError> panel_cholesky(Eigen::MatrixXd a, vlx_base::StopCheck& stop);

// The text of a massless mechanism at `dof` (a DOF text), behind `who`.
std::string massless_mechanism(const char* who, const std::string& dof);

struct Condensation {
  std::vector<size_t> massed, massless;  // free-DOF numbers, ascending
  Eigen::MatrixXd l_zz;                  // Cholesky factor of K_zz
  Eigen::MatrixXd x;                     // L_zz^-1 K_zm
};

// Replaces k and m by the condensed pair over the massless equations of
// `basis`.  Fails with the unsupported text `no_mass` when no DOF carries
// mass, and naming the DOF (or the node's direction) when the DOFs without
// mass can move without straining anything (K_zz singular: a massless
// mechanism has no static answer; a pivot at 1e-12 of its diagonal or below
// counts as singular).  The factorisation and the products run by panels of
// columns, the stop asked between them.
vlx_base::Result<Condensation, AnalysisError> condense(const std::vector<vlx_model::Node>& nodes,
                                                       const vlx_model::Index& index,
                                                       const vlx_assembly::DofMap& dofs, const MassBasis& basis,
                                                       Eigen::MatrixXd& k, Eigen::MatrixXd& m, const char* no_mass,
                                                       vlx_base::StopCheck& stop);

// The eigenvectors (columns) of the condensed problem expanded to every
// free DOF, by panels of modes, the stop asked between them.
vlx_base::Result<Eigen::MatrixXd, AnalysisError> expand(const Condensation& c, size_t n_free,
                                                        const Eigen::MatrixXd& phi_m, vlx_base::StopCheck& stop);

}  // namespace vlx_analysis::dynamics
