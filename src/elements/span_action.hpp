// SpanAction: one thing acting between the ends of a bar, in local axes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

namespace vlx_model {
struct ForceFlow;
}

namespace vlx_elements {

class PressureShape;

struct SpanAction {
  enum class Kind : uint8_t {
    Load, Strain, Jump, Area, RigidityStrain, ShapeStrain, Pressure, Couple, Flow, FlowStrain, FlowRigidityStrain,
    ShearTwistStrain, ShearStepStrain
  };
  Kind kind = Kind::Load;
  // Relative abscissae, lo <= hi; a point action has lo == hi.
  double lo = 0.0, hi = 0.0;
  // Load: force per unit length in local axes on [lo, hi], component k
  //   (x, y, z) = c[3k] + c[3k+1] xi + c[3k+2] xi^2, xi over the whole bar;
  //   a point force (lo == hi) holds its components in c[0], c[3], c[6].
  // Strain: imposed (eps_x, kappa_x, kappa_y, kappa_z) = (u', twist rate,
  //   w'', v'') on [lo, hi], strain k = c[3k] + c[3k+1] xi + c[3k+2] xi^2.
  // Jump: at lo the extremity side moves against the origin side by
  //   (axial gap, twist, jump of w', jump of v', slip along y, slip along z)
  //   = c[0..5].
  // Area: force per unit length in local axes on [lo, hi], component k
  //   (x, y, z) = c[k] A(xi), A the area of the bar's own section along it
  //   (c a weight per unit volume): the self weight of a varying section.
  // RigidityStrain: imposed strain k = (c[3k] + c[3k+1] xi + c[3k+2] xi^2)
  //   / R_k(xi) on [lo, hi], R = (EA, GJ, EIy, EIz) of the bar's own section
  //   at xi (0 where R_k is 0): the strains a set of actions gives, divided
  //   by the rigidities along a varying bar, as creep imposes them.
  // ShapeStrain: on a varying bar, imposed (eps_x, kappa_y, kappa_z) =
  //   (c[0] g0 + c[3] h, c[1] g1 + c[4] h, c[2] g1 + c[5] h) / (EA, EIy, EIz)
  //   at xi, with g0 = int_0^xi A, g1 = int_0^xi (xi - s) A(s) ds and
  //   h = xi^3, each less its parabola through xi = 0, 0.5, 1: what the
  //   parabola of the creep strains leaves out of the actions of a load
  //   following the area or varying linearly along the bar.
  // Pressure: force per unit length in local axes on [lo, hi], component k
  //   (x, y, z) = c[k] q(xi), and torque per unit length about local x
  //   c[3] q(xi), q the wind's velocity pressure along the bar (`pressure`):
  //   the mean wind's drag, lift and torque.
  // Couple: a couple (mx, my, mz) = c[0..2] in local axes on the bar at the
  //   end lo == hi (0 or 1), inside any release there: every cut reads it
  //   on that end's side (a tendon anchored off the axis at a released end).
  // Flow: the loads between the ends of a tendon force varying along the
  //   bar (`flow`, elements/force_flow.hpp) over [0, 1]: its axial flow times
  //   c[0] along x, its transverse load and kink forces times c[1] along y
  //   and times c[2] along z (a tendon's scale times its direction, so that
  //   they scale and add as the others' do over the same record).
  // FlowStrain: imposed (eps_x, kappa_y, kappa_z) = (c[0] a, c[1] b, c[2] b)
  //   over [0, 1], (a, b) what the parabola through xi = 0, 0.5 and 1 leaves
  //   out of the actions of the force flow `flow` along the bar
  //   (flow_residual_unit, elements/flow_strain.hpp): the part of the creep
  //   strains of a bar carrying a tendon force varying along it beyond the
  //   parabola of its actions.
  // FlowRigidityStrain: the same divided by (EA, EIy, EIz) of the bar's own
  //   section at xi (0 where it is 0), on a varying bar.
  // ShearTwistStrain: imposed twist rate and shear strains along z and y
  //   on [lo, hi], each (c[3k] + c[3k+1] xi + c[3k+2] xi^2) / R_k(xi) for
  //   k = 1, 2, 3, R = (GJ, G Asz, G Asy) of the bar's own section at xi (0
  //   where R_k is 0; c[0..2] unused): the torque and shear forces times the
  //   creep factor, as creep imposes their strains beside the curvatures.
  // ShearStepStrain: the same beyond a concentrated force at lo (hi = 1),
  //   the shear strain of its force, which steps there: at lo itself the
  //   origin side's strain is read, as the statics read a cut at a
  //   concentrated force, so it does not join the strains over the whole bar
  //   even where lo = 0.
  std::array<double, 12> c{};
  // The pressure a Pressure action follows (elements/pressure_load.hpp);
  // null for the other kinds.  Its coefficients scale and add as the
  // others' do, over the same pressure.
  std::shared_ptr<const PressureShape> pressure;
  // The record a Flow, FlowStrain or FlowRigidityStrain action follows;
  // null for the other kinds.
  std::shared_ptr<const vlx_model::ForceFlow> flow;

  // Whether two actions act along the bar alike, so that their
  // coefficients add: the same kind on the same stretch, following the
  // same pressure or the same force flow.
  bool same_shape(const SpanAction& o) const;
  bool operator==(const SpanAction& o) const { return same_shape(o) && c == o.c; }
};

}  // namespace vlx_elements
