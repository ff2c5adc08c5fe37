// What the static pipeline's residual gate shares with its accuracy steps
// (accuracy_steps.cpp): the limits the steps work to, the block solve on the
// pipeline's factor, how messages name a case, what the steps read of a
// model, and the steps themselves.  Private to the statics family.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "base/result.hpp"
#include "elements/frame_types.hpp"
#include "model/model.hpp"
#include "solver/cholesky_factor.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::statics {

class StaticPipeline;

// What the gate decides for one case: its solution as it stands (neither
// field set), a corrected one, or a refusal.
struct GateOutcome {
  std::optional<Eigen::VectorXd> corrected;
  std::optional<AnalysisError> error;
};

namespace accuracy {

// The relative error a solution is brought below when the condition of K
// says it may hold more, in at most kSteps steps: 1e-8 of the bars'
// deformation (its square for their strain energy).
inline constexpr double kForwardTolerance = 1e-8;
inline constexpr int kSteps = 24;
// The relative error (the square root of the energy share) a solution may
// keep when the accuracy steps stall or run out before kForwardTolerance:
// beyond it the case is refused, not answered.
inline constexpr double kForwardRefusal = 1e-6;
// The share of the largest value of its kind (force or moment) a bar or
// spring force may owe to the rounding of the displacements it is read
// from and to what the solve leaves in them.
inline constexpr double kForceRounding = 1e-4;

// Solves the columns of a dense block in place on the factor; nothing when
// the factor is absent (nothing free).
void solve_block(const vlx_solver::CholeskyFactor& f, double* data, size_t rows, size_t cols);
void solve_block(const std::optional<vlx_solver::CholeskyFactor>& f, double* data, size_t rows, size_t cols);

// How messages name a case.  Analyses that solve loads of their own (a
// construction increment, the unit loads of an influence sweep) give them the
// id -1 of no load case and a name that says whose loads they are; a case of
// the model is named by its id.
std::string case_text(const vlx_model::LoadCase& lc);

// What the steps read of a model whose condition may cost a solution
// digits, made once with its pipeline.
struct Tables {
  // Made because K's condition may cost a solution digits (else for a case
  // that moves a support, on a K whose condition costs none).
  bool condition_costs_digits = true;
  // What K's stored sums rounded away, entry by stored entry
  // (assemble_stiffness): K plus it is the bars' and springs' own sum, from
  // which the steps' residuals come.
  std::vector<double> rounding;
  std::vector<char> translational;  // per free DOF: a translation (else a rotation)
  double k_largest = 0.0;           // the largest magnitude of K's entries
  // The summed and the shortest length of the bars: the floors of the force
  // and moment scales of the rounding shares.
  double total_length = 0.0, shortest_length = 0.0;
  // The length a support motion is spread over when it deforms the model:
  // the summed length of the bars, or the model's extent (`bars_extent`)
  // where that is shorter (girders side by side, a handrail along a deck).
  double motion_length = 0.0;
  // The force per unit of motion that each bar's rounding is judged against
  // when a case only moves supports: the least a deformation over the whole
  // model makes in it, 3 E I / L^3 in bending (E A / L for a bar without
  // inertia), L the motion length, but never more than the
  // stiffest other bar it meets makes so (a rigid link a millimetre long
  // is judged by the deck it carries, a deck by itself beside a handrail).
  std::vector<double> judged;
  // Per node, the largest of those rigidities over the bars that meet it:
  // what the springs at the node are judged against with their own k.
  std::vector<double> node_rigidity;
  // Bounds that let a case whose digits are not in doubt go without a pass
  // over the bars.  A bar's global matrix G has diagonal entries of at most
  // diag_force on a node's translations and diag_moment on its rotations,
  // so a step of strain energy E makes no node force above
  // sqrt(E diag_force) (Cauchy-Schwarz in G's energy product).  The
  // rounding bound of a bar end force (moment) read from displacements of
  // at most U_t (translations) and U_r (rotations) is at most
  // force_by[0] U_t + force_by[1] U_r (moment_by likewise), a spring's at
  // most spring_force_by[0] U_t + spring_force_by[1] U_r, all before the
  // unit roundoff.
  double diag_force = 0.0, diag_moment = 0.0;
  double force_by[2] = {0.0, 0.0}, moment_by[2] = {0.0, 0.0};
  double spring_force_by[2] = {0.0, 0.0}, spring_moment_by[2] = {0.0, 0.0};
};

// The tables of a model whose pipeline holds K, what its sums rounded away
// and the records it was assembled from.
// `extent` is the model's (`bars_extent`).
std::shared_ptr<const Tables> make_tables(const vlx_solver::CscMatrix& k, std::vector<double> rounding,
                                          const std::vector<vlx_assembly::BarKinematics>& bars,
                                          const vlx_assembly::DofMap& map,
                                          const std::vector<vlx_solver::Triplet>& springs,
                                          bool condition_costs_digits, double extent);

// The extent of the model the bars draw: twice the largest distance of a
// bar end from the centroid of the bars taken as lines.  The same however
// the bars are cut, turned or placed, and within twice the largest distance
// between two nodes; 0 without a bar of length.
double bars_extent(const vlx_model::Model& model, const std::vector<vlx_assembly::BarKinematics>& bars);

// The accuracy steps of the cases `live` (indices into cases, rhs and
// outcomes, in increasing order), each starting from its corrected
// solution in outcomes or else its column of `solution`: a case whose
// first step shows its digits are not in doubt keeps its solution; the
// others take steps, their solves done together, and end corrected or
// refused in outcomes.  `imposed`, when given, holds each case's imposed
// support displacements: a case with some is judged on the strain energy
// of the whole motion and on its loads alone, its bars reading the imposed
// values at their fixed DOFs, and always measured by a pass over the bars.
void run_steps(const StaticPipeline& pipeline, const Tables& tables, const std::vector<vlx_model::LoadCase>& cases,
               const std::vector<std::vector<double>>& rhs, const Eigen::MatrixXd& solution,
               const std::vector<size_t>& live, std::vector<GateOutcome>& outcomes,
               const std::vector<ImposedList>* imposed);

}  // namespace accuracy
}  // namespace vlx_analysis::statics
