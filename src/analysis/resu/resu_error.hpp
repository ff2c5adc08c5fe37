// The error of the result tables and the calculation report.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace vlx_analysis::resu {

struct ResuError {
  struct UnknownNode {
    int64_t node;
  };
  struct UnknownBar {
    int64_t bar;
  };
  struct CaseOutOfRange {
    uint64_t case_index;
    uint64_t n_cases;
  };
  struct UnknownSelector {
    std::string text;
  };
  struct RefuseCitation {
    std::string code;
  };
  // Fibre stresses mix N, My and Mz, which an envelope takes from different
  // states.
  struct EnvelopeFibreStress {
    int64_t bar;
  };
  // A stop asked between the rows of a long table.
  struct Interrupted {};
  std::variant<UnknownNode, UnknownBar, CaseOutOfRange, UnknownSelector, RefuseCitation, EnvelopeFibreStress,
               Interrupted>
      kind;

  std::string message() const;
};

}  // namespace vlx_analysis::resu
