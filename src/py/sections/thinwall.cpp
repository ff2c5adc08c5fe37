// Thin-walled and polygon section bindings.  Sequences are converted whole
// before anything is stored, so a failed conversion adds nothing.
#include "py/sections/thinwall.hpp"

#include <cmath>
#include <tuple>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tw = vlx_thinwall;

namespace {

using TWP = PyThinWallProperties;
using TWS = tw::ThinWallProperties;
using PP = PyPolygonProperties;
using PS = tw::PolygonProperties;

// Takes the engine result by value so that a success can be moved out without a copy. On a failure
// raise_value_error throws, so the return line is reached with a value present. Both compute
// bindings pass their result through here, which gives them the same ValueError with the engine's
// message.
template <class T>
T ok_or_raise(vlx_base::Result<T, tw::ThinWallError> r) {
  if (!r) raise_value_error(r.error().message());
  return std::move(r).value();
}

// Coordinates stay in the order (y, z) everywhere in these bindings: p[0] is y and p[1] is z.
// wall_compute relies on the same order when it measures the extreme distances.
PyObject* pt(const tw::Pt& p) { return py_tuple(py_f64(p[0]), py_f64(p[1])); }
// An absent value becomes None rather than a number, so Python code can tell "no reduced shear
// area" from an area of 0.
PyObject* opt(std::optional<double> v) { return v ? py_f64(*v) : py_none(); }
PyObject* principal(const std::array<double, 3>& p) { return py_tuple(py_f64(p[0]), py_f64(p[1]), py_f64(p[2])); }

// Appends the point (y, z) of the arguments; returns its index.
PyObject* append_point(std::vector<tw::Pt>& points, Args& a) {
  // Both coordinates are converted before push_back, so a bad z leaves the list as it was. The
  // index returned is the size after the append less one: the first point gives 0, the third gives
  // 2. Wall branches name their nodes by this index, so the list may only grow at its end.
  const double y = a.get<double>(0), z = a.get<double>(1);
  points.push_back({y, z});
  return py_u64(points.size() - 1);
}

// Getters of one member of a property class's `props`.
template <class R, auto M>
PyObject* f64_of(const R& s) {
  // M is a pointer to a member fixed at compile time, so each property gets its own plain function
  // and no closure data is needed. The template fits any class that holds its numbers in a member
  // called `props`, which is why both property classes share it.
  return py_f64(s.props.*M);
}
template <class R, auto M>
PyObject* pt_of(const R& s) {
  return pt(s.props.*M);
}
template <class R, auto M>
PyObject* opt_of(const R& s) {
  return opt(s.props.*M);
}
template <class R>
PyObject* principal_of(const R& s) {
  // The member is named here instead of being passed as M, because both property structs call it
  // `principal`; the triple goes out in its stored order (angle, I1, I2).
  return principal(s.props.principal);
}

// Texts of the members both property classes have.
constexpr const char* kCentroidDoc = "Centroid `(y_c, z_c)`.";
constexpr const char* kIyDoc = "I_yy = integral of z^2 dA about the centroid.";
constexpr const char* kIzDoc = "I_zz = integral of y^2 dA about the centroid.";
constexpr const char* kIyzDoc = "Product of inertia I_yz about the centroid.";
constexpr const char* kPrincipalDoc = "`(angle, I1, I2)`: principal-axis angle (rad), I1 >= I2.";

// ---- ThinWallSection --------------------------------------------------------

constexpr Lit kWallDoc =
    "ThinWallSection()\n--\n\n"
    "A thin-walled cross-section by its wall mid-line (`vantelorix.ThinWallSection`): nodes (y, z),\n"
    "straight branches of constant thickness and closed cells listed as counter-clockwise loops of\n"
    "branches. `compute` gives its frame properties, torsion, shear centre, warping and shear areas.";

// A section starts with an empty graph and is filled by the add methods. The argument object is
// unnamed because nothing is read from it, but the parameter must stay to match the form the
// constructor template is given.
PyThinWallSection wall_new(Args&) { return {}; }

PyObject* wall_add_node(PyThinWallSection& s, Args& a) { return append_point(s.graph.nodes, a); }
PyObject* wall_add_branch(PyThinWallSection& s, Args& a) {
  // The node indices are stored as given and are not compared with the node count here, so the
  // order in which nodes and branches are added does not matter to this method.
  const uint64_t na = a.get<uint64_t>(0), nb = a.get<uint64_t>(1);
  const double t = a.get<double>(2);
  s.graph.branches.push_back({static_cast<size_t>(na), static_cast<size_t>(nb), t});
  return py_u64(s.graph.branches.size() - 1);
}
PyObject* wall_add_cell(PyThinWallSection& s, Args& a) {
  // The sign is read as a 64-bit integer so that a value too large for the narrow range reaches
  // the test below, which can then report it against the argument's name.
  const auto edges = a.get<std::vector<std::tuple<uint64_t, int64_t>>>(0);
  std::vector<tw::CellEntry> cell;
  for (const auto& [k, sign] : edges) {
    // The accepted range is that of a signed 8-bit integer: -1 and 127 pass, 128 and -129 raise
    // OverflowError. This test limits the size only; it does not require the sign to be 1 or -1.
    if (sign < -128 || sign > 127) {
      try {
        raise_overflow_error("out of range integral type conversion attempted");
      } catch (const PyErrSet&) {
        // The error is raised and caught on the spot so that a note naming the argument can be
        // attached to the pending Python exception. The rethrow must follow, since PyErrSet is
        // what tells the caller that an exception is set.
        add_processing_note(a.name(0));
        throw;
      }
    }
    cell.emplace_back(static_cast<size_t>(k), static_cast<int>(sign));
  }
  // The cell is built in a local vector and moved in only once every entry has passed, so an
  // out-of-range sign halfway through the list leaves the section's cells unchanged.
  s.graph.cells.push_back(std::move(cell));
  return py_u64(s.graph.cells.size() - 1);
}
PyObject* wall_compute(const PyThinWallSection& s) {
  PyThinWallProperties out;
  const tw::WallGraph& g = s.graph;
  // The analysis runs with the interpreter lock released and is handed a stop check. ok_or_raise
  // stays outside the released part because raising a Python exception needs the lock.
  out.props = ok_or_raise(without_gil([&](vlx_base::StopCheck& stop) { return g.properties(stop); }));
  const tw::Pt c = out.props.centroid;
  // The four distances start at zero and only grow, so none can be negative. They are measured
  // from the centroid just computed, which is why this loop comes after the analysis. With the
  // centroid at y = 1 and nodes at y = 0 and y = 4, vy becomes 3 and wy becomes 1. Wall thickness
  // is not added.
  double vy = 0.0, wy = 0.0, vz = 0.0, wz = 0.0;
  for (const tw::Pt& p : s.graph.nodes) {
    if (p[0] - c[0] > vy) vy = p[0] - c[0];
    if (c[0] - p[0] > wy) wy = c[0] - p[0];
    if (p[1] - c[1] > vz) vz = p[1] - c[1];
    if (c[1] - p[1] > wz) wz = c[1] - p[1];
  }
  out.extreme = {vy, wy, vz, wz};
  return wrap(std::move(out));
}

// The row of nulls ends the table: CPython finds the end of a method table by it, so new methods
// go above it.
PyMethodDef wall_methods[] = {
    method<"add_node($self, y, z)\n--\n\nAppend a mid-line node; returns its index.", wall_add_node>(),
    method<"add_branch($self, a, b, t)\n--\n\n"
           "Append a straight wall from node `a` to node `b` of thickness `t`; returns its index.",
           wall_add_branch>(),
    method<"add_cell($self, edges)\n--\n\n"
           "Append a closed cell: `edges` lists `(branch, sign)` tuples around it counter-clockwise, sign -1\n"
           "running the branch from b to a; returns its index.",
           wall_add_cell>(),
    method_noargs<"compute($self)\n--\n\nThe section's `ThinWallProperties`.", wall_compute>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- ThinWallProperties -------------------------------------------------------

PyObject* twp_extreme(const PyThinWallProperties& s) {
  return py_tuple(py_f64(s.extreme[0]), py_f64(s.extreme[1]), py_f64(s.extreme[2]), py_f64(s.extreme[3]));
}
PyObject* twp_to_props(const PyThinWallProperties& s) {
  // The tuple is positional, so its order is a contract with the caller: area, two shear areas, J,
  // iy, iz, their sum, then the four extreme distances. A missing shear area stays in its place as
  // None, which keeps the later entries from shifting.
  const auto& p = s.props;
  return py_tuple(py_f64(p.area), opt(p.a_sy), opt(p.a_sz), py_f64(p.j), py_f64(p.iy), py_f64(p.iz),
                  py_f64(p.iy + p.iz), py_f64(s.extreme[0]), py_f64(s.extreme[1]), py_f64(s.extreme[2]),
                  py_f64(s.extreme[3]));
}

PyMethodDef twp_methods[] = {
    method_noargs<"to_props($self)\n--\n\n"
                  "The tuple `(sx, sy, sz, ix, iy, iz, ipol, vy, wy, vz, wz)` in the positional order of\n"
                  "`Model.add_section` (ipol = iy + iz; the shear-centre offsets are not part of it).",
                  twp_to_props>(),
    {nullptr, nullptr, 0, nullptr},
};
// Each row instantiates a getter template for one member, so adding a plain number needs only a
// new row. The extreme distances need their own function because they lie beside `props`, not in
// it.
PyGetSetDef twp_getsets[] = {
    property<TWP, f64_of<TWP, &TWS::area>>("area", "Cross-sectional area A."),
    property<TWP, pt_of<TWP, &TWS::centroid>>("centroid", kCentroidDoc),
    property<TWP, f64_of<TWP, &TWS::iy>>("iy", kIyDoc),
    property<TWP, f64_of<TWP, &TWS::iz>>("iz", kIzDoc),
    property<TWP, f64_of<TWP, &TWS::iyz>>("iyz", kIyzDoc),
    property<TWP, f64_of<TWP, &TWS::j>>("j", "St-Venant torsion constant J."),
    property<TWP, principal_of<TWP>>("principal", kPrincipalDoc),
    property<TWP, pt_of<TWP, &TWS::shear_centre>>("shear_centre", "Shear-centre offset `(y_sc, z_sc)` from the centroid."),
    property<TWP, f64_of<TWP, &TWS::warping_constant>>("warping_constant", "Warping constant I_w about the shear centre."),
    property<TWP, opt_of<TWP, &TWS::a_sy>>("a_sy", "Reduced shear area for shear along y, or None."),
    property<TWP, opt_of<TWP, &TWS::a_sz>>("a_sz", "Reduced shear area for shear along z, or None."),
    property<TWP, twp_extreme>("extreme_fibres", "`(vy, wy, vz, wz)`: extreme mid-line distances from the centroid."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- PolygonSection -------------------------------------------------------------

constexpr Lit kPolyDoc =
    "PolygonSection()\n--\n\n"
    "A solid polygonal cross-section with voids (`vantelorix.PolygonSection`); either winding is\n"
    "accepted. `compute` gives its area, centroid, second moments and principal axes.";

PyPolygonSection poly_new(Args&) { return {}; }

PyObject* poly_add_vertex(PyPolygonSection& s, Args& a) { return append_point(s.polygon.exterior, a); }
PyObject* poly_add_void(PyPolygonSection& s, Args& a) {
  // The void is gathered in a local vector and appended as one unit. The index returned counts
  // voids, not vertices: a first void with five vertices gives 0.
  std::vector<tw::Pt> hole;
  for (const auto& [y, z] : a.get<std::vector<std::tuple<double, double>>>(0)) hole.push_back({y, z});
  s.polygon.voids.push_back(std::move(hole));
  return py_u64(s.polygon.voids.size() - 1);
}
PyObject* poly_compute(const PyPolygonSection& s) {
  // Unlike the thin-walled computation, this call runs with the interpreter lock held and takes no
  // stop check. An engine failure becomes a ValueError before any properties object is made.
  return wrap(PyPolygonProperties{ok_or_raise(s.polygon.solid_props())});
}

PyMethodDef poly_methods[] = {
    method<"add_vertex($self, y, z)\n--\n\nAppend an exterior vertex; returns its index.", poly_add_vertex>(),
    method<"add_void($self, vertices)\n--\n\nAppend a void given by its `(y, z)` vertices; returns its index.",
           poly_add_void>(),
    method_noargs<"compute($self)\n--\n\nThe section's `PolygonProperties`.", poly_compute>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef pp_getsets[] = {
    property<PP, f64_of<PP, &PS::area>>("area", "Net area A."),
    property<PP, pt_of<PP, &PS::centroid>>("centroid", kCentroidDoc),
    property<PP, f64_of<PP, &PS::iy>>("iy", kIyDoc),
    property<PP, f64_of<PP, &PS::iz>>("iz", kIzDoc),
    property<PP, f64_of<PP, &PS::iyz>>("iyz", kIyzDoc),
    property<PP, principal_of<PP>>("principal", kPrincipalDoc),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- functions -----------------------------------------------------------------

PyObject* resal_fn(Args& a) {
  const double v = a.get<double>(0);
  const auto flanges = a.get<std::vector<std::tuple<double, double, double>>>(1);
  // Builds the engine's own error just to reuse its message, so the text matches that of other
  // thin-wall failures. It throws, so the checks below need no return after calling it.
  auto bad = [](const char* what) {
    raise_value_error(tw::ThinWallError{tw::ThinWallError::Kind::NonFiniteResal, what, 0, 0, 0.0}.message());
  };
  if (!std::isfinite(v)) bad("v_applied");
  // Each flange contributes the part of its axial force that is inclined to the member. For v =
  // 100 and one flange of area 0.01, slope 0.1 and stress 20000, the force is 200 and dv is 20, so
  // the result is (20, 80, 0.2). An empty list leaves dv at 0 and the web shear equal to v.
  double dv = 0.0;
  for (const auto& [area, tan_a, sigma] : flanges) {
    if (!std::isfinite(area)) bad("flange area");
    if (!std::isfinite(tan_a)) bad("flange tan_alpha");
    if (!std::isfinite(sigma)) bad("flange sigma");
    dv += tan_a * (area * sigma);
  }
  // Finite inputs can still overflow when multiplied or summed, so the total is checked again
  // after the loop.
  if (!std::isfinite(dv)) bad("delta_v");
  return py_tuple(py_f64(dv), py_f64(v - dv), v == 0.0 ? py_none() : py_f64(dv / v));
}

PyObject* principal_angle_fn(Args& a) {
  const double zz = a.get<double>(0), yz = a.get<double>(1), yy = a.get<double>(2);
  // Returning early also covers the case where yz and yy - zz are both zero, which would otherwise
  // compute 0/0. With yz nonzero and equal diagonal terms the quotient is infinite and atan gives
  // plus or minus pi/2, so the angle is plus or minus pi/4.
  if (yz == 0.0) return py_f64(0.0);
  return py_f64(0.5 * std::atan(2.0 * yz / (yy - zz)));
}

PyMethodDef resal_method = function<
    "thinwall_resal(v_applied, flanges)\n--\n\n"
    "Resal correction of the web shear of a variable-depth member: `flanges` lists `(area, tan_alpha,\n"
    "sigma)` per flange (sigma tension-positive); returns `(delta_v, v_web, factor)` with delta_v =\n"
    "sum tan_alpha area sigma, v_web = v_applied - delta_v and factor = delta_v / v_applied (None for\n"
    "a zero shear).",
    resal_fn>();
PyMethodDef principal_angle_method = finite_function<
    "principal_axis_angle(ei_zz, ei_yz, ei_yy)\n--\n\n"
    "Mohr's-circle angle of a rigidity tensor: 0.5 atan(2 ei_yz / (ei_yy - ei_zz)), within +/- pi/4\n"
    "(0 when ei_yz is 0).",
    principal_angle_fn>();

}  // namespace

PyTypeObject* PyThinWallSection::py_type() {
  return class_object<PyThinWallSection>({.name = "builtins.ThinWallSection",
                                          .doc = kWallDoc.s,
                                          .methods = wall_methods,
                                          .tp_new = constructor<kWallDoc, wall_new>});
}
// No constructor is given for this class; its instances come from wall_compute, which fills both
// the engine properties and the extreme distances.
PyTypeObject* PyThinWallProperties::py_type() {
  return class_object<PyThinWallProperties>(
      {.name = "builtins.ThinWallProperties",
       .doc = "The properties of a thin-walled section (`vantelorix.ThinWallProperties`): area, centroid,\n"
              "second moments, torsion constant, shear centre, warping constant, reduced shear areas and\n"
              "extreme fibres. Made by `ThinWallSection.compute`; read-only.",
       .methods = twp_methods,
       .getsets = twp_getsets});
}
PyTypeObject* PyPolygonSection::py_type() {
  return class_object<PyPolygonSection>({.name = "builtins.PolygonSection",
                                         .doc = kPolyDoc.s,
                                         .methods = poly_methods,
                                         .tp_new = constructor<kPolyDoc, poly_new>});
}
PyTypeObject* PyPolygonProperties::py_type() {
  return class_object<PyPolygonProperties>(
      {.name = "builtins.PolygonProperties",
       .doc = "The properties of a solid polygonal section (`vantelorix.PolygonProperties`): area, centroid,\n"
              "central second moments and principal axes. Made by `PolygonSection.compute`; read-only.",
       .getsets = pp_getsets});
}

// The definitions have internal linkage, so other sources reach them through these two accessors.
// They return the address of a static object, which suits CPython: a built-in function object
// keeps the pointer to its definition.
PyMethodDef* thinwall_resal_def() { return &resal_method; }
PyMethodDef* principal_axis_angle_def() { return &principal_angle_method; }

}  // namespace vantelorix
