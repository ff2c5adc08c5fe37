// Model.influence_line, Model.influence_line_about, Model.cable_influence_about and the two influence
// surfaces, and the effect parser shared by every influence method of the Model.
#pragma once
#include <optional>
#include <string>

#include "analysis/statics/influence_line.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

// The effect named by `kind` ("reaction", "displacement", "bar_force",
// matched exactly) from the arguments that kind reads; the others are not
// examined.  Raises ValueError naming `method` for a missing node or bar.
vlx_analysis::statics::InfluenceEffect effect_from_args(const char* method, const std::string& kind,
                                                        std::optional<int64_t> node, uint64_t comp,
                                                        std::optional<int64_t> bar, double xi,
                                                        const std::string& force_comp);

PyObject* model_influence_line(const PyModel& self, vlx_py::Args& a);
PyObject* model_influence_line_about(const PyModel& self, vlx_py::Args& a);
PyObject* model_cable_influence_about(const PyModel& self, vlx_py::Args& a);
PyObject* model_influence_surface(const PyModel& self, vlx_py::Args& a);
PyObject* model_scattered_influence_surface(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
