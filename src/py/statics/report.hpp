// The Python calculation-report classes `Report`, `Section` and `ReportRow`
// and the module function `require_citation`.  Each object owns one record of
// the report engine; adding copies the argument's record.
#pragma once
#include "analysis/resu/report.hpp"
#include "py/binding/obj.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyReport {
  vlx_analysis::resu::Report report;
  static PyTypeObject* py_type();
};

struct PySection {
  vlx_analysis::resu::Section section;
  static PyTypeObject* py_type();
};

// Check results of other families hand out rows with vlx_py::wrap(PyReportRow{row}).
struct PyReportRow {
  vlx_analysis::resu::ReportRow row;
  static PyTypeObject* py_type();
};

// The definition of the module function require_citation(code, held=None).
PyMethodDef* require_citation_def();

}  // namespace vantelorix
