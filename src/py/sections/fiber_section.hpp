// Fibre meshes and the fibre section engine from Python: `FiberMesh`,
// `grid_germs`, `fiber_mesh`, `RebarFiber` / `rebar_fiber`, and the six
// section functions (resultants, tangent, strain-plane solve, axial solve,
// moment-curvature, interaction curve).
#pragma once
#include <Python.h>

#include "fiber/mesh.hpp"
#include "fiber/steel_fire.hpp"

namespace vantelorix {

struct PyFiberMesh {
  vlx_fiber::mesh::FiberMesh mesh;
  static PyTypeObject* py_type();
};

// A steel point fibre of a heated section, passed to the fire analysis.
struct PyRebarFiber {
  double y = 0.0, z = 0.0, area = 0.0, temp_c = 0.0;
  vlx_fiber::steel_fire::SteelFireMaterial material;
  static PyTypeObject* py_type();
};

PyMethodDef* grid_germs_def();
PyMethodDef* fiber_mesh_def();
PyMethodDef* rebar_fiber_def();
PyMethodDef* fiber_resultants_def();
PyMethodDef* fiber_solve_axial_def();
PyMethodDef* fiber_m_kappa_def();
PyMethodDef* fiber_interaction_def();
PyMethodDef* fiber_tangent_resultants_def();
PyMethodDef* fiber_solve_resultants_def();

}  // namespace vantelorix
