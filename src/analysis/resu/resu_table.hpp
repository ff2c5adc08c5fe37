// The RESU / LISTER presentation table: one result family for one load case,
// a row per entity in ascending id, and its byte-stable text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlx_analysis::resu {

// Table family; the numeric codes are part of the record.
enum class ResuKeyword : uint8_t { Depla = 0, Contr = 1, Contrg = 2, Press = 3 };

// "DEPLA", "CONTR", "CONTRG" or "PRESS".
std::string_view keyword_word(ResuKeyword k);

struct ResuRow {
  std::string entity;          // "node {}" or "bar {}"
  std::vector<double> values;  // one per column
};

struct ResuTable {
  ResuKeyword keyword = ResuKeyword::Depla;
  uint64_t case_index = 0;           // as passed by the caller
  std::vector<std::string> columns;  // headers in fixed order
  std::vector<ResuRow> rows;         // ascending entity id, no id twice

  // Title line, header line, one line per row; every line ends with "\n".
  std::string render() const;
};

}  // namespace vlx_analysis::resu
