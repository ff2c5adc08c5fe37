// `Spectrum` (four kinds made by static methods), the response-spectrum
// methods of `ModalResult` and the combination functions, each checking its
// arguments and calling its rule in the engine.
#include "py/dynamics/spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>

#include "analysis/dynamics/equal_modes.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/memory_error.hpp"
#include "py/dynamics/dynamics_options.hpp"
#include "py/dynamics/modal.hpp"
#include "py/number_checks.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace dyn = vlx_analysis::dynamics;

namespace {

// The four static constructors end here. The spectrum is taken by value and moved into the
// wrapper, which spares a second copy of a table's points.
PyObject* spectrum_object(dyn::Spectrum s) { return wrap(PySpectrum{std::move(s)}); }

// Each point is checked in order and the first bad one is named by its index. For (0, 1), (0.5,
// 2), (0.5, 3) the third point fails, because 0.5 does not exceed the previous period.
PyObject* spectrum_table(Args& a) {
  const auto points = a.get<std::vector<std::tuple<double, double>>>(0);
  // An empty table would read sa = 0 at every period: a base shear of 0.
  if (points.empty())
    raise_value_error("Spectrum.table: points is empty: give at least one (period, acceleration) point");
  dyn::SpectrumTable t;
  // The number of points is known, so one reservation covers the appends below.
  t.points.reserve(points.size());
  for (size_t k = 0; k < points.size(); ++k) {
    const auto [p, acc] = points[k];
    require_non_negative("Spectrum.table", vlx_text::format("points[{}] period", k), p);
    require_non_negative("Spectrum.table", vlx_text::format("points[{}] acceleration", k), acc);
    // Interpolation brackets a period between neighbours: an unsorted or
    // repeated period would silently pick the wrong pair.
    if (k > 0 && !(p > std::get<0>(points[k - 1])))
      raise_value_error(vlx_text::format(
          "Spectrum.table: points[{}] period = {} must exceed the previous period {} (periods strictly ascending)", k,
          p, std::get<0>(points[k - 1])));
    // A point is stored only after its own checks and the comparison with its predecessor, so the
    // table is strictly ascending at each step.
    t.points.emplace_back(p, acc);
  }
  return spectrum_object({t});
}

// The corner periods of the EN 1998-1 shapes: 0 < TB <= TC <= TD, so that no
// branch divides by zero or is skipped.
void check_corners(const char* fn, double tb, double tc, double td) {
  // The positive checks come first, so a zero or negative corner is reported as such and not as a
  // wrong order.
  require_positive(fn, "tb", tb);
  require_positive(fn, "tc", tc);
  require_positive(fn, "td", td);
  // Equal corners are accepted: tb = tc = 0.5 passes, while tb = 0.6 with tc = 0.5 raises. The
  // negated comparison would also refuse a NaN, for which every ordering test is false.
  if (!(tb <= tc)) raise_value_error(vlx_text::format("{}: tc = {} must be >= tb = {}", fn, tc, tb));
  if (!(tc <= td)) raise_value_error(vlx_text::format("{}: td = {} must be >= tc = {}", fn, td, tc));
}

PyObject* spectrum_ec8_elastic(Args& a) {
  // The braced list fills the struct in argument order, so its member order has to follow the
  // signature ag, s, tb, tc, td, eta. Swapping two members would still compile, since all six are
  // doubles.
  dyn::Ec8Elastic e{a.get<double>(0), a.get<double>(1), a.get<double>(2),
                    a.get<double>(3), a.get<double>(4), a.get<double>(5)};
  const char* fn = "Spectrum.ec8_elastic";
  // An acceleration of zero is allowed, while the factors s and eta must be greater than zero.
  require_non_negative(fn, "ag", e.ag);
  require_positive(fn, "s", e.s);
  check_corners(fn, e.tb, e.tc, e.td);
  require_positive(fn, "eta", e.eta);
  return spectrum_object({e});
}

PyObject* spectrum_ec8_design(Args& a) {
  dyn::Ec8Design d{a.get<double>(0), a.get<double>(1), a.get<double>(2),
                   a.get<double>(3), a.get<double>(4), a.get<double>(5)};
  // The optional beta is applied before the checks, so a value given by the caller is tested like
  // the six positional ones.
  apply_given(a, d, dynamics_options::ec8_design);
  const char* fn = "Spectrum.ec8_design";
  require_non_negative(fn, "ag", d.ag);
  require_positive(fn, "s", d.s);
  check_corners(fn, d.tb, d.tc, d.td);
  // The behaviour factor q must be strictly positive, since a design spectrum divides by it. For
  // beta, zero is accepted.
  require_positive(fn, "q", d.q);
  require_non_negative(fn, "beta", d.beta);
  return spectrum_object({d});
}

PyObject* spectrum_ps92(Args& a) {
  dyn::Ps92 ps{};
  ps.ag = a.get<double>(0);
  const std::string site = a.get<std::string>(1);
  // The options q and design are written into the struct before the checks. As a result q must be
  // positive even with design=False, where the docstring says it is ignored.
  apply_given(a, ps, dynamics_options::ps92);
  require_non_negative("Spectrum.ps92", "ag", ps.ag);
  require_positive("Spectrum.ps92", "q", ps.q);
  // The site is looked up after the numbers are checked, so a bad ag or q is reported before an
  // unknown site.
  const auto p = dyn::ps92_site_params(site);
  if (!p) raise_value_error(vlx_text::format("unknown PS-92 site '{}' (use S0..S3)", site));
  // The five site values are unpacked by position, so their order in the engine's result has to
  // stay tb, tc, td, ra, rm.
  const auto [tb, tc, td, ra, rm] = *p;
  ps.tb = tb, ps.tc = tc, ps.td = td, ps.ra = ra, ps.rm = rm;
  return spectrum_object({ps});
}

PyObject* spectrum_sa(const PySpectrum& s, Args& a) {
  const double t = a.get<double>(0);
  // NaN needs its own test, because the comparison t < 0 below is false for it and would let it
  // through. Positive infinity passes both tests.
  require_not_nan("sa", "t", t);
  if (t < 0.0) raise_value_error(vlx_text::format("sa: t = {} must be >= 0 (a period)", t));
  return py_f64(s.spectrum.sa(t));
}

// The static methods make spectra and sa reads one. The null entry ends the table, so additions go
// above it.
PyMethodDef spectrum_methods[] = {
    static_method<"table(points)\n--\n\n"
                  "A user `(period, acceleration)` table (linearly interpolated, flat outside the range). Periods\n"
                  "must be >= 0 and strictly ascending, accelerations >= 0; an empty table is refused.",
                  spectrum_table>(),
    static_method<"ec8_elastic(ag, s, tb, tc, td, eta)\n--\n\nEN1998-1 §3.2.2.2 elastic spectrum `Se(T)`.",
                  spectrum_ec8_elastic>(),
    static_method<"ec8_design(ag, s, tb, tc, td, q, beta=0.2)\n--\n\n"
                  "EN1998-1 §3.2.2.5 design spectrum `Sd(T)` with behaviour factor `q` and lower-bound factor "
                  "`beta`.",
                  spectrum_ec8_design>(),
    static_method<"ps92(ag, site, q=1.0, design=True)\n--\n\n"
                  "PS-92 spectrum of site class `site` (\"S0\"..\"S3\"), `ag` = aN·τ·ρ. `design=True` gives RD(T), the\n"
                  "behaviour factor `q` flooring the rising branch at RM/q; `design=False` gives RE(T), `q` ignored.\n"
                  "Corner periods and amplitudes come from the site (NF P06-013 §5.22, spectrum §5.23).",
                  spectrum_ps92>(),
    method<"sa($self, t)\n--\n\nSpectral acceleration at period `t` (s), t >= 0 (an infinite period is accepted).",
           spectrum_sa>(),
    {nullptr, nullptr, 0, nullptr},
};

// Only the letters A to Z are folded, by hand, so the result does not depend on the C locale.
// "CQC" gives true and "Srss" gives false; anything else raises, including a name with a space
// around it.
bool rule_is_cqc(const std::string& rule) {
  std::string r = rule;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (r == "cqc") return true;
  if (r == "srss") return false;
  raise_value_error(vlx_text::format("unknown combination rule '{}'", r));
}

// Both response-spectrum methods return this tuple, so its order of total base shear, modal base
// shears and displacements is part of their Python interface.
PyObject* response_tuple(const dyn::SpectralResponse& r) {
  return py_tuple(py_f64(r.base_shear), py_f64_list(r.modal_base_shears), py_f64_list(r.displacements));
}

// The function does not return, so callers use it as a plain statement after their range test. The
// direction is unsigned, which is why they only test the upper end.
[[noreturn]] void direction_error(uint64_t d) {
  raise_value_error(vlx_text::format("direction {} must be a global DOF in 0..5", d));
}

// ---- combination functions -----------------------------------------------

PyObject* srss_fn(Args& a) {
  const auto vals = a.get<std::vector<double>>(0);
  const auto omegas = a.get<std::optional<std::vector<double>>>(1);
  // The values are checked before the branch, so both forms of srss refuse a NaN or an infinity.
  require_finite("srss", "vals", vals);
  // Without frequencies each value counts as its own mode: 3, 4 and 24 give √(9 + 16 + 576), about
  // 24.52.
  if (!omegas) return py_f64(dyn::srss(vals));
  if (omegas->size() != vals.size())
    raise_value_error(vlx_text::format("srss: omegas (len {}) must have the same length as vals (len {})",
                                       omegas->size(), vals.size()));
  require_non_negative("srss", "omegas", *omegas);
  // With frequencies 10, 10 and 30, the same values 3, 4 and 24 fall into two groups. The first
  // sums to 7, and √(49 + 576) gives 25. Summing keeps signs, so 3 and -3 at one frequency cancel.
  const dyn::FrequencyGroups groups = dyn::equal_frequency_groups(*omegas);
  // This is scratch space for the engine, with one running sum per group. It must hold at least
  // groups.count entries, since only a bare pointer is passed.
  std::vector<double> sums(groups.count);
  return py_f64(dyn::srss_by_groups(vals.data(), groups, sums.data()));
}
PyObject* combine_directional_srss_fn(Args& a) {
  const auto e = a.get<std::vector<double>>(0);
  require_finite("combine_directional_srss", "per_direction", e);
  // Directions have no frequencies to group by, so each is squared on its own: 3 and 4 give 5.
  return py_f64(dyn::srss(e));
}

PyObject* cqc_fn(Args& a) {
  const auto vals = a.get<std::vector<double>>(0);
  const auto omegas = a.get<std::vector<double>>(1);
  const double xi = a.get<double>(2);
  // The lengths are compared before any value is checked, so each value is known to have a
  // frequency when the pairs are combined.
  if (omegas.size() != vals.size())
    raise_value_error(vlx_text::format("cqc: omegas (len {}) must have the same length as vals (len {})",
                                       omegas.size(), vals.size()));
  require_finite("cqc", "vals", vals);
  require_non_negative("cqc", "omegas", omegas);
  require_non_negative("cqc", "xi", xi);
  // The engine works on C++ vectors copied from the arguments, so the interpreter lock can be
  // released while it runs; no Python object may be touched inside the inner lambda. The
  // memory-error wrapper sits outside without_gil, so an error is raised once the lock is held
  // again.
  const auto c = raising_memory_error(
      [&] { return without_gil([&](vlx_base::StopCheck& stop) { return dyn::cqc(vals, omegas, xi, stop); }); });
  // The engine's result can be empty, and an empty one is returned as 0.0.
  return py_f64(c.value_or(0.0));
}

// Unlike cqc, which takes one damping ratio for all modes, this rule needs one per mode, so both
// omegas and xis must match vals in length.
PyObject* combine_double_sum_fn(Args& a) {
  const auto vals = a.get<std::vector<double>>(0);
  const auto omegas = a.get<std::vector<double>>(1);
  const auto xis = a.get<std::vector<double>>(2);
  const double t_d = a.get<double>(3);
  if (omegas.size() != vals.size() || xis.size() != vals.size())
    raise_value_error("combine_double_sum: omegas and xis must match vals length");
  require_finite("combine_double_sum", "vals", vals);
  require_non_negative("combine_double_sum", "omegas", omegas);
  require_non_negative("combine_double_sum", "xis", xis);
  // Only NaN is refused for the duration, so an infinite one reaches the engine.
  require_not_nan("combine_double_sum", "t_d", t_d);
  const auto c = without_gil(
      [&](vlx_base::StopCheck& stop) { return dyn::combine_double_sum(vals, omegas, xis, t_d, stop); });
  return py_f64(c.value_or(0.0));
}

// By the documented rule, values 3 and -4 at frequencies 10 and 10.5 lie within 10 % of the lower
// one, giving √(9 + 16 + 2·12) = 7. At 10 and 12 the pair is too far apart and the result is 5.
PyObject* combine_ten_percent_fn(Args& a) {
  const auto vals = a.get<std::vector<double>>(0);
  const auto omegas = a.get<std::vector<double>>(1);
  if (omegas.size() != vals.size()) raise_value_error("combine_ten_percent: omegas must match vals length");
  require_finite("combine_ten_percent", "vals", vals);
  require_non_negative("combine_ten_percent", "omegas", omegas);
  const auto c = without_gil(
      [&](vlx_base::StopCheck& stop) { return dyn::combine_ten_percent(vals, omegas, stop); });
  return py_f64(c.value_or(0.0));
}

// The list holds one result per direction. Its length is not checked here, only that each value is
// finite.
PyObject* combine_directional_30pct_fn(Args& a) {
  const auto e = a.get<std::vector<double>>(0);
  require_finite("combine_directional_30pct", "per_direction", e);
  const auto c =
      without_gil([&](vlx_base::StopCheck& stop) { return dyn::combine_directional_30pct(e, stop); });
  return py_f64(c.value_or(0.0));
}

// Like the other function definitions here, this has static storage because CPython keeps the
// pointer. The 1e-4 in the text describes the engine's grouping, so it has to follow any change
// there.
PyMethodDef srss_def_ = function<
    "srss(vals, omegas=None)\n--\n\n"
    "SRSS combination `√(Σ rᵢ²)` of per-mode modal responses. With the modes' angular frequencies `omegas` (as\n"
    "`ModalResult.omegas()` gives them, one per value), the values of modes whose frequencies agree within 1e-4\n"
    "(relative) are summed first and each sum squared once, as `response_spectrum` combines them: a group of\n"
    "equal frequency has one response to an excitation, whatever basis of it the eigen-solve returned (a\n"
    "symmetric pier's two sways). Without `omegas` every value is squared on its own.",
    srss_fn>();
PyMethodDef cqc_def_ = function<"cqc(vals, omegas, xi)\n--\n\n"
                                "CQC combination of per-mode responses with modal angular frequencies `omegas` and\n"
                                "damping `xi`. Modes whose frequencies agree within 1e-4 (relative) correlate fully\n"
                                "(ρ = 1), as `srss(vals, omegas)` sums them, whatever `xi`.",
                                cqc_fn>();
PyMethodDef combine_ten_percent_def_ = function<
    "combine_ten_percent(vals, omegas)\n--\n\n"
    "**Ten-percent rule (DPC)** combination (US NRC RG 1.92): SRSS plus `2|rᵢrⱼ|` for every pair within\n"
    "10 % of each other in frequency (measured against the lower one); `omegas` must match `vals` in length.",
    combine_ten_percent_fn>();
PyMethodDef combine_double_sum_def_ = function<
    "combine_double_sum(vals, omegas, xis, t_d)\n--\n\n"
    "**Double-sum (DSC / Rosenblueth)** combination with per-mode damping `xis` and strong-motion duration\n"
    "`t_d` (s); `omegas` and `xis` must match `vals` in length.",
    combine_double_sum_fn>();
PyMethodDef combine_directional_srss_def_ =
    function<"combine_directional_srss(per_direction)\n--\n\nSRSS combination of directional spectral results.",
             combine_directional_srss_fn>();
PyMethodDef combine_directional_30pct_def_ =
    function<"combine_directional_30pct(per_direction)\n--\n\nNewmark 30% rule combination of directional spectral "
             "results.",
             combine_directional_30pct_fn>();

}  // namespace

// Everything that can raise for a bad argument, including the rule name, is done before the lock
// is released. The engine then gets plain C++ values.
PyObject* modal_result_response_spectrum(const PyModalResult& self, Args& a) {
  const uint64_t dir = a.get<uint64_t>(0);
  // The spectrum stays in scope until the engine returns, because the lambda reads its C++ member
  // by reference instead of copying it.
  auto spectrum = a.instance<PySpectrum>(1);
  const auto o = options_from(a, dynamics_options::response_spectrum);
  const double xi = o.xi;
  // This refers into o, so o has to outlive its last use below.
  const std::string& rule = o.rule;
  if (dir >= 6) direction_error(dir);
  require_non_negative("response_spectrum", "xi", xi);
  const bool use_cqc = rule_is_cqc(rule);
  return response_tuple(raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      return dyn::response_spectrum(self.result, dir, spectrum->spectrum, use_cqc, xi, stop);
    });
  }));
}

// This differs from the method above in taking one damping ratio per mode as a positional
// argument, which leaves the rule as the only option.
PyObject* modal_result_response_spectrum_modal_damping(const PyModalResult& self, Args& a) {
  const uint64_t dir = a.get<uint64_t>(0);
  auto spectrum = a.instance<PySpectrum>(1);
  const auto xis = a.get<std::vector<double>>(2);
  const std::string rule = options_from(a, dynamics_options::response_spectrum_modal_damping).rule;
  if (dir >= 6) direction_error(dir);
  // The ratios are matched to the modes by index, so a result with three modes needs exactly
  // three. The count is compared before the values are checked, so a wrong length is the error
  // reported first.
  if (xis.size() != self.result.modes.size())
    raise_value_error(
        vlx_text::format("xis has {} ratios but there are {} modes", xis.size(), self.result.modes.size()));
  require_non_negative("response_spectrum_modal_damping", "xis", xis);
  const bool use_cqc = rule_is_cqc(rule);
  return response_tuple(raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      return dyn::response_spectrum_modal_damping(self.result, dir, spectrum->spectrum, xis, use_cqc, stop);
    });
  }));
}

// No getset table is given, so Python code reads a spectrum through sa and not through its
// parameters.
PyTypeObject* PySpectrum::py_type() {
  return class_object<PySpectrum>(
      {.name = "builtins.Spectrum",
       .doc = "An acceleration response spectrum (`vantelorix.Spectrum`): build with `table` / `ec8_elastic` / "
              "`ec8_design`.",
       .methods = spectrum_methods});
}

// As the definitions are local to this file, these accessors hand out their addresses for
// registration. The objects are static and stay owned here.
PyMethodDef* srss_def() { return &srss_def_; }
PyMethodDef* cqc_def() { return &cqc_def_; }
PyMethodDef* combine_ten_percent_def() { return &combine_ten_percent_def_; }
PyMethodDef* combine_double_sum_def() { return &combine_double_sum_def_; }
PyMethodDef* combine_directional_srss_def() { return &combine_directional_srss_def_; }
PyMethodDef* combine_directional_30pct_def() { return &combine_directional_30pct_def_; }

}  // namespace vantelorix
