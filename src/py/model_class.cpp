// The `Model` class object: docstring and the method table, in the fixed
// order of its members (methods of later families take their places here).
#include "py/binding/class_builder.hpp"
#include "py/model.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

// Builds the Python type object of Model from a docstring, a method table and a constructor.
// PyModel::py_type is the entry point: its first call runs make_spec, and the static slot then
// yields the type from that one spec. In a docstring, the text before the "--" line is the
// signature that CPython shows to inspect.
constexpr Lit kModelDoc =
    "Model(option=\"spatiale\")\n--\n\nA structural model built incrementally from Python (`vantelorix.Model`).";

// The null row ends the table for CPython, so new methods go above it. The array has static
// storage because method descriptors keep pointing at its rows.
PyMethodDef model_methods[] = {
    method<"add_node($self, x, y, z)\n--\n\nAdd a node at `(x, y, z)`; returns its id.", model_add_node>(),
    method<"add_bar($self, n1, n2, section, material, beta=0.0, ry_or=False, rz_or=False, ry_ex=False, rz_ex=False, "
           "ecc_or=None, ecc_ex=None)\n--\n\n"
           "Add a bar between two node ids; returns its id. Optional ART moment releases per end and rigid\n"
           "eccentric end offsets `ecc_or`/`ecc_ex` (global frame `[ex, ey, ez]`; omit/`None` \xe2\x87\x92 on-axis).",
           model_add_bar>(),
    method<"bar_soil($self, bar, kfx=0.0, kfy=0.0, kfz=0.0, kmx=0.0)\n--\n\n"
           "Set a single uniform Winkler soil on a bar: per-unit-length moduli along local ox/oy/oz (`kfx/kfy/kfz`)\n"
           "and torsion about ox (`kmx`). Clears any per-zone soil on that bar.",
           model_bar_soil>(),
    method<"support($self, node, dofs, rot_alpha=None)\n--\n\n"
           "Add a rigid support, blocking the space-separated DOFs (e.g. `\"dx dy dz rx ry rz\"`).\n\n"
           "`rot_alpha` (radians) rotates the support frame about global Z: the blocked DOFs then act along the\n"
           "rotated (skewed / inclined) support axes \xe2\x80\x94 e.g. a roller on a slope.",
           model_support>(),
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec make_spec() {
  ClassSpec s = class_spec<PyModel>("builtins.Model", kModelDoc.s);
  s.methods = model_methods;
  // kModelDoc is a template argument here, so it has to stay constexpr.
  s.tp_new = new_tramp<PyModel, kModelDoc, model_new>;
  return s;
}

}  // namespace

PyTypeObject* PyModel::py_type() {
  // Function-level statics are initialised once, on the first call, even when threads race.
  static ClassSlot slot;
  static ClassSpec spec = make_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
