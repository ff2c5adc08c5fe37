// Deformation of one bar under what acts between its ends: the internal
// forces by the equilibrium of the part on one side of a cut, and the
// strains (M/EI, T/GAs, N/EA, Mx/GJ plus imposed strains and dislocation
// jumps) integrated along the bar with its own rigidities, which may vary.
// The recovery of values along a bar and the clamped end forces of the load
// assembly both build on it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "elements/area_load.hpp"
#include "elements/flow_strain.hpp"
#include "elements/force_flow.hpp"
#include "elements/frame_types.hpp"
#include "elements/span_action.hpp"
#include "model/model.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_elements {

using SpanCubic = std::array<double, 4>;

// Distributed actions on [lo, hi] as cubics in xi: forces along local x, y,
// z and a torque about x.  A whole-line piece acts on the whole line (it
// extrapolates beyond the ends).
struct SpanPiece {
  double lo = 0.0, hi = 0.0;
  bool whole_line = false;
  std::array<SpanCubic, 4> c{};
};

// A force per unit length c[k] A(xi) along local x, y, z on [lo, hi], A the
// area of the bar's own section.
struct SpanAreaPiece {
  double lo = 0.0, hi = 0.0;
  std::array<double, 3> c{};
  AreaMoments moments;
};

// A force per unit length c[k] q(xi) along local x, y, z and a torque
// c[3] q(xi) about x on [lo, hi], q the wind's velocity pressure along the
// bar.
struct SpanPressurePiece {
  double lo = 0.0, hi = 0.0;
  std::array<double, 4> c{};
  std::shared_ptr<const PressureShape> pressure;
};

// The loads of a tendon force varying along the bar (a Flow action): its
// axial flow times c[0] along x, its transverse loads times c[1] along y and
// c[2] along z; `whole` their sums over the whole bar, `origin` the flow's
// values the sums at each cut are measured from.
struct SpanFlow {
  std::shared_ptr<const ForceFlow> flow;
  std::array<double, 3> c{};
  FlowSide whole;
  FlowOrigin origin;
};

struct SpanPointForce {
  double at = 0.0;
  std::array<double, 3> f{};
};

// Equilibrium of the part of the bar on one side of a cut, from its end
// forces (local, 12, the forces on the bar at its ends) and its span forces.
class SpanStatics {
 public:
  enum class Side : uint8_t { Nearer, Origin, Extremity };

  SpanStatics(double length, const std::array<double, 12>& f) : L_(length), f_(f) {}

  void add(const SpanPiece& p) { pieces_.push_back(p); }
  void add(const SpanPointForce& p) { points_.push_back(p); }
  // Every Load, Area, Pressure, Couple and Flow action of the list; `section` is the
  // bar's own when it varies along the bar (an Area action needs it).
  void add_loads(const std::vector<SpanAction>& actions, const vlx_model::SectionKind* section = nullptr);
  std::array<double, 12>& end_forces() { return f_; }
  // The couples on the bar at its origin, local (mx, my, mz).
  const std::array<double, 3>& origin_couple() const { return couple_or_; }

  // [N, Ty, Tz, Mx, My, Mz] at xi, N tension-positive.  Nearer: from the
  // origin up to xi = 0.5, from the extremity beyond, so that each end reads
  // its own end force; at a point force's abscissa the origin side's value.
  std::array<double, 6> at(double xi, Side side = Side::Nearer) const;
  // The same (Nearer) at each of `xis`, in one sweep of the pieces: for a
  // bar carrying many pieces, such as a strand whose force varies along it.
  std::vector<std::array<double, 6>> along(std::span<const double> xis) const;

 private:
  // [N, Ty, Tz, Mx, My, Mz] at xi from the pieces' sums on the side read,
  // the other actions added.
  std::array<double, 6> finish(double xi, bool from_origin, double (&force)[4], double (&arm)[4]) const;
  // The same with the point forces on the side already summed: their forces
  // `pf` and their forces times their distance to the cut `pm` (per L).
  std::array<double, 6> finish(double xi, bool from_origin, double (&force)[4], double (&arm)[4],
                               const double (&pf)[3], const double (&pm)[3]) const;

  // What the force flows on the side read add to the sums.
  void add_flows(double xi, bool from_origin, double (&force)[4], double (&arm)[4]) const;

  double L_;
  std::array<double, 12> f_;
  std::vector<SpanFlow> flows_;
  std::vector<SpanPiece> pieces_;
  std::vector<SpanAreaPiece> area_pieces_;
  std::vector<SpanPressurePiece> pressure_pieces_;
  std::vector<SpanPointForce> points_;
  std::array<double, 3> couple_or_{}, couple_ex_{};
};

// Rigidities of a bar: the mid-span values, which also say which actions
// are active (a zero rigidity leaves its strain out), and the section when
// it varies along the bar.  gasy, gasz: 0 without shear deformation.
struct SpanRigidity {
  double length = 0.0;
  double ea = 0.0, gj = 0.0, eiy = 0.0, eiz = 0.0, gasy = 0.0, gasz = 0.0;
  double e = 0.0, g = 0.0;
  const vlx_model::SectionKind* varying = nullptr;
};

// Integrals over a range of each strain (axial, twist rate, w'', v'', shear
// strains along y and z) and of xi times the two curvatures.
struct SpanIntegrals {
  double ax = 0.0, tw = 0.0, kw = 0.0, kv = 0.0, gv = 0.0, gw = 0.0, kw1 = 0.0, kv1 = 0.0;
  void add(const SpanIntegrals& o, double sign);
};

// Generalized strains at xi (eps, twist rate, w'', v'') and the shear strains.
struct SpanStrains {
  double ax = 0.0, tw = 0.0, kw = 0.0, kv = 0.0, gv = 0.0, gw = 0.0;
};

// What the strains and jumps add between 0 and xi: axial and twist
// displacements, and per bending plane the deflection and the rotation of
// the section (slope less shear strain).
struct SpanAccrued {
  double u = 0.0, tx = 0.0, v = 0.0, sv = 0.0, w = 0.0, sw = 0.0;
};

class SpanDeformation {
 public:
  // `statics` holds the forces; `actions` the strains and jumps (and loads,
  // which it passes over).
  SpanDeformation(const SpanRigidity& r, SpanStatics statics, const std::vector<SpanAction>& actions)
      : r_(r), st_(std::move(statics)), actions_(actions) {
    if (r_.varying) pieces_ = vlx_model::rigidity_pieces(*r_.varying);
    form_flow_stations();
  }

  SpanStrains at(double xi) const;
  // Gauss-Legendre over [a, b]; a varying section piece by piece, on the
  // pieces its stiffness is integrated over (rigidity_pieces).
  SpanIntegrals integrate(double a, double b) const;
  // Integrals over [0, 1] and over [0, xi] (xi may lie outside [0, 1]),
  // taken piecewise between the ends, 0.5, xi, every action's ends (and the
  // cuts of the section's area under an Area action) and the given extra
  // breakpoints.
  std::pair<SpanIntegrals, SpanIntegrals> integrate_to(double xi, const std::vector<double>& extra_cuts) const;
  SpanAccrued accrued(const SpanIntegrals& in, double xi) const;
  const SpanStatics& statics() const { return st_; }

 private:
  SpanRigidity r_;
  SpanStatics st_;
  const std::vector<SpanAction>& actions_;
  std::vector<double> pieces_;  // of a varying section; empty otherwise
  // The stations of each flow strain's record, by the action's position.
  std::vector<std::pair<size_t, FlowStations>> flow_stations_;
  void form_flow_stations();
};

// Forces on a bar clamped at both ends (local, 12) under `actions`, by the
// force method: the extremity's displacements of the bar clamped at the
// origin alone, integrated with its own rigidities, closed by the
// extremity block of `k` (the bar's local stiffness before releases), and
// the origin's forces by equilibrium.  Consistent with `k` as far as its
// flexibility and the integration here agree.
std::array<double, 12> clamped_end_forces(const SpanRigidity& r, const std::vector<SpanAction>& actions,
                                          const Mat12& k);

}  // namespace vlx_elements
