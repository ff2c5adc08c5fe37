// Exact end loads of bars the Hermite functions do not describe: a bar with
// shear areas or a section varying along it.  Its equivalent nodal loads are
// the forces of the bar clamped at both ends, formed by the force method with
// the bar's own flexibility (EA, GJ, EI and the shear areas along it), so
// that the nodes and the end forces of one such element are exact.  Bars
// with a constant section and no shear area keep their Hermite loads.
#pragma once
#include <array>
#include <optional>
#include <vector>

#include "assembly/bar_kinematics.hpp"
#include "elements/frame_types.hpp"
#include "model/force_flow.hpp"
#include "elements/span_action.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

// The action of a bar load on its bar (local axes), absent for loads that
// do not act between the bar's ends or add nothing (an empty range).
std::optional<vlx_elements::SpanAction> span_action_of(const vlx_model::Load& load, const BarKinematics& bar);

// Self weight rho A(xi) g of a bar, as the load of self_weight_local_load:
// an Area action on a 1/P-parabolic section.
vlx_elements::SpanAction self_weight_action(const BarKinematics& bar, const vlx_elements::Vec3d& g);

// Whether some part of the bar (axial, torsion, either bending plane) needs
// the force method.
bool needs_flexibility_closure(const BarKinematics& bar);

// The equivalent nodal loads of `action` on the bar, whatever its section:
// the opposite of the forces of the bar clamped at both ends, by the force
// method with its own flexibility (exact for any strain the integration
// takes exactly).
vlx_elements::Vec12 clamped_action_loads(const BarKinematics& bar, const vlx_elements::SpanAction& action);

// The equivalent nodal loads of a FlowStrain or FlowRigidityStrain action:
// on a constant section without shear areas the Hermite ones, from the
// strain's integrals in closed form (those of the linear strain with the
// same integrals of it and of xi times it, which the Hermite loads alone
// read); on any other bar the clamped ones.
// `integrals`, when given, are flow_strain_integrals of the action's flow.
vlx_elements::Vec12 flow_strain_local_load(const BarKinematics& bar, const vlx_elements::SpanAction& action,
                                           const std::array<double, 3>* integrals = nullptr);
// The integrals of what the parabola through the stations leaves out of a
// flow's actions, per unit coefficient (flow_residual_integrals, its kinks
// and stations formed here): the same for every FlowStrain action of that
// flow, whatever its coefficients and bar.
std::array<double, 3> flow_strain_integrals(const vlx_model::ForceFlow& flow);

// The equivalent nodal loads of a ShearTwistStrain or ShearStepStrain action: on a constant
// section the bar's stiffness times the motion of its extremity the strains
// give (in closed form; a bar without shear areas takes no shear strain),
// on a varying one its clamped forces.
vlx_elements::Vec12 shear_twist_local_load(const BarKinematics& bar, const vlx_elements::SpanAction& action);

// `f`, the Hermite end loads of `action` on the bar, with the parts that
// need it replaced by the exact clamped end loads.
vlx_elements::Vec12 closed_by_flexibility(const BarKinematics& bar, const vlx_elements::Vec12& f,
                                          const vlx_elements::SpanAction& action);

}  // namespace vlx_assembly
