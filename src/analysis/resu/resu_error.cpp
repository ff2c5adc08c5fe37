// Display texts of the table and report errors.
#include "analysis/resu/resu_error.hpp"

#include "base/overload.hpp"
#include "text/format.hpp"

namespace vlx_analysis::resu {

// Builds the display text of an error by visiting the variant with one lambda per alternative.
// Table errors open with "RESU:" and the citation refusal with "REPORT:". An alternative added to
// the variant needs its own lambda here, or the visit does not compile.
std::string ResuError::message() const {
  using vlx_text::format;
  return std::visit(
      vlx_base::Overload{
          [](const UnknownNode& e) { return format("RESU: unknown node {}", e.node); },
          [](const UnknownBar& e) { return format("RESU: unknown bar {}", e.bar); },
          [](const CaseOutOfRange& e) {
            // The index is printed zero-based as it was passed: index 2 with two cases reads "load
            // case 2 out of range (have 2 case(s))".
            return format("RESU: load case {} out of range (have {} case(s))", e.case_index, e.n_cases);
          },
          [](const UnknownSelector& e) { return format("RESU: unknown component/DOF selector '{}'", e.text); },
          [](const RefuseCitation& e) {
            // The escapes spell a dash in UTF-8; the space after them ends the last hex escape.
            return format(
                "REPORT: refusing to cite '{}' \xe2\x80\x94 no held clause text was supplied (a report presents held "
                "citations only; it does not mint clause numbers)",
                e.code);
          },
          [](const EnvelopeFibreStress& e) {
            return format(
                "RESU: fibre stresses of an envelope are not defined (bar {}): N, My and Mz take their extremes from "
                "different combinations; combine each combination with Results.combine and tabulate it",
                e.bar);
          },
          [](const Interrupted&) { return std::string("RESU: interrupted"); },
      },
      kind);
}

}  // namespace vlx_analysis::resu
