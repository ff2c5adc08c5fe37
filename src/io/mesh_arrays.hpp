// The arrays of the bar-mesh export gathered from a model and its static
// results: one point per node (model order), one cell per bar whose two end
// nodes exist (model order), and for every case of the results, in case
// order, its displacements on the points ("disp_{key}") and the six internal
// forces at both ends of each kept bar on the cells ("N_origin_{key}" ..
// "Mz_extremity_{key}"), each case under its own key (case_keys).
#pragma once
#include <span>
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

// The key of each case of the results, the one naming rule of every field
// written for it: its label when it has one (an etat label, "final", "min",
// "max"; `labels` holds one text per case, empty for none, or is empty
// itself), else "case{id}" for a load case (id 0 or more), else "state{i}"
// with i its position.  A key an earlier case already took is followed by
// "#{i}" (again, while the result is taken too), so that no field hides
// another.
std::vector<std::string> case_keys(const vlx_analysis::statics::StaticResults& results,
                                   std::span<const std::string> labels);

// Nodes the results lack read zero displacements, bars a case lacks zero
// forces; it cannot fail.
VtuArrays build_vtu_arrays(const vlx_model::Model& model, const vlx_analysis::statics::StaticResults& results,
                           std::span<const std::string> labels = {});

}  // namespace vlx_io
