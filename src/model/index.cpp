// Building the id index of a model.
#include "model/index.hpp"

#include <string>
#include <vector>

namespace vlx_model {

namespace {

template <class Rec, class IdOf>
vlx_base::Status<ModelError> fill(IdMap& map, const std::vector<Rec>& list, const char* kind_word, IdOf id_of) {
  // Sized up front so the fill never rehashes.
  map.reserve(list.size());
  for (size_t k = 0; k < list.size(); ++k) {
    Id id = id_of(list[k]);
    if (!map.emplace(id, k).second) return vlx_base::Err{ModelError::duplicate_id(id, kind_word)};
  }
  return vlx_base::Unit{};
}

}  // namespace

vlx_base::Result<Index, ModelError> build_index(const Model& model) {
  Index index;
  auto by_id = [](const auto& r) { return r.id; };
  if (auto s = fill(index.nodes, model.nodes, "node", by_id); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.sections, model.sections, "section", by_id); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.materials, model.materials, "material", by_id); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.bars, model.bars, "bar", by_id); !s) return vlx_base::Err{s.error()};
  if (auto s = fill(index.cable_elements, model.cable_elements, "cable element", by_id); !s)
    return vlx_base::Err{s.error()};
  return index;
}

}  // namespace vlx_model
