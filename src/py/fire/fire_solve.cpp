// The fire analysis bindings.  `fire_solve` reads the model and every
// `FireBar` for the whole call and runs the loop without the interpreter
// lock; Ctrl-C between iterations raises KeyboardInterrupt.
#include "py/fire/fire_solve.hpp"

#include <optional>

#include "analysis/statics/bar_reads.hpp"
#include "analysis/statics/combinations.hpp"
#include "fire/fire_slender.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/sections/fiber_section.hpp"
#include "py/fire/fire_materials.hpp"
#include "py/fire/fire_options.hpp"
#include "py/model/model.hpp"
#include "py/model/parsers.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace nt = vlx_fire::newton;

namespace {

// ---- fire_bar, newton_options ------------------------------------------------------------

PyObject* fire_bar_fn(Args& a) {
  // Filled field by field and moved into the Python object at the end, so an error on the way
  // leaves no half-built FireBar behind.
  PyFireBar b;
  b.bar = a.get<int64_t>(0);
  b.mesh = a.instance<PyFiberMesh>(1)->mesh;
  b.material = a.instance<PyFireMaterial>(2)->material;
  b.temps_c = a.get<std::vector<double>>(3);
  // An omitted `rebar` and an explicit None are treated alike: both leave the list of steel fibres
  // empty.
  PyObject* rebar = a.raw(4);
  if (rebar && rebar != Py_None) {
    // Any error raised while the list is read gets a note with the argument's name and is then
    // thrown on unchanged; otherwise a bad item would not tell which argument it came from.
    try {
      check_list(rebar);
      for (auto& item : seq_items(rebar)) {
        // The borrow lasts for one turn of the loop, long enough to copy the five values. Later
        // changes to the Python list do not reach this bar.
        auto r = borrow_instance<PyRebarFiber>(item.get());
        // Positional: y, z, area, material, temperature. The order of this list is the order in
        // which the `steel_` lists of a FireBarState are returned.
        b.rebar.push_back({r->y, r->z, r->area, r->material, r->temp_c});
      }
    } catch (const PyErrSet&) {
      add_processing_note(a.name(4));
      throw;
    }
  }
  return wrap(std::move(b));
}

PyObject* newton_options_fn(Args& a) {
  // Names and fields are matched by the `newton` table in the options header, so a new setting has
  // to be entered there as well as in the signature text below.
  const vlx_fire::NewtonOptions o = options_from(a, fire_options::newton);
  return wrap(PyNewtonOptions{o});
}

PyObject* options_periode(const PyNewtonOptions& o) { return py_u64(o.options.periode); }
PyObject* options_max_iterations(const PyNewtonOptions& o) { return py_u64(o.options.max_iterations); }
PyObject* options_recovery_xi(const PyNewtonOptions& o) { return py_f64(o.options.recovery_xi); }

// Each property is given a getter and no setter, so the settings are changed by making a new
// object.
PyGetSetDef options_props[] = {
    property<PyNewtonOptions, options_periode>(
        "periode", "Every periode-th modulus update takes the secant, the others the tangent (1: pure secant)."),
    property<PyNewtonOptions, options_max_iterations>("max_iterations",
                                                      "The linear solves allowed before the loop gives up."),
    property<PyNewtonOptions, options_recovery_xi>(
        "recovery_xi", "The relative abscissa at which each fire bar's internal forces are read."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- fire_solve ------------------------------------------------------------------------

PyObject* fire_solve_fn(Args& a) {
  // The handle stays in scope to the end of the function because the solver, and from_snapshots
  // after it, read the model through a plain reference.
  auto model = a.instance<PyModel>(0);
  // The items stay referenced and borrowed while the lock is released.
  std::vector<Ref> items;
  // Declared after `items` on purpose: locals are destroyed in reverse order, so each borrow is
  // given back before the reference that keeps its object alive is dropped.
  std::vector<Borrowed<PyFireBar>> held;
  PyObject* seq = a.raw(1);
  // The list is read completely while the lock is held. From then on the solver depends on `items`
  // and not on the list, which another thread may change during the run.
  try {
    check_list(seq);
    items = seq_items(seq);
    for (auto& item : items) held.push_back(borrow_instance<PyFireBar>(item.get()));
  } catch (const PyErrSet&) {
    add_processing_note(a.name(1));
    throw;
  }
  // Starts with the engine's defaults, which stand when `opts` is missing or None.
  vlx_fire::NewtonOptions options;
  PyObject* opts = a.raw(2);
  // Copies the settings out, so the NewtonOptions object need not be held during the solve.
  if (opts && opts != Py_None) options = a.instance<PyNewtonOptions>(2)->options;

  // The solver's view of the input. Mesh and material go in as pointers into the FireBar objects,
  // so `held` must outlive each use of `bars`; releasing the borrows before the solve would leave
  // those pointers without protection.
  std::vector<nt::FireBar> bars;
  bars.reserve(held.size());
  for (const auto& b : held) bars.push_back({b->bar, &b->mesh, &b->material, b->temps_c, b->rebar});
  // The reference is taken before the lock is released, so the lambda works on C++ data and
  // touches no Python object.
  const vlx_model::Model& m = model->model;
  // The lambda runs without the interpreter lock and must not call into Python. It hands back
  // either a solution or an error value, and the error becomes a Python exception only after the
  // lock has been taken again.
  auto r = without_gil(
      [&](vlx_base::StopCheck& stop) { return nt::solve_fire(m, bars, options, stop); });
  // The message is built from the error together with `bars`, so the bars must still be valid
  // here. Raising leaves the function, so the value below is read only on success.
  if (!r) raise_value_error(nt::plain_concrete_failure(std::move(r).error(), bars).message());
  nt::FireSolution s = std::move(r).value();
  // from_snapshots takes a list of cases; a fire run yields exactly one. That is why the accessors
  // below ask for case 0 or for the front of the list.
  std::vector<vlx_analysis::statics::CaseResult> cases;
  cases.push_back(std::move(s.case_result));
  // The case and the bar states are moved out of `s`, which must not be read for them afterwards.
  // `m` is still needed here, so the model has to remain borrowed up to this point.
  PyFireResult out{vlx_analysis::statics::from_snapshots(m, std::move(cases)), std::move(s.bar_states), s.iterations};
  return wrap(std::move(out));
}

// ---- FireResult ------------------------------------------------------------------------

PyObject* result_iterations(const PyFireResult& r) { return py_u64(r.iterations); }
PyObject* result_num_bars(const PyFireResult& r) { return py_u64(r.states.size()); }

// One body serves both `node_disp` and `reaction`; the flag is fixed at compile time, and the
// method table instantiates each form once.
template <bool Reaction>
PyObject* result_node_value(const PyFireResult& r, Args& a) {
  const int64_t node = a.get<int64_t>(0);
  // The component word is resolved before the lookup, so an unknown word is reported even if the
  // node does not exist either.
  const size_t dof = dof_index(a.get<std::string>(1));
  const std::optional<double> v = Reaction ? r.results.reaction(0, node, dof) : r.results.node_disp(0, node, dof);
  // An empty optional means that the results hold nothing for this node; it is raised as an error,
  // so it cannot be mistaken for a value of zero.
  if (!v) raise_value_error(vlx_text::format("no result for node {}", node));
  return py_f64(*v);
}

PyObject* result_bar_force_at(const PyFireResult& r, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const std::string comp_word = a.get<std::string>(1);
  // `xi` falls back to the 0.5 held in ForceAbscissa. The signature text repeats that number, so
  // the two have to be changed together.
  const double xi = options_from(a, fire_options::result_bar_force_at).xi;
  const size_t comp = parse_component(comp_word);
  // Calling front() on an empty vector is undefined, so this test must stay ahead of it.
  if (r.results.cases.empty()) raise_value_error("fire result has no case");
  const vlx_analysis::statics::CaseResult& c = r.results.cases.front();
  // Translates the model's bar id into a position, because case_force_at wants the position. With
  // ids 10, 20, 30 a query for bar 20 passes 1. The search is linear and takes the first match.
  for (size_t b = 0; b < c.bar_forces.size(); ++b) {
    if (c.bar_forces.bar(b) != bar) continue;
    const auto v = vlx_analysis::statics::case_force_at(c, b, comp, xi);
    // The engine can still refuse the query after the bar is found; its own message is raised
    // then.
    if (!v) raise_value_error(v.error().message());
    return py_f64(*v);
  }
  // Reached only when the loop ends without a match, since a match either returns or raises.
  raise_value_error(vlx_text::format("no bar {} in results", bar));
}

PyObject* result_bar_state(const PyFireResult& r, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  // Searches the heated bars only: a cold bar of the model has forces in bar_force_at but no state
  // here. The state is copied into the new object, so it stays usable after the FireResult is
  // gone.
  for (const nt::FireBarState& s : r.states)
    if (s.bar == bar) return wrap(PyFireBarState{s});
  raise_value_error(vlx_text::format("no fire bar {} in results", bar));
}

PyGetSetDef result_props[] = {
    property<PyFireResult, result_iterations>("iterations", "The global iterations (linear solves) the loop ran."),
    property<PyFireResult, result_num_bars>("num_bars", "The number of fire bars, one state each."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef result_methods[] = {
    method<"node_disp($self, node, dof)\n--\n\n"
           "Displacement component `dof` (\"dx\"..\"rz\", any case) of `node` in the converged state.",
           result_node_value<false>>(),
    method<"reaction($self, node, dof)\n--\n\n"
           "Reaction component `dof` (\"dx\"..\"rz\", any case) of `node` in the converged state.",
           result_node_value<true>>(),
    method<"bar_force_at($self, bar, comp, xi=0.5)\n--\n\n"
           "Internal force `comp` (\"N\", \"Ty\", \"Tz\", \"Mx\", \"My\", \"Mz\", any case) of model bar `bar`, heated\n"
           "or not, at relative abscissa `xi`; tension-positive.",
           result_bar_force_at>(),
    method<"bar_state($self, bar)\n--\n\n"
           "A new `FireBarState` holding a copy of the converged state of fire bar `bar`.",
           result_bar_state>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- FireBarState ----------------------------------------------------------------------

template <double vlx_fiber::section::CompositeSection::*F>
PyObject* section_value(const PyFireBarState& s) {
  // The member pointer is a template argument, so each section constant gets its own getter from
  // this one body. It reads the section nested in the state; state_value reads the state's own
  // fields.
  return py_f64(s.state.section.*F);
}
template <double nt::FireBarState::*F>
PyObject* state_value(const PyFireBarState& s) {
  return py_f64(s.state.*F);
}
template <std::vector<double> nt::FireBarState::*F>
PyObject* state_list(const PyFireBarState& s) {
  // Builds a new Python list on each call, so a caller who loops over fibres should fetch the list
  // once and index into that.
  return py_f64_list(s.state.*F);
}
// Written out by hand because the id is an integer and state_value accepts only members of type
// double.
PyObject* state_bar(const PyFireBarState& s) { return py_i64(s.state.bar); }

using CS = vlx_fiber::section::CompositeSection;
using FS = nt::FireBarState;

PyGetSetDef state_props[] = {
    property<PyFireBarState, state_bar>("bar", "The fire bar's id."),
    property<PyFireBarState, section_value<&CS::es>>("es", "The axial rigidity ES of the hot section."),
    property<PyFireBarState, section_value<&CS::ei_zz>>("ei_zz",
                                                        "The bending rigidity about local z, about the neutral fibre."),
    property<PyFireBarState, section_value<&CS::ei_yz>>("ei_yz", "The product rigidity about the neutral fibre."),
    property<PyFireBarState, section_value<&CS::ei_yy>>("ei_yy",
                                                        "The bending rigidity about local y, about the neutral fibre."),
    property<PyFireBarState, section_value<&CS::n_th>>("n_th",
                                                       "The thermal axial force: the E-weighted free thermal strain."),
    property<PyFireBarState, section_value<&CS::m_th_z>>("m_th_z", "The thermal moment along local y (about z)."),
    property<PyFireBarState, section_value<&CS::m_th_y>>("m_th_y", "The thermal moment along local z (about y)."),
    property<PyFireBarState, section_value<&CS::yc>>("yc", "The y coordinate of the neutral fibre."),
    property<PyFireBarState, section_value<&CS::zc>>("zc", "The z coordinate of the neutral fibre."),
    property<PyFireBarState, section_value<&CS::beta>>("beta", "The principal-axis angle in radians."),
    property<PyFireBarState, state_value<&FS::eps_xx>>("eps_xx", "The total axial strain at the bar's axis (y = z = 0)."),
    property<PyFireBarState, state_value<&FS::theta_z>>("theta_z", "The total strain gradient along local y."),
    property<PyFireBarState, state_value<&FS::theta_y>>("theta_y", "The total strain gradient along local z."),
    property<PyFireBarState, state_value<&FS::n>>("n", "The sum of stress times area over all fibres."),
    property<PyFireBarState, state_value<&FS::mz>>(
        "mz", "The sum of stress times area times y, about the bar's axis: minus the bar moment Mz at the recovery "
        "abscissa."),
    property<PyFireBarState, state_value<&FS::my>>(
        "my", "The sum of stress times area times z, about the bar's axis: the bar moment My at the recovery abscissa."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The three `fiber_` lists run in parallel, as do the three `steel_` lists, so one index means the
// same fibre in each group. The strains are total strains and include the thermal part, so modulus
// times listed strain is in general not the listed stress.
PyMethodDef state_methods[] = {
    method_noargs<"fiber_strain($self)\n--\n\nThe total strain of each concrete fibre, in mesh order.",
                  state_list<&FS::fiber_strain>>(),
    method_noargs<"fiber_stress($self)\n--\n\n"
                  "The stress of each concrete fibre (<= 0; 0 for a dead fibre), in mesh order.",
                  state_list<&FS::fiber_stress>>(),
    method_noargs<"fiber_modulus($self)\n--\n\n"
                  "The converged secant modulus of each concrete fibre (0 for a dead fibre), in mesh order.",
                  state_list<&FS::fiber_modulus>>(),
    method_noargs<"steel_strain($self)\n--\n\nThe total strain of each reinforcement fibre, in the given order.",
                  state_list<&FS::steel_strain>>(),
    method_noargs<"steel_stress($self)\n--\n\n"
                  "The stress of each reinforcement fibre (> 0 in tension), in the given order.",
                  state_list<&FS::steel_stress>>(),
    method_noargs<"steel_modulus($self)\n--\n\n"
                  "The converged secant modulus of each reinforcement fibre, in the given order.",
                  state_list<&FS::steel_modulus>>(),
    {nullptr, nullptr, 0, nullptr},
};

// Since the bar is only stored here, a wrong bar id or a temperature list that does not fit the
// mesh comes to light when `fire_solve` runs, not at this call.
PyMethodDef fire_bar_method = function<
    "fire_bar(bar, mesh, material, temps_c, rebar=None)\n--\n\n"
    "A heated member for `fire_solve`: model bar `bar`, the `FiberMesh` of its cross section in the bar's\n"
    "local (y, z) frame, its hot concrete `material` (`FireMaterial`), one temperature in °C per mesh fibre\n"
    "and optional steel fibres (`RebarFiber`). Everything is copied; nothing is checked until `fire_solve`.",
    fire_bar_fn>();
// The defaults written in this signature repeat those of vlx_fire::NewtonOptions, which
// fire_solve_fn uses when `opts` is left out; a change to one needs the same change in the other.
PyMethodDef newton_options_method = function<
    "newton_options(periode=5, max_iterations=200, tol_modulus=1e-10, tol_force=1e-9, recovery_xi=0.5, "
    "eps_dead=1e-14)\n--\n\n"
    "Settings of the fire loop, stored as given and checked by `fire_solve`: the secant every `periode`-th\n"
    "update (tangents otherwise), the iteration cap, the modulus and force tolerances, the relative abscissa\n"
    "at which each fire bar's forces are read and the tensile dead band of the concrete.",
    newton_options_fn>();
PyMethodDef fire_solve_method = function<
    "fire_solve(model, bars, opts=None)\n--\n\n"
    "The structural fire analysis of the model's single load case with the heated members `bars` (`FireBar`):\n"
    "hot fibre sections and their free thermal strains integrated along each fire bar over seventeen stations,\n"
    "the rest of the model linear and cold, iterated on the fibre moduli until the fibres of every station\n"
    "balance its forces. Returns a\n"
    "`FireResult`; the model is not changed. `opts`: a `NewtonOptions` (None: the defaults).",
    fire_solve_fn>();

}  // namespace

// Neither methods nor properties are given, so from Python a FireBar can only be made and passed
// on to `fire_solve`.
PyTypeObject* PyFireBar::py_type() {
  return class_object<PyFireBar>(
      {.name = "builtins.FireBar",
       .doc = "A heated member of a fire analysis (`vantelorix.FireBar`): the bar id, its section mesh, hot\n"
              "concrete, fibre temperatures and steel fibres. Made by `fire_bar`."});
}

PyTypeObject* PyNewtonOptions::py_type() {
  return class_object<PyNewtonOptions>(
      {.name = "builtins.NewtonOptions",
       .doc = "The settings of the fire loop (`vantelorix.NewtonOptions`). Made by `newton_options`.",
       .getsets = options_props});
}

// Both tables are passed: scalars are properties, and the fibre lists are methods that build their
// list when called.
PyTypeObject* PyFireBarState::py_type() {
  return class_object<PyFireBarState>(
      {.name = "builtins.FireBarState",
       .doc = "The converged state of one fire bar (`vantelorix.FireBarState`), tension-positive: the hot\n"
              "section constants about the neutral fibre, the strain plane, every fibre's strain, stress and\n"
              "secant modulus, and the resultants. Made by `FireResult.bar_state`.",
       .methods = state_methods,
       .getsets = state_props});
}

PyTypeObject* PyFireResult::py_type() {
  return class_object<PyFireResult>(
      {.name = "builtins.FireResult",
       .doc = "The result of `fire_solve` (`vantelorix.FireResult`): the converged displacements, reactions and\n"
              "bar forces of the load case, and one state per fire bar.",
       .methods = result_methods,
       .getsets = result_props});
}

// As with the material functions, the definitions have static storage, because the Python
// functions made from them keep these pointers.
PyMethodDef* fire_bar_def() { return &fire_bar_method; }
PyMethodDef* newton_options_def() { return &newton_options_method; }
PyMethodDef* fire_solve_def() { return &fire_solve_method; }

}  // namespace vantelorix
