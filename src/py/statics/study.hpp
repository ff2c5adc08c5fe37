// Python classes of study sections and generalized stresses (CONTRG):
// `SectionAbscissa`, `StudySpec`, `StudySection`, `ContrgVariation`,
// `GeneralizedStress`, the function `contrg_coeffs` and the body of
// `Results.generalized_stress_at`.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "analysis/statics/study_sections.hpp"
#include "model/contrg_variation.hpp"
#include "model/study_abscissa.hpp"
#include "py/binding/args.hpp"
#include "py/statics/results.hpp"

namespace vantelorix {

struct PySectionAbscissa {
  vlx_model::SectionAbscissa value;
  static PyTypeObject* py_type();
};

struct PyStudySpec {
  vlx_model::StudySection spec;
  static PyTypeObject* py_type();
};

struct PyStudySection {
  vlx_analysis::statics::StudySectionForces row;
  static PyTypeObject* py_type();
};

struct PyContrgVariation {
  vlx_model::ContrgVariation value;
  static PyTypeObject* py_type();
};

struct PyGeneralizedStress {
  int64_t id = 0;
  int64_t bar = 0;
  std::optional<std::string> name;
  vlx_model::ContrgVariation variation;
  static PyTypeObject* py_type();
};

// Moves an abscissa into a new `SectionAbscissa` object.
PyObject* py_section_abscissa(vlx_model::SectionAbscissa value);

// The module function `contrg_coeffs` (static storage, for registration).
PyMethodDef* contrg_coeffs_def();

// Results.generalized_stress_at($self, bar, coeffs, constant=0.0, xi=0.0, case=0)
PyObject* results_generalized_stress_at(const PyResults& self, vlx_py::Args& a);

}  // namespace vantelorix
