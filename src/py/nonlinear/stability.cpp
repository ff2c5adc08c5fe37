// Linear buckling, the critical-multiplier bisection and lateral-torsional
// buckling as Python methods, with their two result classes.
#include "py/nonlinear/stability.hpp"

#include "analysis/second_order/lambda_bisection.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include <optional>

#include "py/binding/unlocked.hpp"
#include "py/nonlinear/nonlinear_options.hpp"
#include "py/memory_error.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

using vlx_analysis::stability::BucklingMode;
using vlx_analysis::stability::LtbResult;

// Each mode is copied into its own Python object, so the objects stay valid after the vector is
// gone and one of them can outlive the others. An empty vector gives an empty list. Both
// `model_buckling_modes` and `model_buckling_modes_two_state` end here.
PyObject* modes_list(std::vector<BucklingMode> modes) {
  return py_list(modes, [](const BucklingMode& m) { return wrap(PyBucklingMode{m}); });
}

// ---- BucklingMode --------------------------------------------------------

PyObject* mode_factor(const PyBucklingMode& s) { return py_f64(s.mode.lambda); }
// The shape is one flat list in which DOF k of node n sits at 6·n + k: rz of node 2 is entry 17.
// The list is built anew at each read, so code that reads `shape` in a loop should keep it in a
// variable.
PyObject* mode_shape(const PyBucklingMode& s) { return py_f64_list(s.mode.shape); }
PyObject* mode_warping(const PyBucklingMode& s) { return py_bool(s.mode.warping_admitted); }

PyGetSetDef mode_getsets[] = {
    property<PyBucklingMode, mode_factor>(
        "factor", "The critical load multiplier λ (named `factor` because `lambda` is a Python keyword)."),
    property<PyBucklingMode, mode_shape>(
        "shape", "The mode shape: 6 entries per node (dx, dy, dz, rx, ry, rz) in node order, 0 on DOFs that are\n"
                 "not free, divided by its largest-magnitude entry so that entry is +1."),
    property<PyBucklingMode, mode_warping>(
        "warping_admitted", "Whether the warping DOF took part (false: the 6-DOF frame pencil has none)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- LtbResult -----------------------------------------------------------

PyObject* ltb_multiplier(const PyLtbResult& s) { return py_f64(s.result.critical_multiplier); }
// Flat like the frame mode but with 4 entries per node, so DOF k of node n is entry 4·n + k: φ of
// node 3 is entry 14.
PyObject* ltb_mode(const PyLtbResult& s) { return py_f64_list(s.result.mode); }
PyObject* ltb_warping(const PyLtbResult& s) { return py_bool(s.result.warping_admitted); }

// `critical_multiplier` and `mcr` share one getter and are therefore equal for every object. With
// a reference moment of 50 and Λ = 2.4, both read 2.4, and the caller has to form the moment
// 2.4·50 = 120.
PyGetSetDef ltb_getsets[] = {
    property<PyLtbResult, ltb_multiplier>(
        "critical_multiplier",
        "The critical multiplier Λ of the reference state: the member buckles laterally-torsionally when the\n"
        "state is scaled by Λ, so Mcr = Λ·M_ref."),
    property<PyLtbResult, ltb_multiplier>(
        "mcr", "The same value read as the critical moment Mcr (exact for the uniform-moment reference member,\n"
               "whose reference moment is 1)."),
    property<PyLtbResult, ltb_mode>(
        "mode", "The buckling mode over the member nodes, 4 entries per node [w, w', φ, φ'], restrained DOFs 0,\n"
                "divided by its largest-magnitude entry so that entry is +1. A member's nodes cut each bar into 40\n"
                "equal elements (fewer on a bar shorter than an eighth of the member: its share of 320), or, on a\n"
                "member of more than 8 bars, into about 320 elements over the member, each bar by its share of the\n"
                "length (at least one)."),
    property<PyLtbResult, ltb_warping>("warping_admitted",
                                       "Always true: the reduced element carries the warping DOF φ'."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// `n_dof` is the length of the mode vector, so a mode over 21 nodes prints 84. The multiplier is
// shown with six decimals in exponent form, 1234.5 as 1.234500e+03, and the flag in lower case,
// unlike Python's own `True` and `False`.
PyObject* ltb_repr_text(const PyLtbResult& self) {
  const LtbResult& r = self.result;
  return py_str(vlx_text::format("LtbResult(critical_multiplier={:.6e}, n_dof={}, warping_admitted={})",
                                 r.critical_multiplier, r.mode.size(),
                                 r.warping_admitted ? "true" : "false"));
}

// ---- ltb_critical_uniform_moment -------------------------------------------

PyObject* ltb_uniform(Args& a) {
  // The arguments are read by position into plain C++ numbers while the interpreter lock is still
  // held. The unlocked call below then touches no Python object.
  const double ei_weak = a.get<double>(0);
  const double gj = a.get<double>(1);
  const double ei_w = a.get<double>(2);
  const double beta_x = a.get<double>(3);
  const double l = a.get<double>(4);
  const uint64_t n_elem = options_from(a, nonlinear_options::ltb_uniform_moment).n_elem;
  // The unlocked region is nested inside `raising_memory_error`, not the other way round, so that
  // wrapper deals with a failed allocation outside the unlocked region, where Python errors can be
  // raised. The other methods here that use both wrappers keep the same nesting.
  auto r = raising_memory_error([&] {
    // The stop check is left unnamed because the solver called here takes none. This run therefore
    // does not poll for Ctrl-C while it works, unlike the Model methods below.
    return without_gil([&](vlx_base::StopCheck&) {
      return vlx_analysis::stability::ltb_critical_uniform_moment(ei_weak, gj, ei_w, beta_x, l, n_elem);
    });
  });
  if (!r) raise_value_error(vlx_text::format("LTB analysis failed: {}", r.error().message()));
  return wrap(PyLtbResult{std::move(r).value()});
}

// The first docstring line up to `--` is the form from which CPython builds the function's text
// signature, so it has to agree with the arguments `ltb_uniform` reads. The object is not const
// and lives for the whole program, because its address is handed out by
// `ltb_critical_uniform_moment_def`.
PyMethodDef ltb_uniform_method = finite_function<
    "ltb_critical_uniform_moment(ei_weak, gj, ei_w, beta_x, l, n_elem=20)\n--\n\n"
    "Elastic critical moment Mcr of a fork-supported member of length `l` under a uniform major-axis\n"
    "moment, on `n_elem` reduced lateral-torsional elements with the warping DOF: `ei_weak` = E·Iy (minor\n"
    "axis), `gj` = G·J, `ei_w` = E·Iw, `beta_x` the monosymmetry coefficient (0 for a doubly symmetric\n"
    "section). With `beta_x` = 0 the result converges to (π/L)·√(EIy·GJ)·√(1 + π²·EIw/(L²·GJ)).",
    ltb_uniform>();

}  // namespace

PyTypeObject* PyBucklingMode::py_type() {
  return class_object<PyBucklingMode>({.name = "builtins.BucklingMode",
                                       .doc = "One linear buckling mode of the frame (`vantelorix.BucklingMode`): the critical multiplier and the mode\n" "shape over every node, from `Model.buckling_modes`, `buckling_modes_two_state` or\n" "`buckling_modes_on_state`.",
                                       .getsets = mode_getsets});
}

PyTypeObject* PyLtbResult::py_type() {
  return class_object<PyLtbResult>({.name = "builtins.LtbResult",
                                    .doc = "The elastic lateral-torsional buckling of a member (`vantelorix.LtbResult`): the critical multiplier Λ\n" "of its reference moment and axial state and the mode over the reduced member DOFs [w, w', φ, φ'].",
                                    .getsets = ltb_getsets, .repr = text_slot<PyLtbResult, ltb_repr_text>});
}

// The pointer refers to a static object: the receiver may keep it but must not free it.
PyMethodDef* ltb_critical_uniform_moment_def() { return &ltb_uniform_method; }

PyObject* model_buckling_modes(const PyModel& self, Args& a) {
  const uint64_t ref_case = options_from(a, nonlinear_options::buckling_modes).index.value;
  auto r = raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      // The one-state form passes `nullopt` where the two-state method passes its `cte_case`. Both
      // go through `buckling_modes_impl`, so a change there affects both methods.
      return vlx_analysis::stability::buckling_modes_impl(self.model, std::nullopt, ref_case, stop);
    });
  });
  if (!r) raise_value_error(r.error().message());
  return modes_list(std::move(r).value());
}

PyObject* model_buckling_modes_two_state(const PyModel& self, Args& a) {
  // Both indices are read straight from their positions, with no options table that could supply a
  // default. The order matters: position 0 is `cte_case` and position 1 is `var_case`, and
  // swapping them poses a different problem.
  const uint64_t cte_case = a.get<CaseIndex>(0).value;
  const uint64_t var_case = a.get<CaseIndex>(1).value;
  auto r = raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      return vlx_analysis::stability::buckling_modes_impl(self.model, cte_case, var_case, stop);
    });
  });
  if (!r) raise_value_error(r.error().message());
  return modes_list(std::move(r).value());
}

// Gives only the list of multipliers, without shapes. Its error text carries a prefix, whereas the
// two mode methods pass the solver's message on unchanged.
PyObject* model_buckling_loads(const PyModel& self, Args& a) {
  const uint64_t ref_case = options_from(a, nonlinear_options::buckling_loads).index.value;
  auto r = raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      return vlx_analysis::stability::buckling_loads(self.model, ref_case, stop);
    });
  });
  if (!r) raise_value_error(vlx_text::format("buckling analysis failed: {}", r.error().message()));
  return py_f64_list(r.value());
}

PyObject* model_lateral_torsional_buckling(const PyModel& self, Args& a) {
  // Copied into a C++ vector before the lock is released, so another Python thread that changes
  // the caller's list during the run cannot disturb the solver.
  const auto bars = a.get<std::vector<int64_t>>(0);
  const uint64_t ref_case = options_from(a, nonlinear_options::lateral_torsional_buckling).index.value;
  auto r = raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      return vlx_analysis::stability::lateral_torsional_buckling(self.model, bars, ref_case, stop);
    });
  });
  if (!r) raise_value_error(vlx_text::format("LTB analysis failed: {}", r.error().message()));
  return wrap(PyLtbResult{std::move(r).value()});
}

PyObject* model_buckling_lambda_bisection(const PyModel& self, Args& a) {
  const uint64_t var_case = options_from(a, nonlinear_options::buckling_bisection_case).index.value;
  const auto cte_index = a.get<std::optional<CaseIndex>>(1);
  // The test is on whether an index was given, not on its value: index 0 stays case 0, and only an
  // absent one becomes `nullopt`.
  const std::optional<uint64_t> cte_case = cte_index ? std::optional<uint64_t>(cte_index->value) : std::nullopt;
  // The defaults have to be in place before `apply_given`, which then overwrites those the caller
  // passed. A caller who sets only the iteration limit keeps the tolerances 1e-12 and 1e-10; with
  // the order reversed, the caller's values would be lost.
  vlx_analysis::second_order::SecondOrderOptions o;
  o.max_iterations = 30;
  o.tol_rel_du = 1e-12;
  o.tol_rel_res = 1e-10;
  apply_given(a, o, nonlinear_options::buckling_bisection);
  // The probes run without the interpreter lock; Ctrl-C between two of them
  // raises KeyboardInterrupt.
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    // An absent `cte_case` stays absent through the conversion to `size_t`, so the solver can
    // still tell it from case 0.
    return vlx_analysis::second_order::buckling_lambda_bisection(
        self.model, cte_case ? std::optional<size_t>(*cte_case) : std::nullopt, var_case, o, stop);
  });
  if (!r) raise_value_error(vlx_text::format("lambda-bisection failed: {}", r.error().message()));
  return py_f64(r.value());
}

}  // namespace vantelorix
