// The arrays of the bar-mesh export gathered from a model and its static
// results: one point per node (model order), one cell per bar whose two end
// nodes exist (model order), a displacement field per case ("disp_case{id}")
// and the six internal forces at the origin end of each kept bar in the first
// case ("N_case0" .. "Mz_case0").
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "io/mesh_export.hpp"
#include "model/model.hpp"

namespace vlx_io {

struct VtuArrays {
  std::vector<MeshPoint> points;
  std::vector<MeshCell> cells;
  std::vector<std::pair<std::string, std::vector<std::array<double, 3>>>> point_vectors;
  std::vector<std::pair<std::string, std::vector<double>>> cell_scalars;

  // Views of the owned fields for the writers.
  std::vector<PointVector> vector_views() const;
  std::vector<CellScalar> scalar_views() const;
};

// Nodes the results lack read zero displacements, bars the first case lacks
// zero forces; it cannot fail.
VtuArrays build_vtu_arrays(const vlx_model::Model& model, const vlx_analysis::statics::StaticResults& results);

}  // namespace vlx_io
