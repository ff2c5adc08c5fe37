// Module functions of the YAML model deck: `solve_yaml`, `solve_yaml_study`,
// `load_yaml` and `model_schema_json` (static storage, for registration).
#pragma once
#include <Python.h>

namespace vantelorix {

PyMethodDef* solve_yaml_def();
PyMethodDef* solve_yaml_study_def();
PyMethodDef* load_yaml_def();
PyMethodDef* model_schema_json_def();

}  // namespace vantelorix
