// Tables of the dynamic RESU items: modes, spectral base shears and buckling
// multipliers.
#pragma once
#include <vector>

#include "output/ir.hpp"
#include "output/render.hpp"

namespace vlx_analysis::dynamics {
struct ModalResult;
struct SpectralResponse;
}  // namespace vlx_analysis::dynamics

namespace vlx_output::dynamic {

struct DynamicInputs {
  const std::vector<double>* buckling = nullptr;  // ascending multipliers
  const vlx_analysis::dynamics::ModalResult* modal = nullptr;
  const vlx_analysis::dynamics::SpectralResponse* spectral = nullptr;
};

// The block's dynamic items in block order; an item whose input is absent
// gives no table.
std::vector<render::Table> eval_resu_dynamic(const ir::ResuBlock& block, const DynamicInputs& inputs);

}  // namespace vlx_output::dynamic
