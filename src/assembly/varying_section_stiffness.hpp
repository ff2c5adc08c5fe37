// Local elastic stiffness of a bar whose section varies along it, from the
// flexibility of the simply supported bar integrated by 8-point Gauss.
#pragma once
#include "elements/frame_types.hpp"
#include "model/model.hpp"

namespace vlx_assembly {

vlx_elements::Mat12 local_stiffness_varying(const vlx_model::SectionKind& kind, double E, double G, double L);

}  // namespace vlx_assembly
