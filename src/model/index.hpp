// Index: id -> list position maps of a model, built once per analysis and
// valid while the model's lists are unchanged.
#pragma once
#include <cstddef>
#include <optional>
#include <unordered_map>

#include "base/result.hpp"
#include "model/model.hpp"
#include "model/model_error.hpp"

namespace vlx_model {

using IdMap = std::unordered_map<Id, size_t>;

struct Index {
  IdMap nodes;
  IdMap sections;
  IdMap materials;
  IdMap bars;
  IdMap cable_elements;
};

// Position of `id` in the list the map was built from, absent when unknown.
inline std::optional<size_t> lookup(const IdMap& map, Id id) {
  auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The id at list position `pos` of a map (a scan: for messages); 0 when no
// id has that position.
inline Id id_at(const IdMap& map, size_t pos) {
  for (const auto& [id, p] : map)
    if (p == pos) return id;
  return 0;
}

// Builds the maps in the order nodes, sections, materials, bars, cable
// elements; the first repeated id stops the build with DuplicateId.
vlx_base::Result<Index, ModelError> build_index(const Model& model);

}  // namespace vlx_model
