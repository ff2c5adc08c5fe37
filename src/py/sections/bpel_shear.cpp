// The BPEL serviceability shear classes: conversions around the sections
// engine's check, and the calculation-note row of a check.
#include "py/sections/bpel_shear.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/sections/sections_options.hpp"
#include "py/statics/report.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

// Lets Python set serviceability shear limits, ask for the admissible tangent stress at a stress
// state, and check a given stress. The limits object keeps what the engine accepted, and its check
// returns a separate object that the getters and the report row read. A state outside the
// resistance domain is an ordinary outcome, not an exception: the admissible stress is then empty,
// which Python sees as None. The formulas are the engine's; this code converts arguments and
// results.
constexpr Lit kLimitsDoc =
    "BpelElsLimits(f_tj, f_cj, k=1.0)\n--\n\n"
    "BPEL 91 serviceability shear limits (art. 7.2.2, `TAULIMITE ... BPELELS`): the concrete's tensile\n"
    "strength `f_tj`, compressive strength `f_cj` and the reduction coefficient `k` applied by\n"
    "`shear_check`. Stresses are compression-positive, in one unit.";

// The two strengths are read by position before the optional `k`. A refusal by the engine leaves
// through `verr` before the result is dereferenced, so no Python object exists for rejected
// limits.
PyBpelElsLimits limits_new(Args& a) {
  const double f_tj = a.get<double>(0);
  const double f_cj = a.get<double>(1);
  const double k = options_from(a, sections_options::bpel_els_limits).k;
  auto l = vlx_rc::bpel_els_limits(f_tj, f_cj, k);
  if (!l) verr(l.error());
  return PyBpelElsLimits{*l};
}

// Only the two strengths are passed on, not `k`, so this value is not the bound used by
// `shear_check` unless `k` is 1. With k = 0.8 and tau_max = 2.0, this returns 2.0 while the
// check's bound is 1.6.
PyObject* limits_tau_admissible(const PyBpelElsLimits& s, Args& a) {
  const double sx = a.get<double>(0);
  const double st = options_from(a, sections_options::tau_admissible).sigma_t;
  const auto t = vlx_rc::bpel_tau_max(s.limits.f_tj, s.limits.f_cj, sx, st);
  return t ? py_f64(*t) : py_none();
}

// The whole limits object goes to the engine, so `k` takes part here. The stresses must be in the
// unit of the strengths, as nothing is converted.
PyObject* limits_shear_check(const PyBpelElsLimits& s, Args& a) {
  const double tau = a.get<double>(0);
  const double sx = a.get<double>(1);
  const double st = options_from(a, sections_options::shear_check).sigma_t;
  return wrap(PyShearLimitCheck{vlx_rc::bpel_shear_check(s.limits, tau, sx, st)});
}

PyMethodDef limits_methods[] = {
    method<"tau_admissible($self, sigma_x, sigma_t=0.0)\n--\n\n"
           "The admissible tangent stress tau_max at the longitudinal and transverse normal stresses\n"
           "`sigma_x`, `sigma_t` (unreduced by k), or None outside the concrete resistance domain.",
           limits_tau_admissible>(),
    method<"shear_check($self, tau, sigma_x, sigma_t=0.0)\n--\n\n"
           "Check the tangent stress `tau` against +/- k tau_max at (`sigma_x`, `sigma_t`): a\n"
           "`ShearLimitCheck`.",
           limits_shear_check>(),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* check_tau(const PyShearLimitCheck& s) { return py_f64(s.check.tau); }
// The test is for presence, so an admissible stress of exactly 0 is returned as 0.0 and not as
// None.
PyObject* check_tau_adm(const PyShearLimitCheck& s) {
  return s.check.tau_admissible ? py_f64(*s.check.tau_admissible) : py_none();
}
PyObject* check_delta(const PyShearLimitCheck& s) { return py_f64(s.check.delta_tau); }
PyObject* check_passed(const PyShearLimitCheck& s) { return py_bool(s.check.passed); }

// `unit` is only a label for the number. A margin of 0.4 MPa computed from stresses in Pa is
// stored as 400000, and needs `unit="Pa"` to read correctly.
PyObject* check_report_row(const PyShearLimitCheck& s, Args& a) {
  const std::string entity = a.get<std::string>(0);
  const std::string unit = options_from(a, sections_options::shear_report_row).unit;
  const vlx_rc::BpelShearCheck& c = s.check;
  vlx_analysis::ReportRow row =
      vlx_analysis::ReportRow::quantity_row("delta_tau (BPEL ELS adm. shear)", c.delta_tau, unit, entity);
  row.citation = "BPEL 91 art. 7.2.2";
  // The verdict is copied from the check rather than derived again from the margin, so the row and
  // the `passed` property cannot disagree.
  row.verdict = c.passed ? vlx_analysis::Verdict::Pass : vlx_analysis::Verdict::Fail;
  // The margin stays numeric even outside the domain, where it holds the same sentinel as
  // `delta_tau`.
  row.margin = c.delta_tau;
  // Outside the domain delta_tau holds a sentinel, not a stress: the note says so in words.
  if (!c.tau_admissible) row.value_words = "outside the BPEL resistance domain, no admissible shear";
  return wrap(PyReportRow{std::move(row)});
}

PyMethodDef check_methods[] = {
    method<"report_row($self, entity, unit=\"MPa\")\n--\n\n"
           "The calculation-note row of this check for `entity`: delta_tau with its `unit`, the clause\n"
           "citation and the verdict.",
           check_report_row>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef check_getsets[] = {
    property<PyShearLimitCheck, check_tau>("tau", "The tangent stress checked."),
    property<PyShearLimitCheck, check_tau_adm>(
        "tau_admissible", "The admissible magnitude tau_max, or None outside the resistance domain."),
    property<PyShearLimitCheck, check_delta>("delta_tau", "The margin of tau within +/- k tau_max; -1e40 outside the domain."),
    property<PyShearLimitCheck, check_passed>("passed", "True exactly when delta_tau >= 0."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Registers a constructor, so Python code can create limits directly; it runs through `limits_new`
// and its validation.
PyTypeObject* PyBpelElsLimits::py_type() {
  return class_object<PyBpelElsLimits>({.name = "builtins.BpelElsLimits",
                                        .doc = kLimitsDoc.s,
                                        .methods = limits_methods,
                                        .tp_new = constructor<kLimitsDoc, limits_new>});
}

// No constructor is given here, unlike for the limits: instances come from `limits_shear_check`.
PyTypeObject* PyShearLimitCheck::py_type() {
  return class_object<PyShearLimitCheck>(
      {.name = "builtins.ShearLimitCheck",
       .doc = "The result of a BPEL 91 serviceability shear check (`vantelorix.ShearLimitCheck`): the tangent\n"
              "stress, its admissible magnitude, the margin and the verdict. Made by\n"
              "`BpelElsLimits.shear_check`; read-only.",
       .methods = check_methods,
       .getsets = check_getsets});
}

}  // namespace vantelorix
