// The nodes and bars a converted script builds, and the NOTE that stands in
// for a call on an id it does not build.
#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"

namespace vlx_rk5 {

BuiltIds::BuiltIds(const vlx_model::Model& model) {
  nodes_.reserve(model.nodes.size());
  for (const auto& n : model.nodes) nodes_.insert(n.id);
  for (const auto& s : model.sections) sections_.insert(s.id);
  bars_.reserve(model.bars.size());
  for (const auto& b : model.bars)
    if (why_not(b).empty()) bars_.insert(b.id);
}

std::string BuiltIds::why_not(const vlx_model::Bar& b) const {
  if (!nodes_.count(b.n1)) return "its origin node " + id_text(b.n1) + " is never defined (NOEUD)";
  if (!nodes_.count(b.n2)) return "its extremity node " + id_text(b.n2) + " is never defined (NOEUD)";
  if (!sections_.count(b.section)) return "the deck gives it no section " + id_text(b.section) + " (CARA)";
  return {};
}

std::string left_out_note(const std::string& what, const char* kind, int64_t id) {
  return "# NOTE: " + what + " left out: the script builds no " + kind + " " + id_text(id) + ".\n";
}

}  // namespace vlx_rk5
