// Lookups of deck records by id for the script writers.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/model.hpp"

namespace vlx_rk5 {

// First record of each id, in list order.
template <class T>
std::unordered_map<int64_t, const T*> first_by_id(const std::vector<T>& list) {
  std::unordered_map<int64_t, const T*> out;
  out.reserve(list.size());
  for (const T& r : list) out.try_emplace(r.id, &r);
  return out;
}

// The record of `id` in a map from first_by_id, or null.
template <class Map>
auto find_in(const Map& map, int64_t id) -> typename Map::mapped_type {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

// The nodes and bars the script builds.  A deck may name ids it never
// defines (a bar on an undefined node, a load on an undefined bar); the
// script leaves such a bar out and writes a NOTE in place of every call on
// what it does not build, so it never stops on a missing key.
class BuiltIds {
 public:
  explicit BuiltIds(const vlx_model::Model& model);
  bool node(int64_t id) const { return nodes_.count(id) != 0; }
  bool bar(int64_t id) const { return bars_.count(id) != 0; }
  // Why bar `b` of the model is not built (empty when it is).
  std::string why_not(const vlx_model::Bar& b) const;

 private:
  std::unordered_set<int64_t> nodes_, sections_, bars_;
};

// The first bar of a CABLE the script does not build, or null: such a cable
// is left out whole.
template <class Cable>
const int64_t* first_unbuilt_bar(const Cable& c, const BuiltIds& built) {
  for (const int64_t& b : c.bars)
    if (!built.bar(b)) return &b;
  return nullptr;
}

// The NOTE written in place of a call on an id the script does not build:
// "# NOTE: {what} left out: the script builds no {kind} {id}.\n".
std::string left_out_note(const std::string& what, const char* kind, int64_t id);

}  // namespace vlx_rk5
