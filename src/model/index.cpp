// Building the id index of a model.
#include "model/index.hpp"

#include <string>
#include <vector>

namespace vlx_model {

namespace {

// Maps the ids of five record lists to their list positions, one map per list. build_index fills
// the maps in turn and returns at the first error, so a caller gets either a complete index or the
// error.
template <class Rec>
vlx_base::Status<ModelError> fill(IdMap& map, const std::vector<Rec>& list, const char* kind_word) {
  // Sized up front so the fill never rehashes.
  map.reserve(list.size());
  for (size_t k = 0; k < list.size(); ++k) {
    const Id id = list[k].id;
    // emplace keeps the earlier entry and reports false when the id is taken: ids 7, 9, 7 stop at
    // k = 2.
    if (!map.emplace(id, k).second) return vlx_base::Err{ModelError::duplicate_id(id, kind_word)};
  }
  return vlx_base::Unit{};
}

}  // namespace

vlx_base::Result<Index, ModelError> build_index(const Model& model) {
  Index index;
  if (auto s = fill(index.nodes, model.nodes, "node"); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.sections, model.sections, "section"); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.materials, model.materials, "material"); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.bars, model.bars, "bar"); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.cable_elements, model.cable_elements, "cable element"); !s)
    return vlx_base::Err{s.error()};
  return index;
}

}  // namespace vlx_model
