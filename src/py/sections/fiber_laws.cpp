// Fibre laws from Python.  The factories check their numbers in the order of
// their signatures; laws and states never change once made.
#include "py/sections/fiber_laws.hpp"

#include <optional>
#include <string>
#include <tuple>

#include "fire/newton.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/fire/fire_materials.hpp"

namespace vlx_py {

// Gives Python uniaxial fibre laws of two kinds, plus evaluators for hot concrete, and converts
// lists of laws and fibre tuples into C++ tables. The factories read their numbers and leave
// validation to the engine; a refusal becomes an exception before any law object exists. Ambient
// laws answer from the strain alone. Path-dependent laws keep no history themselves: the caller
// starts from `initial_state` and passes the state returned by one `update` to the next.
vantelorix::LawTable Conv<vantelorix::LawTable>::from(PyObject* o) {
  check_list(o);
  vantelorix::LawTable t;
  for (auto& item : seq_items(o)) t.laws.push_back(borrow_instance<vantelorix::PyAmbientLaw>(item.get())->law);
  return t;
}

// Fibres keep the order of the list. The law index is stored as given and not compared with a law
// table, since none is at hand in this conversion.
vantelorix::FiberList Conv<vantelorix::FiberList>::from(PyObject* o) {
  check_list(o);
  vantelorix::FiberList f;
  // The number of fibres already stored is also the zero-based index of the current item, which is
  // why the message can use it: after two good fibres, a bad third one is reported as `fibers[2]`.
  // Tuple subclasses such as named tuples pass the check.
  for (auto& item : seq_items(o)) {
    // A row of a numpy array (or a list) is not a fibre: say what one is,
    // rather than that the row "cannot be converted to a tuple".
    if (!PyTuple_Check(item.get()))
      raise_type_error("fibers[" + std::to_string(f.fibers.size()) +
                       "] must be a tuple (y, z, area, law_index) with an int law_index, not '" +
                       type_name(item.get()) + "'");
    const auto [y, z, area, law] = Conv<std::tuple<double, double, double, uint64_t>>::from(item.get());
    f.fibers.push_back({y, z, area, law});
    item_read();
  }
  return f;
}

}  // namespace vlx_py

namespace vantelorix {

using namespace vlx_py;
namespace amb = vlx_fiber::ambient;
namespace her = vlx_fiber::hereditary;

namespace {

// Shared ending of the ambient factories. `verr` must leave by exception, because the value is
// read on the next line.
PyObject* wrap_law(amb::AmbientLaw::R r) {
  if (!r.ok()) verr(r.error());
  return wrap(PyAmbientLaw{r.value()});
}
// The same ending for path-dependent laws, which have their own result type.
PyObject* wrap_hyst(her::HystereticFiberLaw::R r) {
  if (!r.ok()) verr(r.error());
  return wrap(PyHystereticFiberLaw{r.value()});
}
// Tests for presence and not for a nonzero value, so a limit of 0.0 stays a number and only a
// missing limit becomes None.
PyObject* py_opt(std::optional<double> v) { return v ? py_f64(*v) : py_none(); }

// ---- AmbientLaw ----------------------------------------------------------------

PyObject* law_stress(const PyAmbientLaw& self, Args& a) { return py_f64(self.law.stress(a.get<double>(0))); }
// On a softening branch the result is negative, so it is not a usable stiffness for every solver;
// `tangent_sup` offers an upper bound instead.
PyObject* law_tangent(const PyAmbientLaw& self, Args& a) { return py_f64(self.law.tangent(a.get<double>(0))); }
PyObject* law_tangent_sup(const PyAmbientLaw& self) { return py_f64(self.law.tangent_sup()); }
PyObject* law_eps_min(const PyAmbientLaw& self) { return py_opt(self.law.eps_min()); }
PyObject* law_eps_max(const PyAmbientLaw& self) { return py_opt(self.law.eps_max()); }

PyMethodDef ambient_methods[] = {
    method<"stress($self, eps)\n--\n\nThe stress (Pa, tension positive) at total strain `eps`.", law_stress>(),
    method<"tangent($self, eps)\n--\n\n"
           "The tangent modulus d(stress)/d(eps) at `eps`; negative on the softening branches.",
           law_tangent>(),
    method_noargs<"tangent_sup($self)\n--\n\n"
                  "The supremum of the tangent: the modified-Newton stiffness of the section solvers.",
                  law_tangent_sup>(),
    method_noargs<"eps_min($self)\n--\n\nThe most negative admissible strain, or None.", law_eps_min>(),
    method_noargs<"eps_max($self)\n--\n\nThe most positive admissible strain, or None.", law_eps_max>(),
    {nullptr, nullptr, 0, nullptr},
};

// The arguments are read in separate declarations because C++ does not fix the order in which call
// arguments are evaluated. Read inside the call, two bad arguments could be reported in either
// order.
PyObject* parabola_rectangle_fn(Args& a) {
  const double fck = a.get<double>(0), fcd = a.get<double>(1);
  return wrap_law(amb::AmbientLaw::parabola_rectangle(fck, fcd));
}
// An omitted `eps_u` reaches the engine as an empty optional, which is distinct from a limit of 0.
PyObject* bilinear_fn(Args& a) {
  const double e = a.get<double>(0), fy = a.get<double>(1);
  const auto eps_u = a.get<std::optional<double>>(2);
  return wrap_law(amb::AmbientLaw::bilinear(e, fy, eps_u));
}
// The array follows the Python signature: fcd, eps_c2, eps_cu2, n, e_ct, ft, gf, lc. All are
// doubles, so a swap would go unnoticed by the compiler. With ft = 2e6, e_ct = 30e9, gf = 100 and
// lc = 0.1, cracking starts at about 0.000067 and the stress reaches zero 200 / 2e5 = 0.001 later,
// near 0.001067.
PyObject* tension_softening_fn(Args& a) {
  double v[8];
  for (size_t i = 0; i < 8; ++i) v[i] = a.get<double>(i);
  return wrap_law(amb::AmbientLaw::concrete_tension_softening(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
}
// The order is e, fy, k, eps_uk, eps_ud. For e = 200e9, fy = 400e6, k = 1.1 and eps_uk = 0.052,
// yield is at 0.002 and the hardening slope is 40e6 / 0.05 = 800e6. `eps_ud` does not enter the
// slope; it only ends the branch.
PyObject* strain_hardening_fn(Args& a) {
  double v[5];
  for (size_t i = 0; i < 5; ++i) v[i] = a.get<double>(i);
  return wrap_law(amb::AmbientLaw::ec2_strain_hardening(v[0], v[1], v[2], v[3], v[4]));
}
// Strains are passed as magnitudes, although compression is negative in the stresses and strains
// of the finished law.
PyObject* sargin_fn(Args& a) {
  double v[4];
  for (size_t i = 0; i < 4; ++i) v[i] = a.get<double>(i);
  return wrap_law(amb::AmbientLaw::sargin(v[0], v[1], v[2], v[3]));
}

PyMethodDef parabola_rectangle_method = function<
    "fiber_law_ec2_parabola_rectangle(fck, fcd)\n--\n\n"
    "EN 1992-1-1 3.1.7 parabola-rectangle concrete without tension: `fck` (Pa, in (0, 90 MPa]) selects the\n"
    "Table 3.1 strains and exponent, `fcd` is the plateau stress (Pa).",
    parabola_rectangle_fn>();
PyMethodDef bilinear_method = function<
    "fiber_law_ec3_bilinear(e, fy, eps_u=None)\n--\n\n"
    "Symmetric elastic-perfectly plastic steel (EN 1993-1-1 5.4.3(4)): modulus `e`, yield stress `fy`, optional\n"
    "ultimate strain magnitude `eps_u` (a strain limit for the interaction search; the plateau continues).",
    bilinear_fn>();
PyMethodDef tension_softening_method = function<
    "fiber_law_tension_softening(fcd, eps_c2, eps_cu2, n, e_ct, ft, gf, lc)\n--\n\n"
    "Parabola-rectangle compression plus a linear tension branch of modulus `e_ct` up to `ft`, softening\n"
    "linearly to zero at ft/e_ct + 2 gf/(ft lc): fracture energy `gf` (N/m) over the crack band `lc` (m).",
    tension_softening_fn>();
PyMethodDef strain_hardening_method = function<
    "fiber_law_ec2_strain_hardening(e, fy, k, eps_uk, eps_ud)\n--\n\n"
    "EN 1992-1-1 3.2.7(2) design curve B reinforcement: elastic to `fy`, then the branch of slope\n"
    "(k fy - fy)/(eps_uk - fy/e) up to the design ultimate strain `eps_ud` (k = f_t/f_y > 1).",
    strain_hardening_fn>();
PyMethodDef sargin_method = function<
    "fiber_law_ec2_sargin(fcm, ecm, eps_c1, eps_cu1)\n--\n\n"
    "EN 1992-1-1 3.1.5 Expression (3.14) concrete with mean values: strength `fcm`, secant modulus `ecm`, peak\n"
    "and ultimate strain magnitudes `eps_c1` and `eps_cu1`; no tension.",
    sargin_fn>();

// ---- HystereticFiberLaw ------------------------------------------------------------

PyObject* steel_kinematic_fn(Args& a) {
  // `b` is a ratio and not a modulus: with e = 200e9 and b = 0.01 the slope after yield is 2e9.
  const double e = a.get<double>(0), fy = a.get<double>(1), b = a.get<double>(2);
  return wrap_hyst(her::HystereticFiberLaw::steel_kinematic(e, fy, b));
}
PyObject* concrete_no_tension_fn(Args& a) {
  double v[5];
  for (size_t i = 0; i < 5; ++i) v[i] = a.get<double>(i);
  return wrap_hyst(her::HystereticFiberLaw::concrete_no_tension(v[0], v[1], v[2], v[3], v[4]));
}
// Takes `fck` in place of the two strains and the exponent; `e_unl` still has to be given, as it
// does not follow from the strength class here.
PyObject* ec2_no_tension_fn(Args& a) {
  const double fck = a.get<double>(0), fcd = a.get<double>(1), e_unl = a.get<double>(2);
  return wrap_hyst(her::HystereticFiberLaw::ec2_concrete_no_tension(fck, fcd, e_unl));
}
// A sequence of steps starts here. Nothing in this code ties a state to the law that made it, so
// the caller must keep each state with its own law.
PyObject* hyst_initial_state(const PyHystereticFiberLaw& self) {
  return wrap(PyHereditaryFiberState{self.law.initial_state()});
}
// For concrete the larger of two slopes counts: with fcd = 20e6, n = 2 and eps_c2 = 0.002 the
// curve starts at 20e9, so an `e_unl` of 30e9 gives 30e9.
PyObject* hyst_tangent_sup(const PyHystereticFiberLaw& self) { return py_f64(self.law.tangent_sup()); }
// `eps` is the total strain, not an increment: going from 0.001 to 0.0015 means passing 0.0015.
PyObject* hyst_update(const PyHystereticFiberLaw& self, Args& a) {
  // Works on a copy, so the caller's state object stays as it was. An iterative solver can
  // therefore try several strains from one converged state and keep only the last result.
  her::HereditaryFiberState state = a.instance<PyHereditaryFiberState>(0)->state;
  const double eps = a.get<double>(1);
  auto r = self.law.update(state, eps);
  if (!r.ok()) verr(r.error());
  // The two numbers and the new state come from one value, so the returned stress and tangent
  // match what the state's getters report.
  const her::HereditaryFiberState s = r.value();
  return py_tuple(py_f64(s.sigma), py_f64(s.tangent), wrap(PyHereditaryFiberState{s}));
}

PyMethodDef hyst_methods[] = {
    static_method<"steel_kinematic(e, fy, b)\n--\n\n"
                  "Bilinear steel with linear kinematic hardening: modulus `e`, yield stress `fy`, hardening ratio\n"
                  "`b` = E_t/E in [0, 1) (0: perfectly plastic).",
                  steel_kinematic_fn>(),
    static_method<"concrete_no_tension(fcd, eps_c2, eps_cu2, n, e_unl)\n--\n\n"
                  "Parabola-rectangle concrete without tension that unloads and reloads on a line of modulus\n"
                  "`e_unl` and reopens its crack at zero stress.",
                  concrete_no_tension_fn>(),
    static_method<"ec2_concrete_no_tension(fck, fcd, e_unl)\n--\n\n"
                  "`concrete_no_tension` with eps_c2, eps_cu2 and n from EN 1992-1-1 Table 3.1 for `fck` (Pa).",
                  ec2_no_tension_fn>(),
    method_noargs<"initial_state($self)\n--\n\nThe unstrained state of this law.", hyst_initial_state>(),
    method<"update($self, state, eps)\n--\n\n"
           "`(sigma, tangent, new_state)` after a step from `state` to the total strain `eps`; `state` is left\n"
           "unchanged.",
           hyst_update>(),
    method_noargs<"tangent_sup($self)\n--\n\n"
                  "e for steel; max(fcd n/eps_c2, e_unl) for concrete.",
                  hyst_tangent_sup>(),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* st_eps(const PyHereditaryFiberState& s) { return py_f64(s.state.eps); }
PyObject* st_sigma(const PyHereditaryFiberState& s) { return py_f64(s.state.sigma); }
PyObject* st_tangent(const PyHereditaryFiberState& s) { return py_f64(s.state.tangent); }
PyObject* st_plastic(const PyHereditaryFiberState& s) { return py_f64(s.state.a); }

// These getters read the stored snapshot without evaluating the law again, so they stay valid
// after later steps have been taken from the same state.
PyGetSetDef state_getsets[] = {
    property<PyHereditaryFiberState, st_eps>("eps", "The total strain of the last step."),
    property<PyHereditaryFiberState, st_sigma>("sigma", "The stress (Pa) of the last step."),
    property<PyHereditaryFiberState, st_tangent>("tangent", "The tangent modulus (Pa) of the last step."),
    property<PyHereditaryFiberState, st_plastic>(
        "plastic_strain", "The plastic strain of a steel state; the crack reopening strain of a concrete state."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- hot concrete evaluators ----------------------------------------------------------

template <double (*F)(const vlx_fiber::material::FireMaterial&, double, double)>
PyObject* hot_eval(Args& a) {
  // One body serves the three evaluators, which share this argument order. The chosen function is
  // a template argument, so each instance is a plain function that a method table can hold.
  const auto m = a.instance<PyFireMaterial>(0);
  const double theta = a.get<double>(1), eps = a.get<double>(2);
  return py_f64(F(m->material, theta, eps));
}

PyMethodDef fiber_stress_method = finite_function<
    "fiber_stress(material, theta_c, eps_e)\n--\n\n"
    "The EN 1992-1-2 3.2.2.1 stress (<= 0, Pa) of hot concrete `material` at `theta_c` (°C) and elastic strain\n"
    "`eps_e`: zero in tension, the ascending branch to eps_c1, a linear descent to zero at eps_cu1.",
    hot_eval<vlx_fire::newton::fiber_stress>>();
PyMethodDef fiber_secant_method = finite_function<
    "fiber_secant_modulus(material, theta_c, eps_e)\n--\n\n"
    "stress/strain (>= 0) of the hot concrete law; at eps_e = 0 the initial tangent 3 f_c,θ/(2 eps_c1,θ); zero in\n"
    "tension.",
    hot_eval<vlx_fire::newton::fiber_secant_modulus>>();
// Unlike `AmbientLaw.tangent`, this gives 0 and not a negative slope on the descending branch. It
// is therefore not the derivative of `fiber_stress` there.
PyMethodDef fiber_tangent_method = finite_function<
    "fiber_tangent_modulus(material, theta_c, eps_e)\n--\n\n"
    "The tangent of the ascending branch of the hot concrete law; 0 at the peak, on the descent and in tension.",
    hot_eval<vlx_fire::newton::fiber_tangent_modulus>>();

}  // namespace

// No constructor is registered; instances come from the factories through `wrap_law`.
PyTypeObject* PyAmbientLaw::py_type() {
  return class_object<PyAmbientLaw>(
      {.name = "builtins.AmbientLaw",
       .doc = "A uniaxial fibre law at ambient temperature (parabola-rectangle, bilinear, tension-softening,\n"
              "strain-hardening or Sargin), made by the `fiber_law_*` functions; stresses in Pa, tension positive.",
       .methods = ambient_methods});
}

// The static methods take the place of a constructor, since each law needs a different set of
// parameters.
PyTypeObject* PyHystereticFiberLaw::py_type() {
  return class_object<PyHystereticFiberLaw>(
      {.name = "builtins.HystereticFiberLaw",
       .doc = "A path-dependent fibre law (kinematic-hardening steel or no-tension concrete with crack reopening),\n"
              "stepped one total strain at a time from a `HereditaryFiberState`; made by its static methods.",
       .methods = hyst_methods});
}

// Has getters but no setters or constructor here, so a state's history comes from `initial_state`
// and `update`.
PyTypeObject* PyHereditaryFiberState::py_type() {
  return class_object<PyHereditaryFiberState>(
      {.name = "builtins.HereditaryFiberState",
       .doc = "The state of a `HystereticFiberLaw` fibre after a step; returned by `initial_state` and `update`.",
       .getsets = state_getsets});
}

// These accessors hand out addresses of definitions that are private to this file and live as long
// as the process, as Python keeps the pointers.
PyMethodDef* fiber_law_ec2_parabola_rectangle_def() { return &parabola_rectangle_method; }
PyMethodDef* fiber_law_ec3_bilinear_def() { return &bilinear_method; }
PyMethodDef* fiber_law_tension_softening_def() { return &tension_softening_method; }
PyMethodDef* fiber_law_ec2_strain_hardening_def() { return &strain_hardening_method; }
PyMethodDef* fiber_law_ec2_sargin_def() { return &sargin_method; }
PyMethodDef* fiber_stress_def() { return &fiber_stress_method; }
PyMethodDef* fiber_secant_modulus_def() { return &fiber_secant_method; }
PyMethodDef* fiber_tangent_modulus_def() { return &fiber_tangent_method; }

}  // namespace vantelorix
