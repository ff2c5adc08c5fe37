// The class name of each load record, one visitor arm per alternative so a new
// load kind cannot compile without its name.
#include <string_view>
#include <variant>

#include "base/overload.hpp"
#include "model/model.hpp"

namespace vlx_model {

// Picks a fixed name by the type of the record the load holds, not by its index, so reordering the
// variant's alternatives leaves the names right. The views point at string literals, which last as
// long as the program, so a name stays valid after its load is gone.
std::string_view load_class_name(const Load& l) {
  using N = std::string_view;
  // These are the record names, not the words of load_method_name: a BarWindLoad is "BarWindLoad"
  // here and "wind_loadcase" there. The arms take their record by const reference, so naming a
  // load copies nothing.
  return std::visit(vlx_base::Overload{
                        [](const NodalForce&) -> N { return "NodalForce"; },
                        [](const BarUniform&) -> N { return "BarUniform"; },
                        [](const BarLinear&) -> N { return "BarLinear"; },
                        [](const BarParabolic&) -> N { return "BarParabolic"; },
                        [](const ImposedStrain&) -> N { return "ImposedStrain"; },
                        [](const ImposedStrainLinear&) -> N { return "ImposedStrainLinear"; },
                        [](const ImposedStrainParabolic&) -> N { return "ImposedStrainParabolic"; },
                        [](const Dislocation&) -> N { return "Dislocation"; },
                        [](const ShearDislocation&) -> N { return "ShearDislocation"; },
                        [](const SupportDisp&) -> N { return "SupportDisp"; },
                        [](const Thermal&) -> N { return "Thermal"; },
                        [](const SelfWeight&) -> N { return "SelfWeight"; },
                        [](const BarConcentrated&) -> N { return "BarConcentrated"; },
                        [](const BarWindLoad&) -> N { return "BarWindLoad"; },
                        [](const BarForceFlow&) -> N { return "BarForceFlow"; },
                    },
                    l);
}

}  // namespace vlx_model
