// The fire section of a converted script: a transient thermal history of
// every fire cross-section a heated bar uses, then one structural fire solve.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "rk5/deck.hpp"

namespace vlx_rk5 {

// The Python expression of the exposure curve of EXPOSITION `id` and its
// surface resistance; ("None", 0.0) for an unknown id or an adiabatic face.
std::pair<std::string, double> fire_exposure_py(const std::vector<ExpositionDef>& expositions, int64_t id);

}  // namespace vlx_rk5
