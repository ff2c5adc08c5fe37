// A bar on a Winkler bed solved as a beam on an elastic foundation: along
// each line the bed acts on (axial, torsion, the two bending planes) the
// state of displacements and internal forces obeys a linear differential
// equation, integrated on short pieces by 4-stage Gauss collocation (order
// 8, each piece kept within a quarter of the bed's characteristic length,
// so the result matches the closed forms of Hetenyi's functions to
// rounding) and condensed to the bar's end DOFs.  The stiffness, the clamped
// end forces of any span action and the values at any abscissa all come
// from the same pieces, so that end forces, nodes and values along the bar
// agree.  Lines without a bed are left to the ordinary element.
#pragma once
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "elements/frame_types.hpp"
#include "elements/span_action.hpp"
#include "model/model.hpp"

namespace vlx_elements {

// One stretch of bed on the bar: distances from the origin, a < b.
struct BedStretch {
  double a = 0.0, b = 0.0;
  vlx_model::SoilProps k;
  bool operator==(const BedStretch&) const = default;
};

// The stretches of a bar's bed: zone i from the previous zone's end (0 for
// the first) to its own, clamped to [0, L]; empty spans are dropped.
std::vector<BedStretch> bed_stretches(const std::vector<vlx_model::SoilZone>& zones, double L);

// Lines of the bar in the order axial, torsion, plane x-y, plane x-z.
enum class BedLine : int { Axial = 0, Torsion = 1, PlaneXY = 2, PlaneXZ = 3 };
inline constexpr std::array<BedLine, 4> kBedLines{BedLine::Axial, BedLine::Torsion, BedLine::PlaneXY,
                                                  BedLine::PlaneXZ};

// Local DOFs of a line at one end (the first `count` entries), in the order
// of its displacement state: axial (u), torsion (thx), plane x-y (v, thz),
// plane x-z (w, thy).  The same indices name its internal forces (N, Mx,
// (Ty, Mz), (Tz, My)) in [N, Ty, Tz, Mx, My, Mz] order.
struct LineDofs {
  int count = 0;
  std::array<int, 2> origin{}, extremity{};
};
LineDofs line_dofs(BedLine line);

struct BedBar {
  double length = 0.0;
  // Rigidities of a constant section, or the mid-span values of a varying
  // one (then read along the bar from `varying` with e and g).
  double ea = 0.0, gj = 0.0, eiy = 0.0, eiz = 0.0;
  double e = 0.0, g = 0.0;
  std::optional<vlx_model::SectionKind> varying;
  std::vector<BedStretch> bed;
  // Lines solved here: a bed modulus not 0 somewhere on the bar and a
  // rigidity not 0.
  std::array<bool, 4> exact{};

  bool any_exact() const { return exact[0] || exact[1] || exact[2] || exact[3]; }
  bool operator==(const BedBar&) const = default;
};

// Fills `exact` from the bed and the mid-span rigidities.
void mark_exact_lines(BedBar& bar);

// The bar's local stiffness on its exact lines (bed included), zero on the
// other rows and columns.
Mat12 bed_stiffness(const BedBar& bar);

// The whole local stiffness of the bar before releases: `k0`, the bar's own,
// with its exact lines replaced by bed_stiffness; a line whose bed has no
// rigidity to work with (a bar without bending or axial stiffness) gets the
// consistent Hermite block of its bed instead.
Mat12 stiffness_on_bed(const Mat12& k0, const BedBar& bar);

// The forces on the bar clamped at both ends under `actions` (local axes),
// on the exact lines; zero elsewhere.  A tendon force flow among them holds
// the couple of the force's change alone (flow_couple_part, the force
// itself comes as pieces of load): it bends no line and adds its shear.
Vec12 bed_clamped_forces(const BedBar& bar, const std::vector<SpanAction>& actions);

// Internal forces [N, Ty, Tz, Mx, My, Mz] (N tension-positive) and local
// displacements [u, v, w, thx, thy, thz] (thy = -dw/dx, thz = dv/dx) at xi
// strictly inside the bar, on the exact lines (other entries 0), from the
// bar's local end displacements `d` and `actions`.  At the abscissa of a
// point action the origin side is read.
struct BedValues {
  std::array<double, 6> forces{};
  std::array<double, 6> disp{};
};
BedValues bed_values_at(const BedBar& bar, const Vec12& d, const std::vector<SpanAction>& actions, double xi);
// The same at each of `xis` (each strictly inside the bar), bit for bit as
// read one by one: the pieces of the bar's mesh are integrated once for all
// of them, and the condensation from the origin is shared where a place's
// own would take the same steps.
std::vector<BedValues> bed_values_along(const BedBar& bar, const Vec12& d, const std::vector<SpanAction>& actions,
                                        std::span<const double> xis);

// Total of the applied forces of `actions` along local x, y, z, and their
// first moments (the integral of the force times its distance x from the
// origin, with the couples of a tendon force's change, about z for the
// forces along y and about -y for those along z).  `section`: the bar's own
// when it varies (Area actions need it).
std::array<double, 3> action_force_total(const std::vector<SpanAction>& actions, double length,
                                         const vlx_model::SectionKind* section = nullptr);
std::array<double, 3> action_force_moment(const std::vector<SpanAction>& actions, double length,
                                          const vlx_model::SectionKind* section = nullptr);

}  // namespace vlx_elements
