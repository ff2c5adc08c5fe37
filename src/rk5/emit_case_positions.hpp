// Load-case positions in the model a converted script solves.  With fire
// scenarios that model keeps only the last scenario's load case, so `res`
// holds fewer cases than the deck: every section that turns a deck case id
// into a result position looks it up here, never in the deck's own list.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "rk5/deck.hpp"

namespace vlx_rk5 {

struct SolvedCases {
  std::vector<int64_t> ids;  // case ids of the solved model, in case order

  // Position of the first solved case with `id`.
  std::optional<size_t> position(int64_t id) const;
};

// The cases of the model the script solves (the deck's own when it has no
// fire scenario).
SolvedCases solved_cases(const Deck& deck);

}  // namespace vlx_rk5
