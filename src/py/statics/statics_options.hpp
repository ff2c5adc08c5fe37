// The option tables of the statics bindings: the load case a result query
// reads, the generalized stress's constant and abscissa, the RESU tables'
// bar end and selections, and a report row's optional fields.  The values
// reach the engine one by one or as words the bindings parse, so the structs
// live here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "py/binding/args.hpp"
#include "py/binding/option_fields.hpp"

namespace vantelorix::statics_options {

using vlx_py::CaseIndex;
using vlx_py::field;
using vlx_py::option_table;
using vlx_py::renamed;

// The load case of a query, by index (>= 0).
struct CaseChoice {
  CaseIndex case_index;
};
inline constexpr auto node_disp =
    option_table<CaseChoice>("Results.node_disp", field<&CaseChoice::case_index>("case"));
inline constexpr auto reaction = renamed("Results.reaction", node_disp);
inline constexpr auto bar_force_at = renamed("Results.bar_force_at", node_disp);
inline constexpr auto bar_disp_at = renamed("Results.bar_disp_at", node_disp);

inline constexpr auto bed_reaction = renamed("Results.bed_reaction", node_disp);

// Σ coeff·force_at(xi) + constant at a study section of one case.
struct GeneralizedStressAt {
  double constant = 0.0;
  double xi = 0.0;
  CaseIndex case_index;
};
inline constexpr auto generalized_stress_at = option_table<GeneralizedStressAt>(
    "Results.generalized_stress_at", field<&GeneralizedStressAt::constant>("constant"),
    field<&GeneralizedStressAt::xi>("xi"), field<&GeneralizedStressAt::case_index>("case"));

// A RESU table: the case, the bar end of the bar rows ("origin" or
// "extremity") and, for a listing, the nodes or bars it keeps.
struct ResuTableChoice {
  CaseIndex case_index;
  std::string end = "origin";
  std::optional<std::vector<int64_t>> nodes;
  std::optional<std::vector<int64_t>> bars;
};
inline constexpr auto table = option_table<ResuTableChoice>(
    "Results.table", field<&ResuTableChoice::case_index>("case"), field<&ResuTableChoice::end>("end"),
    field<&ResuTableChoice::nodes>("nodes"), field<&ResuTableChoice::bars>("bars"));
inline constexpr auto contrg_table = option_table<ResuTableChoice>(
    "Results.contrg_table", field<&ResuTableChoice::case_index>("case"), field<&ResuTableChoice::end>("end"));

// The optional fields of a report row: unit, entity, a held citation and a
// held verdict with its margin.
struct ReportRowFields {
  std::string unit;
  std::string entity;
  std::optional<std::string> citation;
  std::optional<std::string> verdict;
  double margin = 0.0;
};
inline constexpr auto report_row = option_table<ReportRowFields>(
    "ReportRow", field<&ReportRowFields::unit>("unit"), field<&ReportRowFields::entity>("entity"),
    field<&ReportRowFields::citation>("citation"), field<&ReportRowFields::verdict>("verdict"),
    field<&ReportRowFields::margin>("margin"));

}  // namespace vantelorix::statics_options
