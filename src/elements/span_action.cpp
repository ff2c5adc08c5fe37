// Span actions compared by what acts along the bar.
#include "elements/span_action.hpp"

#include "elements/pressure_load.hpp"
#include "model/force_flow.hpp"

namespace vlx_elements {

bool SpanAction::same_shape(const SpanAction& o) const {
  if (!(kind == o.kind && lo == o.lo && hi == o.hi)) return false;
  if (flow != o.flow && !(flow && o.flow && *flow == *o.flow)) return false;
  if (pressure == o.pressure) return true;
  return pressure && o.pressure && pressure->along() == o.pressure->along();
}

}  // namespace vlx_elements
