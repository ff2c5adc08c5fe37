// Thin-walled section properties from the wall mid-line: nodes, straight
// branches of constant thickness and closed cells (counter-clockwise loops
// of branches).  Area, centroid and second moments of the mid-line model,
// St-Venant torsion (open strips, Bredt, multi-cell), shear centre and
// warping from the sectorial coordinate, reduced shear areas from the energy
// of the shear flow.  In closed cells the sectorial coordinate and the shear
// flow carry the circulatory flow of the cells, so results do not depend on
// where a loop is cut or how a wall is split.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/stop.hpp"
#include "thinwall/thinwall_error.hpp"

namespace vlx_thinwall {

using Pt = std::array<double, 2>;  // (y, z)

struct Branch {
  size_t a = 0, b = 0;
  double t = 0.0;
};

// A cell entry: branch index and sign (negative: run from b to a).
using CellEntry = std::pair<size_t, int>;

struct ThinWallProperties {
  double area = 0.0;
  Pt centroid{};
  double iy = 0.0, iz = 0.0, iyz = 0.0;
  double j = 0.0;
  std::optional<double> a_sy, a_sz;
  std::array<double, 3> principal{};  // angle, I1, I2
  Pt shear_centre{};                  // offset from the centroid
  double warping_constant = 0.0;
};

enum class ShearAxis { Y, Z };

struct WallGraph {
  std::vector<Pt> nodes;
  std::vector<Branch> branches;
  std::vector<std::vector<CellEntry>> cells;

  // `stop` is asked between the rows and sweeps of the solves (a stopped
  // call fails with the Interrupted kind).
  vlx_base::Result<ThinWallProperties, ThinWallError> properties(
      vlx_base::StopCheck& stop = vlx_base::StopCheck::never()) const;
  vlx_base::Result<double, ThinWallError> cell_area(size_t cell) const;
};

double cell_perimeter_compliance(const WallGraph& g, size_t cell);
// Cell flows of unit twist: 2A/sum(L/t) for one cell, K q = 2A for several.
vlx_base::Result<std::vector<double>, ThinWallError> cell_flows(
    const WallGraph& g, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
// One sectorial coordinate per node (NaN where no chain reaches node 0),
// closed-section increments where cells exist.
vlx_base::Result<std::vector<double>, ThinWallError> nodal_omega(
    const WallGraph& g, double pole_y, double pole_z, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

struct SectionGeometry {
  double area = 0.0;
  Pt centroid{};
  double iy = 0.0, iz = 0.0, iyz = 0.0;
};
vlx_base::Result<std::optional<double>, ThinWallError> reduced_shear(
    const WallGraph& g, const SectionGeometry& geo, ShearAxis axis,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// 0.5 atan2(2 Iyz, Iz - Iy) with I1 >= I2.
std::array<double, 3> principal_axes(double iy, double iz, double iyz);

}  // namespace vlx_thinwall
