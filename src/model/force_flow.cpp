// The record of a tendon force varying along its bar, as a load.
#include "model/force_flow.hpp"

#include "model/model.hpp"

namespace vlx_model {

bool BarForceFlow::operator==(const BarForceFlow& o) const {
  if (bar != o.bar || scale != o.scale || dir_y != o.dir_y || dir_z != o.dir_z) return false;
  if (flow == o.flow) return true;
  return flow && o.flow && *flow == *o.flow;
}

}  // namespace vlx_model
