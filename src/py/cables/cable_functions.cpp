// Class objects of `CableEndForces` and `CableElementForces` and the module
// functions of the cable kernel.  Every kernel solve runs with the fixed
// catenary settings (100 Newton steps, 1e-12, 200 Brent steps, 1e-13);
// kernel failures are raised with the kernel's own text.
#include "py/cables/cable_functions.hpp"

#include <cmath>
#include <tuple>

#include "cable/k_comb.hpp"
#include "cable/projection.hpp"
#include "cable/tension_control.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace kernel = vlx_cable::kernel;

namespace {

// Shared by the catenary, tension-control and 3-D element solves below. kStaticCatenary in
// cable_static.cpp holds the same four values; changing only one of them would let a stand-alone
// cable and the same cable in a model converge differently.
const kernel::CableSolveOptions kCatenary{100, 1e-12, 200, 1e-13};

using EndObj = Obj<PyCableEndForces>;
using ElementObj = Obj<PyCableElementForces>;

PyObject* pair(double a, double b) { return py_tuple(py_f64(a), py_f64(b)); }
PyObject* triple(const std::array<double, 3>& v) { return py_tuple(py_f64(v[0]), py_f64(v[1]), py_f64(v[2])); }

// ---- CableEndForces ----------------------------------------------------------

PyObject* end_h(const PyCableEndForces& s) { return py_f64(s.forces.h); }
PyObject* end_v1(const PyCableEndForces& s) { return py_f64(s.forces.v1); }
PyObject* end_v2(const PyCableEndForces& s) { return py_f64(s.forces.v2()); }
PyObject* end_t1(const PyCableEndForces& s) { return py_f64(s.forces.t1()); }
PyObject* end_t2(const PyCableEndForces& s) { return py_f64(s.forces.t2()); }
PyObject* end_l0(const PyCableEndForces& s) { return py_f64(s.forces.l0); }
PyObject* end_iters(const PyCableEndForces& s) { return py_u64(s.forces.iters); }
PyObject* end_regime(const PyCableEndForces& s) { return py_str(kernel::regime_name(s.forces.regime)); }
PyObject* end_taut_series(const PyCableEndForces& s) { return py_bool(s.forces.taut_series); }

// Evaluates the solved catenary again from its state at anchor 1, (H, V1), over the first `length`
// of unstrained cable; no new solve takes place. With `length` equal to l0 the result describes
// the whole chord, and with a smaller value it describes the part of the cable up to that
// coordinate. Flexibility, stiffness and position_at are all read from this one result.
kernel::Projection end_projection(const kernel::CableEndForces& f, double length) {
  return kernel::projection(f.h, f.v1, length, f.ea, f.w);
}

PyObject* end_force_end1(const PyCableEndForces& self) {
  return pair(self.forces.h, self.forces.v1);
}
PyObject* end_force_end2(const PyCableEndForces& self) {
  const auto& f = self.forces;
  // Both anchors together carry the cable's weight, which fixes the signs. With h = 100, v1 = -20,
  // w = 1 and l0 = 50, end 1 gets (100, -20) and end 2 gets (-100, -(-20 + 50)) = (-100, -30); the
  // sum is (0, -50), which is -w·l0 with no horizontal remainder.
  return pair(-f.h, -(f.v1 + f.w * f.l0));
}
PyObject* end_d_dl0(const PyCableEndForces& self) {
  const auto r = self.forces.d_dl0();
  return pair(r.dh, r.dv1);
}
PyObject* end_flexibility(const PyCableEndForces& self) {
  const auto p = end_projection(self.forces, self.forces.l0);
  // The matrix is symmetric, so f12 fills both off-diagonal places; end_stiffness relies on the
  // same symmetry.
  return py_tuple(pair(p.f11, p.f12), pair(p.f12, p.f22));
}
PyObject* end_stiffness(const PyCableEndForces& self) {
  const auto p = end_projection(self.forces, self.forces.l0);
  // Closed inverse of the symmetric 2x2 flexibility: swap the diagonal, negate f12 and divide by
  // the determinant. For f11 = 2, f12 = 1, f22 = 3 the determinant is 5 and the result is ((0.6,
  // -0.2), (-0.2, 0.4)).
  const double det = p.f11 * p.f22 - p.f12 * p.f12;
  return py_tuple(pair(p.f22 / det, -p.f12 / det), pair(-p.f12 / det, p.f11 / det));
}
PyObject* end_position_at(const PyCableEndForces& self, Args& a) {
  const double s = a.get<double>(0);
  // The projections of the stretch from anchor 1 to `s` are the coordinates of the point itself,
  // because anchor 1 is the origin.
  const auto p = end_projection(self.forces, s);
  return pair(p.lx, p.lz);
}
PyObject* end_stretched_length(const PyCableEndForces& self) {
  return py_f64(self.forces.stretched_length());
}

// CPython reads this table up to the all-null row, and the property descriptors keep pointing into
// it. It therefore needs static storage, and a new property goes above the last row.
PyGetSetDef end_getsets[] = {
    property<PyCableEndForces, end_h>("h", "Horizontal tension H, constant along the cable."),
    property<PyCableEndForces, end_v1>(
        "v1", "Vertical force of the cable on anchor 1 (negative pulls the anchor down)."),
    property<PyCableEndForces, end_v2>("v2", "Vertical tension component at end 2: `v1 + w·l0`."),
    property<PyCableEndForces, end_t1>("t1", "End tension at anchor 1: `hypot(h, v1)`."),
    property<PyCableEndForces, end_t2>("t2", "End tension at anchor 2: `hypot(h, v1 + w·l0)`."),
    property<PyCableEndForces, end_l0>("l0", "Unstrained length L0."),
    property<PyCableEndForces, end_iters>("iters", "Newton iterations the kernel used."),
    property<PyCableEndForces, end_regime>("regime", "Provenance of the solution: `\"exact\"` or `\"linear_surrogate\"`."),
    property<PyCableEndForces, end_taut_series>(
        "taut_series", "Whether the kernel evaluated the final state with its small-sag series."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// In each text the part before `--` is the signature in CPython's text-signature form. The order
// of its arguments must agree with the indices the function passes to `a.get`: `s` is the first
// argument after `$self`, so position_at reads index 0.
PyMethodDef end_methods[] = {
    method_noargs<"force_end1($self)\n--\n\nThe force `(fx, fz) = (h, v1)` the cable exerts on anchor 1.", end_force_end1>(),
    method_noargs<"force_end2($self)\n--\n\nThe force `(fx, fz) = (-h, -(v1 + w·l0))` the cable exerts on anchor 2.",
                  end_force_end2>(),
    method_noargs<"d_dl0($self)\n--\n\n`(dH/dL0, dV1/dL0)` with both anchors held.", end_d_dl0>(),
    method_noargs<"flexibility($self)\n--\n\n"
                  "`((f11, f12), (f21, f22))`: the derivatives of the chord projections `(l_x, l_z)` by `(H, V1)`.",
                  end_flexibility>(),
    method_noargs<"stiffness($self)\n--\n\nThe inverse of `flexibility()`.", end_stiffness>(),
    method<"position_at($self, s)\n--\n\n"
           "`(x, z)` of the point at unstrained coordinate `s` (0 at anchor 1, `l0` at anchor 2), relative to\n"
           "anchor 1.",
           end_position_at>(),
    method_noargs<"stretched_length($self)\n--\n\nThe stretched length of the hanging cable.", end_stretched_length>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- CableElementForces ----------------------------------------------------------

PyObject* element_f1(const PyCableElementForces& s) { return triple(s.forces.f1); }
PyObject* element_f2(const PyCableElementForces& s) { return triple(s.forces.f2); }
PyObject* element_dxh(const PyCableElementForces& s) { return py_f64(s.forces.dxh); }

PyObject* element_plane(const PyCableElementForces& self) {
  const auto& p = self.forces.planar;
  // Only the position in the tuple tells the five values apart, so their order has to stay in step
  // with the `plane` doc text. V2, T1 and T2 are worked out from the stored state on each call.
  return py_tuple(py_f64(p.h), py_f64(p.v1), py_f64(p.v2()), py_f64(p.t1()), py_f64(p.t2()));
}
PyObject* element_k_node(const PyCableElementForces& self) {
  const auto k = self.forces.k_node();
  // The rows are copied unchanged and in order, so Python sees a list of row lists and `k[i][j]`
  // is row i, column j.
  std::vector<std::array<double, 3>> rows(k.begin(), k.end());
  return py_list(rows, [](const std::array<double, 3>& r) { return py_f64_list(r); });
}
PyObject* element_k_pair(const PyCableElementForces& self) {
  // Same row-by-row conversion as k_node, with six numbers to a row. In the form `[[K, -K], [-K,
  // K]]` an equal displacement of both anchors gives zero, since K·u - K·u cancels in each block
  // row.
  const auto k = self.forces.k_pair();
  std::vector<std::array<double, 6>> rows(k.begin(), k.end());
  return py_list(rows, [](const std::array<double, 6>& r) { return py_f64_list(r); });
}

PyGetSetDef element_getsets[] = {
    property<PyCableElementForces, element_f1>("f1", "`(fx, fy, fz)`: the force of the cable on anchor 1, global axes."),
    property<PyCableElementForces, element_f2>("f2", "`(fx, fy, fz)`: the force of the cable on anchor 2, global axes."),
    property<PyCableElementForces, element_dxh>("dxh", "Horizontal projection of the chord."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef element_methods[] = {
    method_noargs<"plane($self)\n--\n\n"
                  "The in-plane state `(H, V1, V2, T1, T2)`: `V2 = V1 + w·L0`, `T1 = hypot(H, V1)`, `T2 = hypot(H, V2)`.",
                  element_plane>(),
    method_noargs<"k_node($self)\n--\n\n"
                  "The 3x3 tangent stiffness K of the cable between its anchors, global axes, out-of-plane\n"
                  "pendulum term included: the end force at anchor 1 changes by K times the displacement of\n"
                  "anchor 2 relative to anchor 1.",
                  element_k_node>(),
    method_noargs<"k_pair($self)\n--\n\nThe 6x6 two-anchor tangent `[[K, -K], [-K, K]]` with K = `k_node()`.",
                  element_k_pair>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- functions ----------------------------------------------------------

PyObject* cable_catenary(Args& a) {
  const double dx = a.get<double>(0);
  const double dz = a.get<double>(1);
  const double l0 = a.get<double>(2);
  const double ea = a.get<double>(3);
  const double w = a.get<double>(4);
  auto r = kernel::solve_catenary(kCatenary, dx, dz, l0, ea, w);
  // A failed solve leaves through verr, so `r` holds a value when it is unwrapped on the next
  // line.
  if (!r) verr(r.error());
  return wrap(PyCableEndForces{std::move(r).value()});
}

PyObject* cable_tension_control(Args& a) {
  const double dx = a.get<double>(0);
  const double dz = a.get<double>(1);
  const double ea = a.get<double>(2);
  const double w = a.get<double>(3);
  const auto h = a.get<std::optional<double>>(4);
  const auto t1 = a.get<std::optional<double>>(5);
  const auto t2 = a.get<std::optional<double>>(6);
  // Counting the targets refuses both too few and too many: none given counts 0, and h with t1
  // counts 2, and each raises ValueError before the kernel is called.
  if (int(h.has_value()) + int(t1.has_value()) + int(t2.has_value()) != 1)
    raise_value_error("give exactly one tension target: h=, t1= or t2=");
  using Kind = vlx_cable::control::TensionTarget::Kind;
  // Exactly one target is set at this point, so when neither `h` nor `t1` is, `t2` must hold a
  // value and can be dereferenced without a further test.
  const vlx_cable::control::TensionTarget target =
      h ? vlx_cable::control::TensionTarget{Kind::H, *h}
        : (t1 ? vlx_cable::control::TensionTarget{Kind::T1, *t1} : vlx_cable::control::TensionTarget{Kind::T2, *t2});
  auto r = vlx_cable::control::solve_tension_control(target, kCatenary, dx, dz, ea, w);
  if (!r) verr(r.error());
  // `l0` and `forces` are separate members, so moving the forces out does not disturb `r->l0`,
  // whichever argument is evaluated first.
  return py_tuple(py_f64(r->l0), wrap(PyCableEndForces{std::move(r->forces)}));
}

PyObject* cable_k_comb(Args& a) {
  const double ea = a.get<double>(0);
  const double lc = a.get<double>(1);
  const double w = a.get<double>(2);
  const double h = a.get<double>(3);
  // Worked through the formula in the doc text: ea = 1000, lc = 10, w = 1, h = 10 gives 1/(0.01 +
  // 1000/12000), about 10.7, against ea/lc = 100 for a cable without sag. The sag parameter is
  // 1·10/10 = 1, above the 0.1 at which a note is given.
  auto r = vlx_cable::surrogate::k_comb(ea, lc, w, h);
  if (!r) verr(r.error());
  // The tuple has three entries in either case; a missing note becomes None, so callers can unpack
  // it without checking its length.
  return py_tuple(py_f64(r->k_comb), py_f64(r->chi), r->note ? py_str(*r->note) : py_none());
}

PyObject* solve_cable_element(Args& a) {
  // Each point has to convert to three doubles. Both are unpacked before the scalar arguments, so
  // a malformed point is reported ahead of a bad `l0`, `ea` or `w`.
  const auto [x1, y1, z1] = a.get<std::tuple<double, double, double>>(0);
  const auto [x2, y2, z2] = a.get<std::tuple<double, double, double>>(1);
  const double l0 = a.get<double>(2);
  const double ea = a.get<double>(3);
  const double w = a.get<double>(4);
  auto r = vlx_cable::element3::solve_cable_element({x1, y1, z1}, {x2, y2, z2}, kCatenary, l0, ea, w);
  // This error is turned into a ValueError from its message here, whereas the planar functions
  // above hand theirs to verr.
  if (!r) raise_value_error(r.error().message());
  return wrap(PyCableElementForces{std::move(r).value()});
}

PyObject* hanger_l0(Args& a) {
  const double lg = a.get<double>(0);
  const double t_bot = a.get<double>(1);
  const double w = a.get<double>(2);
  const double ea = a.get<double>(3);
  const HangerL0 r = hanger_l0_closed_form(lg, t_bot, w, ea);
  // The prefix is added at the Python boundary; a C++ caller of hanger_l0_closed_form gets the
  // bare reason and can put its own context before it.
  if (!r.l0) raise_value_error("bad UELM layout: " + r.error);
  return py_f64(*r.l0);
}

PyMethodDef cable_catenary_method = function<
    "cable_catenary(dx, dz, l0, ea, w)\n--\n\n"
    "Solve the planar elastic catenary of unstrained length `l0` over the chord `dx` (horizontal, > 0)\n"
    "and `dz` (rise of anchor 2, up positive), axial rigidity `ea` and weight `w` per unstrained length\n"
    "(>= 0, along -z). Returns a `CableEndForces`.",
    cable_catenary>();

PyMethodDef cable_tension_control_method = finite_function<
    "cable_tension_control(dx, dz, ea, w, h=None, t1=None, t2=None)\n--\n\n"
    "The unstrained length that gives the cable over the chord `(dx, dz)` one target tension: the\n"
    "horizontal tension `h`, or the end tension at anchor 1 (`t1`) or anchor 2 (`t2`); exactly one is\n"
    "given. Searches the taut branch. Returns `(l0, CableEndForces)`.",
    cable_tension_control>();

PyMethodDef cable_k_comb_method = function<
    "cable_k_comb(ea, lc, w, h)\n--\n\n"
    "Ernst's equivalent-modulus chord stiffness of a cable of chord length `lc` at horizontal tension\n"
    "`h`: `(k_comb, sag_parameter, note)` with `k_comb = 1/(lc/ea + w²·lc³/(12·h³))`, the sag\n"
    "parameter `w·lc/h` and a note when that parameter exceeds 0.1 (else `None`).",
    cable_k_comb>();

PyMethodDef solve_cable_element_method = finite_function<
    "solve_cable_element(p1, p2, l0, ea, w)\n--\n\n"
    "Solve the 3-D cable element of unstrained length `l0` hung between the points `p1` and `p2`\n"
    "(tuples `(x, y, z)`, global axes; weight `w` along global -Z). Returns a `CableElementForces`.",
    solve_cable_element>();

PyMethodDef hanger_l0_method = function<
    "hanger_l0(lg, t_bot, w, ea)\n--\n\n"
    "The unstrained length L0 of a vertical elastic hanger of geometric length `lg` carrying the\n"
    "tension `t_bot` at its bottom, with weight `w` per unstrained length and axial rigidity `ea`:\n"
    "the root of `lg = L0 + (t_bot·L0 + w·L0²/2)/ea`.",
    hanger_l0>();

ClassSpec end_spec() {
  ClassSpec s = class_spec<PyCableEndForces>(
      "builtins.CableEndForces",
      "A solved planar elastic catenary (`vantelorix.CableEndForces`): x horizontal toward anchor 2, z up,\n"
      "weight along -z. Made by `cable_catenary` and `cable_tension_control`; read-only.");
  // The spec takes the file-level tables and not copies made here, so a property or method added
  // to them needs no change in this function.
  s.getsets = end_getsets;
  s.methods = end_methods;
  return s;
}

ClassSpec element_spec() {
  ClassSpec s = class_spec<PyCableElementForces>(
      "builtins.CableElementForces",
      "A solved 3-D two-node cable element (`vantelorix.CableElementForces`): its end forces in global\n"
      "axes, its in-plane catenary and its tangent stiffness. Made by `solve_cable_element`; read-only.");
  s.getsets = element_getsets;
  s.methods = element_methods;
  return s;
}

}  // namespace

// Multiplying out lg = L0 + (t_bot·L0 + w·L0²/2)/ea gives (w/(2·ea))·L0² + (1 + t_bot/ea)·L0 - lg
// = 0, which is solved directly without iteration. Each failure returns an empty `l0` with a
// reason, and success returns an empty reason, so callers decide by `l0`.
HangerL0 hanger_l0_closed_form(double lg, double t_bot, double w, double ea) {
  if (!std::isfinite(lg) || !(lg > 0.0)) return {std::nullopt, "hanger geometric length must be finite and > 0"};
  if (!std::isfinite(ea) || !(ea > 0.0)) return {std::nullopt, "hanger EA must be > 0"};
  const HangerL0 out_of_range{std::nullopt, "hanger tension/weight out of range"};
  // A negative `t_bot`, which is compression at the bottom, passes this test; the limit on it is
  // the one against -ea below. A negative weight is refused.
  if (!std::isfinite(t_bot) || !std::isfinite(w) || w < 0.0) return out_of_range;
  // At t_bot <= -EA the hanger would have to stretch without limit (or
  // shorten under tension): no unstrained length exists.
  const double b = 1.0 + t_bot / ea;
  // For ea = 1000, t_bot = -500 gives b = 0.5 and goes on, while t_bot = -1000 gives b = 0 and is
  // refused. A positive b is needed by the division in the weightless case.
  if (t_bot <= -ea || !(b > 0.0)) return out_of_range;
  double l0;
  if (w == 0.0) {
    // Without weight the quadratic term vanishes and only b·L0 = lg is left: lg = 10, t_bot = 100
    // and ea = 1000 give b = 1.1 and L0 of about 9.09.
    l0 = lg / b;
  } else {
    // The positive root of a L0^2 + b L0 - lg = 0 in the form that does not
    // cancel when a L0 is small beside b.
    const double a = w / (2.0 * ea);
    // hypot(b, 2·sqrt(a·lg)) equals sqrt(b² + 4·a·lg) without forming b² on its own, which could
    // overflow. For lg = 10, t_bot = 0, w = 150 and ea = 1000, b = 1 and a = 0.075, so L0 = 20/(1
    // + 2) = 6.667; putting it back gives 6.667 + 3.333 = 10.
    l0 = 2.0 * lg / (b + std::hypot(b, 2.0 * std::sqrt(a * lg)));
  }
  // Finite inputs can still leave the range of a double. When t_bot/ea overflows, b is infinite
  // and l0 comes out as 0; when 2·lg overflows, l0 is infinite. Both end here as a failure.
  if (!std::isfinite(l0) || !(l0 > 0.0)) return out_of_range;
  return {l0, {}};
}

PyTypeObject* PyCableEndForces::py_type() {
  // Function-local statics: the spec is built on the first call rather than while the module is
  // loaded, and later calls pass the same slot and spec again.
  static ClassSlot slot;
  static ClassSpec spec = end_spec();
  return slot.get(spec);
}

PyTypeObject* PyCableElementForces::py_type() {
  // This class has a slot and spec of its own; sharing them with CableEndForces would mix up the
  // two types.
  static ClassSlot slot;
  static ClassSpec spec = element_spec();
  return slot.get(spec);
}

// These accessors give out the address of the file's own method definitions. A CPython function
// object keeps the pointer it was made from, so the definitions must last as long as the
// functions, as add_function requires.
PyMethodDef* cable_catenary_def() { return &cable_catenary_method; }
PyMethodDef* cable_tension_control_def() { return &cable_tension_control_method; }
PyMethodDef* cable_k_comb_def() { return &cable_k_comb_method; }
PyMethodDef* solve_cable_element_def() { return &solve_cable_element_method; }
PyMethodDef* hanger_l0_def() { return &hanger_l0_method; }

}  // namespace vantelorix
