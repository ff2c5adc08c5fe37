// The seismic check functions and their result classes: each converts its
// arguments, makes one engine call and raises the engine's error text as
// ValueError (a failed check makes no object).
#include "py/dynamics/seismic_checks.hpp"

#include <utility>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/dynamics/dynamics_options.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/report.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace seis = vlx_analysis::seismic;
using vlx_analysis::Verdict;

namespace {

// The engine's result, or its error raised as ValueError with its own text.
template <class T>
T checked_result(seis::CheckResult<T> r) {
  // The error branch comes first, so the bindings below can use the returned value directly
  // without testing it again.
  if (!r) verr(r.error());
  // The result was taken by value, so its payload can be moved out to the caller instead of
  // copied.
  return std::move(r).value();
}

// Case is folded before the comparison, so "Phi" selects curvature. An unknown word raises
// ValueError and is quoted in its folded form: "Drift" is reported as 'drift'.
seis::Quantity parse_quantity(const std::string& text) {
  const std::string q = ascii_lower(text);
  if (q == "displacement" || q == "depla" || q == "delta") return seis::Quantity::Displacement;
  if (q == "curvature" || q == "phi") return seis::Quantity::Curvature;
  raise_value_error(vlx_text::format("quantity must be 'displacement' or 'curvature' (got '{}')", q));
}

// The order mu, peak_abs, peak_step is what Python callers unpack. The three demand functions
// share this helper, so a change here changes the return value of all of them.
PyObject* demand_tuple(const seis::Demand& d) {
  return py_tuple(py_f64(d.mu), py_f64(d.peak_abs), py_u64(d.peak_step));
}

// ---- functions ----------------------------------------------------------------

PyObject* jra_note_fn() { return py_str(seis::kJraNote); }

// The quantity word is parsed before the engine is called, so an unknown word is reported ahead of
// any error the engine finds in the history or the yield value.
PyObject* ductility_demand_fn(Args& a) {
  const auto history = a.get<std::vector<double>>(0);
  const double yield_value = a.get<double>(1);
  const seis::Quantity quantity = parse_quantity(options_from(a, dynamics_options::ductility_demand).quantity);
  return demand_tuple(checked_result(seis::ductility_demand(history, yield_value, quantity)));
}

// The quantity is fixed here, so no option is read. Otherwise this is the same engine call as
// ductility_demand, and a change to that rule reaches both.
PyObject* displacement_ductility_demand_fn(Args& a) {
  const auto history = a.get<std::vector<double>>(0);
  const double delta_y = a.get<double>(1);
  return demand_tuple(checked_result(seis::ductility_demand(history, delta_y, seis::Quantity::Displacement)));
}

// This is the curvature twin of the function above: only the yield argument's name and the fixed
// quantity differ.
PyObject* curvature_ductility_demand_fn(Args& a) {
  const auto history = a.get<std::vector<double>>(0);
  const double phi_y = a.get<double>(1);
  return demand_tuple(checked_result(seis::ductility_demand(history, phi_y, seis::Quantity::Curvature)));
}

// The history, yield value and capacity are positional and read by index, so these indices have to
// follow the order in the docstring signature. Only quantity comes from the options table.
PyObject* ductility_check_fn(Args& a) {
  const auto history = a.get<std::vector<double>>(0);
  const double yield_value = a.get<double>(1);
  const double mu_capacity = a.get<double>(2);
  const seis::Quantity quantity = parse_quantity(options_from(a, dynamics_options::ductility_check).quantity);
  // checked_result runs before wrap, so a Python object is made only from a completed check. A
  // demand above the capacity is still a completed check: it gives an object whose ok is False,
  // not an exception.
  return wrap(PyDuctilityCheck{checked_result(seis::ductility_check(history, yield_value, mu_capacity, quantity))});
}

// The history is a temporary that lives until the end of the full expression, which covers the
// engine call and the conversion of its result to a Python float.
PyObject* residual_displacement_fn(Args& a) {
  return py_f64(checked_result(seis::residual_displacement(a.get<std::vector<double>>(0))));
}

// As with the ductility check, exceeding the allowable is reported through the object's verdict,
// while an error from the engine raises and returns no object.
PyObject* residual_displacement_check_fn(Args& a) {
  const auto history = a.get<std::vector<double>>(0);
  const double delta_ra = a.get<double>(1);
  return wrap(PyResidualCheck{checked_result(seis::residual_displacement_check(history, delta_ra))});
}

// By the documented rule, a peak speed of 0.5 with tol 0.02 allows a final speed of at most 0.01.
// A history that the engine refuses raises ValueError instead of returning an offset that has not
// settled.
PyObject* residual_displacement_settled_fn(Args& a) {
  const auto disp = a.get<std::vector<double>>(0);
  const auto vel = a.get<std::vector<double>>(1);
  const double tol = options_from(a, dynamics_options::residual_displacement_settled).tol;
  return py_f64(checked_result(seis::residual_displacement_settled(disp, vel, tol)));
}

// These definitions have static storage because CPython keeps a pointer to a PyMethodDef instead
// of copying it, so each must live as long as the function made from it. The opening "name(args)",
// followed by the "--" line, is the form CPython reads as the text signature, so keep that layout
// when editing a docstring.
PyMethodDef jra_note_def_ = function_noargs<
    "jra_note()\n--\n\n"
    "The citation carried by every seismic check row: the JRA Part V capacities (mu_a, delta_Ra) are\n"
    "not held and must be supplied by the caller.",
    jra_note_fn>();

// The default shown for quantity is text for the reader. The value in use comes from
// dynamics_options::ductility_demand, so the two have to be changed together.
PyMethodDef ductility_demand_def_ = function<
    "ductility_demand(history, yield_value, quantity=\"displacement\")\n--\n\n"
    "The ductility demand of a per-step response `history`: `(mu, peak_abs, peak_step)` with\n"
    "mu = max|sample| / `yield_value` and the first step of that peak. `quantity` is \"displacement\"\n"
    "(\"depla\", \"delta\") or \"curvature\" (\"phi\").",
    ductility_demand_fn>();

PyMethodDef displacement_ductility_demand_def_ = function<
    "displacement_ductility_demand(history, delta_y)\n--\n\n"
    "The displacement ductility demand mu_delta = delta_max / delta_y of the single-column check:\n"
    "`(mu, peak_abs, peak_step)`.",
    displacement_ductility_demand_fn>();

PyMethodDef curvature_ductility_demand_def_ = function<
    "curvature_ductility_demand(history, phi_y)\n--\n\n"
    "The per-section curvature ductility demand mu_phi = phi_max / phi_y: `(mu, peak_abs, peak_step)`.",
    curvature_ductility_demand_fn>();

PyMethodDef residual_displacement_def_ = function<
    "residual_displacement(history)\n--\n\n"
    "The residual displacement delta_R: the final sample of the displacement `history`, sign kept.",
    residual_displacement_fn>();

// The tol=0.02 in this signature is likewise only documentation; the function reads its tolerance
// from the options table.
PyMethodDef residual_displacement_settled_def_ = function<
    "residual_displacement_settled(disp, vel, tol=0.02)\n--\n\n"
    "The residual displacement delta_R (final sample of `disp`), read only once the response has\n"
    "settled: the final speed must be at most `tol` times the peak speed of `vel`.",
    residual_displacement_settled_fn>();

// The parameter order here has to match the indices 0, 1 and 2 that ductility_check_fn reads.
PyMethodDef ductility_check_def_ = function<
    "ductility_check(history, yield_value, mu_capacity, quantity=\"displacement\")\n--\n\n"
    "The ductility check mu <= mu_a against the user-supplied capacity `mu_capacity` (required, never\n"
    "defaulted). Returns a `DuctilityCheck`.",
    ductility_check_fn>();

PyMethodDef residual_displacement_check_def_ = function<
    "residual_displacement_check(history, delta_ra)\n--\n\n"
    "The residual-displacement check |delta_R| <= delta_Ra against the user-supplied allowable `delta_ra`\n"
    "(required, never defaulted). Returns a `ResidualCheck`.",
    residual_displacement_check_fn>();

// ---- DuctilityCheck -----------------------------------------------------------

PyObject* dc_mu(const PyDuctilityCheck& s) { return py_f64(s.check.mu); }
PyObject* dc_peak_abs(const PyDuctilityCheck& s) { return py_f64(s.check.peak_abs); }
PyObject* dc_peak_step(const PyDuctilityCheck& s) { return py_u64(s.check.peak_step); }
PyObject* dc_mu_capacity(const PyDuctilityCheck& s) { return py_f64(s.check.mu_capacity); }
// With mu = 3 and a capacity of 4, the documented margin is 1 - 3/4 = 0.25. At mu = 5 it is -0.25,
// and the check fails.
PyObject* dc_margin(const PyDuctilityCheck& s) { return py_f64(s.check.margin); }
// The answer comes from the stored verdict and is not worked out again from the margin, so it
// cannot disagree with the engine at the boundary through rounding. A verdict other than Pass
// gives False.
PyObject* dc_ok(const PyDuctilityCheck& s) { return py_bool(s.check.verdict == Verdict::Pass); }

// The fixed pair of rows is copied into a vector for py_list, and each row is wrapped in its own
// PyReportRow, so the Python list does not refer to the caller's array. Both check classes build
// their report through this helper.
PyObject* rows_list(const std::array<vlx_analysis::ReportRow, 2>& rows) {
  const std::vector<vlx_analysis::ReportRow> v(rows.begin(), rows.end());
  return py_list(v, [](const vlx_analysis::ReportRow& r) { return wrap(PyReportRow{r}); });
}

// The rows are built from the stored check on each call, so one result can be reported under
// several entity names.
PyObject* dc_report_rows(const PyDuctilityCheck& s, Args& a) {
  const std::string entity = a.get<std::string>(0);
  return rows_list(seis::ductility_check_rows(s.check, entity));
}

// The entry of null pointers ends the table. CPython walks a getset table until it meets a null
// name, so new properties go above it.
PyGetSetDef dc_getsets[] = {
    property<PyDuctilityCheck, dc_mu>(
        "mu", "The ductility demand ratio mu = delta_max/delta_y (for curvature phi_max/phi_y)."),
    property<PyDuctilityCheck, dc_peak_abs>("peak_abs", "The peak absolute response over the history."),
    property<PyDuctilityCheck, dc_peak_step>("peak_step", "The first step index at which the absolute peak occurs."),
    property<PyDuctilityCheck, dc_mu_capacity>(
        "mu_capacity", "The user-supplied capacity mu_a (required: the module holds no JRA value for it)."),
    property<PyDuctilityCheck, dc_margin>("margin", "The reserve margin 1 - mu/mu_a (>= 0 means pass)."),
    property<PyDuctilityCheck, dc_ok>("ok", "True when the verdict is pass (mu <= mu_a), else False."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The method table also ends at a null name, so a method added below that entry would not be seen.
PyMethodDef dc_methods[] = {
    method<"report_rows($self, entity)\n--\n\n"
           "The two calculation-note rows of the check for `entity`: the demand row (with the peak and its\n"
           "step), then the capacity row carrying the citation, the verdict and the margin.",
           dc_report_rows>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- ResidualCheck ------------------------------------------------------------

PyObject* rc_residual(const PyResidualCheck& s) { return py_f64(s.check.residual); }
PyObject* rc_allowable(const PyResidualCheck& s) { return py_f64(s.check.allowable); }
// A residual of -0.02 against an allowable of 0.05 gives 1 - 0.02/0.05 = 0.6. The sign is kept in
// residual but plays no part in the margin.
PyObject* rc_margin(const PyResidualCheck& s) { return py_f64(s.check.margin); }
PyObject* rc_ok(const PyResidualCheck& s) { return py_bool(s.check.verdict == Verdict::Pass); }

// A displacement has a unit, so the caller names it for both rows. The text is passed on as given,
// and no value is converted to match it.
PyObject* rc_report_rows(const PyResidualCheck& s, Args& a) {
  const std::string entity = a.get<std::string>(0);
  const std::string unit = a.get<std::string>(1);
  return rows_list(seis::residual_check_rows(s.check, entity, unit));
}

PyGetSetDef rc_getsets[] = {
    property<PyResidualCheck, rc_residual>("residual", "The residual displacement delta_R (signed final offset)."),
    property<PyResidualCheck, rc_allowable>(
        "allowable",
        "The user-supplied allowable delta_Ra (required: the module holds no JRA value for it)."),
    property<PyResidualCheck, rc_margin>("margin", "The reserve margin 1 - abs(delta_R)/delta_Ra (>= 0 means pass)."),
    property<PyResidualCheck, rc_ok>("ok", "True when the verdict is pass (abs(delta_R) <= delta_Ra), else False."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef rc_methods[] = {
    method<"report_rows($self, entity, unit)\n--\n\n"
           "The two calculation-note rows of the check for `entity`, both in `unit`: the residual, then the\n"
           "allowable carrying the citation, the verdict and the margin.",
           rc_report_rows>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// In a dotted type name, CPython takes the part before the last dot as the module. The method and
// getset tables are static for the same reason as the function definitions: the type's descriptors
// keep pointing into them.
PyTypeObject* PyDuctilityCheck::py_type() {
  return class_object<PyDuctilityCheck>(
      {.name = "builtins.DuctilityCheck",
       .doc = "A completed ductility check result (`vantelorix.DuctilityCheck`): the demand ratio mu, the peak\n"
              "and its step, the user-supplied capacity mu_a, the margin 1 - mu/mu_a and the verdict. Made by\n"
              "`ductility_check`; read-only.",
       .methods = dc_methods,
       .getsets = dc_getsets});
}

// This follows the same pattern as PyDuctilityCheck with its own tables, whose getters take a
// PyResidualCheck, so the two sets of tables cannot be swapped.
PyTypeObject* PyResidualCheck::py_type() {
  return class_object<PyResidualCheck>(
      {.name = "builtins.ResidualCheck",
       .doc = "A completed residual-displacement check result (`vantelorix.ResidualCheck`): the residual\n"
              "delta_R (the permanent offset at the final step), the user-supplied allowable delta_Ra, the\n"
              "margin 1 - |delta_R|/delta_Ra and the verdict. Made by `residual_displacement_check`; read-only.",
       .methods = rc_methods,
       .getsets = rc_getsets});
}

// The definitions sit in the unnamed namespace, so these accessors are how other source files
// reach them. Each returns the address of the one static object, which the caller must not free.
PyMethodDef* jra_note_def() { return &jra_note_def_; }
PyMethodDef* ductility_demand_def() { return &ductility_demand_def_; }
PyMethodDef* displacement_ductility_demand_def() { return &displacement_ductility_demand_def_; }
PyMethodDef* curvature_ductility_demand_def() { return &curvature_ductility_demand_def_; }
PyMethodDef* residual_displacement_def() { return &residual_displacement_def_; }
PyMethodDef* residual_displacement_settled_def() { return &residual_displacement_settled_def_; }
PyMethodDef* ductility_check_def() { return &ductility_check_def_; }
PyMethodDef* residual_displacement_check_def() { return &residual_displacement_check_def_; }

}  // namespace vantelorix
