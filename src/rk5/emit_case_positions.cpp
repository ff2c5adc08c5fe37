/*
 * Lists the load cases the converted script solves and finds a case's position by linear search,
 * the first match winning when ids repeat.
 */
#include "rk5/emit_case_positions.hpp"

namespace vlx_rk5 {

std::optional<size_t> SolvedCases::position(int64_t id) const {
  for (size_t k = 0; k < ids.size(); ++k)
    if (ids[k] == id) return k;
  return std::nullopt;
}

SolvedCases solved_cases(const Deck& deck) {
  SolvedCases out;
  const bool fire = !deck.incendies.empty();
  const int64_t kept = fire ? deck.incendies.back().charg : 0;
  for (const auto& c : deck.model.load_cases)
    if (!fire || c.id == kept) out.ids.push_back(c.id);
  return out;
}

}  // namespace vlx_rk5
