// Gathering the bar-mesh arrays.
#include "io/mesh_arrays.hpp"

#include <unordered_map>
#include <unordered_set>

#include "analysis/statics/bar_reads.hpp"
#include "text/format.hpp"

namespace vlx_io {

// Gathers mesh geometry and result fields into arrays that line up by position. build_vtu_arrays
// first maps node ids to point indices, then uses that map to turn bars into cells, and only then
// fills one displacement field and twelve force fields per case. The list of kept bars follows the
// same order as the cells, so that each force value lands on its own bar. case_keys supplies the
// suffixes that keep field names distinct between cases.
std::vector<PointVector> VtuArrays::vector_views() const {
  std::vector<PointVector> out;
  out.reserve(point_vectors.size());
  for (const auto& [name, values] : point_vectors) out.push_back({name, values});
  return out;
}

std::vector<CellScalar> VtuArrays::scalar_views() const {
  std::vector<CellScalar> out;
  out.reserve(cell_scalars.size());
  for (const auto& [name, values] : cell_scalars) out.push_back({name, values});
  return out;
}

std::vector<std::string> case_keys(const vlx_analysis::statics::StaticResults& results,
                                   std::span<const std::string> labels) {
  std::vector<std::string> keys;
  keys.reserve(results.cases.size());
  std::unordered_set<std::string> taken;
  for (size_t c = 0; c < results.cases.size(); ++c) {
    std::string key;
    // labels may be shorter than the cases; those beyond its end are treated like empty labels.
    if (c < labels.size() && !labels[c].empty()) key = labels[c];
    else if (results.cases[c].case_id >= 0) key = vlx_text::format("case{}", results.cases[c].case_id);
    else key = vlx_text::format("state{}", c);
    // A suffixed key may itself be an earlier label ("a", "a#2", "a"): the
    // suffix is added again until the key is free.
    while (!taken.insert(key).second) key = vlx_text::format("{}#{}", key, c);
    // For the labels "a", "a#2", "a" the third case tries "a", then "a#2", and settles on "a#2#2".
    keys.push_back(std::move(key));
  }
  return keys;
}

VtuArrays build_vtu_arrays(const vlx_model::Model& model, const vlx_analysis::statics::StaticResults& results,
                           std::span<const std::string> labels) {
  VtuArrays a;
  // Cells refer to points by position, while bars name nodes by id; this map translates between
  // them.
  std::unordered_map<int64_t, size_t> index;
  index.reserve(model.nodes.size());
  a.points.reserve(model.nodes.size());
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const vlx_model::Node& n = model.nodes[i];
    index[n.id] = i;  // a repeated id keeps its last position
    a.points.push_back({n.pos.x, n.pos.y, n.pos.z});
  }
  std::vector<const vlx_model::Bar*> kept;
  kept.reserve(model.bars.size());
  for (const vlx_model::Bar& b : model.bars) {
    auto i1 = index.find(b.n1);
    auto i2 = index.find(b.n2);
    // A bar with an unknown end gets neither a cell nor a place in kept; pushing to just one of
    // the two would shift every later force value.
    if (i1 == index.end() || i2 == index.end()) continue;
    a.cells.push_back({i1->second, i2->second});
    kept.push_back(&b);
  }
  const std::vector<std::string> keys = case_keys(results, labels);
  for (size_t c = 0; c < results.cases.size(); ++c) {
    // These names are references into the new element, so nothing may be appended to point_vectors
    // while they are in use.
    auto& [name, values] = a.point_vectors.emplace_back();
    name = "disp_" + keys[c];
    values.reserve(model.nodes.size());
    for (const vlx_model::Node& n : model.nodes) {
      std::array<double, 3>& v = values.emplace_back();
      // Looked up by id, not position, so points that share an id get the same displacements.
      for (size_t k = 0; k < 3; ++k) v[k] = results.node_disp(c, n.id, k).value_or(0.0);
    }
  }
  static constexpr const char* kComponents[6] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};
  static constexpr std::pair<const char*, double> kEnds[2] = {{"origin", 0.0}, {"extremity", 1.0}};
  for (size_t c = 0; c < results.cases.size(); ++c)
    for (const auto& [end, xi] : kEnds)
      for (size_t k = 0; k < 6; ++k) {
        // Fields run by case, then end, then component: for a first case keyed "case1",
        // N_origin_case1 to Mz_origin_case1 come before N_extremity_case1.
        auto& [name, values] = a.cell_scalars.emplace_back();
        name = vlx_text::format("{}_{}_{}", kComponents[k], end, keys[c]);
        values.reserve(kept.size());
        for (const vlx_model::Bar* b : kept) {
          // The ends are readable in every case, envelope extremes included.
          const auto bf = results.bar_position(c, b->id);
          // A bar this case lacks still gets a 0.0, because the field needs exactly one value per
          // cell.
          values.push_back(bf ? vlx_analysis::statics::case_force_at(results.cases[c], *bf, k, xi).value() : 0.0);
        }
      }
  return a;
}

}  // namespace vlx_io
