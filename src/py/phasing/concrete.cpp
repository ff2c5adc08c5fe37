// The `Concrete` class: the law's code and cement words, and direct
// evaluations of the law (strength, modulus, shrinkage, creep, compliance and
// the nonlinear and tension-aware creep variants).
#include "py/phasing/concrete.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/model/parsers.hpp"
#include "py/number_checks.hpp"
#include "py/phasing/phasing_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
using vlx_model::creep::CementClass;
using vlx_model::creep::ConcreteCode;
using vlx_model::creep::TimeDependentConcrete;

Borrowed<PyConcrete> extract_concrete_argument(const Args& a, size_t i) { return a.instance<PyConcrete>(i); }

namespace {

using ConcreteObj = Obj<PyConcrete>;

constexpr Lit kConcreteDoc =
    "Concrete(code, fck, cement=\"normal\", rh=80.0, h0=200.0, rm=0.0, ts=7.0, km=1.0, rho_s=0.0, n=0.0, jb=0.0, "
    "jp=0.0, theta_max=20.0, tpa=0.0, w=0.0, c=0.0, ag=0.0, material=None, linear_creep=True, "
    "tensile_creep=True)\n--\n\n"
    "A time-dependent concrete law (`vantelorix.Concrete`): modulus growth, shrinkage, creep and compliance for\n"
    "the deferred phasing analysis. `code` is \"ec2\", \"bpel91\" or \"ceb90\" (and the other laws of the error\n"
    "message), `cement` \"slow\", \"normal\" or \"rapid\", `fck` the characteristic strength in MPa (the 28-day\n"
    "strength for BPEL), `rh` the relative humidity in percent, `h0` the notional size in mm (EC2 and MC90),\n"
    "`rm` the BPEL mean radius in cm (0 means `h0`/20), `ts` the age at the onset of drying in days and `km` a\n"
    "multiplier on the law's moduli. `material` scopes the law to the bars of one material id.\n\n"
    "Values that can only be a slip of units, or lie outside what the laws are written for, are refused with\n"
    "the range in the message: `fck` within 12 to 90 MPa for \"ec2\", 12 to 80 for \"ceb90\", \"bpel91\" and\n"
    "\"bpel_bl\", 12 to 120 for \"fib2010\", 8.7 to 61.7 for \"aci_b3\" (a mean strength of 17 to 70 MPa), and\n"
    "for the high-strength laws, whose autogenous shrinkage is (fck - 20) times a growth, 20 to 80 for \"bhp1\"\n"
    "and \"bhp2\" and 20 to 90 for \"ec2_bhp1\" and \"ec2_bhp2\"; `h0` at least 10 mm; `rh` from 40 to 100 %; `ts`\n"
    "at least 0 days; `km` from 0.1 to 10.";

ConcreteCode parse_code(const std::string& word) {
  static const std::pair<const char*, ConcreteCode> table[] = {
      {"ec2", ConcreteCode::Ec2},          {"en1992", ConcreteCode::Ec2},       {"bpel91", ConcreteCode::Bpel91},
      {"bpel", ConcreteCode::Bpel91},      {"ceb90", ConcreteCode::Ceb90},      {"ceb", ConcreteCode::Ceb90},
      {"mc90", ConcreteCode::Ceb90},       {"bpel_bl", ConcreteCode::BpelBl},   {"bpelbl", ConcreteCode::BpelBl},
      {"fib2010", ConcreteCode::Fib2010},  {"fib", ConcreteCode::Fib2010},      {"aci_b3", ConcreteCode::AciB3},
      {"acib3", ConcreteCode::AciB3},      {"aci", ConcreteCode::AciB3},        {"b3", ConcreteCode::AciB3},
      {"bhp1", ConcreteCode::Bhp1},        {"bhp2", ConcreteCode::Bhp2},        {"ec2_bhp1", ConcreteCode::Ec2Bhp1},
      {"ec2bhp1", ConcreteCode::Ec2Bhp1},  {"ec2_bhp2", ConcreteCode::Ec2Bhp2}, {"ec2bhp2", ConcreteCode::Ec2Bhp2},
  };
  const std::string w = ascii_lower(word);
  for (const auto& [k, c] : table)
    if (w == k) return c;
  raise_value_error(vlx_text::format(
      "unknown concrete code '{}' (expected ec2/bpel91/ceb90/bpel_bl/fib2010/aci_b3/bhp1/bhp2/ec2_bhp1/ec2_bhp2)", w));
}

CementClass parse_cement(const std::string& word) {
  const std::string w = ascii_lower(word);
  if (w == "slow" || w == "s") return CementClass::Slow;
  if (w == "normal" || w == "n") return CementClass::Normal;
  if (w == "rapid" || w == "r") return CementClass::Rapid;
  raise_value_error(vlx_text::format("unknown cement class '{}' (expected slow/normal/rapid)", w));
}

PyConcrete concrete_new(Args& a) {
  TimeDependentConcrete law;
  const std::string code = a.get<std::string>(0);
  law.fck = a.get<double>(1);
  const std::string cement = options_from(a, phasing_options::concrete_cement).cement;
  apply_given(a, law, phasing_options::concrete);
  law.code = parse_code(code);
  law.cement = parse_cement(cement);
  // Refused here, with the text a run would give, rather than met as 0, NaN
  // or infinite values from the law's own methods.
  if (auto d = vlx_model::creep::parameter_defect(law)) raise_value_error(*d);
  return PyConcrete{law};
}

// EN 1992-1-1 expression (3.7): 1 up to 0.45 f (a NaN ratio counts as 0.45).
double nonlinear_factor(double sigma, double f) {
  if (f <= 0.0) return 1.0;
  const double k = sigma / f;
  const double kp = k > 0.45 ? k : 0.45;
  return std::exp(1.5 * (kp - 0.45));
}

const TimeDependentConcrete& law_of(const PyConcrete& self) { return self.law; }

// phi(t, t0), refused where the law gives none: a law whose terms diverge at
// a loading age of 0 (B3's) leaves NaN there, which a script must not read.
double creep_of(const char* fn, const TimeDependentConcrete& l, double t, double t0) {
  const double phi = l.creep_coefficient(t, t0);
  if (std::isnan(phi))
    raise_value_error(vlx_text::format("{}: the concrete law {} gives no creep coefficient for a load applied at age "
                                       "t0 = {}",
                                       fn, vlx_model::creep::printed(l.code), t0));
  return phi;
}

PyObject* fcm(const PyConcrete& self) {
  return py_f64(law_of(self).fck + 8.0);
}
PyObject* modulus(const PyConcrete& self, Args& a) {
  const double t = a.get<double>(0);
  require_non_negative("modulus", "t", t);
  return py_f64(law_of(self).modulus(t));
}
PyObject* strength(const PyConcrete& self, Args& a) {
  const double t = a.get<double>(0);
  require_non_negative("strength", "t", t);
  return py_f64(law_of(self).strength(t));
}
PyObject* shrinkage(const PyConcrete& self, Args& a) {
  const double t = a.get<double>(0);
  require_non_negative("shrinkage", "t", t);
  return py_f64(law_of(self).shrinkage(t));
}
PyObject* creep_coefficient(const PyConcrete& self, Args& a) {
  const double t = a.get<double>(0);
  const double t0 = a.get<double>(1);
  require_non_negative("creep_coefficient", "t", t);
  require_non_negative("creep_coefficient", "t0", t0);
  return py_f64(creep_of("creep_coefficient", law_of(self), t, t0));
}
PyObject* compliance(const PyConcrete& self, Args& a) {
  const double t = a.get<double>(0);
  const double t0 = a.get<double>(1);
  require_non_negative("compliance", "t", t);
  require_non_negative("compliance", "t0", t0);
  const TimeDependentConcrete& l = law_of(self);
  return py_f64(1.0 / l.modulus(t0) + creep_of("compliance", l, t, t0) / vlx_model::creep::creep_reference_modulus(l));
}
PyObject* creep_strain_ratio(const PyConcrete& self) {
  return py_f64(law_of(self).creep_strain_ratio());
}
PyObject* creep_coefficient_nl(const PyConcrete& self, Args& a) {
  const double t = a.get<double>(0);
  const double t0 = a.get<double>(1);
  const double sigma = a.get<double>(2);
  require_non_negative("creep_coefficient_nl", "t", t);
  require_non_negative("creep_coefficient_nl", "t0", t0);
  require_finite("creep_coefficient_nl", "sigma_c", sigma);
  const TimeDependentConcrete& l = law_of(self);
  const double phi = creep_of("creep_coefficient_nl", l, t, t0);
  if (l.linear_creep) return py_f64(phi);
  return py_f64(phi * nonlinear_factor(sigma, l.strength(t0)));
}
PyObject* creep_strain_increment(const PyConcrete& self, Args& a) {
  const double t1 = a.get<double>(0);
  const double t2 = a.get<double>(1);
  const double t0 = a.get<double>(2);
  const double sigma = a.get<double>(3);
  require_non_negative("creep_strain_increment", "t1", t1);
  require_non_negative("creep_strain_increment", "t2", t2);
  require_non_negative("creep_strain_increment", "t0", t0);
  require_finite("creep_strain_increment", "sigma_c", sigma);
  creep_of("creep_strain_increment", law_of(self), std::max(t1, t2), t0);
  return py_f64(law_of(self).creep_strain_tension_aware(t1, t2, t0, sigma));
}
PyObject* nonlinear_creep_factor(Args& a) {
  const double sigma = a.get<double>(0);
  const double f = a.get<double>(1);
  require_finite("nonlinear_creep_factor", "sigma_c", sigma);
  require_finite("nonlinear_creep_factor", "fcm_t0", f);
  return py_f64(nonlinear_factor(sigma, f));
}

PyMethodDef concrete_methods[] = {
    method_noargs<"fcm($self)\n--\n\nMean compressive strength fck + 8 (MPa).", fcm>(),
    method<"modulus($self, t)\n--\n\nThe law's modulus E(t) (MPa) at age `t` (days).", modulus>(),
    method<"strength($self, t)\n--\n\nMean compressive strength fc(t) (MPa) at age `t` (days).", strength>(),
    method<"shrinkage($self, t)\n--\n\nFree shrinkage strain at age `t` (days), shortening positive.", shrinkage>(),
    method<"creep_coefficient($self, t, t0)\n--\n\n"
           "Creep coefficient phi(t, t0) for a load applied at age `t0` and observed at age `t` (0 when t <= t0).",
           creep_coefficient>(),
    method<"compliance($self, t, t0)\n--\n\n"
           "Creep compliance J(t, t0) = 1/E(t0) + phi(t, t0)/Ec (1/MPa), Ec the law's reference modulus.",
           compliance>(),
    method_noargs<"creep_strain_ratio($self)\n--\n\n"
                  "E(28) / Ec: the factor that turns a creep coefficient into a creep strain ratio. For the EC2 laws\n"
                  "it is 1/1.05, and a determinate cantilever's creep amplifier is (1 + phi x ratio).",
                  creep_strain_ratio>(),
    method<"creep_coefficient_nl($self, t, t0, sigma_c)\n--\n\n"
           "Creep coefficient with the nonlinear factor of high stresses (`sigma_c` in MPa, compression positive)\n"
           "when the law was built with `linear_creep=False`; the linear coefficient otherwise.",
           creep_coefficient_nl>(),
    method<"creep_strain_increment($self, t1, t2, t0, sigma_c)\n--\n\n"
           "Creep strain gained between ages `t1` and `t2` under a stress `sigma_c` (MPa, compression positive) held\n"
           "since `t0`, with the nonlinear factor and the tension rule of the law.",
           creep_strain_increment>(),
    static_method<"nonlinear_creep_factor(sigma_c, fcm_t0)\n--\n\n"
                  "The nonlinear creep factor exp(1.5 (k - 0.45)) of EN 1992-1-1 (3.7), k = sigma_c / fcm_t0 taken at\n"
                  "least 0.45 (so 1 up to 0.45 fcm_t0); 1 when fcm_t0 <= 0.",
                  nonlinear_creep_factor>(),
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec make_spec() {
  ClassSpec s = class_spec<PyConcrete>("builtins.Concrete", kConcreteDoc.s);
  s.methods = concrete_methods;
  s.tp_new = new_tramp<PyConcrete, kConcreteDoc, concrete_new>;
  return s;
}

}  // namespace

PyTypeObject* PyConcrete::py_type() {
  static ClassSlot slot;
  static ClassSpec spec = make_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
