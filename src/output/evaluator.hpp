// Turning RESU requests into listing tables: labels, NOTE tables and the
// tables of the static items (node displacements, support reactions, bar end
// forces and the extra bar tables).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/ir.hpp"
#include "output/render.hpp"

namespace vlx_model {
struct Model;
}
namespace vlx_analysis::statics {
struct CaseResult;
struct StaticResults;
class ResultDb;
}  // namespace vlx_analysis::statics

namespace vlx_output::evaluator {

// "CHARG 1", "COMB 2", ... : the source keyword and its number.
std::string src_label(ir::ResuSource source, int64_t number);

// A table of one NOTE column (width 64) holding `message` in one row.
render::Table note_table(std::string title, std::string message);

// The tables of the block's static items, in block order.  Rows are read
// through the results' own node and bar ids, so results of a sub-model (a
// construction stage) print the right entities: a node the results lack
// prints zeros, a bar they lack gives no rows.  Never fails: an unanswerable
// request gives a NOTE table or no rows.
std::vector<render::Table> eval_resu_static(const ir::ResuBlock& block, const vlx_model::Model& model,
                                            const vlx_analysis::statics::StaticResults& results,
                                            const vlx_analysis::statics::ResultDb& db, bool effort_compression);

// What the tables of one static item read.
struct StaticView {
  const vlx_model::Model* model = nullptr;
  const vlx_analysis::statics::StaticResults* results = nullptr;
  const vlx_analysis::statics::CaseResult* result_case = nullptr;  // none: the source did not resolve
  std::vector<int64_t> node_ids, bar_ids;                 // the model's, in model order
  std::unordered_map<int64_t, size_t> node_at, bar_at;    // id -> model position (first)
  std::unordered_map<int64_t, size_t> record_at;          // bar id -> record position in the case (first)
  std::vector<size_t> active;                             // active components, ascending
  bool compression = false;
  ir::ResuSource source = ir::ResuSource::Charg;
  int64_t number = 0;
};

// The extra bar tables of one BARRE item (DEPLA, PRESS, CONTR, CONTRG).
std::vector<render::Table> bar_extra_tables(const ir::ResuItem& item, const StaticView& view);

}  // namespace vlx_output::evaluator
