// The PHASAGE block of the converter path: a construction sequence recorded
// event by event (activations, clock, tendons, loads, saved states) for the
// emitter's timeline.
#include <string>

#include "rk5/builder.hpp"
#include "rk5/list.hpp"
#include "rk5/words.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

constexpr const char* kAgeNote =
    "ACTIVER BARRE ... AGE (per-bar activation age) not lowered -- the emitted solve_phasage clock (t0 + DATE steps) "
    "drives aging; set the bar's birth age on the vantelorix Timeline if the per-element offset matters.";
constexpr const char* kRowNote =
    "PHASAGE inner CHARG: an unrecognized load row was dropped -- add it on the vantelorix PhaseLoads.";
constexpr const char* kNonUniNote =
    "PHASAGE inner CHARG: a non-UNI bar load (LIN/CONC/...) was dropped -- add it on the vantelorix PhaseLoads.";

std::string verb_note(std::string_view verb) {
  return "PHASAGE verb '" + upper_word(verb) +
         "' not lowered -- the converter handles ACTIVER/DATE/TENDRE/RELACHER/ETAT/CHARG; rebuild the rest on the "
         "vantelorix Timeline.";
}

}  // namespace

BuildStatus Builder::cmd_phasage_block(const Toks& args) {
  VLX_TRY(n, take_expr(args, 0));
  PhasageAccum acc;
  acc.def.id = to_i64_rounded(n.first);
  if (n.second < args.size() && args.kind(n.second) == Tok::QuotedString)
    acc.def.name = std::string(args.text(n.second));
  phasage = std::move(acc);
  return Unit{};
}

BuildResult<std::vector<int64_t>> Builder::parse_cables_list(const Toks& toks) const {
  const size_t from = toks.is_word(0, "cable") || toks.is_word(0, "cables") ? 1 : 0;
  auto parsed = parse_list(toks.from(from), env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  if (!parsed->first.all) return ids_rounded(parsed->first.values);
  std::vector<int64_t> known;
  known.reserve(cables.size());
  for (const CableDef& c : cables) known.push_back(c.id);
  return ids_rounded(parsed->first.resolve(known));
}

BuildStatus Builder::process_phasage_line(const Toks& stmt) {
  if (stmt.empty() || stmt.kind(0) != Tok::Ident) return Unit{};
  PhasageAccum& acc = *phasage;
  const std::string first = lower_word(stmt.text(0));

  if (acc.loads) {  // inner CHARG rows
    if (first == "fin") {
      acc.def.events.emplace_back(PhaseCharg{std::move(*acc.loads)});
      acc.loads.reset();
    } else if (first == "noeud") {
      VLX_TRY(id, take_expr(stmt, 1));
      PhaseLoadNodal row;
      row.node = to_i64_rounded(id.first);
      double* comp[] = {&row.fx, &row.fy, &row.fz, &row.mx, &row.my, &row.mz};
      static constexpr std::string_view kComp[] = {"fx", "fy", "fz", "mx", "my", "mz"};
      size_t i = id.second;
      while (i < stmt.size()) {
        size_t c = 0;
        while (c < 6 && !stmt.is_word(i, kComp[c])) ++c;
        if (c == 6) {
          ++i;
          continue;
        }
        VLX_TRY(v, take_expr(stmt, i + 1));
        *comp[c] = v.first;
        i = v.second;
      }
      acc.loads->emplace_back(row);
    } else if (first == "barre") {
      VLX_TRY(list, read_list(stmt.from(1), Ids::Bars));
      PhaseLoadBarUniform row;
      row.bars = ids_rounded(list.first);
      size_t i = 1 + list.second;
      // A load-type word other than UNI (CONC, LIN, PAR, ...) is a load this
      // record cannot hold: the row is dropped rather than spread uniformly.
      const bool typed = i < stmt.size() && stmt.kind(i) == Tok::Ident && !stmt.is_word(i, "uni") &&
                         !stmt.is_word(i, "fx") && !stmt.is_word(i, "fy") && !stmt.is_word(i, "fz");
      bool given = false;
      while (!typed && i < stmt.size()) {
        double* slot = stmt.is_word(i, "fx")   ? &row.fx
                       : stmt.is_word(i, "fy") ? &row.fy
                       : stmt.is_word(i, "fz") ? &row.fz
                                               : nullptr;
        if (!slot) {
          ++i;
          continue;
        }
        VLX_TRY(v, take_expr(stmt, i + 1));
        *slot = v.first;
        given = true;
        i = v.second;
      }
      if (given) acc.loads->emplace_back(std::move(row));
      else record_note(*this, kNonUniNote);
    } else {
      record_note(*this, kRowNote);
    }
    return Unit{};
  }

  if (first == "fin") {
    flush_phasage();
  } else if (first == "date") {
    VLX_TRY(v, take_expr(stmt, 1));
    acc.def.events.emplace_back(PhaseDate{v.first});
  } else if (first == "etat") {
    if (stmt.size() > 1 && stmt.kind(1) == Tok::Number) {
      VLX_TRY(v, take_expr(stmt, 1));
      acc.def.events.emplace_back(PhaseEtat{std::to_string(to_i64_rounded(v.first))});
    } else if (stmt.size() > 1 && stmt.kind(1) == Tok::Ident) {
      acc.def.events.emplace_back(PhaseEtat{std::string(stmt.text(1))});
    }
  } else if (first == "charg") {
    acc.loads.emplace();
  } else if (first == "tendre" || first == "tendre_banc") {
    VLX_TRY(ids, parse_cables_list(stmt.from(1)));
    acc.def.events.emplace_back(PhaseTension{std::move(ids), first == "tendre_banc"});
  } else if (first == "relacher" || first == "relacher_banc") {
    VLX_TRY(ids, parse_cables_list(stmt.from(1)));
    acc.def.events.emplace_back(PhaseRelease{std::move(ids)});
  } else if (first == "activer") {
    if (stmt.is_word(1, "barre")) {
      VLX_TRY(list, read_list(stmt.from(2), Ids::Bars));
      acc.def.events.emplace_back(PhaseActivateBars{ids_rounded(list.first)});
      if (stmt.is_word(2 + list.second, "age")) record_note(*this, kAgeNote);
    } else if (stmt.is_word(1, "appui")) {
      acc.def.events.emplace_back(PhaseActivateSupports{});
    }
  } else {
    record_note(*this, verb_note(stmt.text(0)));
  }
  return Unit{};
}

void Builder::flush_phasage() {
  if (!phasage) return;
  // An inner CHARG without its FIN is dropped with its rows.
  phasages.push_back(std::move(phasage->def));
  phasage.reset();
}

}  // namespace vlx_rk5
