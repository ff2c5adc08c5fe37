// The `PointScalar` class (one named per-point field) and the section-point
// functions `vtp_string` and `write_vtp`.
#pragma once
#include <string>
#include <vector>

#include "py/binding/args.hpp"

namespace vantelorix {

struct PyPointScalar {
  std::string name;
  std::vector<double> values;

  static PyTypeObject* py_type();
};

PyMethodDef* vtp_string_def();
PyMethodDef* write_vtp_def();

}  // namespace vantelorix
