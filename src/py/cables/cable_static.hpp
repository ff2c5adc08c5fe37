// `CableStaticResults` and the Model methods of coupled cable-frame statics
// and of the cable-state tangent.
#pragma once
#include <cstdint>
#include <optional>

#include "analysis/cable_static/cable_static.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyCableStaticResults {
  vlx_analysis::cable_static::CableStaticResults value;
  // The mesh digest of the model solved, when the maker knew it (handed to
  // the Results it gives, for the writers).
  std::optional<uint64_t> mesh_digest = std::nullopt;
  static PyTypeObject* py_type();
};

// A new CableStaticResults holding a copy of `s` (frame and per-cable channel)
// and the mesh digest of the model it was solved on.
PyObject* cable_state_copy(const vlx_analysis::cable_static::CableStaticResults& s,
                           std::optional<uint64_t> mesh_digest);

PyObject* model_solve_cable_static(const PyModel& self, vlx_py::Args& a);
PyObject* model_solve_cable_static_about(const PyModel& self, vlx_py::Args& a);
PyObject* model_tangent_of_cable_state(const PyModel& self, vlx_py::Args& a);

}  // namespace vantelorix
