// The `Stage` class: its id lists and its load methods, which build the same
// records as the load methods of `LoadCase` and append them to the stage.
// Every method converts all its arguments before it appends anything.
#include "py/phasing/stage.hpp"

#include <utility>

#include "model/mesh_digest.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/model/load_records.hpp"
#include "py/statics/results.hpp"
#include "analysis/statics/combinations.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

constexpr Lit kStageDoc =
    "Stage()\n--\n\n"
    "One construction stage (`vantelorix.Stage`) of `Model.solve_staged_construction`: the bars and supports\n"
    "switched on and off at this stage and the stage's incremental loads. The methods append in call order;\n"
    "nothing is checked against a model until the stages are solved.";

// A new stage has empty id lists and no loads; everything else arrives through the methods below.
PyStage stage_new(Args&) { return PyStage{}; }

using IdList = std::vector<int64_t> vlx_analysis::phasing::Stage::*;

// The target list is a template argument, so one body yields four separate functions, each with a
// plain address that a method table row can hold. A fifth id list would need only a row that names
// its member.
template <IdList List>
PyObject* append_ids(PyStage& self, Args& a) {
  // The whole Python argument is converted into a local vector before the stage is touched. If one
  // id in the middle cannot be converted, the stage keeps the list it had, with no partial append.
  auto ids = a.get<std::vector<int64_t>>(0);
  auto& dst = self.stage.*List;
  // Ids are added at the end with no sorting and no removal of duplicates: `activate_bars([1, 2])`
  // followed by `activate_bars([2, 3])` leaves 1, 2, 2, 3. An empty argument changes nothing.
  dst.insert(dst.end(), ids.begin(), ids.end());
  return py_none();
}

// `Make` sees only the call's arguments, not the stage, which is what lets the same record
// builders serve other owners of loads. A new load kind needs a builder with this signature and
// one table row.
template <vlx_model::Load (*Make)(const Args&)>
PyObject* add_load(PyStage& self, Args& a) {
  // The record is finished before `push_back` runs, so a builder that raises leaves the stage's
  // loads as they were.
  vlx_model::Load l = Make(a);
  self.stage.loads.push_back(std::move(l));
  return py_none();
}

using S = vlx_analysis::phasing::Stage;

// Each row ties a Python name to one instance of `append_ids` or `add_load`. Both return `None`,
// so calls cannot be chained. All load rows fill the same vector, which keeps the call order
// across load kinds.
PyMethodDef stage_methods[] = {
    method<"activate_bars($self, bars)\n--\n\n"
           "Bars cast or activated at this stage, stress-free in the current geometry.",
           append_ids<&S::activate_bars>>(),
    method<"deactivate_bars($self, bars)\n--\n\n"
           "Bars removed at this stage; they stop carrying further increments and keep what they carried.",
           append_ids<&S::deactivate_bars>>(),
    method<"activate_supports($self, nodes)\n--\n\n"
           "Support nodes switched on at this stage (a prop installed).",
           append_ids<&S::activate_supports>>(),
    method<"deactivate_supports($self, nodes)\n--\n\n"
           "Support nodes switched off at this stage (falsework removed); their accumulated reactions are\n"
           "released onto the structure (spring-back).",
           append_ids<&S::deactivate_supports>>(),
    method<"nodal_force($self, node, fx=0.0, fy=0.0, fz=0.0, mx=0.0, my=0.0, mz=0.0)\n--\n\n"
           "Add a nodal force/moment (global frame) to this stage's loads.",
           add_load<make_nodal_force>>(),
    method<"bar_uniform($self, bar, wx=0.0, wy=0.0, wz=0.0, local=False, projected=False)\n--\n\n"
           "Add a uniformly-distributed load on a bar (global frame unless `local`/`projected`).",
           add_load<make_bar_uniform>>(),
    method<"self_weight($self, gx=0.0, gy=0.0, gz=...)\n--\n\n"
           "Add self-weight over all bars active when the stage is solved, gravity `(gx, gy, gz)` (default\n"
           "`(0,0,-9.81)`): the bars of earlier stages are weighed again; weigh only newly added bars with\n"
           "`bar_uniform`.",
           add_load<make_self_weight>>(),
    method<"bar_concentrated($self, bar, at, fx=0.0, fy=0.0, fz=0.0, local=False, projected=False)\n--\n\n"
           "Add a concentrated force on a bar at relative position `at` (global frame unless `local`/`projected`).",
           add_load<make_bar_concentrated>>(),
    method<"bar_linear($self, bar, wx1=0.0, wy1=0.0, wz1=0.0, wx2=0.0, wy2=0.0, wz2=0.0, local=False, "
           "projected=False, x1=0.0, x2=1.0)\n--\n\n"
           "Add a linearly-varying distributed load on a bar, `(wx1,wy1,wz1)` at `x1` to `(wx2,wy2,wz2)` at `x2`\n"
           "(relative abscissae; zero outside `[x1,x2]`).",
           add_load<make_bar_linear>>(),
    method<"bar_parabolic($self, bar, wx0=0.0, wy0=0.0, wz0=0.0, wxm=0.0, wym=0.0, wzm=0.0, wx1=0.0, wy1=0.0, "
           "wz1=0.0, local=False, projected=False)\n--\n\n"
           "Add a parabolically-varying distributed load on a bar: values at the origin, the middle and the\n"
           "extremity.",
           add_load<make_bar_parabolic>>(),
    method<"thermal($self, bar, dt=0.0, gy=0.0, gz=0.0)\n--\n\n"
           "Add a thermal load on a bar: uniform `dt` and through-section gradients `gy`, `gz`.",
           add_load<make_thermal>>(),
    method<"imposed_strain($self, bar, eps_x=0.0, kappa_x=0.0, kappa_y=0.0, kappa_z=0.0)\n--\n\n"
           "Add a uniform imposed strain on a bar (local frame, per unit length).",
           add_load<make_imposed_strain>>(),
    method<"imposed_strain_linear($self, bar, x1, x2, e1, e2)\n--\n\n"
           "Add a linearly-varying imposed strain on a bar over the relative segment `[x1,x2]`, from the\n"
           "generalized strain `e1=[eps_x,kappa_x,kappa_y,kappa_z]` to `e2`.",
           add_load<make_imposed_strain_linear>>(),
    method<"dislocation($self, bar, at, jump)\n--\n\n"
           "Add a concentrated dislocation at relative abscissa `at` on a bar: relative jump `[axial gap, twist,\n"
           "rotation about y, rotation about z]` (local frame).",
           add_load<make_dislocation>>(),
    method<"shear_dislocation($self, bar, at, vy=0.0, vz=0.0)\n--\n\n"
           "Add a transverse slip `vy`/`vz` (local frame) across the section at relative abscissa `at`.",
           add_load<make_shear_dislocation>>(),
    method<"support_disp($self, node, dx=None, dy=None, dz=None, rx=None, ry=None, rz=None)\n--\n\n"
           "Add an imposed support displacement at a node; `None` or left out: that DOF is not imposed.",
           add_load<make_support_disp>>(),
    {nullptr, nullptr, 0, nullptr},
};

// Argument i as a list of stage records, copied in list order.
std::vector<S> stage_records(const Args& a, size_t i) {
  std::vector<S> out;
  // A conversion error arrives as the C++ exception `PyErrSet`, with the Python error already set.
  // The try covers the list check as well as the items, so both kinds of failure get the
  // argument's name added.
  try {
    PyObject* o = a.raw(i);
    check_list(o);
    for (auto& item : seq_items(o)) {
      auto st = borrow_instance<PyStage>(item.get());
      // The stage is copied, not referenced. The solve runs without the GIL, when another thread
      // may append to the same Python `Stage`; the copy keeps such changes out of the run. A stage
      // listed twice is simply copied twice.
      out.push_back(st->stage);
    }
  } catch (const PyErrSet&) {
    // The note is added to the pending Python error, and the bare `throw` passes on the same
    // exception, so the original error type and text survive.
    add_processing_note(a.name(i));
    throw;
  }
  return out;
}

}  // namespace

PyTypeObject* PyStage::py_type() {
  return class_object<PyStage>({.name = "builtins.Stage", .doc = kStageDoc.s, .methods = stage_methods,
                                .tp_new = constructor<kStageDoc, stage_new>});
}

PyObject* model_solve_staged_construction(const PyModel& self, Args& a) {
  // Everything that needs Python objects happens here, before the GIL is released; from this point
  // the solve works on C++ values.
  std::vector<S> stages = stage_records(a, 0);
  const vlx_model::Model& model = self.model;
  // The lambda runs without the GIL, so it must not touch a Python object or call the Python API.
  // It captures by reference, which holds because `stages` and the model outlive the call. `stop`
  // is handed to the solver as its means of being interrupted.
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return vlx_analysis::phasing::solve_staged_construction(model, stages, stop);
  });
  // Raising needs the GIL, so the failure is carried out of the lambda as a value and turned into
  // a `ValueError` only here. No result object is made in that case.
  if (!r) raise_value_error(vlx_text::format("staged construction failed: {}", r.error().message()));
  // The snapshots are moved out of `r`, which must not be read afterwards. The digest is taken
  // from the same model that was solved, so the results carry a mark of the mesh they belong to.
  return wrap(PyResults{vlx_analysis::statics::from_snapshots(model, std::move(r).value()), vlx_model::mesh_digest(model), {}});
}

}  // namespace vantelorix
