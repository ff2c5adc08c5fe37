// The three stages of FiberMesh::build after validation, apart so a
// benchmark can time them: the Delaunay neighbour sets, the clipped cells
// with their facet tables, and the links and boundary facets; and the
// length scale both mesh builders take their tolerances from.
#pragma once
#include <map>
#include <set>
#include <vector>

#include "fiber/mesh.hpp"

namespace vlx_fiber::mesh::steps {

// The diagonal of the polygon's bounding box: the length its tolerances
// scale with.
double box_diagonal(const std::vector<Point>& poly);

// Ordered neighbour sets from the Delaunay triangles of the germs; every
// germ neighbours every other when the triangulation is empty.
// `stop` is asked between germs; a stopped call returns incomplete sets.
std::vector<std::set<size_t>> delaunay_neighbours(const std::vector<Point>& germs,
                                                  vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

struct Cell {
  double area = 0.0;
  std::map<size_t, double> to_germ;  // facet length toward neighbour j
  std::map<size_t, double> on_edge;  // facet length on polygon edge k
};

// Each germ's cell: the polygon clipped by the bisectors of its neighbours
// in ascending order; a cell left with two vertices or fewer is abandoned.
// `stop` is asked between germs; a stopped call returns incomplete cells.
std::vector<Cell> clip_cells(const std::vector<Point>& polygon, const std::vector<Point>& germs,
                             const std::vector<std::set<size_t>>& neighbours,
                             vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Links (mean of the two half-slots), boundary facets and neighbour lists,
// culled at min_facet_eff; fills everything of `mesh` but polygon, germs
// and min_facet.
void connect(FiberMesh& mesh, const std::vector<Cell>& cells, double min_facet_eff);

}  // namespace vlx_fiber::mesh::steps
