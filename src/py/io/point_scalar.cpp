// Section points to VTP from Python.  `write_vtp` tests the points and every
// field before it creates the file; `vtp_string` writes what it is given.
#include "py/io/point_scalar.hpp"

#include "io/text_file.hpp"
#include "io/yaml_scalar.hpp"
#include "io/vtp_export.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

// One literal serves as the class docstring and as the constructor's template argument, so the
// documented signature and the constructor share a single text.
constexpr Lit kPointScalarDoc =
    "PointScalar(name, values)\n--\n\n"
    "A per-point scalar field for `.vtp` fibre-section PolyData export: a name and one value per point,\n"
    "in the same order as the `points` passed to `vtp_string` / `write_vtp` (e.g. per-fibre temperature\n"
    "or recovered normal stress).";

// Stores name and values as given. Nothing is compared with a point count here, since the points
// are not known until `vtp_string` or `write_vtp` is called.
PyPointScalar point_scalar_new(Args& a) {
  PyPointScalar s;
  s.name = a.get<std::string>(0);
  s.values = a.get<std::vector<double>>(1);
  return s;
}

PyObject* point_scalar_name(const PyPointScalar& s) { return py_str(s.name); }
PyObject* point_scalar_values(const PyPointScalar& s) { return py_f64_list(s.values); }
// Shows the number of values instead of the values, so a field with thousands of points still
// prints briefly.
PyObject* point_scalar_repr(const PyPointScalar& s) {
  return py_str(vlx_text::format("PointScalar(name={}, n={})", vlx_io::debug_quoted(s.name), s.values.size()));
}

PyGetSetDef point_scalar_getsets[] = {
    property<PyPointScalar, point_scalar_name>("name", "Field name (shown in ParaView as point data)."),
    property<PyPointScalar, point_scalar_values>("values", "One scalar per point, in `points` order."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The fields are copied out while each object is borrowed, so nothing stays
// borrowed past the conversion.
std::vector<PyPointScalar> scalars_arg(Args& a, size_t i) {
  // The raw object is taken because the items are `PointScalar` instances, which are borrowed one
  // by one below.
  PyObject* o = a.raw(i);
  try {
    check_list(o);
    std::vector<PyPointScalar> out;
    for (auto& item : seq_items(o)) {
      auto b = borrow_instance<PyPointScalar>(item.get());
      out.push_back(PyPointScalar{b->name, b->values});
    }
    return out;
  } catch (const PyErrSet&) {
    // Adds the argument's name to the Python error already set and rethrows it, so the user learns
    // which argument held the bad list or item.
    add_processing_note(a.name(i));
    throw;
  }
}

// Gives one entry per field, in the same order. Keep `fields` alive and unchanged while the result
// is in use, as both callers do with a named local.
std::vector<vlx_io::CellScalar> views(const std::vector<PyPointScalar>& fields) {
  std::vector<vlx_io::CellScalar> out;
  out.reserve(fields.size());
  for (const PyPointScalar& f : fields) out.push_back({f.name, f.values});
  return out;
}

PyObject* vtp_string(Args& a) {
  const auto points = a.get<std::vector<std::array<double, 3>>>(0);
  const auto fields = scalars_arg(a, 1);
  return py_str(vlx_io::vtp_string(points, views(fields)));
}

PyObject* write_vtp(Args& a) {
  const std::string path = a.get<Path>(0).text;
  const auto points = a.get<std::vector<std::array<double, 3>>>(1);
  const auto fields = scalars_arg(a, 2);
  // The same converted fields go to the check and to the rendering, so what was tested is what
  // gets written.
  const auto scalars = views(fields);
  // Must stay ahead of the write: a rejected coordinate or field then raises while an existing
  // file at `path` is still untouched.
  if (auto ok = vlx_io::check_vtp(points, scalars); !ok) verr(ok.error());
  // The whole document is rendered in memory as an argument before `write_text_file` starts, so an
  // exception while rendering leaves no partial file.
  if (auto w = vlx_io::write_text_file(path, vlx_io::vtp_string(points, scalars)); !w) verr(w.error());
  return py_none();
}

// Kept as a static object and not a temporary, because `vtp_string_def` hands out its address and
// CPython goes on using a method definition after the function object is made.
PyMethodDef vtp_string_method = function<
    "vtp_string(points, scalars)\n--\n\n"
    "Render a fibre-section `.vtp` PolyData document (string). `points` are the fibre germ coordinates\n"
    "`(x, y, z)` (z = 0 for a planar section); each becomes a `VTK_VERTEX` so ParaView renders it\n"
    "directly. `scalars` are the per-fibre `PointScalar` fields. Mirrors `Model.vtu_string`.",
    vtp_string>();

PyMethodDef write_vtp_method = function<
    "write_vtp(path, points, scalars)\n--\n\n"
    "Write a fibre-section `.vtp` PolyData file (see `vtp_string`). Rejects a non-finite coordinate or\n"
    "scalar, and any scalar field whose length differs from the point count (`IoError` → `ValueError`).",
    write_vtp>();

}  // namespace

// Unlike a result class, this one is built by the user, so it supplies `tp_new`. Its properties
// have getters only through `property`, which return new Python objects made from the stored
// fields.
PyTypeObject* PyPointScalar::py_type() {
  return class_object<PyPointScalar>({.name = "builtins.PointScalar",
                                      .doc = kPointScalarDoc.s,
                                      .getsets = point_scalar_getsets,
                                      .tp_new = constructor<kPointScalarDoc, point_scalar_new>,
                                      .repr = text_slot<PyPointScalar, point_scalar_repr>});
}

PyMethodDef* vtp_string_def() { return &vtp_string_method; }
PyMethodDef* write_vtp_def() { return &write_vtp_method; }

}  // namespace vantelorix
