/*
 * Supplies the source label and the one-cell NOTE table that the static evaluator uses for titles
 * and for requests it cannot answer.
 */
#include "output/evaluator.hpp"

namespace vlx_output::evaluator {

std::string src_label(ir::ResuSource source, int64_t number) {
  // The initial word also covers a value outside the enumerators, since the switch has no default.
  const char* word = "CHARG";
  switch (source) {
    case ir::ResuSource::Charg: word = "CHARG"; break;
    case ir::ResuSource::Comb: word = "COMB"; break;
    case ir::ResuSource::Env: word = "ENV"; break;
    case ir::ResuSource::Surch: word = "SURCH"; break;
    case ir::ResuSource::Etat: word = "ETAT"; break;
    case ir::ResuSource::Phasage: word = "PHASAGE"; break;
  }
  return std::string(word) + " " + std::to_string(number);
}

render::Table note_table(std::string title, std::string message) {
  render::Table t;
  t.title = std::move(title);
  t.columns.push_back(render::note_column());
  t.rows.push_back({render::Cell::txt(std::move(message))});
  return t;
}

}  // namespace vlx_output::evaluator
