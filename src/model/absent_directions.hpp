// Beds, thermal gradients and bar forces that act along directions the
// model's option does not have.  A plane model carries dx, dy and rz, a
// grillage dz, rx and ry: a load or a bed on another direction would act on
// DOFs the analysis holds fixed, and so would carry nothing, without a word.
// Validation refuses them by name, as it refuses nodal forces there; every
// route (Python, YAML, RK5, the stages) ends in these records.
//
// A component given in global axes is judged as a nodal force is: any
// non-zero value on a direction the option leaves out.  A bed modulus, a
// gradient or a force given in the bar's local axes acts along one of those
// axes; it is refused when that axis leans off the option's directions by
// more than 1 in 10 (a grillage girder on a gradient keeps its bed and its
// loads across it, read on the flat deck).  What acts along a bar's own axis
// as a load (an axial force density, a uniform temperature, an imposed
// strain) is left as it is: a grillage has no axial DOFs, and the prestress
// and shrinkage of its girders put such loads there without effect.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/bar_axes.hpp"
#include "model/model.hpp"

namespace vlx_model {

// The text naming the first bed modulus of `bar` (its uniform bed, then its
// zones in order) on a direction `option` does not have, or nothing.
// `axes` are those of the bar's flexible part.
std::optional<std::string> bed_direction_fault(AnalysisOption option, const BarAxes& axes, const Bar& bar);

// The axes of a load's bar's flexible part, asked only for a load that acts
// along them (a force given in the bar's local axes, a thermal gradient), at
// most once a load; nothing for a bar the model lacks or one of no length,
// which validation refuses on its own.
using LoadBarAxes = std::function<std::optional<BarAxes>()>;

// The text naming the first component of a bar load (a force density, a
// point force or a thermal gradient) on a direction `option` does not have,
// or nothing; `who` names the case or the loads' owner.  Other load kinds
// give nothing.
std::optional<std::string> load_direction_fault(AnalysisOption option, const LoadBarAxes& axes_of, const Load& load,
                                                std::string_view who);

}  // namespace vlx_model
