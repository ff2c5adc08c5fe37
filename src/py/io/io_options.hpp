// The option table of Model.results_to_json: the stored provenance.
#pragma once
#include "io/provenance.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::io_options {

using vlx_io::Provenance;

inline constexpr auto results_to_json = vlx_py::option_table<Provenance>(
    "Model.results_to_json", vlx_py::field<&Provenance::generator>("generator"),
    vlx_py::field<&Provenance::note>("note"));

}  // namespace vantelorix::io_options
