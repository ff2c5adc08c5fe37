// Turning RESU requests into listing tables: labels and NOTE tables.
#pragma once
#include <cstdint>
#include <string>

#include "output/ir.hpp"
#include "output/render.hpp"

namespace vlx_output::evaluator {

// "CHARG 1", "COMB 2", ... : the source keyword and its number.
std::string src_label(ir::ResuSource source, int64_t number);

// A table of one NOTE column (width 64) holding `message` in one row.
render::Table note_table(std::string title, std::string message);

}  // namespace vlx_output::evaluator
