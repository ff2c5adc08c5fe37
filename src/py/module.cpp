// Module definition of `vantelorix` (multi-phase initialisation).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyModuleDef_Slot vlx_slots[] = {{0, nullptr}};
static PyModuleDef vlx_module = {PyModuleDef_HEAD_INIT, "vantelorix", "The `vantelorix` Python module.", 0,
                                 nullptr, vlx_slots, nullptr, nullptr, nullptr};
PyMODINIT_FUNC PyInit_vantelorix(void) { return PyModuleDef_Init(&vlx_module); }
