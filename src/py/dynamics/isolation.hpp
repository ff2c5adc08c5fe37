// The seismic-isolation devices `BilinearLrb` and `Hdr`, the functions that
// make them and the refusal of nonlinear device coupling.  The
// equivalent-linear rules of the lead-rubber bearing live here.
#pragma once
#include "analysis/seismic/isolation.hpp"
#include "py/binding/obj.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyBilinearLrb {
  vlx_analysis::seismic::BilinearLrb lrb;
  static PyTypeObject* py_type();
};

struct PyHdr {
  vlx_analysis::seismic::Hdr hdr;
  static PyTypeObject* py_type();
};

PyMethodDef* bilinear_lrb_def();
PyMethodDef* bilinear_lrb_from_yield_def();
PyMethodDef* hdr_bearing_def();
PyMethodDef* isolation_full_nl_coupling_reject_def();

}  // namespace vantelorix
