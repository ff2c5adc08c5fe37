// RESU on the strict path: a block of result requests read line by line,
// evaluated at its FIN against the results the strict analyses left, and
// rendered as tables into the listing.  Also the source prefix the
// converter's RESU view reads.
#include "analysis/statics/result_db.hpp"
#include "output/dynamic.hpp"
#include "output/evaluator.hpp"
#include "rk5/strict_state.hpp"
#include "rk5/words.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;
using vlx_output::ir::ResuItem;
using vlx_output::ir::ResuSource;

BuildError resu_error(std::string message) { return BuildError::malformed("resu", std::move(message)); }

}  // namespace

// A list of everything returns the default selector with no ids, so its meaning is left to whoever
// evaluates it. Otherwise the ids are the listed values, rounded.
vlx_output::ir::Selector Builder::selector(const NumList& list) const {
  vlx_output::ir::Selector s;
  if (list.all) return s;
  s.kind = vlx_output::ir::Selector::Kind::Ids;
  s.ids = ids_rounded(list.values);
  return s;
}

// Opens the block with the one source its static and dynamic items share. Unlike the converter's
// prefix, the source and its number are required, and SURCH is not accepted.
BuildStatus Builder::cmd_resu(const Toks& args) {
  if (args.empty() || args.kind(0) != Tok::Ident) return Err{resu_error("expected a source keyword")};
  const std::string word = lower_word(args.text(0));
  // Evaluated before the source word is checked, so a line with both wrong reports the expression
  // first.
  VLX_TRY(n, take_expr(args, 1));
  ResuSource source;
  if (word == "charg") source = ResuSource::Charg;
  else if (word == "comb") source = ResuSource::Comb;
  else if (word == "env") source = ResuSource::Env;
  else if (word == "etat") source = ResuSource::Etat;
  else if (word == "phasage") source = ResuSource::Phasage;
  else return Err{resu_error(word)};
  resu_block = vlx_output::ir::ResuBlock{source, to_i64_rounded(n.first), {}};
  return Unit{};
}

// Reads one item into the open block, or evaluates the block at FIN. Nothing is computed before
// FIN, so errors about absent results show up only there.
BuildStatus Builder::process_resu_line(const Toks& stmt) {
  if (stmt.kind(0) != Tok::Ident) return Err{resu_error(stmt.opt_debug(0))};
  const std::string word = lower_word(stmt.text(0));
  if (word == "fin") return finish_resu();
  // Refused when read, before its list is parsed, and not left for FIN.
  if (word == "historique")
    return Err{BuildError::malformed(
        "resu historique",
        "RESU HISTORIQUE (direct time integration) has no accelerogram input syntax yet (EXEC HISTORIQUE is "
        "rejected); refusing to accept an item that can never render")};
  ResuItem item;
  if (word == "noeud") item.kind = ResuItem::Kind::Noeud;
  else if (word == "cable") item.kind = ResuItem::Kind::Cable;
  else if (word == "mode") item.kind = ResuItem::Kind::Mode;
  else if (word == "spectre") item.kind = ResuItem::Kind::Spectre;
  else if (word == "flambement") item.kind = ResuItem::Kind::Flambement;
  else if (word == "appui") item.kind = ResuItem::Kind::Appui;
  else if (word == "barre") item.kind = ResuItem::Kind::Barre;
  else return Err{resu_error(word)};
  // Every item kind goes through the same list reader, MODE and SPECTRE included, so a list it
  // rejects fails the line whatever the item.
  auto parsed = parse_list(stmt.from(1), env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  item.selector = selector(parsed->first);
  // First token after the list, counted in the whole statement; options are looked for from here
  // on, so they must follow the list.
  const size_t after = 1 + parsed->second;
  if (item.kind == ResuItem::Kind::Appui) {
    // Only LOC may follow the list of supports; anything else is an error.
    for (size_t k = after; k < stmt.size(); ++k) {
      if (!stmt.is_word(k, "loc"))
        return Err{BuildError::malformed("resu appui", "unexpected token " + stmt.debug(k) + " (expected LOC)")};
      item.loc = true;
    }
  } else if (item.kind == ResuItem::Kind::Barre) {
    // Forces are on for every BARRE item, and each option adds its own request to them.
    item.effort = true;
    for (size_t k = after; k < stmt.size(); ++k) {
      if (stmt.is_word(k, "depla")) item.depla = true;
      else if (stmt.is_word(k, "contr")) item.contr = true;
      else if (stmt.is_word(k, "contrg")) item.contrg = true;
      else if (stmt.is_word(k, "press")) item.press = true;
    }
  }
  if (resu_block) resu_block->items.push_back(std::move(item));
  return Unit{};
}

// Checks that the needed results exist, builds all tables, then writes them. As the writing comes
// last, a block that fails its checks adds nothing to the listing.
BuildStatus Builder::finish_resu() {
  if (!resu_block) return Unit{};
  // The block is taken out before any check, so it is closed even when an error is returned below.
  const vlx_output::ir::ResuBlock block = std::move(*resu_block);
  resu_block.reset();
  const vlx_analysis::statics::StaticResults* res = current_static(*this);
  const StrictState* st = strict.get();
  // A spectral, modal or buckling result is enough to go on without a static solve.
  const bool dynamic_any =
      st && (st->spectral_response || st->modal_result || st->buckling_multipliers);
  if (!res && !dynamic_any) return Err{resu_error("no EXEC before RESU")};
  // These four kinds read displacements, reactions or forces of a static solve; the remaining ones
  // rely on the dynamic results alone.
  bool has_static = false;
  for (const ResuItem& it : block.items)
    has_static = has_static || it.kind == ResuItem::Kind::Noeud || it.kind == ResuItem::Kind::Appui ||
                 it.kind == ResuItem::Kind::Barre || it.kind == ResuItem::Kind::Cable;
  std::vector<vlx_output::render::Table> tables;
  if (has_static) {
    // Dynamic results do not stand in for static ones: a block with NOEUD and MODE after a modal
    // analysis alone fails as a whole, and its MODE table is not printed either.
    if (!res)
      return Err{resu_error("RESU has static items (NOEUD/APPUI/BARRE/CABLE) but no static solve ran (EXEC CHARG)")};
    const vlx_analysis::statics::ResultDb db = vlx_analysis::statics::ResultDb::from_static(*res);
    tables = vlx_output::evaluator::eval_resu_static(block, model, *res, db, effort_compression);
  }
  // Holds pointers into the strict state and owns nothing, so it must not outlive that state. A
  // result that was not computed leaves its pointer unset.
  vlx_output::dynamic::DynamicInputs inputs;
  if (st) {
    if (st->buckling_multipliers) inputs.buckling = &*st->buckling_multipliers;
    if (st->modal_result) inputs.modal = &*st->modal_result;
    if (st->spectral_response) inputs.spectral = &*st->spectral_response;
  }
  // Static tables come first and dynamic ones after, even if the deck wrote a MODE item above a
  // NOEUD item.
  for (auto& t : vlx_output::dynamic::eval_resu_dynamic(block, inputs)) tables.push_back(std::move(t));
  for (const auto& t : tables) {
    t.render_into(listing);
    listing += '\n';
  }
  return Unit{};
}

// Three outcomes: an empty optional when the line has no source prefix, an error when a source
// word is followed by an unreadable list, and otherwise the source, its number and the count of
// tokens used. COMB 12 alone gives Comb, 12 and 2, and the caller looks for its item from that
// index.
BuildResult<std::optional<std::tuple<ResuSource, int64_t, size_t>>> Builder::parse_resu_source_prefix(
    const Toks& toks) const {
  using Out = std::optional<std::tuple<ResuSource, int64_t, size_t>>;
  if (toks.empty() || toks.kind(0) != Tok::Ident) return Out{};
  const std::string word = lower_word(toks.text(0));
  ResuSource source;
  if (word == "env") source = ResuSource::Env;
  else if (word == "comb") source = ResuSource::Comb;
  else if (word == "etat") source = ResuSource::Etat;
  else if (word == "charg") source = ResuSource::Charg;
  else if (word == "surch") source = ResuSource::Surch;
  else if (word == "phasage") source = ResuSource::Phasage;
  else return Out{};
  auto parsed = parse_list(toks.from(1), env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  // A source word without a definite number is treated as no prefix, so the caller reads the line
  // from its first token.
  if (parsed->first.all || parsed->first.values.empty()) return Out{};
  // Only the first value names the source, but the count covers the whole list, so further numbers
  // are consumed with it.
  return Out{std::tuple<ResuSource, int64_t, size_t>{source, to_i64_rounded(parsed->first.values.front()),
                                                     1 + parsed->second}};
}

}  // namespace vlx_rk5
