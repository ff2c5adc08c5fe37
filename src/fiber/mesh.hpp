// Voronoi fibre meshes of section polygons.  Each fibre is a germ with the
// area of its Voronoi cell clipped to the polygon; the mesh also records the
// facet shared by each pair of adjacent cells (with the germ distance) and
// each cell's facet on every polygon edge (with the distance to the edge),
// the finite-volume network of the section heating.  A cell is clipped only
// against its Delaunay neighbours; ordered containers keep every list
// independent of hashing, so equal input gives an identical mesh.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/stop.hpp"

namespace vlx_fiber::mesh {

using Point = std::pair<double, double>;  // (y, z), m

struct MeshLink {
  size_t i = 0, j = 0;  // i < j
  double facet = 0.0;
  double distance = 0.0;
};

struct BoundaryFacet {
  size_t fibre = 0;
  size_t edge = 0;
  double facet = 0.0;
  double distance = 0.0;  // germ to the edge's line, positive inside
};

struct MeshError {
  enum class Kind {
    NoGerm,
    NonFinite,
    Degenerate,
    Clockwise,
    NonConvex,
    GermOutside,
    Coincident,
    TilingInvariant,
    TooManyCells,
    Interrupted,
  };
  Kind kind = Kind::NoGerm;
  size_t first = 0, second = 0;  // GermOutside: first; Coincident: smaller, larger
  double spacing = 0.0;          // TooManyCells
  std::string message() const;
};

// The cap on the grid candidates of one germ grid.
inline constexpr double kMaxGridCells = 10000000.0;

// Cell centres of the regular grid fitted to the polygon's box with steps at
// most `spacing`, kept when strictly inside, rows of increasing z, each by
// increasing y.  `spacing` must be finite and > 0 (callers check it);
// refuses a grid of more than 10^7 cells.
vlx_base::Result<std::vector<Point>, MeshError> grid_germs(const std::vector<Point>& polygon, double spacing);

struct FiberMesh {
  std::vector<Point> polygon;
  std::vector<Point> germs;
  std::vector<double> areas;
  std::vector<MeshLink> links;
  std::vector<BoundaryFacet> boundary_facets;
  std::vector<bool> on_boundary;
  std::vector<std::vector<std::pair<size_t, double>>> neighbours;
  double min_facet = 0.0;

  // A convex counter-clockwise polygon with given germs; `stop` is asked
  // between germs (a stopped build fails with the Interrupted kind).
  static vlx_base::Result<FiberMesh, MeshError> build(const std::vector<Point>& polygon,
                                                      const std::vector<Point>& germs, double min_facet,
                                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
  // Any simple counter-clockwise polygon, germs on a grid of `spacing`;
  // a non-convex polygon is cut into triangles meshed apart (no link and no
  // boundary facet crosses a seam).
  static vlx_base::Result<FiberMesh, MeshError> build_section(const std::vector<Point>& polygon, double spacing,
                                                              double min_facet);

  double total_area() const;
};

}  // namespace vlx_fiber::mesh
