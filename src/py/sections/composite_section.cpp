// Composite sections from Python.  The section is integrated once and never
// changes; the evaluators add their terms in a fixed order.
#include "py/sections/composite_section.hpp"

#include <tuple>
#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/sections/fiber_section.hpp"
#include "py/fire/fire_materials.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace sec = vlx_fiber::section;

namespace {

// Reduces a cloud of fibres, or a heated mesh, to one integrated section and evaluates strains,
// axial force and moments from it. The two fibre functions share the same reading and integration;
// one returns the numbers as a tuple, the other keeps them in an object. The mesh function has its
// own engine entry but yields the same class. The evaluators are plain arithmetic on the stored
// numbers, with positions taken from the E-weighted centroid and thermal resultants subtracted
// last.
std::vector<sec::CompositeFiber> fibers_arg(Args& a, size_t i) {
  std::vector<sec::CompositeFiber> out;
  for (const auto& [y, z, area, e, th] : a.get<std::vector<std::tuple<double, double, double, double, double>>>(i))
    out.push_back({y, z, area, e, th});
  return out;
}

// An engine refusal leaves through `verr` before the value is read. As an example, unit areas with
// E = 200 at y = 0 and E = 100 at y = 3 give es = 300, yc = 300 / 300 = 1 and ei_zz = 200 * 1 +
// 100 * 4 = 600.
sec::CompositeSection integrated(Args& a) {
  auto r = sec::CompositeSection::integrate(fibers_arg(a, 0));
  if (!r.ok()) verr(r.error());
  return r.value();
}

// The order is a contract with Python callers that unpack by position, and it serves both the
// module function and the method. Inserting or moving an entry changes both.
PyObject* as_tuple(const sec::CompositeSection& c) {
  return py_tuple(py_f64(c.es), py_f64(c.n_th), py_f64(c.yc), py_f64(c.zc), py_f64(c.ei_zz), py_f64(c.ei_yz),
                  py_f64(c.ei_yy), py_f64(c.m_th_z), py_f64(c.m_th_y), py_f64(c.beta));
}

PyObject* integrate_fn(Args& a) { return as_tuple(integrated(a)); }
PyObject* section_fn(Args& a) { return wrap(PyCompositeSection{integrated(a)}); }
// The number of temperatures is not compared with the mesh here; whatever `from_mesh` refuses
// becomes a Python exception.
PyObject* from_mesh_fn(Args& a) {
  const auto mesh = a.instance<PyFiberMesh>(0);
  const auto material = a.instance<PyFireMaterial>(1)->material;
  const auto temps = a.get<std::vector<double>>(2);
  auto r = sec::CompositeSection::from_mesh(mesh->mesh, material, temps);
  if (!r.ok()) verr(r.error());
  return wrap(PyCompositeSection{r.value()});
}

PyMethodDef integrate_method = function<
    "composite_section_integrate(fibers)\n--\n\n"
    "`(ES, N_th, yc, zc, EI_zz, EI_yz, EI_yy, M_th_z, M_th_y, beta)` of the fibres `(y, z, area, E, eps_thermal)`:\n"
    "the rigidities and thermal resultants about the E-weighted centroid and the principal angle.",
    integrate_fn>();
PyMethodDef section_method = function<
    "composite_section(fibers)\n--\n\n"
    "The `CompositeSection` of the fibres `(y, z, area, E, eps_thermal)`.",
    section_fn>();
PyMethodDef from_mesh_method = function<
    "composite_section_from_mesh(mesh, material, temps_c)\n--\n\n"
    "The `CompositeSection` of a heated `FiberMesh`: each cell at its germ with the hot modulus and free thermal\n"
    "strain of `material` (`FireMaterial`) at its temperature in `temps_c` (°C, one per fibre).",
    from_mesh_fn>();

// ---- the class -----------------------------------------------------------------

template <double sec::CompositeSection::*F>
PyObject* field(const PyCompositeSection& s) {
  // The member is a template argument, so each property gets its own plain function without any
  // captured state.
  return py_f64(s.section.*F);
}

// With yc = 1, eps_xx = 0.001, theta_y = 0 and theta_z = 0.0002, the strain at y = 3 is 0.001 +
// 0.0002 * 2 = 0.0014. The parentheses fix the order of the additions; regrouping them can change
// the last bits of the result.
PyObject* strain_m(const PyCompositeSection& s, Args& a) {
  const double y = a.get<double>(0), z = a.get<double>(1), eps = a.get<double>(2), ty = a.get<double>(3),
               tz = a.get<double>(4);
  const auto& c = s.section;
  return py_f64((eps + ty * (z - c.zc)) + tz * (y - c.yc));
}
// No curvature is needed, because the E-weighted first moments vanish about the centroid. With es
// = 300 and n_th = 1, a strain of 0.01 gives 3 - 1 = 2, and zero strain gives -1: fully restrained
// heating puts the section in compression.
PyObject* normal_force_m(const PyCompositeSection& s, Args& a) {
  const double eps = a.get<double>(0);
  return py_f64(s.section.es * eps - s.section.n_th);
}
// theta_y comes first in the arguments although theta_z drives the main term. For ei_yz = 50,
// ei_zz = 600, theta_y = 0.01, theta_z = 0.02 and m_th_z = 2, the moment is 0.5 + 12 - 2 = 10.5.
PyObject* moment_z_m(const PyCompositeSection& s, Args& a) {
  const double ty = a.get<double>(0), tz = a.get<double>(1);
  const auto& c = s.section;
  return py_f64((c.ei_yz * ty + c.ei_zz * tz) - c.m_th_z);
}
// Uses the same `ei_yz` as `moment_z`, which keeps the bending stiffness symmetric.
PyObject* moment_y_m(const PyCompositeSection& s, Args& a) {
  const double ty = a.get<double>(0), tz = a.get<double>(1);
  const auto& c = s.section;
  return py_f64((c.ei_yy * ty + c.ei_yz * tz) - c.m_th_y);
}
PyObject* as_tuple_m(const PyCompositeSection& s) { return as_tuple(s.section); }

PyMethodDef section_methods[] = {
    method<"strain($self, y, z, eps_xx, theta_y, theta_z)\n--\n\n"
           "eps_xx + theta_y (z - zc) + theta_z (y - yc): the strain at `(y, z)`, `eps_xx` at the neutral fibre.",
           strain_m>(),
    method<"normal_force($self, eps_xx)\n--\n\nES eps_xx - N_th.", normal_force_m>(),
    method<"moment_z($self, theta_y, theta_z)\n--\n\nEI_yz theta_y + EI_zz theta_z - M_th_z.", moment_z_m>(),
    method<"moment_y($self, theta_y, theta_z)\n--\n\nEI_yy theta_y + EI_yz theta_z - M_th_y.", moment_y_m>(),
    method_noargs<"as_tuple($self)\n--\n\n"
                  "`(es, n_th, yc, zc, ei_zz, ei_yz, ei_yy, m_th_z, m_th_y, beta)`.",
                  as_tuple_m>(),
    {nullptr, nullptr, 0, nullptr},
};

// All these members are doubles, so pairing a name with the wrong member still compiles; check
// both sides when editing an entry.
PyGetSetDef section_getsets[] = {
    property<PyCompositeSection, field<&sec::CompositeSection::es>>("es", "ES = Σ E A (> 0)."),
    property<PyCompositeSection, field<&sec::CompositeSection::n_th>>("n_th", "N_th = Σ E A eps_th."),
    property<PyCompositeSection, field<&sec::CompositeSection::yc>>("yc", "yc = Σ E A y / ES."),
    property<PyCompositeSection, field<&sec::CompositeSection::zc>>("zc", "zc = Σ E A z / ES."),
    property<PyCompositeSection, field<&sec::CompositeSection::ei_zz>>("ei_zz", "EI_zz = Σ E A (y - yc)²."),
    property<PyCompositeSection, field<&sec::CompositeSection::ei_yz>>("ei_yz",
                                                                        "EI_yz = Σ E A (y - yc)(z - zc)."),
    property<PyCompositeSection, field<&sec::CompositeSection::ei_yy>>("ei_yy", "EI_yy = Σ E A (z - zc)²."),
    property<PyCompositeSection, field<&sec::CompositeSection::m_th_z>>("m_th_z",
                                                                         "M_th_z = Σ E A eps_th (y - yc)."),
    property<PyCompositeSection, field<&sec::CompositeSection::m_th_y>>("m_th_y",
                                                                         "M_th_y = Σ E A eps_th (z - zc)."),
    property<PyCompositeSection, field<&sec::CompositeSection::beta>>(
        "beta", "The principal-axis angle (radians): 0 when EI_yz is 0, else 0.5 atan(2 EI_yz / (EI_yy - EI_zz))."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* PyCompositeSection::py_type() {
  return class_object<PyCompositeSection>(
      {.name = "builtins.CompositeSection",
       .doc = "The E-weighted section of a fibre cloud: axial and bending rigidities about the E-weighted\n"
              "centroid, thermal force and moments, principal angle. Made by `composite_section` and\n"
              "`composite_section_from_mesh`; immutable.",
       .methods = section_methods,
       .getsets = section_getsets});
}

// Python keeps a pointer to a method definition instead of copying it, so these functions return
// the addresses of objects with static lifetime.
PyMethodDef* composite_section_integrate_def() { return &integrate_method; }
PyMethodDef* composite_section_def() { return &section_method; }
PyMethodDef* composite_section_from_mesh_def() { return &from_mesh_method; }

}  // namespace vantelorix
