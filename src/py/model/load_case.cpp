// `Model.load_case` and the `LoadCase` class: its id and its load methods.
// A handle borrows itself as reader and its model as writer for one call; a
// conflict on the model can only come from a conversion that re-enters the
// model, which the handle cannot report cleanly, hence the panic.
#include "py/model/load_case.hpp"

#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "model/end_offset.hpp"
#include "py/binding/error.hpp"
#include "py/binding/class_builder.hpp"
#include "py/model/load_records.hpp"
#include "py/phasing/prestress_classes.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
using vlx_model::Load;

namespace {

using CaseObj = Obj<PyLoadCase>;

// The handle stores its model as a plain Python reference; this gives back the typed object whose
// read and write guards the methods take. It relies on `new_load_case_handle` having put a
// ModelObj there.
ModelObj& model_of(const PyLoadCase& h) { return *as_obj<PyModel>(h.model.get()); }

// Finds the case afresh on each call. Adding a case may reallocate the vector, which would leave a
// stored pointer or reference dangling, while a position stays right. The caller must hold a guard
// on the model for as long as it uses the returned reference.
vlx_model::LoadCase& case_at(PyModel& m, size_t position) {
  if (position >= m.model.load_cases.size()) vlx_base::panic("load case handle beyond the model's load cases");
  return m.model.load_cases[position];
}

// Takes finished records, so that the model is borrowed only for the moves into the case. An empty
// vector leaves the case unchanged.
void append(const PyLoadCase& h, std::vector<Load> loads) {
  ModelObj& m = model_of(h);
  // Not used by name, but it keeps the model borrowed as writer until the last load is in.
  auto g = m.write(OnConflict::Panic);
  auto& dst = case_at(m.value, h.position).loads;
  for (auto& l : loads) dst.push_back(std::move(l));
}

// Makes a Python method out of a record maker. The maker is a template argument, so each load kind
// gets its own plain function that the method table can point to.
template <Load (*Make)(const Args&)>
PyObject* add_load(const PyLoadCase& self, Args& a) {
  // The arguments are converted before `append` borrows the model. A conversion may run Python
  // code that calls back into the model, which must then be free; if the conversion fails, the
  // case has not been touched.
  Load l = Make(a);
  append(self, {std::move(l)});
  return py_none();
}

// Whether a bar end is moved off its node: its anchor force would turn
// about the node.
bool moved(const std::optional<vlx_model::Vec3>& e) { return vlx_model::end_offset(e).has_value(); }

// Runs every refusal before the first load is added, so a refused call leaves the case as it was.
// The bars and the model option are read under the same guard that later covers the additions.
PyObject* add_tendon_loads(const PyLoadCase& self, Args& a) {
  // Both arguments are converted before the model is borrowed, for the same reason as in
  // `add_load`.
  auto tendon = a.instance<PyTendon>(0);
  double length = a.get<double>(1);
  ModelObj& m = model_of(self);
  auto g = m.write(OnConflict::Panic);
  // The case takes the anchor forces from the user at the nodes; on a bar
  // with rigid offsets they act at the bar ends and each turns about its
  // node, which a case built this way misses without a word.
  for (const auto& b : m.value.model.bars)
    if (b.id == tendon->tendon.bar && (moved(b.ecc_or) || moved(b.ecc_ex)))
      raise_value_error(vlx_text::format(
          "bar {}: add_tendon_loads refuses a bar with rigid offsets, whose tendon anchors act at the bar ends "
          "and turn about the nodes; tension the tendon in a Timeline (prestress), which carries them through "
          "the offsets, or build the case by hand: bar_uniform(bar, wy=tendon.balancing_udl(length), "
          "local=True) over the flexible part and the anchor forces with their moments about the nodes",
          b.id));
  // An anchor held off the axis at an end the bar releases: its moment,
  // added at the node, would pass into the next bar, where the tendon's
  // couple acts inside the release, on this bar's end.
  const auto& t = tendon->tendon;
  // Only the tendon's own bar matters here; the others are skipped by id.
  for (const auto& b : m.value.model.bars) {
    if (b.id != t.bar) continue;
    // Pairs each end with the tendon's eccentricity there, so one body serves both: `true` goes
    // with `e_start` and the `_or` releases, `false` with `e_end` and the `_ex` releases.
    for (const auto& [origin, e] : {std::pair{true, t.e_start}, std::pair{false, t.e_end}}) {
      // Splits the anchor couple into its parts about the bar's local y and z axes, because
      // releases are declared per axis.
      const auto [my, mz] = t.couple(e);
      // A release counts only if the couple has a part about that same axis. With my = 0 and mz =
      // 50 at the origin, a release `ry_or` alone is accepted, while `rz_or` is refused. A zero
      // couple passes whatever is released.
      const bool about_y = my != 0.0 && (origin ? b.releases.ry_or : b.releases.ry_ex);
      const bool about_z = mz != 0.0 && (origin ? b.releases.rz_or : b.releases.rz_ex);
      // If both axes are affected, the message names z only. The origin is tested first, so a
      // tendon at fault at both ends is reported for its origin.
      if (about_y || about_z)
        raise_value_error(vlx_text::format(
            "bar {}: add_tendon_loads refuses a tendon held off the axis (e = {}) at the bar's {} end, which the "
            "bar releases about its local {}: an anchor moment added at the node would pass into the next bar, "
            "while the tendon's couple acts on this bar inside the release; tension the tendon in a Timeline "
            "(prestress), which keeps that couple in the bar, or anchor it on the axis at that end (e = 0)",
            b.id, e, origin ? "origin" : "extremity", about_z ? "z" : "y"));
    }
  }
  // Yields a message if the tendon's direction does not suit the kind of model, and nothing if it
  // does. It needs the model's option, hence its place under the guard.
  if (auto fault = tendon->tendon.direction_fault(m.value.model.option)) raise_value_error(*fault);
  // Checks the profile points against the same length that the loads are then built from, so
  // `balancing_loads` is reached only with points that passed.
  if (auto fault = tendon->tendon.points_fault(length)) raise_value_error(*fault);
  // Pushes directly instead of calling `append`: that would ask for a second writer on the model
  // while `g` still holds the first, a conflict that ends in a panic. The loads are all computed
  // before the loop adds the first one.
  for (auto& l : tendon->tendon.balancing_loads(length)) case_at(m.value, self.position).loads.push_back(std::move(l));
  return py_none();
}

// The trace turns itself into a list of loads, and that list is complete before `append` borrows
// the model. An exception while it is computed therefore leaves the case unchanged.
PyObject* add_cable_trace_loads(const PyLoadCase& self, Args& a) {
  auto trace = a.instance<PyCableTrace>(0);
  double length = a.get<double>(1);
  append(self, trace->trace.equivalent_loads(length));
  return py_none();
}

// Reads the id from the record, since the handle knows only a position. The two differ in general:
// in a model whose cases have ids 10 and 20, the handle at position 1 returns 20. A reader's
// borrow is enough here.
PyObject* case_id(const PyLoadCase& h) {
  ModelObj& m = model_of(h);
  auto g = m.read(OnConflict::Panic);
  return py_i64(case_at(m.value, h.position).id);
}

// Only a getter is given, so Python code cannot renumber a case. The entry of nulls marks the end
// of the table for CPython.
PyGetSetDef case_getsets[] = {
    property<PyLoadCase, case_id>("id",
                                  "User id of this case (referenced by reglage `(\"case\", id, ...)` unknowns,\n"
                                  "phasing events, ...)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Most entries are an `add_load` around one maker; the tendon and cable trace have functions of
// their own because they can add several loads. The makers read required arguments by their
// position after `$self`, so `at` in `bar_concentrated` is argument 1. Changing the order in a
// signature therefore means changing its maker too. The null entry ends the table.
PyMethodDef case_methods[] = {
    method<"nodal_force($self, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)\n--\n\n"
           "Add a nodal force/moment (global frame) to this case.",
           add_load<make_nodal_force>>(),
    method<"bar_uniform($self, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)\n--\n\n"
           "Add a uniformly-distributed load (force per unit length) on a bar. `local` ⇒ local bar frame;\n"
           "`projected` ⇒ `PRO` projected global density (resultant = density × projected length).",
           add_load<make_bar_uniform>>(),
    method<"thermal($self, bar, dt=0.0, gy=0.0, gz=0.0)\n--\n\n"
           "Add a thermal load on a bar: uniform `dt` and through-section gradients `gy=dT/dy`, `gz=dT/dz`.",
           add_load<make_thermal>>(),
    method<"add_tendon_loads($self, tendon, length)\n--\n\n"
           "Add the load-balancing line load of a parabolic **tendon** to this case (`length` = the host bar's\n"
           "length): one uniform load `tendon.balancing_udl(length)` (`-8·P·sag/L²`, force per unit length along\n"
           "the tendon's direction, local +y by default) on `tendon.bar`, and nothing at the anchors. A prestress\n"
           "case also needs the anchor forces of the tendon, added as nodal forces in the bar's local axes: at the\n"
           "first node the push `P = tendon.axial_force()` along local +x, the kick `P·e′(0)` along local +y and\n"
           "the moment `−tendon.end_moments()[0]` about local z; at the second node `−P`, `−P·e′(L)` and\n"
           "`+tendon.end_moments()[1]`, with `(e′(0), e′(L)) = tendon.anchor_tangents(length)`. With them the case\n"
           "is self-equilibrated (its reactions sum to zero) and the bar carries N = −P and Mz = P·e(x). With a\n"
           "`direction` (cy, cz) the kicks act along it and the moments about (0, −cz, cy) in local axes (about\n"
           "−y for +z), and the bar carries P·e(x) about that axis. A bar with rigid offsets is refused: its\n"
           "anchors act at the bar ends and turn about the nodes, which a case built from nodal anchor forces\n"
           "misses; tension its tendon in a `Timeline`, or build the case by hand. So is a tendon held off the\n"
           "axis at an end the bar releases (about the axis of its couple): the anchor moment added at the node\n"
           "would go into the next bar; `Timeline.prestress` keeps it in this one. A plane model refuses a\n"
           "direction out of local y, a grillage a direction that leans out of local z.\n"
           "A tendon with profile `points` adds, in place of the line load, one local force `P·(e′_out − e′_in)`\n"
           "along its direction at each point (its anchor slopes are those of its first and last pieces); points\n"
           "outside the bar, a piece shorter than 1e-6 of the length or an `e_mid` off the polyline raise\n"
           "`ValueError`.",
           add_tendon_loads>(),
    method<"add_cable_trace_loads($self, trace, length)\n--\n\n"
           "Apply a curvilinear **cable trace**'s equivalent concentrated deviation loads to this case.",
           add_cable_trace_loads>(),
    method<"self_weight($self, gx=0.0, gy=0.0, gz=...)\n--\n\n"
           "Add self-weight over all bars with gravity vector `(gx, gy, gz)` (default `(0,0,-9.81)`).",
           add_load<make_self_weight>>(),
    method<"bar_concentrated($self, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)\n--\n\n"
           "Add a concentrated force on a bar at relative position `at∈[0,1]` (global frame unless `local`/\n"
           "`projected`).",
           add_load<make_bar_concentrated>>(),
    method<"bar_linear($self, bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, "
           "projected=False, x1=0.0, x2=1.0)\n--\n\n"
           "Add a linearly-varying distributed load on a bar, value `(wx1,wy1,wz1)` at `x1` → `(wx2,wy2,wz2)` at\n"
           "`x2` (global frame unless `local`/`projected`). The optional loaded sub-range `[x1,x2]` (relative\n"
           "abscissae, default the whole bar `0 → 1`) clips the linear load to that segment (RK5 `CHARG BARRE LIN\n"
           "XL`); the load is zero outside `[x1,x2]`.",
           add_load<make_bar_linear>>(),
    method<"bar_parabolic($self, bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, wy1=0.0, "
           "wz1=0.0, local=False, projected=False)\n--\n\n"
           "Add a parabolically-varying distributed load on a bar: origin `(wx0,wy0,wz0)` at ξ=0, midspan\n"
           "`(wxm,wym,wzm)` at ξ=0.5, extremity `(wx1,wy1,wz1)` at ξ=1 (global frame unless `local`/`projected`).\n"
           "The consistent nodal load is formed by exact Gauss quadrature; reduces to a linear/uniform load when\n"
           "the three values are collinear/equal.",
           add_load<make_bar_parabolic>>(),
    method<"imposed_strain($self, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)\n--\n\n"
           "Add a uniform imposed strain (DEFOR UNI) on a bar: axial `eps_x`, twist `kappa_x`, curvatures\n"
           "`kappa_y`/`kappa_z` (local frame, per unit length).",
           add_load<make_imposed_strain>>(),
    method<"imposed_strain_linear($self, bar, x1, x2, e1, e2)\n--\n\n"
           "Add a linearly-varying imposed strain (DEFOR LIN) on a bar over the relative segment `[x1,x2]`,\n"
           "from generalized strain `e1=[εx,κx,κy,κz]` to `e2` (local frame).",
           add_load<make_imposed_strain_linear>>(),
    method<"imposed_strain_parabolic($self, bar, e0, emid, e1)\n--\n\n"
           "Add a parabolically-varying imposed strain on a bar over the whole span: generalized strain\n"
           "`e0=[εx,κx,κy,κz]` at the origin (ξ=0), `emid` at midspan (ξ=0.5), `e1` at the extremity (ξ=1),\n"
           "following the Lagrange quadratic (local frame). Reduces to a linear imposed strain when\n"
           "`emid=(e0+e1)/2`. The natural carrier of a creep-curvature increment under distributed load.",
           add_load<make_imposed_strain_parabolic>>(),
    method<"dislocation($self, bar, at, jump)\n--\n\n"
           "Add a concentrated dislocation (DEFOR CON) at relative abscissa `at` on a bar: relative jump\n"
           "`[axial gap, twist, rotation about y, rotation about z]` (local frame). A unit rotation jump is the\n"
           "Müller–Breslau generator of the bending-moment influence line at that section.",
           add_load<make_dislocation>>(),
    method<"shear_dislocation($self, bar, at, vy=0.0, vz=0.0)\n--\n\n"
           "Add a transverse (shear) dislocation (DEFOR DY/DZ) on a bar: a relative transverse slip `vy`\n"
           "(local y) / `vz` (local z) across the section at relative abscissa `at`, rotations continuous. A unit\n"
           "transverse slip is the Müller–Breslau generator of the shear-force influence line at that section.",
           add_load<make_shear_dislocation>>(),
    method<"support_disp($self, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)\n--\n\n"
           "Add an imposed support displacement (settlement) at a node; `None`/omit ⇒ DOF not prescribed.",
           add_load<make_support_disp>>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The description gives no constructor; handles are made by `new_load_case_handle`, which ties
// each one to a model and a position.
PyTypeObject* PyLoadCase::py_type() {
  return class_object<PyLoadCase>({.name = "builtins.LoadCase",
                                   .doc = "A handle to a load case (`vantelorix.LoadCase`), used to attach loads.",
                                   .methods = case_methods, .getsets = case_getsets});
}

// `Ref::borrow` takes a reference of its own, as the caller keeps the one it has. Each call makes
// a new handle, and two handles on the same position edit the same case.
PyObject* new_load_case_handle(ModelObj& model, size_t position) {
  return wrap(PyLoadCase{Ref::borrow(reinterpret_cast<PyObject*>(&model)), position});
}

PyObject* model_load_case(ModelObj& self, Args& a) {
  // The name is converted before the model is taken: a conversion that
  // re-enters the model then meets a free object.
  std::optional<std::string> name = a.get<std::optional<std::string>>(0);
  // Declared outside the block below because the handle is made from it after the guard has gone.
  size_t position = 0;
  {
    // The inner block ends the borrow before the handle is created, so the model is free again
    // while the new Python object is allocated.
    auto g = self.write(OnConflict::Panic);
    PyModel& m = self.value;
    vlx_model::LoadCase c;
    // Takes the current counter and moves it on: with `next_case` at 8, the case gets id 8 and the
    // next one 9.
    c.id = m.next_case++;
    c.name = std::move(name);
    // Read before the push, while the size is still the index the new case will get: with two
    // cases present it is 2. Read afterwards it would be 3, and `case_at` would panic on the
    // handle's first use.
    position = m.model.load_cases.size();
    m.model.load_cases.push_back(std::move(c));
  }
  return new_load_case_handle(self, position);
}

}  // namespace vantelorix
