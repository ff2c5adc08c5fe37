// Text of a RESU / LISTER table: entity cells right-aligned in 12 bytes,
// value cells in 16, numbers through fmt_f64.
#include "analysis/resu/resu_table.hpp"

#include "analysis/fmt_f64.hpp"
#include "text/format.hpp"

namespace vlx_analysis::resu {

namespace {
constexpr size_t kEntityWidth = 12;
constexpr size_t kValueWidth = 16;
}  // namespace

std::string_view keyword_word(ResuKeyword k) {
  switch (k) {
    case ResuKeyword::Depla: return "DEPLA";
    case ResuKeyword::Contr: return "CONTR";
    case ResuKeyword::Contrg: return "CONTRG";
    case ResuKeyword::Press: return "PRESS";
  }
  return "DEPLA";
}

std::string ResuTable::render() const {
  std::string out = vlx_text::format("# RESU {} (case {})\n", keyword_word(keyword), case_index);
  out += pad_left("entity", kEntityWidth);
  for (const auto& c : columns) out += pad_left(c, kValueWidth);
  out += '\n';
  for (const auto& r : rows) {
    out += pad_left(r.entity, kEntityWidth);
    for (double v : r.values) out += pad_left(fmt_f64(v), kValueWidth);
    out += '\n';
  }
  return out;
}

}  // namespace vlx_analysis::resu
