// CONS: elastic constants interned by value into the model's materials, or
// a material id given directly, assigned to a bar list.
#include <algorithm>

#include "rk5/builder.hpp"
#include "rk5/words.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// Recorded by cmd_cons only when the build is lenient. The expression after AMORTISSEMENT is
// evaluated in both modes, so a bad one is still an error.
constexpr const char* kConsDampingNote =
    "CONS ... AMORTISSEMENT (per-material damping-set reference) recognized but not yet applied -- vantelorix has no "
    "per-material damping; damping enters at the EXEC SPECTRE (CQC xi) / EXEC HISTORIQUE (Rayleigh alpha,beta) step.";

// One above the largest id rather than the count plus one, because ids may have gaps and stand in
// any order: ids 7 and 3 give 8, and an empty model gives 1.
int64_t next_material_id(const vlx_model::Model& m) {
  if (m.materials.empty()) return 1;
  int64_t largest = m.materials.front().id;
  for (const auto& o : m.materials) largest = std::max(largest, o.id);
  return largest + 1;
}

}  // namespace

BuildStatus Builder::cmd_cons(const Toks& args) {
  if (args.empty()) return Unit{};
  VLX_TRY(list, read_list(args, Ids::Bars));
  size_t k = list.second;
  int64_t material_id = 0;
  if (args.is_word(k, "mat")) {
    VLX_TRY(n, take_expr(args, k + 1));
    material_id = to_i64_rounded(n.first);
    for (double v : list.first) {
      const int64_t id = to_i64_truncated(v);
      if (vlx_model::Bar* bar = find_bar(id)) {
        // The flag 0 marks an id the deck chose itself, so move_cons_material leaves this bar on
        // it when an interned material is renumbered.
        bar->material = material_id;
        bar_cons_material_[bar_pos(bar)] = 0;
      }
    }
    return Unit{};
  } else {
    vlx_model::Material m;
    // These defaults take part in the comparison below: a CONS without NU matches an existing
    // material whose nu is 0.2.
    m.e = 0.0, m.nu = 0.2, m.g_dyn = 9.81;
    bool damping = false;
    while (k < args.size()) {
      if (args.kind(k) != Tok::Ident)
        return Err{BuildError::malformed("cara/cons", "keyword, got " + args.debug(k))};
      const std::string w = lower_word(args.text(k));
      VLX_TRY(v, take_expr(args, k + 1));
      k = v.second;
      if (w == "e") m.e = v.first;
      else if (w == "nu") m.nu = v.first;
      else if (w == "ro") m.rho = v.first;
      else if (w == "temp") m.alpha_temp = v.first;
      else if (w == "g_dyn") m.g_dyn = v.first;
      else if (w == "amortissement") damping = true;
      else return Err{BuildError::malformed("cara/cons", "unknown keyword '" + w + "'")};
    }
    if (lenient && damping) record_note(*this, kConsDampingNote);
    // Exact equality on all five constants, over every material of the model and not only those
    // CONS made. A match is reused under its own id, and values that differ in the last bit make a
    // new material.
    auto same = std::find_if(model.materials.begin(), model.materials.end(), [&](const vlx_model::Material& o) {
      return o.e == m.e && o.nu == m.nu && o.g_dyn == m.g_dyn && o.rho == m.rho && o.alpha_temp == m.alpha_temp;
    });
    if (same != model.materials.end()) {
      material_id = same->id;
    } else {
      m.id = next_material_id(model);
      material_id = m.id;
      model.materials.push_back(std::move(m));
      // Only a material created here is registered as movable; one found by the search above keeps
      // whatever status it had.
      cons_materials_.insert(material_id);
    }
  }
  for (double v : list.first) {
    const int64_t id = to_i64_truncated(v);
    if (vlx_model::Bar* bar = find_bar(id)) {
      bar->material = material_id;
      bar_cons_material_[bar_pos(bar)] = 1;
    }
  }
  return Unit{};
}

// Frees an id held by an interned material by giving that material a new one. With materials 1
// (from CONS) and 4, moving 1 renames it 5; bars given 1 by CONS follow to 5, while bars given it
// by MAT 1 stay on 1.
void Builder::move_cons_material(int64_t id) {
  if (!cons_materials_.count(id)) return;
  auto it = std::find_if(model.materials.begin(), model.materials.end(),
                         [&](const vlx_model::Material& m) { return m.id == id; });
  if (it == model.materials.end()) return;
  // Taken before the rename, while the old id still counts, so the new id differs even when the
  // old one was the largest: 1 and 2, moving 2, gives 3.
  const int64_t fresh = next_material_id(model);
  it->id = fresh;
  cons_materials_.erase(id);
  cons_materials_.insert(fresh);
  // bar_cons_material_ is read by the bar's position in model.bars, so the two must stay in step.
  for (size_t k = 0; k < model.bars.size(); ++k)
    if (model.bars[k].material == id && bar_cons_material_[k]) model.bars[k].material = fresh;
}

}  // namespace vlx_rk5
