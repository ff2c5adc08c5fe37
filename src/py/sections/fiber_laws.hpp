// The fibre laws from Python: `AmbientLaw` and its five factories, the
// path-dependent `HystereticFiberLaw` with its `HereditaryFiberState`, the
// hot-concrete point evaluators, and the `laws` / `fibers` conversions every
// fibre-section function uses.
#pragma once
#include <Python.h>

#include <vector>

#include "fiber/ambient.hpp"
#include "fiber/engine.hpp"
#include "fiber/hereditary.hpp"
#include "py/binding/args.hpp"

namespace vantelorix {

struct PyAmbientLaw {
  vlx_fiber::ambient::AmbientLaw law;
  static PyTypeObject* py_type();
};
struct PyHystereticFiberLaw {
  vlx_fiber::hereditary::HystereticFiberLaw law;
  static PyTypeObject* py_type();
};
struct PyHereditaryFiberState {
  vlx_fiber::hereditary::HereditaryFiberState state;
  static PyTypeObject* py_type();
};

// The law table of an argument `laws` and the fibre list of an argument `fibers`.
struct LawTable {
  std::vector<vlx_fiber::ambient::AmbientLaw> laws;
};
struct FiberList {
  std::vector<vlx_fiber::engine::SectionFiber> fibers;
};

PyMethodDef* fiber_law_ec2_parabola_rectangle_def();
PyMethodDef* fiber_law_ec3_bilinear_def();
PyMethodDef* fiber_law_tension_softening_def();
PyMethodDef* fiber_law_ec2_strain_hardening_def();
PyMethodDef* fiber_law_ec2_sargin_def();
PyMethodDef* fiber_stress_def();
PyMethodDef* fiber_secant_modulus_def();
PyMethodDef* fiber_tangent_modulus_def();

}  // namespace vantelorix

namespace vlx_py {
template <>
struct Conv<vantelorix::LawTable> {
  static vantelorix::LawTable from(PyObject* o);
};
template <>
struct Conv<vantelorix::FiberList> {
  static vantelorix::FiberList from(PyObject* o);
};
}  // namespace vlx_py
