// Deck and output blocks of the converter path: the carriageway (TABLIER),
// result views (RESU) and output titles (SORTIE).  A line they cannot read
// is refused with its line, as the other blocks refuse theirs.
#include <cmath>
#include <tuple>

#include "rk5/block_lines.hpp"
#include "rk5/builder.hpp"
#include "rk5/list.hpp"
#include "rk5/words.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;
using vlx_output::ir::ResuItem;
using vlx_output::ir::Selector;

// Also recorded when a source prefix or an item's number list cannot be read; the line is then
// dropped and the block goes on.
constexpr const char* kResuNote =
    "RESU item not lowered -- an ETAT/PHASAGE/CABLE result table (prestress / phasing snapshot output) is not emitted "
    "by the converter; read the PHASAGE etat prints, or the tendon/loss helpers for per-cable forces.";

// The value of an expression that takes every token of `toks`, or nullopt.
std::optional<double> whole_expr(const Toks& toks, const Env& env) {
  if (toks.empty()) return std::nullopt;
  auto r = eval_prefix(toks, env);
  // The count of tokens read must match the whole slice: a valid value with something left behind
  // it is refused, not cut short.
  if (!r.ok() || r->second != toks.size()) return std::nullopt;
  return r->first;
}

// Rounds half away from zero and clamps to the unsigned range: 2.5 gives 3, -1 and NaN give 0,
// 1e10 gives 4294967295. The bounds are tested before the cast because converting an out-of-range
// double to an unsigned integer is undefined.
uint32_t class_number(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= 0.0) return 0;
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(r);
}

}  // namespace

// ---- TABLIER -----------------------------------------------------------------------

BuildStatus Builder::cmd_tablier_open(const Toks&) {
  // Starts from an empty accumulator, discarding one still open from an earlier TABLIER.
  tablier_accum.emplace();
  return Unit{};
}

// Needs the accumulator that cmd_tablier_open creates, since it is dereferenced without a test.
// Its zone_trans flag tells whether a line that begins with a number is a strip row or an error.
BuildStatus Builder::process_tablier_line(const Toks& stmt) {
  if (stmt.empty()) return Unit{};
  TablierAccum& acc = *tablier_accum;
  const BlockName block{"tablier", 0};
  const auto refused = [&](std::string message) {
    return BuildStatus(Err{BuildError::malformed("tablier", "TABLIER: " + std::move(message))});
  };
  if (acc.zone_trans && stmt.kind(0) == Tok::Number) {
    // A strip row: its number, LARG and the width, one expression to the end.
    size_t k = 1;
    while (k < stmt.size() && !stmt.is_word(k, "larg")) ++k;
    // The tokens between the row number and LARG are passed over, so the width is found by its
    // keyword and not by its position.
    if (k == stmt.size()) return refused("a ZONE_TRANS row without LARG and its width");
    const auto w = whole_expr(stmt.from(k + 1), env);
    if (!w || !std::isfinite(*w))
      return refused("the width after LARG is not one value to the end of the row (a decimal comma? write decimals "
                     "with a point, 3.5 not 3,5)");
    acc.widths.push_back(*w);
    return Unit{};
  }
  // Any line that is not a row ends the strip rows: after a CLASSE line, a new row needs another
  // ZONE_TRANS above it. Widths already read are kept.
  acc.zone_trans = false;
  constexpr std::string_view reads = "its lines are ZONE_TRANS and its rows n LARG w, CLASSE [TRAFIC] n, BARRE list";
  if (stmt.kind(0) != Tok::Ident) return Err{unread_token(stmt, 0, block, reads)};
  const std::string first = lower_word(stmt.text(0));
  if (first == "fin") {
    flush_tablier();
  } else if (first == "zone_trans") {
    if (stmt.size() > 1) return Err{unread_token(stmt, 1, block, "ZONE_TRANS stands alone, its rows below it")};
    acc.zone_trans = true;
  } else if (first == "classe") {
    const bool trafic = stmt.is_word(1, "trafic");
    const auto v = whole_expr(stmt.from(trafic ? 2 : 1), env);
    // Lines of the same kind replace each other: after CLASSE 1 and CLASSE 2 the class is 2, while
    // CLASSE TRAFIC is held apart.
    if (!v) return refused("CLASSE takes one value to the end of its line");
    (trafic ? acc.classe_trafic : acc.classe) = class_number(*v);
  } else if (first == "barre") {
    VLX_TRY(list, read_list(stmt.from(1), Ids::Bars));
    // The count from read_list starts at the slice, which leaves out the verb, hence the added 1.
    // With BARRE 4 5 the list takes 2 tokens and 1 + 2 reaches the end.
    if (1 + list.second < stmt.size()) return Err{unread_token(stmt, 1 + list.second, block, "BARRE takes a list of bars")};
    acc.bars = ids_rounded(list.first);
  } else {
    return Err{unread_token(stmt, 0, block, reads)};
  }
  return Unit{};
}

// Turns the rows gathered so far into the deck definition, replacing any earlier one. With no
// block open it does nothing, so it can be called twice.
void Builder::flush_tablier() {
  if (!tablier_accum) return;
  TablierAccum acc = std::move(*tablier_accum);
  tablier_accum.reset();
  TablierDef d;
  // The strips lie side by side, so each row adds its width to the total, repeated row numbers
  // included.
  for (double w : acc.widths) d.width += w;
  d.bars = std::move(acc.bars);
  // The default 1 stands only for a missing line; a CLASSE that rounds to 0 stays 0.
  d.classe = acc.classe.value_or(1);
  d.classe_trafic = acc.classe_trafic.value_or(1);
  tablier = std::move(d);
}

// ---- RESU views --------------------------------------------------------------------

BuildStatus Builder::cmd_resu_conv(const Toks& args) {
  // An absent prefix is not an error and leaves the view without a source, which a later line can
  // still give. An unreadable list after a source word does fail here, whereas inside the block it
  // only leaves a note.
  VLX_TRY(prefix, parse_resu_source_prefix(args));
  ResuView view;
  if (prefix) view.source = std::pair{std::get<0>(*prefix), std::get<1>(*prefix)};
  resu_view = std::move(view);
  return Unit{};
}

// Needs the view opened by cmd_resu_conv. Lines add items to it until FIN moves it into
// resu_views; a view without FIN never gets there from here.
BuildStatus Builder::process_resu_conv_line(const Toks& stmt) {
  if (stmt.is_word(0, "fin")) {
    resu_views.push_back(std::move(*resu_view));
    resu_view.reset();
    return Unit{};
  }
  auto prefix = parse_resu_source_prefix(stmt);
  if (!prefix.ok()) {
    record_note(*this, kResuNote);
    return Unit{};
  }
  size_t p = 0;
  if (const auto& found = *prefix) {
    // The source belongs to the view and not to the item, so a prefix on any line changes it for
    // the whole view and the last one read wins.
    resu_view->source = std::pair{std::get<0>(*found), std::get<1>(*found)};
    p = std::get<2>(*found);
  }
  // A line that holds only a source stops here, after its effect on the view.
  if (p >= stmt.size() || stmt.kind(p) != Tok::Ident) return Unit{};
  Selector sel;
  // Without a number after the item word the selector keeps its default state, the same one
  // selector() returns for a list of everything.
  if (p + 1 < stmt.size() && stmt.kind(p + 1) == Tok::Number) {
    auto parsed = parse_list(stmt.from(p + 1), env);
    if (!parsed.ok()) {
      record_note(*this, kResuNote);
      return Unit{};
    }
    sel = selector(parsed->first);
  }
  const std::string word = lower_word(stmt.text(p));
  // Looks for a word anywhere after the item word, so options may come in any order and words that
  // are not asked for are passed over.
  auto later = [&](std::string_view w) {
    for (size_t k = p + 1; k < stmt.size(); ++k)
      if (stmt.is_word(k, w)) return true;
    return false;
  };
  ResuItem item;
  item.selector = std::move(sel);
  if (word == "noeud") item.kind = ResuItem::Kind::Noeud;
  else if (word == "appui") item.kind = ResuItem::Kind::Appui, item.loc = later("loc");
  else if (word == "barre") {
    item.kind = ResuItem::Kind::Barre;
    // Forces are requested for every BARRE item; the options only add to them.
    item.effort = true;
    item.depla = later("depla");
    item.contr = later("contr");
    item.contrg = later("contrg");
    item.press = later("press");
  } else if (word == "cable") item.kind = ResuItem::Kind::Cable;
  else if (word == "mode") item.kind = ResuItem::Kind::Mode;
  else if (word == "spectre") item.kind = ResuItem::Kind::Spectre;
  else if (word == "historique") item.kind = ResuItem::Kind::Historique;
  else if (word == "flambement") item.kind = ResuItem::Kind::Flambement;
  else
    return Err{BuildError::malformed(
        "resu", "RESU: '" + std::string(stmt.text(p)) +
                    "' is no item of a RESU block (NOEUD, APPUI, BARRE, CABLE, MODE, SPECTRE, HISTORIQUE, FLAMBEMENT, "
                    "after an optional source CHARG/COMB/ENV/SURCH/ETAT/PHASAGE n); a block ends with a line FIN")};
  resu_view->items.push_back(std::move(item));
  return Unit{};
}

// ---- SORTIE ------------------------------------------------------------------------

BuildStatus Builder::cmd_sortie_conv(const Toks& args) {
  // One entry per SORTIE, empty when no quoted title comes first, so the titles keep the order and
  // the number of the commands.
  sortie_titles.emplace_back(!args.empty() && args.kind(0) == Tok::QuotedString ? std::string(args.text(0))
                                                                                 : std::string());
  return Unit{};
}

}  // namespace vlx_rk5
