// Lookups of deck records by id for the script writers.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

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

}  // namespace vlx_rk5
