// End points and local axes of a bar, as every wind analysis reads them.
#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "analysis/wind/wind_error.hpp"
#include "analysis/wind/wind_field.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

using NodePositions = std::map<vlx_model::Id, vlx_model::Vec3>;

NodePositions node_positions(const vlx_model::Model& model);

struct BarGeometry {
  vlx_model::Vec3 p1, p2;
  double length = 0.0;
  Vec3 ex, ey, ez;
};

// A missing end node (first end first) or a zero-length bar is an error.
vlx_base::Result<BarGeometry, WindError> bar_geometry(const NodePositions& nodes, const vlx_model::Bar& bar);

// The same of the bar's flexible part, between its ends (the nodes moved by
// their rigid offsets), where the bar's loads act: its ends as p1 and p2, its
// length and axes those of the bar's element.  Without offsets, bar_geometry.
vlx_base::Result<BarGeometry, WindError> flexible_geometry(const NodePositions& nodes, const vlx_model::Bar& bar);

// A rigid offset as a vector (none: zero).
Vec3 offset_arm(const std::optional<vlx_model::Vec3>& ecc);

// The translation a displacement vector `u` (global components, the node's
// translation at u[at], its rotation at u[at + 3]) gives the bar end held by
// the rigid offset `ecc` from that node: the node's translation plus its
// rotation crossed with the offset.  Without an offset, the node's
// translation as it stands.
Vec3 end_translation(const std::vector<double>& u, size_t at, const std::optional<vlx_model::Vec3>& ecc);

// The moment about a node of the force f acting at the end of the rigid
// offset `ecc` from it: ecc x f (zero without an offset).
Vec3 offset_moment(const std::optional<vlx_model::Vec3>& ecc, const Vec3& f);

// The stations along a bar's flexible part at which the wind's forces are
// integrated, the same for every wind analysis: 4-point Gauss-Legendre,
// exact for the products of the bar's cubic shapes.  xi is the station's
// relative abscissa, share the part of the length it stands for, and
// [lo, hi] (relative, in order along the bar, covering it) the cell of the
// length nearest to it, over which a kernel that is not smooth between two
// stations of one bar (the coherence of the turbulence) is averaged.
struct BarStation {
  double xi = 0.0, share = 0.0, lo = 0.0, hi = 0.0;
};
inline constexpr size_t kBarStations = 4;
const std::array<BarStation, kBarStations>& bar_stations();

// The motion of a bar's flexible part read with the bar's own shape, from
// the motion u of its end nodes (global components, node translations at
// u[at1], u[at2], rotations 3 further on): the ends carried over the rigid
// offsets, then along the part the axial translation and the twist linear
// between its ends, the translations across it cubic (Hermite on the end
// translations and slopes).  A released end slope is the one the prismatic
// bar takes free of moment there.
struct BarEnds {
  // Local components along the flexible part's axes, [0] at its origin end:
  // translations along x, y, z, twist about x, slopes dv/dx and dw/dx.
  std::array<double, 2> ux{}, uy{}, uz{}, tx{}, sy{}, sz{};
};
BarEnds bar_ends(const std::vector<double>& u, size_t at1, size_t at2, const vlx_model::Bar& bar,
                 const BarGeometry& flex);

// The weights that take a bar's end values to the value at xi across its
// axis in one bending plane: on (v1, s1, v2, s2), end translations and
// slopes, the released slopes condensed out.  Transposed, the nodal forces
// of a unit force across the bar at xi (the slopes' weights its moments).
std::array<double, 4> bending_weights(double xi, double length, bool released_1, bool released_2);

struct BarMotion {
  Vec3 t{};            // global translation
  double twist = 0.0;  // rotation about the bar axis
};
BarMotion motion_at(const BarEnds& e, const vlx_model::Bar& bar, const BarGeometry& flex, double xi);

// The nodal loads (global, six at the origin node then six at the other)
// that do the work of a force f (global) and a torque t about the bar axis
// acting at xi of the bar's flexible part, through the shape motion_at
// reads: what reaches each end of the flexible part, moved to its node with
// the moment of its rigid offset.
std::array<double, 12> consistent_loads(const vlx_model::Bar& bar, const BarGeometry& flex, double xi, const Vec3& f,
                                        double t);

}  // namespace vlx_analysis::wind
