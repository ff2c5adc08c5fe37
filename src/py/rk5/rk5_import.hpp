// Module functions turning a legacy RK5 deck into a Python script:
// `import_rk5` (deck text) and `import_rk5_file` (deck file).
#pragma once
#include <Python.h>

namespace vantelorix {

PyMethodDef* import_rk5_def();
PyMethodDef* import_rk5_file_def();

}  // namespace vantelorix
