// Hot concrete and hot steel from Python.  The factories check their words
// before their numbers (fire_material: the moisture first), store the
// record, and the objects never change; every evaluation reads its
// temperature clamped to [20, 1200] degC.  A NaN or an infinite argument of
// an evaluation is refused by name, as by the free functions: a NaN would
// fall through the tables' comparisons into a plausible number.
#include "py/fire/fire_materials.hpp"

#include <cmath>
#include <string>

#include "fiber/material_check.hpp"
#include "fire/concrete_thermal.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/methods.hpp"
#include "py/number_checks.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace mat = vlx_fiber::material;
namespace sf = vlx_fiber::steel_fire;

namespace {

// The failures of the steel factories, in this order.
struct SteelFireError {
  // NonFinite and NotPositive report the argument by `name`; Beta prints `value` instead, which
  // keeps its default 0.0 for the other two kinds.
  enum class Kind { NonFinite, NotPositive, Beta };
  Kind kind;
  std::string name;
  double value = 0.0;
  // Only the Beta text quotes the number, so a beta of 1.2 reads "prestressing beta = 1.2 must lie
  // in (0, 1]", while the other two texts name the argument alone.
  std::string message() const {
    switch (kind) {
      case Kind::NonFinite:
        return vlx_text::format("{} must be finite", name);
      case Kind::NotPositive:
        return vlx_text::format("{} must be > 0", name);
      case Kind::Beta:
        return vlx_text::format("prestressing beta = {} must lie in (0, 1]", value);
    }
    // The switch returns for each enumerator; this return only gives the function a value on the
    // path after it.
    return {};
  }
};

// Finiteness goes first because +inf would pass the `> 0` test and a NaN would be reported as not
// positive. With this order NaN and both infinities give "must be finite", and 0 or -5 give "must
// be > 0".
void positive(const char* name, double v) {
  if (!std::isfinite(v)) verr(SteelFireError{SteelFireError::Kind::NonFinite, name});
  if (!(v > 0.0)) verr(SteelFireError{SteelFireError::Kind::NotPositive, name});
}

// Folds the ASCII letters only and ignores the locale, so the bytes of a UTF-8 word outside A to Z
// come through unchanged. The copy taken by value is edited and returned.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Takes the word already folded, so 'Granite' is quoted as 'granite'. The noreturn mark lets
// callers end on this call without a return value, and keeps `calcareous` in fire_material_fn from
// counting as unset after its last branch.
[[noreturn]] void unknown_aggregate(const std::string& folded) {
  raise_value_error(vlx_text::format("unknown aggregate '{}' (use 'siliceous' or 'calcareous')", folded));
}

// The aggregate of the free functions: the two full words only.
bool parse_aggregate_kw(const std::string& word) {
  // The result is the `calcareous` flag the engine functions take: 'Siliceous' gives false,
  // 'CALCAREOUS' gives true. The short forms 'sil' and 'cal' are refused here although
  // fire_material_fn accepts them.
  const std::string w = lower(word);
  if (w == "siliceous") return false;
  if (w == "calcareous") return true;
  unknown_aggregate(w);
}

// The number is the row handed to the engine, either stored in the record by
// steel_fire_reinforcing_fn or passed straight to rebar_reduction_factors, so it must follow the
// engine's row order. Unlike the aggregate, the word is matched with its case: 'n_hot' is refused.
uint8_t parse_rebar_kind(const std::string& w) {
  if (w == "N_hot" || w == "N_hot_rolled") return 0;
  if (w == "N_cold" || w == "N_cold_worked") return 1;
  if (w == "X") return 2;
  raise_value_error(vlx_text::format("unknown rebar kind '{}' (use 'N_hot', 'N_cold', or 'X')", w));
}

// Same scheme as parse_rebar_kind, but these rows belong to the prestressing table: 0 means 'cw_A'
// here and 'N_hot' there. The row has a meaning only together with the SteelFireKind stored beside
// it.
uint8_t parse_prestress_kind(const std::string& w) {
  if (w == "cw_A" || w == "cold_worked_A") return 0;
  if (w == "cw_B" || w == "cold_worked_B") return 1;
  if (w == "qt" || w == "quenched_tempered") return 2;
  raise_value_error(vlx_text::format("unknown prestress kind '{}' (use 'cw_A', 'cw_B', or 'qt')", w));
}

// The order strength, proportional limit, modulus is what Python callers unpack, for the method
// and for both free functions, so it must not change.
PyObject* triple(const sf::ReductionFactors& k) {
  return py_tuple(py_f64(k.strength), py_f64(k.proportional), py_f64(k.modulus));
}

// ---- FireMaterial --------------------------------------------------------------

template <double (*F)(const mat::FireMaterial&, double)>
PyObject* concrete_prop(const PyFireMaterial& self, Args& a) {
  // The evaluator F is a template argument, so each property becomes a function of its own that a
  // method table can point to. The finiteness of the temperature is not tested here; the
  // finite_method wrapper in the table answers for it.
  const double theta = a.get<double>(0);
  return py_f64(F(self.material, theta));
}

// The engine returns the dimensionless factor and the record supplies the cold value. A factor of
// 0.5 on an fck_20 of 30 gives 15, in whatever unit the caller used for fck_20.
double c_fck(const mat::FireMaterial& m, double t) { return mat::kc(m.calcareous, t) * m.fck_20; }
double c_e(const mat::FireMaterial& m, double t) { return mat::ke(m.calcareous, t) * m.e_20; }
// The two strains depend on the temperature alone; the unnamed record is there so that the
// signature fits concrete_prop.
double c_eps_c1(const mat::FireMaterial&, double t) { return mat::eps_c1(t); }
double c_eps_cu1(const mat::FireMaterial&, double t) { return mat::eps_cu1(t); }
double c_thermal(const mat::FireMaterial& m, double t) { return mat::thermal_strain(m.calcareous, t); }
double c_conductivity(const mat::FireMaterial& m, double t) {
  // The flag picks the conductivity limit. fire_material_fn stores false, so objects made there
  // follow the lower one.
  return vlx_fire::concrete_conductivity(m.upper_conductivity, t);
}
double c_specific_heat(const mat::FireMaterial& m, double t) {
  // The engine expects a moisture content in [0, 3]; fire_material_fn has checked it before the
  // record exists, so no test is repeated here.
  return vlx_fire::concrete_specific_heat(m.moisture_pct, t);
}
double c_density(const mat::FireMaterial& m, double t) { return vlx_fire::concrete_density(m.rho_20, t); }

// CPython keeps a pointer to the method table, so the array needs static storage and its closing
// null entry. In each string the part before `--` becomes the signature that `help()` shows, and
// the rest becomes the docstring.
PyMethodDef fire_material_methods[] = {
    finite_method<"fck($self, theta_c)\n--\n\nThe hot compressive strength k_c(θ)·f_ck (EN 1992-1-2 Table 3.1).",
           concrete_prop<c_fck>>(),
    finite_method<"e_modulus($self, theta_c)\n--\n\n"
           "The hot modulus k_E(θ)·E_20, k_E = k_c·0.0025/ε_c1: the secant to the peak relative to its cold value.",
           concrete_prop<c_e>>(),
    finite_method<"eps_c1($self, theta_c)\n--\n\nThe strain at peak stress ε_c1(θ).", concrete_prop<c_eps_c1>>(),
    finite_method<"eps_cu1($self, theta_c)\n--\n\nThe ultimate strain ε_cu1(θ).", concrete_prop<c_eps_cu1>>(),
    finite_method<"thermal_strain($self, theta_c)\n--\n\nThe free thermal strain of the aggregate (EN 1992-1-2 3.3.1).",
           concrete_prop<c_thermal>>(),
    finite_method<"conductivity($self, theta_c)\n--\n\nThe thermal conductivity, W/(m K) (EN 1992-1-2 3.3.3).",
           concrete_prop<c_conductivity>>(),
    finite_method<"specific_heat($self, theta_c)\n--\n\n"
           "The specific heat, J/(kg K), with the moisture peak between 100 and 200 °C (EN 1992-1-2 3.3.2).",
           concrete_prop<c_specific_heat>>(),
    finite_method<"density($self, theta_c)\n--\n\nThe density, kg/m3 (EN 1992-1-2 3.3.2(3)).", concrete_prop<c_density>>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- SteelFireMaterial ---------------------------------------------------------

template <double (*F)(const sf::SteelFireMaterial&, double)>
PyObject* steel_prop(const PySteelFireMaterial& self, Args& a) {
  // Counterpart of concrete_prop for the quantities that depend on the temperature only; the ones
  // that also need a strain go through steel_law.
  const double theta = a.get<double>(0);
  return py_f64(F(self.material, theta));
}

// Evaluates in two steps: the record gives the parameters of the curve at `theta`, then F reads
// that curve at `eps`. Nothing is kept between calls, so a sweep over many strains at one
// temperature derives the same parameters each time.
template <double (*F)(const sf::HotSteelParams&, double)>
PyObject* steel_law(const PySteelFireMaterial& self, Args& a) {
  // Both arguments are plain doubles, so a swapped temperature and strain would still compile; the
  // order must match the `(theta_c, eps)` of the signatures.
  const double theta = a.get<double>(0), eps = a.get<double>(1);
  return py_f64(F(self.material.hot_params(theta), eps));
}

// Returns the raw factors that s_e, s_fy and s_fp multiply by the cold values, so a caller who
// needs several of them can look the table up once.
PyObject* s_factors(const PySteelFireMaterial& self, Args& a) {
  const double theta = a.get<double>(0);
  return triple(sf::reduction_factors(self.material, theta));
}
double s_e(const sf::SteelFireMaterial& m, double t) { return sf::reduction_factors(m, t).modulus * m.e_20; }
// `f_ref` is f_y, f_yk or beta times f_pk, depending on the factory. For prestressing steel with
// f_pk = 1800 and beta = 0.9 it is 1620, and a strength factor of 0.5 gives 810, not 900.
double s_fy(const sf::SteelFireMaterial& m, double t) { return sf::reduction_factors(m, t).strength * m.f_ref; }
double s_fp(const sf::SteelFireMaterial& m, double t) { return sf::reduction_factors(m, t).proportional * m.f_ref; }
// The flag chooses between the two thermal strain laws. Only steel_fire_prestressing_fn sets it,
// so structural and reinforcing steel share the other law.
double s_thermal(const sf::SteelFireMaterial& m, double t) { return sf::thermal_strain(m.prestress_thermal, t); }

// The last three entries share steel_law and differ only in the engine function, so stress,
// tangent and secant are read from the same hot parameters.
PyMethodDef steel_methods[] = {
    finite_method<"reduction_factors($self, theta_c)\n--\n\n"
           "`(k_strength, k_proportional, k_E)` of the material's table (EN 1993-1-2 Table 3.1 for structural\n"
           "steel, EN 1992-1-2 Tables 3.2a/b and 3.3 for reinforcing and prestressing steel).",
           s_factors>(),
    finite_method<"e_modulus($self, theta_c)\n--\n\nThe hot modulus k_E·E_20.", steel_prop<s_e>>(),
    finite_method<"f_y($self, theta_c)\n--\n\nThe hot effective yield strength k_strength·f_ref.", steel_prop<s_fy>>(),
    finite_method<"f_p($self, theta_c)\n--\n\nThe hot proportional limit k_proportional·f_ref.", steel_prop<s_fp>>(),
    finite_method<"thermal_strain($self, theta_c)\n--\n\n"
           "The free thermal strain (prestressing steel: EN 1992-1-2 3.4(2); otherwise EN 1993-1-2 3.4.1.1).",
           steel_prop<s_thermal>>(),
    finite_method<"stress($self, theta_c, eps)\n--\n\n"
           "The stress at strain `eps` (tension-positive, odd in `eps`) of the elliptic law of EN 1993-1-2\n"
           "Figure 3.1, with its plateau and linear descent to the ultimate strain.",
           steel_law<sf::steel_stress_params>>(),
    finite_method<"tangent($self, theta_c, eps)\n--\n\nd(stress)/d(eps), even in `eps` (negative on the descent).",
           steel_law<sf::steel_tangent_params>>(),
    finite_method<"secant($self, theta_c, eps)\n--\n\nThe secant |stress/eps| (E_θ at eps = 0), never negative.",
           steel_law<sf::steel_secant_params>>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- factories -------------------------------------------------------------------

PyObject* fire_material_fn(Args& a) {
  // All five arguments are read before any value is judged, so an argument of the wrong type is
  // reported ahead of a moisture or aggregate that is out of range.
  const std::string aggregate = a.get<std::string>(0);
  const double moisture = a.get<double>(1), rho = a.get<double>(2), e = a.get<double>(3), fck = a.get<double>(4);
  // Both ends are allowed: 0 and 3.0 pass, 3.1 does not. The condition is written as a negated "is
  // valid", so a NaN, for which each comparison is false, lands in the error branch.
  if (!(std::isfinite(moisture) && moisture >= 0.0 && moisture <= 3.0))
    raise_value_error(vlx_text::format(
        "moisture_pct must be finite and in [0, 3] % (EN 1992-1-2 section 3.3.2(2)); got {}", moisture));
  // This factory matches the words itself instead of calling parse_aggregate_kw because it also
  // takes the short forms. With moisture 5 and aggregate 'granite' the moisture is reported, since
  // that test has already run.
  const std::string w = lower(aggregate);
  bool calcareous;
  if (w == "siliceous" || w == "sil")
    calcareous = false;
  else if (w == "calcareous" || w == "cal")
    calcareous = true;
  else
    unknown_aggregate(w);
  // Finiteness is settled here under the argument's own name, so fire_material_fault below is
  // handed finite numbers only.
  require_finite("fire_material", "rho_20", rho);
  require_finite("fire_material", "e_20", e);
  require_finite("fire_material", "fck_20", fck);
  // Positional initialisation: four doubles in a row, then `calcareous`, then the conductivity
  // flag. Exchanging two of the doubles would still compile, so the order has to follow the
  // declaration of the struct.
  const mat::FireMaterial record{moisture, rho, e, fck, calcareous, false};
  // The engine's own check returns a message on a fault and nothing otherwise; its text is raised
  // as it comes, with the factory's name passed in for the wording.
  if (auto fault = mat::fire_material_fault(record, "fire_material")) raise_value_error(*fault);
  return wrap(PyFireMaterial{record});
}

// No kind word exists for structural steel, so the row slot is filled with 0. The modulus is
// checked before the strength: with both negative, the error names `e_20`.
PyObject* steel_fire_structural_fn(Args& a) {
  const double e = a.get<double>(0), fy = a.get<double>(1);
  positive("e_20", e);
  positive("f_y", fy);
  // The Python argument names are passed along because the three steel factories share this check
  // and each calls its strength differently.
  if (auto fault = mat::steel_fire_fault(e, fy, "steel_fire_structural", "e_20", "f_y")) raise_value_error(*fault);
  return wrap(PySteelFireMaterial{{e, fy, 0.15, 0.2, sf::SteelFireKind::Structural, 0, false, false}});
}

PyObject* steel_fire_reinforcing_fn(Args& a) {
  const double e = a.get<double>(0), fyk = a.get<double>(1);
  const std::string kind = a.get<std::string>(2);
  // The word is parsed before the numbers are judged: kind 'Y' with a negative `e_20` reports the
  // kind.
  const uint8_t row = parse_rebar_kind(kind);
  positive("e_20", e);
  positive("f_yk", fyk);
  if (auto fault = mat::steel_fire_fault(e, fyk, "steel_fire_reinforcing", "e_20", "f_yk")) raise_value_error(*fault);
  // 0.15 and 0.2 are the strains ε_t and ε_u of the docstring. `row` selects the line within the
  // reinforcing tables, and both closing flags are false, as for structural steel.
  return wrap(PySteelFireMaterial{{e, fyk, 0.15, 0.2, sf::SteelFireKind::Reinforcing, row, false, false}});
}

PyObject* steel_fire_prestressing_fn(Args& a) {
  const double e = a.get<double>(0), fpk = a.get<double>(1), beta = a.get<double>(2);
  const std::string kind = a.get<std::string>(3);
  const uint8_t row = parse_prestress_kind(kind);
  positive("e_20", e);
  positive("f_pk", fpk);
  // The check sees the full `f_pk`, not the reduced strength, and it runs before beta is looked
  // at, so a fault in modulus or strength is reported ahead of a bad beta.
  if (auto fault = mat::steel_fire_fault(e, fpk, "steel_fire_prestressing", "e_20", "f_pk")) raise_value_error(*fault);
  if (!std::isfinite(beta)) verr(SteelFireError{SteelFireError::Kind::NonFinite, "beta"});
  // The range is half open: 0 is refused, since it would leave a steel with no strength, and 1 is
  // accepted as the full `f_pk`.
  if (!(beta > 0.0 && beta <= 1.0)) verr(SteelFireError{SteelFireError::Kind::Beta, "beta", beta});
  // Only the product beta times f_pk is stored; neither factor can be read back from the record.
  // Both closing flags are true here, unlike in the other two factories, which switches on the
  // prestressing thermal strain.
  return wrap(
      PySteelFireMaterial{{e, beta * fpk, 0.05, 0.1, sf::SteelFireKind::Prestressing, row, true, true}});
}

// ---- free functions --------------------------------------------------------------

PyObject* kc_fn(Args& a) {
  // The free functions work without a record: the word is turned into the `calcareous` flag on
  // every call.
  const std::string w = a.get<std::string>(0);
  const double t = a.get<double>(1);
  return py_f64(mat::kc(parse_aggregate_kw(w), t));
}
PyObject* ke_fn(Args& a) {
  const std::string w = a.get<std::string>(0);
  const double t = a.get<double>(1);
  return py_f64(mat::ke(parse_aggregate_kw(w), t));
}
// Takes no aggregate because both strains depend on the temperature alone, and returns them in the
// order (ε_c1, ε_cu1).
PyObject* strains_fn(Args& a) {
  const double t = a.get<double>(0);
  return py_tuple(py_f64(mat::eps_c1(t)), py_f64(mat::eps_cu1(t)));
}
PyObject* thermal_strain_fn(Args& a) {
  const std::string w = a.get<std::string>(0);
  const double t = a.get<double>(1);
  return py_f64(mat::thermal_strain(parse_aggregate_kw(w), t));
}
PyObject* specific_heat_fn(Args& a) {
  // Here the moisture comes straight from the caller, not from a record that a factory has
  // checked.
  const double u = a.get<double>(0), t = a.get<double>(1);
  // The engine holds this as an invariant; refuse it here first.
  if (!(u >= 0.0 && u <= 3.0)) raise_value_error("moisture_pct must be in 0..=3");
  return py_f64(vlx_fire::concrete_specific_heat(u, t));
}
PyObject* rebar_factors_fn(Args& a) {
  const std::string kind = a.get<std::string>(0);
  const double t = a.get<double>(1);
  // Uses the same word parser as the factory, so a kind means the same row in both places.
  return triple(sf::rebar_reduction_factors(parse_rebar_kind(kind), t));
}
PyObject* carbon_factors_fn(Args& a) {
  const double t = a.get<double>(0);
  return triple(sf::carbon_reduction_factors(t));
}

// Registered with `function`, not `finite_function`: the factory tests its numbers itself, in its
// own order and with its own messages. The same holds for the three steel factories.
PyMethodDef fire_material_method = function<
    "fire_material(aggregate, moisture_pct, rho_20, e_20, fck_20)\n--\n\n"
    "A hot concrete (`FireMaterial`, EN 1992-1-2): `aggregate` 'siliceous' or 'calcareous' ('sil', 'cal'; any\n"
    "letter case), moisture content `moisture_pct` in [0, 3] %, density `rho_20` (kg/m3), cold secant modulus\n"
    "`e_20` and characteristic strength `fck_20` (positive). Uses the lower conductivity limit.",
    fire_material_fn>();
PyMethodDef steel_fire_structural_method = function<
    "steel_fire_structural(e_20, f_y)\n--\n\n"
    "A hot structural carbon steel (`SteelFireMaterial`, EN 1993-1-2 Table 3.1) of modulus `e_20` and yield\n"
    "strength `f_y`; ε_t = 0.15, ε_u = 0.2.",
    steel_fire_structural_fn>();
PyMethodDef steel_fire_reinforcing_method = function<
    "steel_fire_reinforcing(e_20, f_yk, kind)\n--\n\n"
    "A hot reinforcing steel (`SteelFireMaterial`, EN 1992-1-2 Tables 3.2a/b): `kind` 'N_hot' (hot rolled\n"
    "class N), 'N_cold' (cold worked class N) or 'X'; ε_t = 0.15, ε_u = 0.2.",
    steel_fire_reinforcing_fn>();
PyMethodDef steel_fire_prestressing_method = function<
    "steel_fire_prestressing(e_20, f_pk, beta, kind)\n--\n\n"
    "A hot prestressing steel (`SteelFireMaterial`, EN 1992-1-2 Table 3.3) of reference strength\n"
    "`beta`·`f_pk` (0 < beta <= 1): `kind` 'cw_A', 'cw_B' (cold worked classes A and B) or 'qt' (quenched\n"
    "and tempered); ε_t and ε_u from the table at the temperature, prestressing thermal strain.",
    steel_fire_prestressing_fn>();
// The evaluations use `finite_function`, which refuses a NaN or an infinity; the bodies above rely
// on that and test nothing themselves.
PyMethodDef kc_method = finite_function<
    "fire_concrete_kc(aggregate, theta_c)\n--\n\n"
    "The strength reduction k_c(θ) = f_c,θ/f_ck of EN 1992-1-2 Table 3.1, `aggregate` 'siliceous' or\n"
    "'calcareous'.",
    kc_fn>();
PyMethodDef ke_method = finite_function<
    "fire_concrete_ke(aggregate, theta_c)\n--\n\n"
    "The modulus reduction k_E(θ) = k_c(θ)·0.0025/ε_c1(θ).",
    ke_fn>();
PyMethodDef strains_method = finite_function<
    "fire_concrete_strains(theta_c)\n--\n\n"
    "`(ε_c1, ε_cu1)`: the strain at peak stress and the ultimate strain of EN 1992-1-2 Table 3.1.",
    strains_fn>();
PyMethodDef thermal_strain_method = finite_function<
    "fire_concrete_thermal_strain(aggregate, theta_c)\n--\n\n"
    "The free thermal strain of concrete (EN 1992-1-2 3.3.1).",
    thermal_strain_fn>();
PyMethodDef specific_heat_method = finite_function<
    "fire_concrete_specific_heat(moisture_pct, theta_c)\n--\n\n"
    "The specific heat of concrete, J/(kg K), for moisture content `moisture_pct` in [0, 3] %\n"
    "(EN 1992-1-2 3.3.2).",
    specific_heat_fn>();
PyMethodDef rebar_factors_method = finite_function<
    "fire_rebar_reduction_factors(kind, theta_c)\n--\n\n"
    "`(k_s, k_sp, k_sE)` of reinforcing steel `kind` 'N_hot', 'N_cold' or 'X' (EN 1992-1-2 Tables 3.2a/b).",
    rebar_factors_fn>();
PyMethodDef carbon_factors_method = finite_function<
    "fire_carbon_reduction_factors(theta_c)\n--\n\n"
    "`(k_y, k_p, k_E)` of structural carbon steel (EN 1993-1-2 Table 3.1).",
    carbon_factors_fn>();

}  // namespace

// CPython takes the text before the last dot of the name as the module, so the type reports
// `builtins`.
PyTypeObject* PyFireMaterial::py_type() {
  return class_object<PyFireMaterial>(
      {.name = "builtins.FireMaterial",
       .doc = "A hot concrete (`vantelorix.FireMaterial`) after EN 1992-1-2: strength, modulus, strains, thermal\n"
              "strain, conductivity, specific heat and density as functions of the temperature (°C, clamped to\n"
              "[20, 1200]; NaN and infinities refused). Made by `fire_material`.",
       .methods = fire_material_methods});
}

PyTypeObject* PySteelFireMaterial::py_type() {
  return class_object<PySteelFireMaterial>(
      {.name = "builtins.SteelFireMaterial",
       .doc = "A hot steel (`vantelorix.SteelFireMaterial`): reduction factors, thermal strain and the elliptic\n"
              "stress-strain law of EN 1993-1-2 as functions of the temperature (°C, clamped to [20, 1200];\n"
              "NaN and infinities refused, in the strain too). Made by `steel_fire_structural`,\n"
              "`steel_fire_reinforcing` and `steel_fire_prestressing`.",
       .methods = steel_methods});
}

// These accessors hand out addresses of objects in the unnamed namespace. A Python function keeps
// the pointer to its PyMethodDef, so the objects must live as long as the process.
PyMethodDef* steel_fire_reinforcing_def() { return &steel_fire_reinforcing_method; }
PyMethodDef* steel_fire_prestressing_def() { return &steel_fire_prestressing_method; }
PyMethodDef* steel_fire_structural_def() { return &steel_fire_structural_method; }
PyMethodDef* fire_material_def() { return &fire_material_method; }
PyMethodDef* fire_concrete_kc_def() { return &kc_method; }
PyMethodDef* fire_concrete_ke_def() { return &ke_method; }
PyMethodDef* fire_concrete_strains_def() { return &strains_method; }
PyMethodDef* fire_concrete_thermal_strain_def() { return &thermal_strain_method; }
PyMethodDef* fire_concrete_specific_heat_def() { return &specific_heat_method; }
PyMethodDef* fire_rebar_reduction_factors_def() { return &rebar_factors_method; }
PyMethodDef* fire_carbon_reduction_factors_def() { return &carbon_factors_method; }

}  // namespace vantelorix
