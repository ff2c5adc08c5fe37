// `BilinearLrb`, `Hdr` and the bearing functions.  Every device failure is a
// ValueError with the device error's own text.
#include "py/dynamics/isolation.hpp"

#include <cmath>
#include <tuple>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/number_checks.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace seis = vlx_analysis::seismic;

namespace {

// Both bearings use this in the definition xi = EDC / (2 pi k d^2): the lead-rubber one solves it
// for xi, the high-damping one for EDC, so the two must share one value.
constexpr double kTwoPi = 6.283185307179586;

// Declared noreturn so that a function ending in this call needs no return value after it.
[[noreturn]] void isolation_err(const seis::IsolationError& e) { raise_value_error(e.message()); }

// Bridge from the engine's Result to Python: an error becomes the ValueError and ends the call, a
// value is moved out of the by-value parameter. Callers can therefore nest it straight inside
// py_f64 or wrap, which then see successes only.
template <class T>
T ok_or_raise(vlx_base::Result<T, seis::IsolationError> r) {
  if (!r) isolation_err(r.error());
  return std::move(r).value();
}

// ---- BilinearLrb ----------------------------------------------------------

double lrb_dy(const seis::BilinearLrb& b) { return b.qd() / (b.k1() - b.k2()); }

// The cyclic amplitude D of the equivalent-linear rules.
double amplitude(Args& a, const char* rule) {
  const double d = a.get<double>(0);
  // The negated comparison refuses zero and negative amplitudes, isfinite refuses NaN and
  // infinity. The damping ratio divides by d * d, so a zero has to be stopped here.
  if (!std::isfinite(d) || !(d > 0.0))
    isolation_err(seis::IsolationError::invalid(std::string("D (cyclic amplitude) for ") + rule +
                                               " must be finite and > 0"));
  return d;
}

// Secant stiffness of the loop of amplitude d: the elastic k1 up to the yield
// displacement, Qd/d + k2 beyond it (the two meet at dy).
double lrb_k_eff_at(const seis::BilinearLrb& b, double d) {
  // With k1 = 10, k2 = 1 and Qd = 9 the yield displacement is 9 / (10 - 1) = 1. At d = 2 the
  // stiffness is 9 / 2 + 1 = 5.5; at d = 1 both branches give 10.
  return d <= lrb_dy(b) ? b.k1() : b.qd() / d + b.k2();
}
// The loop is a parallelogram of width 2 (d - dy) and height 2 Qd. With dy = 1 and Qd = 9, an
// amplitude of 2 dissipates 1 * 36 = 36. Below dy the product would be negative, hence the
// separate elastic branch.
double lrb_edc_at(const seis::BilinearLrb& b, double d) {
  const double dy = lrb_dy(b);
  return d <= dy ? 0.0 : (d - dy) * (4.0 * b.qd());
}

PyObject* lrb_dy_m(const PyBilinearLrb& s) { return py_f64(lrb_dy(s.lrb)); }
// The yield point also lies on the post-yield line, so the same force is Qd + k2 dy: with k1 = 10,
// k2 = 1, Qd = 9, both give 10.
PyObject* lrb_fy_m(const PyBilinearLrb& s) { return py_f64(lrb_dy(s.lrb) * s.lrb.k1()); }
PyObject* lrb_k_eff_m(const PyBilinearLrb& s, Args& a) { return py_f64(lrb_k_eff_at(s.lrb, amplitude(a, "k_eff"))); }
PyObject* lrb_edc_m(const PyBilinearLrb& s, Args& a) { return py_f64(lrb_edc_at(s.lrb, amplitude(a, "EDC"))); }
PyObject* lrb_xi_eff_m(const PyBilinearLrb& s, Args& a) {
  const double d = amplitude(a, "xi_eff");
  // For k1 = 10, k2 = 1, Qd = 9 and d = 2 this is 36 / (5.5 * 2 pi * 4), about 0.26. Up to the
  // yield displacement the energy is 0 and so is the ratio.
  return py_f64(lrb_edc_at(s.lrb, d) / (lrb_k_eff_at(s.lrb, d) * kTwoPi * d * d));
}
PyObject* lrb_params_m(const PyBilinearLrb& s) {
  // Same order as the arguments of bilinear_lrb, so the tuple can be passed back to make an equal
  // bearing.
  return py_tuple(py_f64(s.lrb.k1()), py_f64(s.lrb.k2()), py_f64(s.lrb.qd()));
}
PyObject* lrb_history_m(const PyBilinearLrb& s, Args& a) {
  const auto disp = a.get<std::vector<double>>(0);
  const auto q0 = a.get<std::optional<double>>(1);
  // A NaN would run through every later force and the loop area.
  require_finite("BilinearLrb.history", "disp", disp);
  // Only NaN is refused, unlike the path: the starting force is clamped to +/-Qd, so an infinite
  // one still has a meaning.
  if (q0) require_not_nan("BilinearLrb.history", "q0", *q0);
  const seis::Hysteresis h = s.lrb.history(disp, q0);
  return py_tuple(py_f64_list(h.forces), py_f64_list(h.q), py_f64(h.area));
}

// The text before the "--" line is the signature CPython shows for the method, so it must follow
// the positions read by a.get. The null entry ends the table.
PyMethodDef lrb_methods[] = {
    method_noargs<"dy($self)\n--\n\nThe yield displacement dy = Qd / (k1 - k2).", lrb_dy_m>(),
    method_noargs<"fy($self)\n--\n\nThe yield force Fy = k1 dy.", lrb_fy_m>(),
    method<"k_eff($self, d)\n--\n\n"
           "The effective (secant) stiffness at the cyclic amplitude `d` (AASHTO eq 3-1): Qd / d + k2\n"
           "beyond the yield displacement, the elastic k1 up to it.",
           lrb_k_eff_m>(),
    method<"edc($self, d)\n--\n\n"
           "The energy dissipated per cycle of amplitude `d` (AASHTO eq 3-3a): 4 Qd (d - dy), 0 up to dy.",
           lrb_edc_m>(),
    method<"xi_eff($self, d)\n--\n\n"
           "The equivalent viscous damping ratio EDC / (2 pi k_eff d^2) at the amplitude `d` (AASHTO eqs 1-1\n"
           "and 3-3b); 0 up to the yield displacement.",
           lrb_xi_eff_m>(),
    method_noargs<"params($self)\n--\n\nThe tuple `(k1, k2, Qd)`.", lrb_params_m>(),
    method<"history($self, disp, q0=None)\n--\n\n"
           "The exact bilinear hysteresis along the displacement path `disp`, starting from the hysteretic\n"
           "force `q0` (0 when None; clamped to +/-Qd): `(forces, q, area)`, the device forces k2 d + q, the\n"
           "hysteretic parts q and the trapezoid-rule loop integral of F dd over the path.",
           lrb_history_m>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- Hdr ------------------------------------------------------------------

PyObject* hdr_shear_strain_m(const PyHdr& s, Args& a) { return py_f64(a.get<double>(0) / s.hdr.tr()); }
// g_at and xi_at take a shear strain; k_eff, xi_eff and edc take a displacement. Arguments go to
// the engine unchecked here, and its refusals come back through ok_or_raise.
PyObject* hdr_g_at_m(const PyHdr& s, Args& a) { return py_f64(ok_or_raise(s.hdr.g_at(a.get<double>(0)))); }
PyObject* hdr_xi_at_m(const PyHdr& s, Args& a) { return py_f64(ok_or_raise(s.hdr.xi_at(a.get<double>(0)))); }
PyObject* hdr_k_eff_m(const PyHdr& s, Args& a) { return py_f64(ok_or_raise(s.hdr.k_eff(a.get<double>(0)))); }
PyObject* hdr_xi_eff_m(const PyHdr& s, Args& a) { return py_f64(ok_or_raise(s.hdr.xi_eff(a.get<double>(0)))); }
PyObject* hdr_edc_m(const PyHdr& s, Args& a) {
  const double d = a.get<double>(0);
  // A displacement refused for the stiffness raises here, before the damping is looked up.
  const double k = ok_or_raise(s.hdr.k_eff(d));
  const double xi = ok_or_raise(s.hdr.xi_eff(d));
  // With k = 2, xi = 0.1 and d = 0.5 the energy is 2 * 0.628 * 0.25, about 0.314.
  return py_f64(k * (xi * kTwoPi) * d * d);
}

PyMethodDef hdr_methods[] = {
    method<"shear_strain($self, d)\n--\n\nThe shear strain d / Tr (no check of `d`).", hdr_shear_strain_m>(),
    method<"g_at($self, gamma)\n--\n\nThe shear modulus G at the strain `gamma`, linear in the strain table.",
           hdr_g_at_m>(),
    method<"xi_at($self, gamma)\n--\n\nThe damping ratio at the strain `gamma`, linear in the strain table.",
           hdr_xi_at_m>(),
    method<"k_eff($self, d)\n--\n\nThe effective stiffness G(d / Tr) A / Tr at the design displacement `d`.",
           hdr_k_eff_m>(),
    method<"xi_eff($self, d)\n--\n\nThe equivalent damping ratio at the design displacement `d`.", hdr_xi_eff_m>(),
    method<"edc($self, d)\n--\n\nThe energy dissipated per cycle 2 pi xi k_eff d^2 at the design displacement `d`.",
           hdr_edc_m>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- functions --------------------------------------------------------------

PyObject* bilinear_lrb_fn(Args& a) {
  const double k1 = a.get<double>(0);
  const double k2 = a.get<double>(1);
  const double qd = a.get<double>(2);
  // The Result is unwrapped before the wrapper is built, so refused parameters never yield a
  // Python object.
  return wrap(PyBilinearLrb{ok_or_raise(seis::BilinearLrb::make(k1, k2, qd))});
}

PyObject* bilinear_lrb_from_yield_fn(Args& a) {
  const double k2 = a.get<double>(0);
  const double fy = a.get<double>(1);
  const double dy = a.get<double>(2);
  // A bearing with k2 = 1, fy = 10 and dy = 1 has k1 = 10 / 1 = 10 and Qd = 10 - 1 * 1 = 9.
  return wrap(PyBilinearLrb{ok_or_raise(seis::BilinearLrb::from_yield(k2, fy, dy))});
}

PyObject* hdr_bearing_fn(Args& a) {
  const double area = a.get<double>(0);
  const double tr = a.get<double>(1);
  const auto rows = a.get<std::vector<std::tuple<double, double, double>>>(2);
  std::vector<seis::HdrRow> table;
  table.reserve(rows.size());
  // The row is filled by position: g is the strain, gm the modulus at that strain, xi the damping
  // ratio. The order must stay that of the Python tuples.
  for (const auto& [g, gm, xi] : rows) table.push_back({g, gm, xi});
  return wrap(PyHdr{ok_or_raise(seis::Hdr::make(std::move(table), area, tr))});
}

PyObject* isolation_full_nl_coupling_reject_fn(Args& a) {
  // The device name is read first, so an argument that is not a string fails on its own before the
  // refusal. The name is only quoted in the error and is not looked up.
  isolation_err(seis::IsolationError{seis::IsolationError::FullCouplingUnavailable{a.get<std::string>(0)}});
}

// CPython function objects keep a pointer to their PyMethodDef, so these definitions have static
// storage and must not become locals.
PyMethodDef bilinear_lrb_def_ = function<
    "bilinear_lrb(k1, k2, qd)\n--\n\n"
    "A bilinear lead-rubber bearing of elastic stiffness `k1` (N/m), post-yield stiffness `k2` (N/m)\n"
    "and characteristic strength `qd` (N). Returns a `BilinearLrb`.",
    bilinear_lrb_fn>();

PyMethodDef bilinear_lrb_from_yield_def_ = function<
    "bilinear_lrb_from_yield(k2, fy, dy)\n--\n\n"
    "A bilinear lead-rubber bearing from its post-yield stiffness `k2`, yield force `fy` and yield\n"
    "displacement `dy`: k1 = fy / dy, Qd = fy - dy k2. Returns a `BilinearLrb`.",
    bilinear_lrb_from_yield_fn>();

PyMethodDef hdr_bearing_def_ = function<
    "hdr_bearing(area, tr, table)\n--\n\n"
    "A high-damping rubber bearing of bonded plan area `area` (m2) and total rubber thickness `tr` (m);\n"
    "`table` lists tuples `(gamma, G, xi)` strictly ascending in the shear strain gamma. Returns an `Hdr`.",
    hdr_bearing_fn>();

PyMethodDef isolation_full_nl_coupling_reject_def_ = function<
    "isolation_full_nl_coupling_reject(device)\n--\n\n"
    "Always raises ValueError: the nonlinear coupling of the named isolation `device` into a time\n"
    "integration is not offered (use the equivalent-linear values or `BilinearLrb.history`).",
    isolation_full_nl_coupling_reject_fn>();

}  // namespace

// The part of the name before the dot is what CPython treats as the module of a type.
PyTypeObject* PyBilinearLrb::py_type() {
  return class_object<PyBilinearLrb>(
      {.name = "builtins.BilinearLrb",
       .doc = "A bilinear lead-rubber isolation bearing (`vantelorix.BilinearLrb`): elastic stiffness k1,\n"
              "post-yield stiffness k2 and characteristic strength Qd, with its equivalent-linear values and\n"
              "its exact hysteresis. Made by `bilinear_lrb` and `bilinear_lrb_from_yield`; read-only.",
       .methods = lrb_methods});
}

PyTypeObject* PyHdr::py_type() {
  return class_object<PyHdr>(
      {.name = "builtins.Hdr",
       .doc = "A high-damping rubber isolation bearing (`vantelorix.Hdr`): a strain table of G and xi, the\n"
              "bonded area A and the rubber thickness Tr. Made by `hdr_bearing`; read-only.",
       .methods = hdr_methods});
}

// The definitions are local to this source file; these accessors are how the binding code outside
// reaches them.
PyMethodDef* bilinear_lrb_def() { return &bilinear_lrb_def_; }
PyMethodDef* bilinear_lrb_from_yield_def() { return &bilinear_lrb_from_yield_def_; }
PyMethodDef* hdr_bearing_def() { return &hdr_bearing_def_; }
PyMethodDef* isolation_full_nl_coupling_reject_def() { return &isolation_full_nl_coupling_reject_def_; }

}  // namespace vantelorix
