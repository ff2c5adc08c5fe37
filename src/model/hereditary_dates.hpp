// Date grids on which hereditary creep is stepped: a geometric "aging" grid
// that refines just after loading, and an even "construction" grid.
#pragma once
#include <vector>

#include "base/result.hpp"
#include "model/hereditary_error.hpp"

namespace vlx_model::hereditary {

// Dates after `start` up to and including `end`, in blocks of four equal
// steps starting at d0 and doubling block after block.  At most 100000
// dates below `end` are produced.
vlx_base::Result<std::vector<double>, HereditaryError> aging_dates(double start, double end,
                                                                  double d0);

// Equal steps of 4 to 8 days from `start` to `end` (one step for spans of at
// most 4 days, none for an empty span).
vlx_base::Result<std::vector<double>, HereditaryError> construction_dates(double start,
                                                                         double end);

}  // namespace vlx_model::hereditary
