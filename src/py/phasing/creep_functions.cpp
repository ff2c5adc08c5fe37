// Creep date grids, Volterra sums and maturity closed forms.  Stress
// histories and temperature profiles are sequences of two-number tuples.
#include "py/phasing/creep_functions.hpp"

#include <cmath>
#include <tuple>
#include <vector>

#include "model/hereditary_dates.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/phasing/concrete.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace hd = vlx_model::hereditary;

namespace {

using Pairs = std::vector<std::tuple<double, double>>;

PyObject* date_list(vlx_base::Result<std::vector<double>, hd::HereditaryError> dates) {
  if (!dates) verr(dates.error());
  return py_f64_list(*dates);
}

PyObject* aging_dates(Args& a) {
  const double t_start = a.get<double>(0);
  const double t_end = a.get<double>(1);
  const double d0 = a.get<double>(2);
  return date_list(hd::aging_dates(t_start, t_end, d0));
}

PyObject* construction_dates(Args& a) {
  const double t_start = a.get<double>(0);
  const double t_end = a.get<double>(1);
  return date_list(hd::construction_dates(t_start, t_end));
}

PyObject* volterra_creep(Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const Pairs steps = a.get<Pairs>(1);
  const double t = a.get<double>(2);
  double s = 0.0;
  for (const auto& [ti, dsigma] : steps) s += concrete->law.creep_coefficient(t, ti) * dsigma;
  return py_f64(s);
}

PyObject* volterra_creep_increment(Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const Pairs steps = a.get<Pairs>(1);
  const double t1 = a.get<double>(2);
  const double t2 = a.get<double>(3);
  const auto& law = concrete->law;
  double s = 0.0;
  for (const auto& [ti, dsigma] : steps) s += (law.creep_coefficient(t2, ti) - law.creep_coefficient(t1, ti)) * dsigma;
  return py_f64(s);
}

// EN 1992-1-1 Annex B (B.10); a negative duration counts as 0 (a NaN is refused
// before this runs).
PyObject* arrhenius_equiv_age(Args& a) {
  const Pairs profile = a.get<Pairs>(0);
  double age = 0.0;
  for (const auto& [temp, dt] : profile) age += (dt > 0.0 ? dt : 0.0) * std::exp(-(4000.0 / (temp + 273.0) - 13.65));
  return py_f64(age);
}

PyObject* equivalent_maturity(Args& a) {
  const double tpa = a.get<double>(0);
  const double theta_max = a.get<double>(1);
  const double base = a.get<double>(2);
  return py_f64(tpa * std::pow(base, theta_max - 20.0));
}

PyMethodDef equivalent_maturity_method =
    finite_function<"equivalent_maturity(tpa, theta_max, base)\n--\n\n"
             "EC2 equivalent maturity t_eb = t_pa x base^(theta_max - 20) (days): the age shift of a thermal\n"
             "treatment of `tpa` days at `theta_max` degrees Celsius (`base` MATURITY_BASE_CREEP or\n"
             "MATURITY_BASE_RELAXATION).",
             equivalent_maturity>();
PyMethodDef arrhenius_equiv_age_method =
    finite_function<"arrhenius_equiv_age(profile)\n--\n\n"
             "Arrhenius equivalent age (days) of a temperature history `profile`, a list of (temperature in\n"
             "degrees Celsius, duration in days) tuples (EN 1992-1-1 B.10); negative durations count as 0.",
             arrhenius_equiv_age>();
PyMethodDef volterra_creep_method =
    finite_function<"volterra_creep(concrete, steps, t)\n--\n\n"
             "Reference Volterra hereditary creep at age `t` for a stress history `steps` of (application date,\n"
             "stress jump) tuples, with the `Concrete` law's creep coefficient as the kernel: the sum of\n"
             "phi(t, t_i) x dsigma_i, in the unit of the jumps.",
             volterra_creep>();
PyMethodDef volterra_creep_increment_method =
    finite_function<"volterra_creep_increment(concrete, steps, t1, t2)\n--\n\n"
             "Reference Volterra hereditary creep gained between ages `t1` and `t2` for a stress history `steps`\n"
             "of (application date, stress jump) tuples, with the `Concrete` law as the kernel.",
             volterra_creep_increment>();
PyMethodDef construction_dates_method =
    function<"construction_dates(t_start, t_end)\n--\n\n"
             "Construction-stage date sequence over [t_start, t_end] (days): equal increments of 4 to 8 days,\n"
             "ending exactly at `t_end`.",
             construction_dates>();
PyMethodDef aging_dates_method =
    function<"aging_dates(t_start, t_end, d0)\n--\n\n"
             "Aging date sequence over [t_start, t_end] (days) from the seed increment `d0`, with geometrically\n"
             "growing steps (four steps of d0, four of 2 d0, ...), ending exactly at `t_end`.",
             aging_dates>();

}  // namespace

PyMethodDef* equivalent_maturity_def() { return &equivalent_maturity_method; }
PyMethodDef* arrhenius_equiv_age_def() { return &arrhenius_equiv_age_method; }
PyMethodDef* volterra_creep_def() { return &volterra_creep_method; }
PyMethodDef* volterra_creep_increment_def() { return &volterra_creep_increment_method; }
PyMethodDef* construction_dates_def() { return &construction_dates_method; }
PyMethodDef* aging_dates_def() { return &aging_dates_method; }

}  // namespace vantelorix
