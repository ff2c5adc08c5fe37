// The Python class `TendonLosses` (the loss-chain inputs of one tensioned
// tendon) and the relaxation-class word parser shared with the timeline.
#pragma once
#include <cstdint>
#include <string>

#include "model/prestress_tendon_losses.hpp"
#include "py/binding/obj.hpp"

namespace vantelorix {

struct PyTendonLosses {
  vlx_model::prestress::TendonLosses losses;
  static PyTypeObject* py_type();
};

// The relaxation class (1, 2 or 3) of a word, compared after ASCII
// lower-casing; raises ValueError "unknown relaxation class '{}' (expected
// 1/2/3)" with the lower-cased text otherwise.
uint8_t parse_relax_class(const std::string& text);

}  // namespace vantelorix
