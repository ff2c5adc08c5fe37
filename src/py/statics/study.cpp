// Study-section and generalized-stress classes: declarations that resolve
// their abscissae and weights, and the read-only study-section result rows.
#include "py/statics/study.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "analysis/statics/bar_reads.hpp"
#include "model/printed.hpp"
#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/statics/statics_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
using vlx_model::ContrgStation;
using vlx_model::ContrgVariation;
using vlx_model::SectionAbscissa;

namespace {

using AbscissaObj = Obj<PySectionAbscissa>;
using SpecObj = Obj<PyStudySpec>;
using VariationObj = Obj<PyContrgVariation>;
using StressObj = Obj<PyGeneralizedStress>;

// Tests whether a text is present, not whether it has characters: a name of "" comes back as an
// empty str, and only a missing one as None.
PyObject* py_opt_text(const std::optional<std::string>& s) { return s ? py_str(*s) : py_none(); }

// Gives the reprs of StudySpec and GeneralizedStress one shared way to print a name that may be
// missing. The writer fills a string passed to it, hence the local that starts empty.
std::string opt_text_repr(const std::optional<std::string>& s) {
  std::string out;
  vlx_model::write_opt_text(out, s);
  return out;
}

// (s_abs, xi) tuples; an abscissa that cannot be placed raises its message.
PyObject* resolved_sections(const SectionAbscissa& a, double length) {
  // Placement needs the bar length, so it happens here on each call and not when the abscissa is
  // declared. A declaration that cannot be placed can therefore exist and raises only at this
  // point. The error has to be tested before value() is read.
  auto points = a.resolve(length);
  if (!points.ok()) raise_value_error(points.error().message());
  return py_list(points.value(), [](const vlx_model::StudyPoint& p) { return py_tuple(py_f64(p.s), py_f64(p.xi)); });
}

// Prints what the declaration stores, not the sections it resolves to, so no length is needed: a
// count of 4 gives "SectionAbscissa.divisions(4)". The last line takes for granted that whatever
// is neither Rel nor Abs is Divisions. With a fourth alternative in the variant, std::get would
// throw there, so a new form needs its own branch above it.
std::string abscissa_repr(const SectionAbscissa& a) {
  if (auto r = std::get_if<vlx_model::AbscissaRel>(&a.value)) return vlx_text::format("SectionAbscissa.rel({:?})", r->values);
  if (auto b = std::get_if<vlx_model::AbscissaAbs>(&a.value)) return vlx_text::format("SectionAbscissa.abs({:?})", b->values);
  return vlx_text::format("SectionAbscissa.divisions({})", std::get<vlx_model::AbscissaDivisions>(a.value).n);
}

// ---- SectionAbscissa ------------------------------------------------------

PyObject* abscissa_rel(Args& a) { return py_section_abscissa(SectionAbscissa::rel(a.get<std::vector<double>>(0))); }
// The distances are kept as distances, since no bar length is known yet; relating them to a bar
// waits for resolve.
PyObject* abscissa_abs(Args& a) { return py_section_abscissa(SectionAbscissa::abs(a.get<std::vector<double>>(0))); }
// Sets the Divisions alternative directly, where rel and abs go through the factories of
// SectionAbscissa.
PyObject* abscissa_divisions(Args& a) {
  // Any count is accepted here; one too large to lay out is refused when resolved.
  return py_section_abscissa(SectionAbscissa{vlx_model::AbscissaDivisions{a.get<uint64_t>(0)}});
}
// Nothing is cached, so one abscissa object can be resolved for bars of different lengths, one
// call after another.
PyObject* abscissa_resolve(const PySectionAbscissa& self, Args& a) {
  return resolved_sections(self.value, a.get<double>(0));
}
PyObject* abscissa_kind(const PySectionAbscissa& self) {
  return py_str(self.value.kind_word());
}
// Kept apart from abscissa_repr because the repr of StudySpec embeds the C++ string, while the
// type slot needs a Python object.
PyObject* abscissa_repr_text(const PySectionAbscissa& self) {
  return py_str(abscissa_repr(self.value));
}

// The three static methods are how Python code builds this type, since its class object is given
// no constructor. In each text, the part before "--" is the signature that CPython splits off for
// introspection, so that separator has to stay. The all-null entry ends the table; CPython reads
// on until it meets it.
PyMethodDef abscissa_methods[] = {
    static_method<"rel(values)\n--\n\n"
                  "Explicit **relative** abscissae `xi ∈ [0,1]` (clamped). A single value ⇒ legacy `SEUL`.",
                  abscissa_rel>(),
    static_method<"abs(values)\n--\n\n"
                  "Explicit **absolute** abscissae `s` (distance from the origin end); each maps to `xi = s/L`\n"
                  "(clamped to `[0,1]`).",
                  abscissa_abs>(),
    static_method<"divisions(n)\n--\n\n"
                  "Uniform subdivision into `n` equal segments ⇒ `n+1` sections at `xi = i/n`. `n = 0` ⇒ a single\n"
                  "section at the origin.",
                  abscissa_divisions>(),
    method<"resolve($self, length)\n--\n\n"
           "Resolve to ordered `(s_abs, xi)` sections along a bar of length `length`, clamped to `xi ∈ [0,1]`\n"
           "(`s_abs = xi · length` is the absolute distance from the origin end).",
           abscissa_resolve>(),
    method_noargs<"kind($self)\n--\n\nThe spec name (`\"rel\"` / `\"abs\"` / `\"divisions\"`).", abscissa_kind>(),
    {nullptr, nullptr, 0, nullptr},
};

// A plain pointer is enough here because the text serves only as the class doc. kSpecDoc and
// kStressDoc are Lit values because they are also passed as template arguments to their
// constructors.
constexpr const char* kAbscissaDoc =
    "**Study-section abscissa specification** (`vantelorix.SectionAbscissa`): how a `StudySpec`'s output\n"
    "abscissae are laid out along its bar (legacy ETUDE/SUP/SEUL). All forms resolve to ordered relative\n"
    "abscissae `xi ∈ [0,1]` (origin → extremity). Build via `SectionAbscissa.rel([...])` (explicit relative,\n"
    "a single value ⇒ legacy `SEUL`), `SectionAbscissa.abs([...])` (absolute distances `s` ⇒ `xi = s/L`), or\n"
    "`SectionAbscissa.divisions(n)` (`n` equal segments ⇒ `n+1` sections; the legacy `PAS` step).";

// ---- StudySpec ------------------------------------------------------------

constexpr Lit kSpecDoc =
    "StudySpec(bar, abscissa, name=None)\n--\n\n"
    "A user-declared **study section** specification (`vantelorix.StudySpec`): the bar and the abscissae\n"
    "(ETUDE/SUP/SEUL) where detailed internal forces (EFFORT) and displacements (DEPLA) are reported. Pure\n"
    "post-processing — does **not** influence the stiffness matrix or solve. (Distinct from the recovered\n"
    "`StudySection` result rows returned by `solve_yaml_study`.) Build via\n"
    "`StudySpec(bar, abscissa, name=None)`.";

// The abscissa is copied out of the Python object, so the spec does not depend on that object
// staying alive. There is no model at hand, so the bar id is not looked up, and the abscissa is
// not resolved either: a problem with its placement shows up in resolve.
PyStudySpec spec_new(Args& a) {
  PyStudySpec s;
  s.spec.bar = a.get<int64_t>(0);
  s.spec.abscissa = a.instance<PySectionAbscissa>(1)->value;
  s.spec.name = a.get<std::optional<std::string>>(2);
  return s;
}
PyObject* spec_bar(const PyStudySpec& s) { return py_i64(s.spec.bar); }
PyObject* spec_name(const PyStudySpec& s) { return py_opt_text(s.spec.name); }
// Wraps a copy in a new object on each read, so `spec.abscissa is spec.abscissa` is False in
// Python. Compare the contents, not the identity.
PyObject* spec_abscissa(const PyStudySpec& s) { return py_section_abscissa(s.spec.abscissa); }
// Goes through the same helper as SectionAbscissa.resolve, so both give the same tuples and raise
// the same errors for a given length.
PyObject* spec_resolve(const PyStudySpec& self, Args& a) {
  return resolved_sections(self.spec.abscissa, a.get<double>(0));
}
// Nests the repr of the abscissa: bar 3 with a count of 4 prints "StudySpec(bar=3, name=...,
// abscissa=SectionAbscissa.divisions(4))", where the name part comes from opt_text_repr.
PyObject* spec_repr_text(const PyStudySpec& self) {
  const auto& s = self.spec;
  return py_str(vlx_text::format("StudySpec(bar={}, name={}, abscissa={})", s.bar, opt_text_repr(s.name),
                                 abscissa_repr(s.abscissa)));
}

PyMethodDef spec_methods[] = {
    method<"resolve($self, length)\n--\n\n"
           "Resolve the declared abscissae to ordered `(s_abs, xi)` sections for a bar of length `length`.",
           spec_resolve>(),
    {nullptr, nullptr, 0, nullptr},
};
// Each entry names a getter and no setter, so a different spec means building a new object. The
// all-null entry ends the table for CPython.
PyGetSetDef spec_getsets[] = {
    property<PyStudySpec, spec_bar>("bar", "Bar id the sections lie on."),
    property<PyStudySpec, spec_name>("name", "Optional study-section label (echoed into the output rows)."),
    property<PyStudySpec, spec_abscissa>("abscissa", "The abscissa specification."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- StudySection ---------------------------------------------------------

PyObject* row_bar_id(const PyStudySection& s) { return py_i64(s.row.bar_id); }
PyObject* row_name(const PyStudySection& s) { return py_opt_text(s.row.name); }
PyObject* row_xi(const PyStudySection& s) { return py_f64(s.row.xi); }
PyObject* row_s_abs(const PyStudySection& s) { return py_f64(s.row.s_abs); }
// Python receives a list of its own, so changing an element there leaves the stored row as it was.
// The same holds for row_disp_local.
PyObject* row_forces(const PyStudySection& s) {
  return py_f64_list(s.row.forces);
}
PyObject* row_disp_local(const PyStudySection& s) {
  return py_f64_list(s.row.disp_local);
}

// These getters are all that Python can do with a row beyond the defaults of every object, as its
// class object is given no methods. The texts state units of meaning such as order and sign, so a
// change in the order of the row's arrays must be carried into them.
PyGetSetDef row_getsets[] = {
    property<PyStudySection, row_bar_id>("bar_id", "Bar id the section lies on."),
    property<PyStudySection, row_name>("name", "Optional study-section label (echoed from the `study:` spec)."),
    property<PyStudySection, row_xi>("xi", "Relative abscissa `xi ∈ [0,1]` (origin → extremity)."),
    property<PyStudySection, row_s_abs>("s_abs", "Absolute distance from the origin end (`xi · L`)."),
    property<PyStudySection, row_forces>(
        "forces", "EFFORT — internal stress resultants `[N, Ty, Tz, Mx, My, Mz]` (tension-positive)."),
    property<PyStudySection, row_disp_local>("disp_local",
                                             "DEPLA — local-frame displacements `[u, v, w, θx, θy, θz]`."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr const char* kStudyRowDoc =
    "One recovered **study section** (`ETUDE`/`SUP`/`SEUL`): EFFORT + DEPLA at a relative abscissa on a\n"
    "bar (`vantelorix.StudySection`). Returned by `solve_yaml_study`. **Sign convention:** `forces`\n"
    "carries the internal **tension-positive** six-vector `[N, Ty, Tz, Mx, My, Mz]` (see\n"
    "`BAR_FORCE_SIGN_CONVENTION`); `disp_local` is `[u, v, w, θx, θy, θz]` in the local bar frame.";

// ---- ContrgVariation ------------------------------------------------------

PyObject* py_variation(ContrgVariation v) { return wrap(PyContrgVariation{std::move(v)}); }

// A single station is stored and the position along the bar plays no part until `at` is called.
// The three factories differ only in which alternative of the variation they fill.
PyObject* variation_cte(Args& a) {
  return py_variation(ContrgVariation{vlx_model::ContrgCte{a.get<ContrgStation>(0)}});
}
// The trailing underscore is needed because `or` is an operator word in C++ and a keyword in
// Python. The stations are read in argument order, so when both are malformed the first one is
// reported.
PyObject* variation_lin(Args& a) {
  const ContrgStation or_ = a.get<ContrgStation>(0);
  const ContrgStation ex = a.get<ContrgStation>(1);
  return py_variation(ContrgVariation{vlx_model::ContrgLin{or_, ex}});
}
// The mid station comes second here, in order along the bar, whereas contrg_coeffs takes it last,
// after `ex`. Swapping the two raises no error, since both have the same type, but gives another
// curve.
PyObject* variation_para(Args& a) {
  const ContrgStation or_ = a.get<ContrgStation>(0);
  const ContrgStation mi = a.get<ContrgStation>(1);
  const ContrgStation ex = a.get<ContrgStation>(2);
  return py_variation(ContrgVariation{vlx_model::ContrgPara{or_, mi, ex}});
}
// Every reading of weights in this code ends in this same `at` call, whether it starts from a
// variation, a GeneralizedStress or contrg_coeffs. The returned list is separate from the stored
// stations.
PyObject* variation_at(const PyContrgVariation& self, Args& a) {
  return py_f64_list(self.value.at(a.get<double>(0)));
}
PyObject* variation_kind(const PyContrgVariation& self) {
  return py_str(self.value.kind_word());
}
// The dots are printed literally: the text shows the kind, as in "ContrgVariation.lin(...)", but
// not the stations. Two variations with different weights can print alike, so the repr must not be
// used to compare them.
PyObject* variation_repr_text(const PyContrgVariation& self) {
  return py_str(vlx_text::format("ContrgVariation.{}(...)", self.value.kind_word()));
}

// As with SectionAbscissa, the static methods stand in for a constructor, and the last entry ends
// the table.
PyMethodDef variation_methods[] = {
    static_method<"cte(station)\n--\n\n`CTE` — constant coefficients along the bar.", variation_cte>(),
    static_method<"lin(or_, ex)\n--\n\n"
                  "`VAR LIN` — linear interpolation between the origin (`or_`, `xx=0`) and extremity (`ex`, `xx=1`).",
                  variation_lin>(),
    static_method<"para(or_, mi, ex)\n--\n\n"
                  "`VAR PARA` — parabolic interpolation through origin (`or_`, `xx=0`), mid (`mi`, `xx=0.5`) and\n"
                  "extremity (`ex`, `xx=1`).",
                  variation_para>(),
    method<"at($self, xx)\n--\n\n"
           "Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa\n"
           "`xx ∈ [0,1]` (clamped). Agrees with the `contrg_coeffs` free function.",
           variation_at>(),
    method_noargs<"kind($self)\n--\n\nThe variation name (`\"cte\"` / `\"lin\"` / `\"para\"`).", variation_kind>(),
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* kVariationDoc =
    "**CONTRG along-bar variation** (`vantelorix.ContrgVariation`): how a generalized-stress definition's\n"
    "`[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` weights vary along each bar (manual §6.2). Each station is a\n"
    "7-list `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]`. Build via `ContrgVariation.cte(station)` (constant),\n"
    "`ContrgVariation.lin(or_, ex)` (linear origin→extremity), or `ContrgVariation.para(or_, mi, ex)`\n"
    "(parabolic through origin/mid/extremity). Resolve a station with `at`.";

// ---- GeneralizedStress ----------------------------------------------------

constexpr Lit kStressDoc =
    "GeneralizedStress(id, bar, variation, name=None)\n--\n\n"
    "A user-declared **generalized stress** (`vantelorix.GeneralizedStress`, CONTRG): a named linear\n"
    "combination of the six internal forces (+ constant) whose coefficients may vary along the bar. Pure\n"
    "post-processing — evaluated at study sections like `StudySpec`. Build via\n"
    "`GeneralizedStress(id, bar, variation, name=None)`; resolve a station with\n"
    "`coeffs_at`.";

// Copies the variation, so the definition keeps its weights independently of the object passed in.
// The id and the bar are stored as given: neither uniqueness nor the existence of the bar is
// checked at this point.
PyGeneralizedStress stress_new(Args& a) {
  PyGeneralizedStress s;
  s.id = a.get<int64_t>(0);
  s.bar = a.get<int64_t>(1);
  s.variation = a.instance<PyContrgVariation>(2)->value;
  s.name = a.get<std::optional<std::string>>(3);
  return s;
}
PyObject* stress_id(const PyGeneralizedStress& s) { return py_i64(s.id); }
PyObject* stress_bar(const PyGeneralizedStress& s) { return py_i64(s.bar); }
PyObject* stress_name(const PyGeneralizedStress& s) { return py_opt_text(s.name); }
// Hands out a new wrapper around a copy on each read, as spec_abscissa does.
PyObject* stress_variation(const PyGeneralizedStress& s) { return py_variation(s.variation); }
// Reads the variation held by this object directly, without making the intermediate Python object
// that `stress.variation.at(xx)` would create. The bar id has no influence on the weights.
PyObject* stress_coeffs_at(const PyGeneralizedStress& self, Args& a) {
  return py_f64_list(self.variation.at(a.get<double>(0)));
}
PyObject* stress_kind(const PyGeneralizedStress& self) {
  return py_str(self.variation.kind_word());
}
// The variation appears as its bare kind word, so id 1 on bar 2 prints "GeneralizedStress(id=1,
// bar=2, name=..., variation=lin)". The weights are left out.
PyObject* stress_repr_text(const PyGeneralizedStress& self) {
  return py_str(vlx_text::format("GeneralizedStress(id={}, bar={}, name={}, variation={})", self.id, self.bar,
                                 opt_text_repr(self.name), self.variation.kind_word()));
}

PyGetSetDef stress_getsets[] = {
    property<PyGeneralizedStress, stress_id>("id", "CONTRG number / id."),
    property<PyGeneralizedStress, stress_bar>("bar", "Bar the coefficients apply to."),
    property<PyGeneralizedStress, stress_name>("name", "Optional title."),
    property<PyGeneralizedStress, stress_variation>("variation", "The along-bar coefficient variation."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyMethodDef stress_methods[] = {
    method<"coeffs_at($self, xx)\n--\n\n"
           "Resolve the `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` station at the relative abscissa\n"
           "`xx ∈ [0,1]` (delegates to the variation). Feed the first 6 + the last to\n"
           "`Results.generalized_stress_at`.",
           stress_coeffs_at>(),
    method_noargs<"kind($self)\n--\n\nThe along-bar variation name (`\"cte\"` / `\"lin\"` / `\"para\"`).",
                  stress_kind>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- contrg_coeffs --------------------------------------------------------

PyObject* contrg_coeffs(Args& a) {
  // The arguments are converted before a form is chosen, so a malformed station is reported ahead
  // of the missing-`ex` error. Both optional stations may be None.
  const double xi = a.get<double>(0);
  const ContrgStation or_ = a.get<ContrgStation>(1);
  const auto ex = a.get<std::optional<ContrgStation>>(2);
  const auto mi = a.get<std::optional<ContrgStation>>(3);
  ContrgVariation v;
  // `mi` has to be tested first, because the parabolic form also has `ex` and would otherwise be
  // taken for linear. With `or_` alone the result is constant, with `ex` added it is linear, and
  // with `mi` as well it is parabolic.
  if (mi) {
    // `mi` without `ex` fits no form. Raising here also keeps the next line from reading an empty
    // optional.
    if (!ex) raise_value_error("contrg_coeffs: PARA needs both 'mi' and 'ex'");
    v.value = vlx_model::ContrgPara{or_, *mi, *ex};
  } else if (ex) {
    v.value = vlx_model::ContrgLin{or_, *ex};
  } else {
    v.value = vlx_model::ContrgCte{or_};
  }
  // Each branch has set v.value by now, so the reading does not rest on the default variation.
  return py_f64_list(v.at(xi));
}

// CPython keeps a pointer to the method definition for as long as the function object lives, so it
// needs static storage. It is not const because contrg_coeffs_def hands it out as a mutable
// pointer.
PyMethodDef contrg_coeffs_method = finite_function<
    "contrg_coeffs(xi, or_, ex=None, mi=None)\n--\n\n"
    "Resolve the CONTRG weights `[cfn, cfty, cftz, cfmx, cfmy, cfmz, cst]` at the relative abscissa `xi`:\n"
    "constant (`or_` alone), linear (`or_`, `ex`) or parabolic (`or_`, `mi`, `ex`). The first six feed\n"
    "`Results.generalized_stress_at` as `coeffs` and the seventh as `constant`.",
    contrg_coeffs>();

}  // namespace

// Stands outside the unnamed namespace, unlike py_variation, so other sources can wrap an abscissa
// as well. The value is taken by copy or move and then moved in, so the new object owns it.
PyObject* py_section_abscissa(SectionAbscissa value) { return wrap(PySectionAbscissa{std::move(value)}); }

PyMethodDef* contrg_coeffs_def() { return &contrg_coeffs_method; }

// Sums the six weighted forces at xi and adds the constant: forces of 10, 0, 0, 0, 0, 0 with a
// first weight of 2 and a constant of 1 give 21. The weights must number exactly six, so a station
// of seven from coeffs_at has to be split, its last value going to `constant`.
PyObject* results_generalized_stress_at(const PyResults& self, Args& a) {
  const int64_t bar = a.get<int64_t>(0);
  const auto coeffs = a.get<std::array<double, 6>>(1);
  const auto o = options_from(a, statics_options::generalized_stress_at);
  const double constant = o.constant;
  const double xi = o.xi;
  const uint64_t case_index = o.case_index.value;
  // This has to come before cases[case_index] is read, because operator[] does not check its
  // index; the call raises for a case out of range or an unknown bar.
  const size_t bf = PyResults::bar_position(self.results, bar, case_index);
  const auto g_value =
      vlx_analysis::statics::case_generalized_stress_at(self.results.cases[case_index], bf, coeffs, constant, xi);
  // The result must be known to hold a number before it is dereferenced below.
  if (!g_value) raise_value_error(g_value.error().message());
  // A weight or constant that is not finite is the caller's, carried.
  bool weights_finite = std::isfinite(constant);
  // One infinite or NaN weight turns the flag off for good. The overflow check is then skipped and
  // the result goes back as computed, since the odd number came from the caller. With finite
  // weights the check does run: 1e200 times a force of 1e200 exceeds the largest double, about
  // 1.8e308, and is reported instead of returned as infinity.
  for (double k : coeffs) weights_finite = weights_finite && std::isfinite(k);
  if (weights_finite)
    check_bar_read(self.results.cases[case_index], bf, bar, "generalized stress", xi, *g_value);
  return py_f64(*g_value);
}

// No tp_new is given, so objects come from the static methods or from py_section_abscissa. CPython
// takes the part of the name before the dot as the module of the type.
PyTypeObject* PySectionAbscissa::py_type() {
  return class_object<PySectionAbscissa>({.name = "builtins.SectionAbscissa",
                                          .doc = kAbscissaDoc, .methods = abscissa_methods,
                                          .repr = text_slot<PySectionAbscissa, abscissa_repr_text>});
}

// The same kSpecDoc goes to the class doc and to the constructor, which keeps the signature shown
// to users and the one given to the constructor from drifting apart. Its parameter order must
// match the indices read in spec_new.
PyTypeObject* PyStudySpec::py_type() {
  return class_object<PyStudySpec>({.name = "builtins.StudySpec",
                                    .doc = kSpecDoc.s, .methods = spec_methods, .getsets = spec_getsets,
                                    .tp_new = constructor<kSpecDoc, spec_new>, .repr = text_slot<PyStudySpec, spec_repr_text>});
}

// With neither a constructor nor a factory here, rows are filled on the C++ side and only read
// from Python. No repr is set either, so printing one gives Python's default text.
PyTypeObject* PyStudySection::py_type() {
  return class_object<PyStudySection>({.name = "builtins.StudySection", .doc = kStudyRowDoc, .getsets = row_getsets});
}

PyTypeObject* PyContrgVariation::py_type() {
  return class_object<PyContrgVariation>({.name = "builtins.ContrgVariation",
                                          .doc = kVariationDoc, .methods = variation_methods,
                                          .repr = text_slot<PyContrgVariation, variation_repr_text>});
}

// The signature in kStressDoc must list its parameters in the order in which stress_new reads
// them: id, bar, variation, name.
PyTypeObject* PyGeneralizedStress::py_type() {
  return class_object<PyGeneralizedStress>({.name = "builtins.GeneralizedStress",
                                            .doc = kStressDoc.s, .methods = stress_methods,
                                            .getsets = stress_getsets, .tp_new = constructor<kStressDoc, stress_new>,
                                            .repr = text_slot<PyGeneralizedStress, stress_repr_text>});
}

}  // namespace vantelorix
