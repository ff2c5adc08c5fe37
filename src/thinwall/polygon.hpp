// Properties of a solid polygonal section with voids: area, centroid,
// central second moments and principal axes (no torsion constant or shear
// areas).  Either winding is accepted for each boundary.
#pragma once
#include <vector>

#include "thinwall/wall_graph.hpp"

namespace vlx_thinwall {

struct PolygonProperties {
  double area = 0.0;
  Pt centroid{};
  double iy = 0.0, iz = 0.0, iyz = 0.0;
  std::array<double, 3> principal{};
};

struct Polygon {
  std::vector<Pt> exterior;
  std::vector<std::vector<Pt>> voids;

  vlx_base::Result<PolygonProperties, ThinWallError> solid_props() const;
};

}  // namespace vlx_thinwall
