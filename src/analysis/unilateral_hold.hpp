// Whether the compression-only (unilateral) supports of a linear analysis
// hold.  The linear routes (phasing stages, buckling pencils) block a
// unilateral DOF both ways; their answer is that of the structure only
// where the reaction the support carries there has the sign it admits.
// These checks find the first DOF where it has not, so that the route
// refuses by name instead of answering for a structure pulled onto a prop
// or held by a stop it would leave.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assembly/node_rotations.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis {

// One blocked DOF of a unilateral support: its node (id and position in
// the model's node list), the component and the sign of the reaction it
// admits (+1: R >= 0, -1: R <= 0), and the node's axes where a support
// turns them (the component and its reaction are along those axes).
struct UnilateralDof {
  int64_t node = 0;
  size_t node_pos = 0;
  size_t dof = 0;
  double sign = 1.0;
  std::optional<vlx_assembly::NodeRotation> frame;
};

// The unilateral DOFs of `supports`, in list order then DOF order, each in
// the axes the supports of `frames` (the model's) give its node; a support
// whose node `nodes` does not know is skipped.
std::vector<UnilateralDof> unilateral_dofs(std::span<const vlx_model::Support> supports,
                                           std::span<const vlx_model::Support> frames,
                                           const vlx_model::IdMap& nodes);

// The reactions below are full-layout vectors in global axes (6 per node),
// read at each DOF along its node's axes.
// The first DOF whose reaction (full layout, 6 per node) has the sign the
// support cannot carry, beyond rounding (1e-9 of the largest reaction of
// the same kind, forces or moments), and that reaction.
struct UnilateralPull {
  UnilateralDof dof;
  double reaction = 0.0;
};
std::optional<UnilateralPull> unilateral_pull(const std::vector<UnilateralDof>& dofs,
                                              const std::vector<double>& reactions);

// The refusal of a phasing stage `where` ("stage 3", "event 4 (Charg at
// day 28)") whose accumulated state pulls on a unilateral support.
std::string unilateral_stage_refusal(const std::string& where, const UnilateralPull& pull);

// The buckling check.  Under the load the pencil amplifies, the reactions
// are r0 + lambda r1 (r0: the locked-in state, empty for none; r1: the
// amplified load).  A unilateral DOF is taken as blocked only where that
// reaction holds it from lambda = 0 up to the first multiplier `first`
// (infinite: the pencil found none): engaged, with the sign it admits.  The
// text of the refusal of the first DOF where it does not, `route` naming the
// analysis ("buckling", "buckling-on-state", "lambda-bisection"); none when
// every DOF holds.  `u0` (full layout; empty: none) is the displacement of
// a saved state that may have lifted a support off (a solve_uplift case): a
// DOF the state moves off its seat without pressing it is not engaged, and
// the pencil, which holds it where it stands, does not hold it.
std::optional<std::string> unilateral_buckling_refusal(const char* route, const std::vector<UnilateralDof>& dofs,
                                                       const std::vector<double>& r0, const std::vector<double>& u0,
                                                       const std::vector<double>& r1, double first);

}  // namespace vlx_analysis
