// Class objects and methods of `Tendon`, `PassageProfile` and `CableTrace`.
// Every method is a pure evaluation of the held record; only a passage
// profile can fail, when it is built from points it cannot pass through.
#include "py/phasing/prestress_classes.hpp"

#include <tuple>
#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
using vlx_model::Id;
using vlx_model::Vec3;
namespace ps = vlx_model::prestress;

namespace {

using TendonObj = Obj<PyTendon>;
using ProfileObj = Obj<PyPassageProfile>;
using TraceObj = Obj<PyCableTrace>;

// Binds three prestress geometry records to Python: a parabolic or polyline tendon, a profile
// through passage points, and a 3-D cable polyline. Constructors convert the Python arguments into
// a model record, which the wrapper object then holds; the methods read that record through a
// const reference and turn the model's answer into floats, tuples or lists. Passage points go
// through one builder, shared by the profile constructor and the static tendon factory. A tendon's
// profile points are checked in two stages, first at construction without a length, then again in
// methods that are given the bar's length.
PyObject* py_pair(std::pair<double, double> p) { return py_tuple(py_f64(p.first), py_f64(p.second)); }
PyObject* py_vec3(const Vec3& v) { return py_tuple(py_f64(v.x), py_f64(v.y), py_f64(v.z)); }

// (x, e) pairs; a str, a non-sequence or an item other than a 2-tuple of
// floats is a TypeError naming the argument.
ps::PassagePoints passage_points(const Args& a, size_t i) {
  ps::PassagePoints pts;
  // The argument layer converts the whole list before the loop starts, so a bad item raises before
  // a point is stored. Order is kept as given; nothing is sorted here, and it is build_profile
  // that rejects non-increasing abscissae.
  for (const auto& [x, e] : a.get<std::vector<std::tuple<double, double>>>(i)) pts.emplace_back(x, e);
  return pts;
}

// Shared by PassageProfile(...) and Tendon.from_passage_points, so both reject the same point
// lists with the same error.
ps::PassageProfile build_profile(const ps::PassagePoints& pts) {
  auto r = ps::PassageProfile::from_points(pts);
  // The code relies on verr not returning: the next line takes the value out of the result without
  // another test.
  if (!r) verr(r.error());
  return std::move(r).value();
}

// ---- Tendon ----------------------------------------------------------------

constexpr Lit kTendonDoc =
    "Tendon(bar, e_start, e_mid, e_end, force, points=None, direction=None)\n--\n\n"
    "A parabolic prestressing **tendon** over one bar: eccentricities `e_start` at the origin,\n"
    "`e_mid` at mid-span and `e_end` at the extremity, and the effective `force` P (the compression\n"
    "delivered to the concrete). On a bar with rigid offsets the profile runs over its flexible part, between\n"
    "its bar ends, and the eccentricities are measured from the bar's own axis.\n\n"
    "`points`: interior profile points `[(x, e), ...]`, `x` the distance from the bar's origin along it\n"
    "(`0 < x < L`, strictly increasing), `e` the eccentricity there. The profile is then the polyline\n"
    "through `(0, e_start)`, the points and `(L, e_end)`: straight between them, kinked at each, where the\n"
    "tendon presses on the concrete with the force `P·(e′_out − e′_in)`; `e_mid` must be the polyline's value\n"
    "at `L/2`, and no piece may be shorter than 1e-6 of `L` (both checked once the bar's length is\n"
    "known). Non-finite, non-positive or non-increasing `x` raise `ValueError` here.\n\n"
    "The eccentricities are measured along `direction = (cy, cz)`, a direction in the bar's local y-z plane\n"
    "(normalised here; zero or non-finite raises `ValueError`); the default is local +y, `(1, 0)`. The\n"
    "tendon's loads act in the plane of the bar's axis and that direction: its balancing load along the\n"
    "direction, its anchor couples about the normal of that plane (local z for +y, minus local y for +z).\n"
    "A plane model accepts only directions along local y (`cz = 0`), a grillage none that leans (both\n"
    "components non-zero). The values returned by the methods\n"
    "below are in the tendon's own plane. No other value is tested.";

// Fills the record field by field, then validates it. The five leading arguments are read by
// position, the two optional ones by name.
PyTendon tendon_new(Args& a) {
  ps::Tendon t;
  t.bar = a.get<int64_t>(0);
  t.e_start = a.get<double>(1);
  t.e_mid = a.get<double>(2);
  t.e_end = a.get<double>(3);
  t.force = a.get<double>(4);
  // An omitted argument leaves t.points empty, and an empty list is what the methods below take to
  // mean a parabola. An explicit empty list therefore gives the same parabolic tendon as None.
  if (auto pts = a.get<std::optional<std::vector<std::tuple<double, double>>>>(a.index_of("points")))
    for (const auto& [x, e] : *pts) t.points.emplace_back(x, e);
  // The bar's length is unknown here, so this overload covers what can be judged from the points
  // alone. The rules that depend on the length wait for check_points.
  if (auto fault = t.points_fault()) raise_value_error(*fault);
  // Without a direction the record keeps its default components. A given one is normalised before
  // it is stored: (3, 4) becomes (0.6, 0.8), so eccentricities stay lengths along a unit vector.
  if (auto d = a.get<std::optional<std::tuple<double, double>>>(a.index_of("direction"))) {
    auto u = ps::unit_direction(std::get<0>(*d), std::get<1>(*d));
    if (!u) raise_value_error(vlx_text::format("Tendon on bar {}: {}", t.bar, u.error()));
    std::tie(t.dir_y, t.dir_z) = *u;
  }
  return PyTendon{t};
}

// The length a polyline tendon needs to be read, checked against it.
void check_points(const ps::Tendon& t, double length) {
  // A tendon that was accepted at construction can still fail here, because e_mid must agree with
  // the polyline at half the length. With ends at 0 and one point (4, -0.4), a bar of length 8
  // needs e_mid = -0.4, while a bar of length 10 needs -0.4 + 0.4/6, about -0.333.
  if (auto fault = t.points_fault(length)) raise_value_error(*fault);
}

PyObject* tendon_sag(const PyTendon& self) {
  return py_f64(self.tendon.sag());
}

PyObject* tendon_e_at(const PyTendon& self, Args& a) {
  double xi = a.get<double>(0);
  const auto length = a.get<std::optional<double>>(1);
  // A parabola depends on the relative abscissa alone, so a length passed along with it is ignored
  // and not checked. With eccentricities 0, -0.3, 0 the value at xi = 0.25 is -0.225.
  if (self.tendon.points.empty()) return py_f64(self.tendon.e_at(xi));
  // Profile points are stored as distances from the bar's origin while xi is a fraction of the
  // bar, so the two cannot be matched without the length.
  if (!length)
    raise_value_error(vlx_text::format("tendon on bar {}: e_at needs the bar's length (e_at(xi, length)) for a "
                                       "tendon with profile points",
                                       self.tendon.bar));
  // Check first, evaluate second: the polyline overload is reached with a length that the points
  // have been tested against.
  check_points(self.tendon, *length);
  return py_f64(self.tendon.e_at(xi, *length));
}

PyObject* tendon_axial_force(const PyTendon& self) {
  return py_f64(self.tendon.axial_force());
}

// Plain products with the force: 1000 with end eccentricities 0.1 and -0.2 gives (100, -200).
// Neither the bar's length nor interior points enter, hence no check.
PyObject* tendon_end_moments(const PyTendon& self) {
  return py_pair(self.tendon.end_moments());
}

PyObject* tendon_balancing_udl(const PyTendon& self, Args& a) {
  double length = a.get<double>(0);
  // A polyline presses on the concrete at its kinks, so a uniform load computed from the sag would
  // describe another tendon. Raising keeps a caller from applying that load by mistake.
  if (!self.tendon.points.empty())
    raise_value_error(vlx_text::format(
        "tendon on bar {}: a tendon with profile points has no balancing line load (it presses on the concrete "
        "at its points); LoadCase.add_tendon_loads adds those forces",
        self.tendon.bar));
  // For P = 1000, sag -0.3 and length 10 the load is -8 · 1000 · (-0.3) / 100 = 24, opposite in
  // sign to the sag.
  return py_f64(self.tendon.balancing_udl(length));
}

PyObject* tendon_anchor_tangents(const PyTendon& self, Args& a) {
  double length = a.get<double>(0);
  // The test on the length keeps the documented (0.0, 0.0) for a zero or negative length on
  // polyline tendons too; checking the points against such a length would raise instead.
  if (length > 0.0) check_points(self.tendon, length);
  return py_pair(self.tendon.anchor_tangents(length));
}

// The middle eccentricity is sampled at the middle of the span, not at the middle point of the
// list: for abscissae 2, 5 and 12 it is read at x = 7. The resulting parabola therefore need not
// pass through the interior points.
PyObject* tendon_from_passage_points(Args& a) {
  Id bar = a.get<int64_t>(0);
  ps::PassagePoints pts = passage_points(a, 1);
  double force = a.get<double>(2);
  return wrap(PyTendon{build_profile(pts).to_tendon(bar, force)});
}

// An entry has no separate name field, so the word before the parenthesis in its literal is where
// the Python name is spelled. The text up to the "--" line is the signature that CPython exposes
// for introspection. The all-null entry ends the table and must stay last.
PyMethodDef tendon_methods[] = {
    method_noargs<"sag($self)\n--\n\n"
                  "Sag of the parabola: `e_mid − (e_start + e_end)/2` (along the tendon's direction).",
                  tendon_sag>(),
    method<"e_at($self, xi, length=None)\n--\n\n"
           "Eccentricity (along the tendon's direction) at relative abscissa `xi` along the parabola through the three given\n"
           "eccentricities; `xi` is not clamped, so the parabola is extrapolated outside `[0, 1]`. This is\n"
           "the profile the unbonded (pre-grout) free-length coupling uses. A tendon with `points` is read\n"
           "on its polyline and needs the bar's `length`.",
           tendon_e_at>(),
    method_noargs<"axial_force($self)\n--\n\n"
                  "Anchor axial compression delivered to the concrete (the effective `force`).",
                  tendon_axial_force>(),
    method_noargs<"end_moments($self)\n--\n\n"
                  "End moments `(force·e_start, force·e_end)` of the eccentric anchors, about the normal of the\n"
                  "tendon's plane (local z for the default direction).\n"
                  "The anchor load set (`axial_force`, `end_moments`) is self-equilibrated with the balancing\n"
                  "load only if the transverse kicks `+P·e′(0)` at the origin and `−P·e′(L)` at the extremity\n"
                  "are applied with it (see `anchor_tangents`).",
                  tendon_end_moments>(),
    method<"balancing_udl($self, length)\n--\n\n"
           "Equivalent load-balancing line load `w = −8·P·sag/L²` (along the tendon's direction, force per unit\n"
           "length) on a host bar of the given `length`; `0.0` when `length <= 0`. Raises `ValueError` for a\n"
           "tendon with `points`, which has none.",
           tendon_balancing_udl>(),
    method<"anchor_tangents($self, length)\n--\n\n"
           "Anchor slopes `(e′(0), e′(L))` (along the tendon's direction, per unit length) on a host bar of\n"
           "the given `length`;\n"
           "`(0.0, 0.0)` when `length <= 0`. The anchors' transverse kicks are `+P·e′(0)` and `−P·e′(L)`.\n"
           "With `points`, the slopes of the polyline's first and last pieces.",
           tendon_anchor_tangents>(),
    static_method<"from_passage_points(bar, points, force)\n--\n\n"
                  "A new `Tendon` sampled from the passage-point profile through `points` (a list of `(x, e)`\n"
                  "tuples): eccentricities at the first point, at the middle of the points' span and at the\n"
                  "last point. Raises `ValueError` on too few, non-increasing or too steep points. The friction\n"
                  "angle comes from `PassageProfile(points).alpha(s)`.",
                  tendon_from_passage_points>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- PassageProfile --------------------------------------------------------

constexpr Lit kProfileDoc =
    "PassageProfile(points)\n--\n\n"
    "A tendon profile defined by **passage points** (DEFINITION PAR POINTS DE PASSAGE): a piecewise-parabolic\n"
    "curve through the `(x, e)` points the duct visits, with tangent continuity. Evaluates the eccentricity\n"
    "`e(x)` (local +y), its slope `e′(x)` and the cumulative absolute angular deviation `α(x)`, the friction\n"
    "input of the loss chain. Built as `PassageProfile([(x0,e0),(x1,e1),(x2,e2),...])`; raises `ValueError`\n"
    "on fewer than 3 points, non-increasing abscissae or a slope steeper than the small-slope limit.";

// Construction goes entirely through build_profile, so a point list the model rejects leaves no
// Python object behind.
PyPassageProfile profile_new(Args& a) { return PyPassageProfile{build_profile(passage_points(a, 0))}; }

// Here x is an abscissa in the units of the passage points, unlike the relative xi of the tendon's
// e_at.
PyObject* profile_e(const PyPassageProfile& self, Args& a) {
  double x = a.get<double>(0);
  return py_f64(self.profile.e(x));
}

PyObject* profile_slope(const PyPassageProfile& self, Args& a) {
  double x = a.get<double>(0);
  return py_f64(self.profile.slope(x));
}

// Deviations add up in absolute value, so opposite bends do not cancel: a turn of 0.2 rad followed
// by one of -0.2 rad counts as 0.4. This is the angle to pass as alpha to friction_force.
PyObject* profile_alpha(const PyPassageProfile& self, Args& a) {
  double x = a.get<double>(0);
  return py_f64(self.profile.alpha(x));
}

PyObject* profile_x_range(const PyPassageProfile& self) {
  return py_pair(self.profile.x_range());
}

// Builds a new, independent tendon and leaves the profile unchanged. The sampling is the same as
// in tendon_from_passage_points, since both call the model's to_tendon.
PyObject* profile_to_tendon(const PyPassageProfile& self, Args& a) {
  Id bar = a.get<int64_t>(0);
  double force = a.get<double>(1);
  return wrap(PyTendon{self.profile.to_tendon(bar, force)});
}

PyMethodDef profile_methods[] = {
    method<"e($self, x)\n--\n\nEccentricity `e(x)` (local +y) at abscissa `x`.", profile_e>(),
    method<"slope($self, x)\n--\n\nSlope `e′(x)` (dimensionless local dy/dx) at abscissa `x`.", profile_slope>(),
    method<"alpha($self, x)\n--\n\n"
           "Cumulative absolute angular deviation `α(x)` (rad) from the first passage point: the friction\n"
           "angle of the loss chain. Constant beyond the last point.",
           profile_alpha>(),
    method_noargs<"x_range($self)\n--\n\n"
                  "`(x_first, x_last)`: the abscissae of the first and last passage points.",
                  profile_x_range>(),
    method<"to_tendon($self, bar, force)\n--\n\n"
           "A parabolic `Tendon` on bar `bar` at force `force`, sampled from this profile at the first\n"
           "point, at the middle of the points' span and at the last point.",
           profile_to_tendon>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- CableTrace ------------------------------------------------------------

constexpr Lit kTraceDoc =
    "CableTrace(bar, points, force)\n--\n\n"
    "A general 3-D polyline tendon for a non-parabolic duct: ordered passage `points` `(x, y, z)` in the\n"
    "host bar's local frame (`x` the abscissa) carrying the effective `force` P, yielding a concentrated\n"
    "deviation force at each interior vertex. No value is tested.";

// Points are taken in the given order without any test. A trace with fewer than three points is
// accepted and simply has no interior vertex to deviate at.
PyCableTrace trace_new(Args& a) {
  ps::CableTrace t;
  t.bar = a.get<int64_t>(0);
  for (const auto& [x, y, z] : a.get<std::vector<std::tuple<double, double, double>>>(1)) t.points.push_back(Vec3{x, y, z});
  t.force = a.get<double>(2);
  return PyCableTrace{std::move(t)};
}

// The unit vectors of inner segments cancel in the sum, leaving the first and last. For (0,0,0),
// (4,-3,0), (8,0,0) and P = 100 they are (0.8, -0.6, 0) and (0.8, 0.6, 0), which gives (0, 120,
// 0).
PyObject* trace_total_deviation(const PyCableTrace& self) {
  return py_vec3(self.trace.total_deviation());
}

PyObject* trace_deviation_forces(const PyCableTrace& self) {
  // The callback turns one model force into a nested pair, position first. The three-point example
  // above gives a single entry, ((4, -3, 0), (0, 120, 0)).
  return py_list(self.trace.deviation_forces(),
                 [](const ps::DeviationForce& d) { return py_tuple(py_vec3(d.position), py_vec3(d.force)); });
}

PyMethodDef trace_methods[] = {
    method_noargs<"total_deviation($self)\n--\n\n"
                  "Total deviation force `(Fx, Fy, Fz) = P·(t_last − t_first)`, the sum of the vertex forces.",
                  trace_total_deviation>(),
    method_noargs<"deviation_forces($self)\n--\n\n"
                  "Concentrated deviation forces, one `((x, y, z), (Fx, Fy, Fz))` pair per interior vertex in\n"
                  "point order: `P·(t_out − t_in)` with the unit vectors of the segments into and out of the\n"
                  "vertex. Empty for fewer than 3 points.",
                  trace_deviation_forces>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The same literal serves as the class doc and as a template argument of the constructor. The
// names that tendon_new looks up, "points" and "direction", must match the signature written in
// it, so rename them together. The "builtins." prefix makes Python report builtins as the class's
// module.
PyTypeObject* PyTendon::py_type() {
  return class_object<PyTendon>({.name = "builtins.Tendon",
                                 .doc = kTendonDoc.s, .methods = tendon_methods,
                                 .tp_new = constructor<kTendonDoc, tendon_new>});
}

PyTypeObject* PyPassageProfile::py_type() {
  return class_object<PyPassageProfile>({.name = "builtins.PassageProfile",
                                         .doc = kProfileDoc.s, .methods = profile_methods,
                                         .tp_new = constructor<kProfileDoc, profile_new>});
}

PyTypeObject* PyCableTrace::py_type() {
  return class_object<PyCableTrace>({.name = "builtins.CableTrace",
                                     .doc = kTraceDoc.s, .methods = trace_methods,
                                     .tp_new = constructor<kTraceDoc, trace_new>});
}

}  // namespace vantelorix
