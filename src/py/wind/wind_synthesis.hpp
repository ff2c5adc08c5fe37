// Wind synthesis from Python: `StochasticWindField`, `WindHistories`,
// `PsdCheck`, `synthesize_wind`, `check_synthesized_psd` and `periodogram`.
#pragma once
#include "analysis/wind/synthesis.hpp"
#include "py/binding/args.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyStochasticWindField {
  vlx_analysis::wind::StochasticWindField field;
  static PyTypeObject* py_type();
};
struct PyWindHistories {
  vlx_analysis::wind::WindHistories hist;
  static PyTypeObject* py_type();
};
struct PyPsdCheck {
  vlx_analysis::wind::PsdCheck check;
  static PyTypeObject* py_type();
};

PyMethodDef* synthesize_wind_def();
PyMethodDef* periodogram_def();
PyMethodDef* check_synthesized_psd_def();

}  // namespace vantelorix
