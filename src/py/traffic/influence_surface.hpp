// The Python `InfluenceSurface` (PyInfluenceSurface) and
// `ScatteredInfluenceSurface` (PyScatteredInfluenceSurface): one surface
// record each, moved in by the Model method that built it and never changed
// afterwards.
#pragma once
#include <Python.h>

#include "analysis/surface/grid_surface.hpp"
#include "analysis/surface/scattered_surface.hpp"

namespace vantelorix {

struct PyInfluenceSurface {
  vlx_analysis::surface::InfluenceSurface surface;

  static PyTypeObject* py_type();
};

struct PyScatteredInfluenceSurface {
  vlx_analysis::surface::ScatteredInfluenceSurface surface;

  static PyTypeObject* py_type();
};

}  // namespace vantelorix
