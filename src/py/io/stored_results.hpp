// The results store from Python: the `StoredResults` class (a store read back
// from JSON, immutable), the module functions that read one, and the body of
// Model.results_to_json.
#pragma once
#include "io/results_store.hpp"
#include "py/binding/args.hpp"
#include "py/model/model.hpp"

namespace vantelorix {

struct PyStoredResults {
  vlx_io::StoredResults store;

  static PyTypeObject* py_type();
};

PyObject* model_results_to_json(const PyModel& self, vlx_py::Args& a);

PyMethodDef* results_from_json_def();
PyMethodDef* read_results_def();

}  // namespace vantelorix
