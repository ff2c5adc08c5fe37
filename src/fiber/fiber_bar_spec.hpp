// The fibre description of one bar, the input of the material-nonlinear
// solve beside the model (its fibres and laws are this component's types,
// which the model records do not hold): its station rule, its fibres in the
// bar's local section axes, their laws and the bar id.
#pragma once
#include <cstdint>

#include "fiber/engine.hpp"
#include "fiber/frame.hpp"

namespace vlx_fiber::matnl {

struct FiberBarSpec {
  frame::StationRule rule;
  engine::Fibers fibers;
  engine::Laws laws;
  int64_t bar = 0;
};

}  // namespace vlx_fiber::matnl
