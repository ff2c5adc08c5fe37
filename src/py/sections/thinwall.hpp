// Thin-walled and solid-polygon sections from Python: `ThinWallSection`,
// `ThinWallProperties`, `PolygonSection`, `PolygonProperties`, the Resal
// correction `thinwall_resal` and the Mohr angle `principal_axis_angle`.
#pragma once
#include "py/binding/obj.hpp"
#include "thinwall/polygon.hpp"

struct PyMethodDef;

namespace vantelorix {

struct PyThinWallSection {
  vlx_thinwall::WallGraph graph;
  static PyTypeObject* py_type();
};
struct PyThinWallProperties {
  vlx_thinwall::ThinWallProperties props;
  std::array<double, 4> extreme{};  // vy, wy, vz, wz
  static PyTypeObject* py_type();
};
struct PyPolygonSection {
  vlx_thinwall::Polygon polygon;
  static PyTypeObject* py_type();
};
struct PyPolygonProperties {
  vlx_thinwall::PolygonProperties props;
  static PyTypeObject* py_type();
};

PyMethodDef* thinwall_resal_def();
PyMethodDef* principal_axis_angle_def();

}  // namespace vantelorix
