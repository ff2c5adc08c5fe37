// `Report`, `Section`, `ReportRow` and `require_citation`.
#include "py/statics/report.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/options.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/statics_options.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace resu = vlx_analysis::resu;

namespace {

// ---- Report ---------------------------------------------------------------

constexpr Lit kReportDoc =
    "Report(title)\n--\n\n"
    "The auditable calculation report (`vantelorix.Report`) \xe2\x80\x94 note-de-calcul / shosa-sho. Build sections of\n"
    "provenance-carrying rows, then `render()` / `render_markdown()` (byte-stable). It presents held\n"
    "results + held clause citations; it does not invent checks or mint clause numbers.";

// A new report holds its title and an empty section list; `add_section` fills the list and the two
// renders read it.
PyReport report_new(Args& a) { return PyReport{resu::Report{a.get<std::string>(0), {}}}; }

PyObject* report_add_section(PyReport& self, Args& a) {
  auto sec = a.instance<PySection>(0);
  // The report keeps its own copy, so rows added to the Python `Section` afterwards do not reach
  // it: fill a section first, then add it. Adding one section object twice gives two independent
  // entries. Sections stay in the order in which they were added.
  resu::Section copy = sec->section;
  self.report.sections.push_back(std::move(copy));
  return py_none();
}

PyObject* report_render(const PyReport& self) {
  return py_str(self.report.render_text());
}

PyObject* report_render_markdown(const PyReport& self) {
  return py_str(self.report.render_markdown());
}

// The class builder gets this table as a bare pointer, so the null entry marks its end; a new
// method goes before it.
PyMethodDef report_methods[] = {
    method<"add_section($self, section)\n--\n\nAppend a `Section` (mutates the report).", report_add_section>(),
    method_noargs<"render($self)\n--\n\n"
                  "The byte-stable plain-text note-de-calcul render (no timestamps / locale \xe2\x80\x94 re-run identical).",
                  report_render>(),
    method_noargs<"render_markdown($self)\n--\n\nThe byte-stable GitHub-markdown render (a 5-column table per section).",
                  report_render_markdown>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- Section --------------------------------------------------------------

constexpr Lit kSectionDoc =
    "Section(heading)\n--\n\nOne report section (`vantelorix.Section`): a heading + an ordered list of rows.";

PySection section_new(Args& a) { return PySection{resu::Section{a.get<std::string>(0), {}}}; }

PyObject* section_add_row(PySection& self, Args& a) {
  auto row = a.instance<PyReportRow>(0);
  // Copied for the same reason as a section in `report_add_section`: the argument stays owned by
  // its Python object, and one row object can be added to several sections.
  resu::ReportRow copy = row->row;
  self.section.rows.push_back(std::move(copy));
  return py_none();
}

PyMethodDef section_methods[] = {
    method<"add_row($self, row)\n--\n\nAppend a `ReportRow` (mutates the section).", section_add_row>(),
    {nullptr, nullptr, 0, nullptr},
};

// ---- ReportRow ------------------------------------------------------------

constexpr Lit kRowDoc =
    "ReportRow(quantity, value, unit=\"\", entity=\"\", citation=None, verdict=None, margin=0.0)\n--\n\n"
    "One provenance-carrying report row (`vantelorix.ReportRow`): a quantity + value + unit + the model\n"
    "entity it came from, plus an optional **verbatim held** clause citation and an optional held\n"
    "pass/fail (verdict, margin). A report never mints a clause \xe2\x80\x94 a citation is the text you supply.";

// Takes quantity and value by position, then reads the remaining parameters through the shared
// `report_row` option list, whose names and defaults must agree with the signature in `kRowDoc`.
PyReportRow row_new(Args& a) {
  std::string quantity = a.get<std::string>(0);
  double value = a.get<double>(1);
  auto o = options_from(a, statics_options::report_row);
  resu::ReportRow r = resu::ReportRow::quantity_row(quantity, value, o.unit, o.entity);
  r.citation = std::move(o.citation);
  // The margin counts only together with a verdict. `ReportRow("N", 5.0, margin=0.2)` skips this
  // block, so the 0.2 is dropped and the row keeps the margin that `quantity_row` gave it.
  if (o.verdict) {
    // Lower-casing first lets "PASS" or "Not OK" match the words below. The error message quotes
    // the lower-cased word, so "Maybe" is reported as 'maybe'.
    std::string w = ascii_lower(*o.verdict);
    if (w == "pass" || w == "ok") r.verdict = resu::Verdict::Pass;
    else if (w == "fail" || w == "ko" || w == "notok" || w == "not ok") r.verdict = resu::Verdict::Fail;
    else raise_value_error(vlx_text::format("verdict must be 'pass'/'ok' or 'fail' (got '{}')", w));
    r.margin = o.margin;
  }
  return PyReportRow{std::move(r)};
}

// ---- require_citation -----------------------------------------------------

PyObject* require_citation_fn(Args& a) {
  std::string code = a.get<std::string>(0);
  // An omitted or None `held` becomes an empty optional; the decision to accept or refuse is left
  // to the report engine, whose error is raised as it stands.
  auto held = a.get<std::optional<std::string>>(1);
  auto r = resu::require_citation(code, held);
  if (!r) verr(r.error());
  return py_str(r.value());
}

// Not const, because `require_citation_def` hands out a mutable pointer to this one object. Its
// static storage keeps that pointer valid for the whole run.
PyMethodDef require_citation_def_ = function<
    "require_citation(code, held=None)\n--\n\n"
    "Guard for a script building rows itself: returns `held` when it is non-blank, else raises the\n"
    "refusal to cite `code` (a clause number is never minted).",
    require_citation_fn>();

}  // namespace

// `kReportDoc` is a `Lit` because it also serves as a template argument of `constructor`, which a
// plain pointer to a string literal cannot do. The `str` slot reuses `report_render`, so
// `str(report)` and `report.render()` give the same text.
PyTypeObject* PyReport::py_type() {
  return class_object<PyReport>({.name = "builtins.Report",
                                 .doc = kReportDoc.s, .methods = report_methods,
                                 .tp_new = constructor<kReportDoc, report_new>, .str = text_slot<PyReport, report_render>});
}

PyTypeObject* PySection::py_type() {
  return class_object<PySection>({.name = "builtins.Section",
                                  .doc = kSectionDoc.s, .methods = section_methods,
                                  .tp_new = constructor<kSectionDoc, section_new>});
}

// Registers a constructor and no methods: from Python a row is built in one call and then passed
// to `Section.add_row`.
PyTypeObject* PyReportRow::py_type() {
  return class_object<PyReportRow>({.name = "builtins.ReportRow",
                                    .doc = kRowDoc.s, .tp_new = constructor<kRowDoc, row_new>});
}

PyMethodDef* require_citation_def() { return &require_citation_def_; }

}  // namespace vantelorix
