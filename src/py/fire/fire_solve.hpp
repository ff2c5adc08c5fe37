// The structural fire analysis from Python: `FireBar` / `fire_bar`,
// `NewtonOptions` / `newton_options`, `FireBarState`, `FireResult` and
// `fire_solve`.
#pragma once
#include <Python.h>

#include <vector>

#include "analysis/statics/static_results.hpp"
#include "fire/fire_solve.hpp"

namespace vantelorix {

// A heated bar: its own copies of the mesh, the hot concrete, the
// temperatures and the steel fibres; checked only by `fire_solve`.
struct PyFireBar {
  int64_t bar = 0;
  vlx_fiber::mesh::FiberMesh mesh;
  vlx_fiber::material::FireMaterial material;
  std::vector<double> temps_c;
  std::vector<vlx_fire::newton::RebarFiber> rebar;
  static PyTypeObject* py_type();
};

struct PyNewtonOptions {
  vlx_fire::NewtonOptions options;
  static PyTypeObject* py_type();
};

struct PyFireBarState {
  vlx_fire::newton::FireBarState state;
  static PyTypeObject* py_type();
};

struct PyFireResult {
  vlx_analysis::statics::StaticResults results;  // one case
  std::vector<vlx_fire::newton::FireBarState> states;
  size_t iterations = 0;
  static PyTypeObject* py_type();
};

PyMethodDef* fire_bar_def();
PyMethodDef* newton_options_def();
PyMethodDef* fire_solve_def();

}  // namespace vantelorix
