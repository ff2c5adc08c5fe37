// The option tables of the dynamics bindings: the optional factors of the
// design spectra.
#pragma once
#include "analysis/dynamics/spectrum.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::dynamics_options {

using vlx_py::field;
using vlx_py::option_table;
namespace dyn = vlx_analysis::dynamics;

inline constexpr auto ec8_design =
    option_table<dyn::Ec8Design>("Spectrum.ec8_design", field<&dyn::Ec8Design::beta>("beta"));

inline constexpr auto ps92 = option_table<dyn::Ps92>("Spectrum.ps92", field<&dyn::Ps92::q>("q"),
                                                     field<&dyn::Ps92::design>("design"));

}  // namespace vantelorix::dynamics_options
