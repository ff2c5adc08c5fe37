// Fibre meshes and section solves from Python.  Each call converts its
// arguments in signature order, runs one engine operation and converts the
// result; engine errors are ValueError with their own text.
#include "py/sections/fiber_section.hpp"

#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "fiber/engine.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/sections/fiber_laws.hpp"
#include "py/sections/sections_options.hpp"
#include "py/fire/fire_materials.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace eng = vlx_fiber::engine;
namespace msh = vlx_fiber::mesh;

namespace {

using Pt = std::tuple<double, double>;

// Converts the pairs one for one and in order, so germ i of the Python list is still germ i in the
// vector the mesh builder receives. An empty list gives an empty vector, and nothing is checked
// here.
std::vector<msh::Point> points(const std::vector<Pt>& v) {
  std::vector<msh::Point> out;
  out.reserve(v.size());
  for (const auto& [y, z] : v) out.emplace_back(y, z);
  return out;
}

PyObject* point_list(const std::vector<msh::Point>& v) {
  return py_list(v, [](const msh::Point& p) { return py_tuple(py_f64(p.first), py_f64(p.second)); });
}

// The fixed options of the axial searches.
constexpr eng::AxialOptions kAxial{200, 1e-6, 1.0};

// Unwraps an engine result: the value is moved out, so a long solution list is not copied, and an
// error is raised through verr. Callers use the returned value without a further test. Call it
// outside the unlocked region, because raising a Python exception needs the interpreter lock.
template <class T>
T take(eng::R<T> r) {
  if (!r.ok()) verr(r.error());
  return std::move(r).value();
}

// ---- FiberMesh ------------------------------------------------------------------

PyObject* mesh_germs(const PyFiberMesh& m) { return point_list(m.mesh.germs); }
PyObject* mesh_areas(const PyFiberMesh& m) { return py_f64_list(m.mesh.areas); }
// Adds plainly from the first cell to the last, so the same mesh gives the same last digits on
// each call. The sum starts at 0.0, which is also the answer for an empty area list.
PyObject* mesh_area(const PyFiberMesh& m) {
  double s = 0.0;
  for (double a : m.mesh.areas) s += a;
  return py_f64(s);
}
// A closed polygon has as many edges as vertices, so a rectangle stored as four corners answers 4.
PyObject* mesh_num_edges(const PyFiberMesh& m) { return py_u64(m.mesh.polygon.size()); }

// The interpreter calls this slot with a bare object, so the cast and the read access are done
// here instead of by the method wrappers. The -1 is what guarded returns on failure; CPython's
// length protocol reads it as "an exception is set".
Py_ssize_t mesh_len(PyObject* o) {
  return guarded<Py_ssize_t>(
      [&]() -> Py_ssize_t {
        auto* self = as_obj<PyFiberMesh>(o);
        // The guard needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, before the size is read below.
        auto g = self->read();
        return static_cast<Py_ssize_t>(self->value.mesh.germs.size());
      },
      -1);
}

// The all-null entry ends the table. CPython walks the array until it meets that entry, so new
// methods go above it.
PyMethodDef mesh_methods[] = {
    method_noargs<"germs($self)\n--\n\nThe germs `(y, z)`, one per fibre, in input order.", mesh_germs>(),
    method_noargs<"areas($self)\n--\n\nThe Voronoi cell area (m2) of each fibre.", mesh_areas>(),
    method_noargs<"area($self)\n--\n\nThe sum of the cell areas, added in fibre order (the polygon area).",
                  mesh_area>(),
    method_noargs<"num_edges($self)\n--\n\n"
                  "The number of polygon edges: the length of an edge-condition list.",
                  mesh_num_edges>(),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* fiber_mesh_fn(Args& a) {
  // Both lists become plain C++ vectors before the build starts. The build runs without the
  // interpreter lock and so must not touch Python objects.
  const auto polygon = points(a.get<std::vector<Pt>>(0));
  const auto germs = points(a.get<std::vector<Pt>>(1));
  const double min_facet = options_from(a, sections_options::fiber_mesh).min_facet;
  auto r = without_gil(
      [&](vlx_base::StopCheck& stop) { return msh::FiberMesh::build(polygon, germs, min_facet, stop); });
  // The error is turned into an exception here, after without_gil has returned and the lock is
  // held again.
  if (!r.ok()) verr(r.error());
  return wrap(PyFiberMesh{std::move(r).value()});
}

PyObject* grid_germs_fn(Args& a) {
  const auto polygon = points(a.get<std::vector<Pt>>(0));
  const double spacing = a.get<double>(1);
  // Zero, negative, infinite and NaN spacings stop here, before the value is used as a grid step,
  // and the message repeats the value given.
  if (!(std::isfinite(spacing) && spacing > 0.0))
    raise_value_error(vlx_text::format("germ spacing must be finite and > 0, got {}", spacing));
  // Called directly, with the interpreter lock held and no stop callback, unlike the mesh build
  // above; other Python threads wait until the grid is complete.
  auto r = msh::grid_germs(polygon, spacing);
  if (!r.ok()) verr(r.error());
  return point_list(r.value());
}

PyMethodDef fiber_mesh_method = function<
    "fiber_mesh(polygon, germs, min_facet=0.0)\n--\n\n"
    "The Voronoi fibre mesh of a convex counter-clockwise `polygon` (list of `(y, z)`): one fibre per germ,\n"
    "its cell clipped to the polygon; facets shorter than `min_facet` are culled.",
    fiber_mesh_fn>();
PyMethodDef grid_germs_method = function<
    "grid_germs(polygon, spacing)\n--\n\n"
    "The cell centres of a grid of at most `spacing` over the polygon's bounding box that lie strictly\n"
    "inside the polygon, rows of increasing z, each by increasing y.",
    grid_germs_fn>();

// ---- RebarFiber -----------------------------------------------------------------------

PyObject* rebar_fiber_fn(Args& a) {
  // Fields are filled in signature order, so when several arguments are of the wrong type the
  // first one is reported. This function adds no range checks of its own on position, area or
  // temperature.
  PyRebarFiber r;
  r.y = a.get<double>(0);
  r.z = a.get<double>(1);
  r.area = a.get<double>(2);
  // The material is assigned by value, so the fibre neither keeps the Python material object alive
  // nor follows it later.
  r.material = a.instance<PySteelFireMaterial>(3)->material;
  r.temp_c = a.get<double>(4);
  return wrap(std::move(r));
}

PyMethodDef rebar_fiber_method = function<
    "rebar_fiber(y, z, area, material, temp_c)\n--\n\n"
    "A steel point fibre of a heated section at `(y, z)` (m) of `area` (m2), hot steel `material`\n"
    "(`SteelFireMaterial`, copied) and temperature `temp_c` (°C).",
    rebar_fiber_fn>();

// ---- section functions -------------------------------------------------------------------

PyObject* resultants_tuple(const eng::SectionResultants& s) {
  // The order is N, Mz, My, with the z moment first. RcSection in the same section family uses (N,
  // My, Mz), so results cannot be passed between the two without swapping the moments.
  return py_tuple(py_f64(s.n), py_f64(s.mz), py_f64(s.my));
}
// Same values and order as resultants_tuple, but as a Python list, for the functions that nest the
// resultants inside a larger tuple.
PyObject* resultants_list(const eng::SectionResultants& s) {
  const double v[3] = {s.n, s.mz, s.my};
  return py_f64_list(v);
}

PyObject* resultants_fn(Args& a) {
  const auto fibers = a.get<FiberList>(0);
  const auto laws = a.get<LawTable>(1);
  // The plane is passed on as {eps0, theta_y, theta_z}, where theta_z multiplies y and theta_y
  // multiplies z. With eps0 = 0.001 and theta_z = 0.01, a fibre at y = 0.1, z = 0 has the strain
  // 0.001 + 0.01 x 0.1 = 0.002.
  const double eps0 = a.get<double>(2), ty = a.get<double>(3), tz = a.get<double>(4);
  return resultants_tuple(take(eng::resultants(fibers.fibers, laws.laws, {eps0, ty, tz})));
}

PyObject* solve_resultants_fn(Args& a) {
  const auto fibers = a.get<FiberList>(0);
  const auto laws = a.get<LawTable>(1);
  const auto [n, mz, my] = a.get<std::tuple<double, double, double>>(2);
  eng::EngineOptions o = options_from(a, sections_options::solve_resultants);
  // These three settings are not in the Python signature. They are assigned after options_from so
  // that they hold whatever the option table put there.
  o.tol_rel = 1e-12;
  o.max_backtracks = 30;
  o.eps_ref = 1e-3;
  // References to the local vectors, which outlive the unlocked call, so the lambda can capture
  // them without copying.
  const auto& f = fibers.fibers;
  const auto& l = laws.laws;
  // std::nullopt passes no starting plane. The call to take stands outside without_gil, so an
  // engine error is raised with the lock held again.
  const auto sol = take(without_gil(
      [&](vlx_base::StopCheck& stop) { return eng::solve_resultants(f, l, {n, mz, my}, std::nullopt, o, stop); }));
  return py_tuple(py_f64(sol.plane.eps0), py_f64(sol.plane.theta_y), py_f64(sol.plane.theta_z),
                  resultants_list(sol.s), py_u64(sol.iterations));
}

PyObject* solve_axial_fn(Args& a) {
  const auto fibers = a.get<FiberList>(0);
  const auto laws = a.get<LawTable>(1);
  const double ty = a.get<double>(2), tz = a.get<double>(3), n = a.get<double>(4);
  // A single axial solve keeps the interpreter lock and has no stop callback; m_kappa_fn and
  // interaction_fn, which work through a whole list, release the lock and can be interrupted.
  const auto sol = take(eng::solve_axial(fibers.fibers, laws.laws, kAxial, ty, tz, n));
  // The N returned is the axial force at the plane found, not a copy of the target, so a caller
  // can compare the two to see how closely the search ended.
  return py_tuple(py_f64(sol.plane.eps0), py_f64(sol.s.n), py_f64(sol.s.mz), py_f64(sol.s.my),
                  py_u64(sol.iterations));
}

PyObject* m_kappa_fn(Args& a) {
  const auto fibers = a.get<FiberList>(0);
  const auto laws = a.get<LawTable>(1);
  const double n = a.get<double>(2);
  std::vector<std::array<double, 2>> curv;
  // Each pair keeps its order (theta_y, theta_z). The curvatures are rebuilt as arrays here,
  // before the lock is released.
  for (const auto& [ty, tz] : a.get<std::vector<Pt>>(3)) curv.push_back({ty, tz});
  const auto& f = fibers.fibers;
  const auto& l = laws.laws;
  const auto sols = take(without_gil(
      [&](vlx_base::StopCheck& stop) { return eng::m_kappa(f, l, curv, n, kAxial, stop); }));
  // Each row carries its own curvatures, read back from the solution. A caller can then match rows
  // to inputs even when the trace ended early and the list is shorter than `curvatures`.
  return py_list(sols, [](const eng::AxialSolution& s) {
    return py_tuple(py_f64(s.plane.theta_y), py_f64(s.plane.theta_z), py_f64(s.plane.eps0), py_f64(s.s.n),
                    py_f64(s.s.mz), py_f64(s.s.my));
  });
}

PyObject* interaction_fn(Args& a) {
  const auto fibers = a.get<FiberList>(0);
  const auto laws = a.get<LawTable>(1);
  const double n = a.get<double>(2);
  const auto alphas = a.get<std::vector<double>>(3);
  const auto& f = fibers.fibers;
  const auto& l = laws.laws;
  const auto pts = take(without_gil(
      [&](vlx_base::StopCheck& stop) { return eng::interaction_curve(f, l, alphas, n, kAxial, stop); }));
  // The point holds a complete axial solution in `at`. Its curvatures are left out of the row
  // because they follow from alpha and kappa: alpha = 0 gives theta_y = 0 and theta_z = kappa.
  return py_list(pts, [](const eng::InteractionPoint& p) {
    return py_tuple(py_f64(p.alpha), py_f64(p.kappa), py_f64(p.at.plane.eps0), py_f64(p.at.s.n),
                    py_f64(p.at.s.mz), py_f64(p.at.s.my));
  });
}

PyObject* tangent_resultants_fn(Args& a) {
  const auto fibers = a.get<FiberList>(0);
  const auto laws = a.get<LawTable>(1);
  const auto [e0, ty, tz] = a.get<std::tuple<double, double, double>>(2);
  // The raw tangent routine below reports no error, so its preconditions are checked here first.
  // Fibres and laws come before the plane; when both are bad, the fibre error is the one raised. A
  // filled optional means failure.
  if (auto e = eng::validate_fibers(fibers.fibers, laws.laws)) verr(*e);
  if (!(std::isfinite(e0) && std::isfinite(ty) && std::isfinite(tz))) {
    // The error is built in the engine's own type so that verr words it in the same way as an
    // error coming from the engine.
    eng::FiberEngineError e;
    e.kind = eng::FiberEngineError::Kind::NonFinite;
    e.text = "strain plane";
    verr(e);
  }
  eng::SectionResultants s;
  eng::Tangent k;
  eng::tangent_resultants_raw(fibers.fibers, laws.laws, {e0, ty, tz}, s, k);
  // `k` is a flat row-major 3 x 3 array: row r starts at 3r, so row 1 is elements 3, 4 and 5. Its
  // columns run (eps0, theta_z, theta_y) while the plane argument runs (eps0, theta_y, theta_z),
  // so the last two strain increments must be swapped before multiplying.
  return py_tuple(resultants_list(s), py_list(std::vector<int>{0, 1, 2}, [&](int r) {
                    return py_f64_list(std::span<const double>(k.data() + 3 * r, 3));
                  }));
}

PyMethodDef resultants_method = function<
    "fiber_resultants(fibers, laws, eps0, theta_y, theta_z)\n--\n\n"
    "`(N, Mz, My)` of the fibres `(y, z, area, law_index)` under the strain plane\n"
    "eps = eps0 + theta_z y + theta_y z: N = Σ σA, Mz = Σ yσA, My = Σ zσA about the section origin.",
    resultants_fn>();
PyMethodDef solve_axial_method = function<
    "fiber_solve_axial(fibers, laws, theta_y, theta_z, n_target)\n--\n\n"
    "`(eps0, N, Mz, My, iterations)`: the axial strain carrying `n_target` at the fixed curvatures, by\n"
    "bracketing and bisection.",
    solve_axial_fn>();
PyMethodDef m_kappa_method = function<
    "fiber_m_kappa(fibers, laws, n_target, curvatures)\n--\n\n"
    "One `(theta_y, theta_z, eps0, N, Mz, My)` per curvature pair `(theta_y, theta_z)`, in order: the axial\n"
    "equilibrium at `n_target` for each. The trace ends before the first pair at which no plane carries\n"
    "`n_target` (the list is then shorter); when that is the first pair, ValueError names it and why.",
    m_kappa_fn>();
PyMethodDef interaction_method = function<
    "fiber_interaction(fibers, laws, n_target, alphas)\n--\n\n"
    "One `(alpha, kappa, eps0, N, Mz, My)` per direction `alpha` (radians; theta_y = kappa sin(alpha),\n"
    "theta_z = kappa cos(alpha)): the largest curvature whose axial-equilibrium plane at `n_target` keeps every\n"
    "fibre within its law's strain limits.",
    interaction_fn>();
PyMethodDef tangent_resultants_method = function<
    "fiber_tangent_resultants(fibers, laws, plane)\n--\n\n"
    "`(s, k)` at the strain plane `(eps0, theta_y, theta_z)`: `s` = [N, Mz, My] and `k` the symmetric tangent\n"
    "Σ E_t A [1, y, z]ᵀ[1, y, z], rows (N, Mz, My), columns (eps0, theta_z, theta_y).",
    tangent_resultants_fn>();
PyMethodDef solve_resultants_method = function<
    "fiber_solve_resultants(fibers, laws, targets, max_iterations=400)\n--\n\n"
    "`(eps0, theta_y, theta_z, s, iterations)`: the strain plane carrying `targets` = (N, Mz, My) by Newton with\n"
    "backtracking from the zero plane, and `s` = [N, Mz, My] at it.",
    solve_resultants_fn>();

}  // namespace

// No constructor is listed, so this file makes meshes in one place, the wrap call of
// fiber_mesh_fn, after a successful build.
PyTypeObject* PyFiberMesh::py_type() {
  return class_object<PyFiberMesh>(
      {.name = "builtins.FiberMesh",
       .doc = "The Voronoi fibre mesh of a section polygon: one fibre per germ with its cell area; `len()` is the\n"
              "number of fibres. Made by `fiber_mesh`.",
       .methods = mesh_methods,
       .len = mesh_len});
}

// Neither methods nor properties are listed: to Python the object is a handle that is made and
// passed on, and its fields are read in C++.
PyTypeObject* PyRebarFiber::py_type() {
  return class_object<PyRebarFiber>(
      {.name = "builtins.RebarFiber",
       .doc = "A steel point fibre of a heated section (position, area, temperature, hot steel); made by\n"
              "`rebar_fiber`."});
}

// The accessors give out addresses of the static tables above. CPython keeps the pointer to a
// PyMethodDef inside the function object and does not copy the entry, so the tables must live as
// long as the module.
PyMethodDef* grid_germs_def() { return &grid_germs_method; }
PyMethodDef* fiber_mesh_def() { return &fiber_mesh_method; }
PyMethodDef* rebar_fiber_def() { return &rebar_fiber_method; }
PyMethodDef* fiber_resultants_def() { return &resultants_method; }
PyMethodDef* fiber_solve_axial_def() { return &solve_axial_method; }
PyMethodDef* fiber_m_kappa_def() { return &m_kappa_method; }
PyMethodDef* fiber_interaction_def() { return &interaction_method; }
PyMethodDef* fiber_tangent_resultants_def() { return &tangent_resultants_method; }
PyMethodDef* fiber_solve_resultants_def() { return &solve_resultants_method; }

}  // namespace vantelorix
