// The PHASAGE block of the converter path: a construction sequence recorded
// event by event (activations, clock, tendons, loads, saved states) for the
// emitter's timeline.
#include <algorithm>
#include <string>

#include "rk5/block_lines.hpp"
#include "rk5/builder.hpp"
#include "rk5/list.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// The AGE value is still read and checked; the activation event is recorded without it.
constexpr const char* kAgeNote =
    "ACTIVER BARRE ... AGE (per-bar activation age) not lowered -- the emitted solve_phasage clock (t0 + DATE steps) "
    "drives aging; set the bar's birth age on the vantelorix Timeline if the per-element offset matters.";

// A load row of the deck's language that a phasing increment cannot hold.
std::string unconverted_note(const std::string& row) {
  // Names the row as the deck wrote it, in capitals, so the user can tell which load is absent
  // from the increment.
  return "PHASAGE inner CHARG: the load row " + row +
         " cannot be converted and was dropped -- a phasing increment (vantelorix PhaseLoads) holds nodal "
         "forces (NOEUD), uniform (BARRE ... UNI) and concentrated (BARRE ... CON) bar loads and self weight (POIDS); "
         "apply it on the vantelorix Timeline by hand.";
}

std::string verb_note(std::string_view verb) {
  return "PHASAGE verb '" + upper_word(verb) +
         "' not lowered -- the converter handles ACTIVER/DATE/TENDRE/RELACHER/ETAT/CHARG; rebuild the rest on the "
         "vantelorix Timeline.";
}

}  // namespace

// Opens the block with its rounded number and, when a quoted string follows directly, its name. A
// sequence still open is overwritten, not stored; only flush_phasage moves one into phasages.
BuildStatus Builder::cmd_phasage_block(const Toks& args) {
  VLX_TRY(n, take_expr(args, 0));
  PhasageAccum acc;
  acc.def.id = to_i64_rounded(n.first);
  if (n.second < args.size() && args.kind(n.second) == Tok::QuotedString)
    acc.def.name = std::string(args.text(n.second));
  phasage = std::move(acc);
  return Unit{};
}

// Reads the cables of a TENDRE or RELACHER line, with or without the word CABLE before them, and
// refuses whatever follows the list. For CABLE 1 2 the list starts at 1 and takes 2 tokens, so 1 +
// 2 equals the line's 3 tokens and it passes.
BuildResult<std::vector<int64_t>> Builder::parse_cables_list(const Toks& toks) const {
  const size_t from = toks.is_word(0, "cable") || toks.is_word(0, "cables") ? 1 : 0;
  auto parsed = parse_list(toks.from(from), env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  if (from + parsed->second < toks.size())
    return Err{unread_token(toks, from + parsed->second, BlockName{"phasage", phasage ? phasage->def.id : 0},
                            "a list of cables stands alone after its verb")};
  // A list of everything is resolved against the cables defined so far, so the event holds plain
  // ids and a cable defined later is not part of it.
  if (!parsed->first.all) return ids_rounded(parsed->first.values);
  std::vector<int64_t> known;
  known.reserve(cables.size());
  for (const CableDef& c : cables) known.push_back(c.id);
  return ids_rounded(parsed->first.resolve(known));
}

// Needs the block opened by cmd_phasage_block. It works in two states: while acc.loads holds a
// value, lines are load rows of an inner CHARG; otherwise they are events, appended in deck order.
// The checks for a misspelt FIN and for deck commands come first and so apply in both states.
BuildStatus Builder::process_phasage_line(const Toks& stmt) {
  if (stmt.empty()) return Unit{};
  PhasageAccum& acc = *phasage;
  const BlockName block{"phasage", acc.def.id};
  constexpr std::string_view reads = "its lines are events: ACTIVER, DATE, TENDRE, RELACHER, ETAT, CHARG ... FIN";
  if (stmt.kind(0) != Tok::Ident) return Err{unread_token(stmt, 0, block, reads)};
  const std::string first = lower_word(stmt.text(0));
  // A misspelt FIN, or a command of the deck met inside the block (whose
  // FIN is missing or misspelt), would take the rest of the deck as events.
  if (misspelt_fin(first)) return Err{unread_token(stmt, 0, block, reads)};
  // The words listed here are let through because the code below gives them a meaning or a more
  // precise message. NOEUD, for example, is a load row inside a CHARG and is refused further down
  // outside one.
  if (first != "fin" && first != "charg" && first != "etat" && first != "activer" && first != "desactiver" &&
      first != "noeud" && first != "barre" && first != "appui" && first != "cable" && ends_geometry_block(first))
    return Err{block_error(block, vlx_text::format("{} is a command of the deck, not a line of a PHASAGE block -- "
                                                   "the block above it is not closed (a line FIN ends it)",
                                                   upper_word(first)))};
  // Nothing may follow what a line reads.
  const auto whole = [&](size_t end, std::string_view what) -> BuildStatus {
    // Callers pass the index just past what they read, so an end equal to the size means the line
    // was used up.
    if (end < stmt.size()) return Err{unread_token(stmt, end, block, what)};
    return Unit{};
  };

  // Each path through this branch returns, so a load row never reaches the event verbs below.
  if (acc.loads) {  // inner CHARG rows
    // An event word does not close the CHARG by itself: the line is refused, so that a forgotten
    // FIN cannot go unnoticed.
    if (first == "date" || first == "etat" || first == "tendre" || first == "tendre_banc" || first == "relacher" ||
        first == "relacher_banc" || first == "activer")
      return Err{block_error(block, vlx_text::format("{} is an event of the PHASAGE block, met among the load rows "
                                                     "of its CHARG -- a line FIN ends the CHARG first",
                                                     upper_word(first)))};
    if (first == "fin") {
      // This FIN closes only the CHARG; the block needs a second one. The rows become a single
      // event at this point, and as no other event is accepted in between, the sequence keeps the
      // deck's order. A CHARG without rows still yields an event.
      acc.def.events.emplace_back(PhaseCharg{std::move(*acc.loads)});
      acc.loads.reset();
    } else if (first == "noeud") {
      // Read as a load case reads it: a node list, positional or keyword components.
      VLX_TRY(line, read_nodal_line(stmt.from(1)));
      // One row per node, each with the full six components: a line naming nodes 1 and 2 with a
      // force of 10 puts 10 on both and does not share it out.
      for (double v : line.nodes) {
        PhaseLoadNodal row;
        row.node = to_i64_rounded(v);
        row.fx = line.f[0], row.fy = line.f[1], row.fz = line.f[2];
        row.mx = line.f[3], row.my = line.f[4], row.mz = line.f[5];
        acc.loads->emplace_back(row);
      }
    } else if (first == "barre") {
      VLX_TRY(list, read_list(stmt.from(1), Ids::Bars));
      // First token after the bar list, counted in the whole statement: in BARRE 5 UNI FZ -2 the
      // list takes one token, so k is 2 and points at UNI.
      const size_t k = 1 + list.second;
      // A component right after the list is the uniform form without its UNI.
      const bool bare = stmt.is_word(k, "fx") || stmt.is_word(k, "fy") || stmt.is_word(k, "fz");
      const bool uni = bare || stmt.is_word(k, "uni"), con = stmt.is_word(k, "con");
      if (uni || con) {
        // The bare form starts at k because the component word there is itself part of the load;
        // after UNI or CON reading starts one token later.
        VLX_TRY(line, read_uni_con(stmt, bare ? k : k + 1, con));
        if (uni) {
          PhaseLoadBarUniform row;
          row.fx = line.w[0], row.fy = line.w[1], row.fz = line.w[2];
          // The bars stay together in one row, unlike nodal loads, which are split by node.
          row.bars = ids_rounded(list.first);
          row.frame = line.frame;
          acc.loads->emplace_back(std::move(row));
        } else {
          // Holds the same force components as the uniform row, plus the position `at` along the
          // bar as it was read.
          PhaseLoadBarConcentrated row;
          row.at = line.at;
          row.fx = line.w[0], row.fy = line.w[1], row.fz = line.w[2];
          row.bars = ids_rounded(list.first);
          row.frame = line.frame;
          acc.loads->emplace_back(std::move(row));
        }
      } else if (k < stmt.size() && stmt.kind(k) != Tok::Ident) {
        // A value beside the bar list (`BARRE 1 2 UNI ...`, a bar left out
        // of it): refused as a load case refuses it, not dropped.
        return Err{BuildError::malformed("barre-load", "expected UNI/CON/LIN")};
      } else {
        // LIN, PAR or another form: a load the increment cannot hold is
        // dropped rather than spread uniformly.
        const bool worded = k < stmt.size();
        record_note(*this, unconverted_note(worded ? "BARRE ... " + upper_word(stmt.text(k)) : std::string("BARRE")));
      }
    } else if (first == "poids") {
      // A true result only adds a note; the self weight of the increment is recorded all the same.
      VLX_TRY(specific, read_poids_line(stmt.from(1)));
      if (specific) record_note(*this, poids_list_note());
      // Once per increment, as in a load case.
      const bool weighed = std::any_of(acc.loads->begin(), acc.loads->end(), [](const PhaseLoadDef& l) {
        return std::holds_alternative<PhaseLoadSelfWeight>(l);
      });
      // A second POIDS in the same CHARG adds nothing, since another row would count the weight
      // twice. The next CHARG starts with an empty list and can have its own.
      if (!weighed) {
        const auto g = poids_gravity();
        acc.loads->emplace_back(PhaseLoadSelfWeight{g[0], g[1], g[2]});
      }
    } else if (first == "appui" || first == "defor" || first == "temp" || first == "cable") {
      // These are known load words, so the row is noted and dropped and reading goes on, whereas
      // an unknown word stops the build.
      record_note(*this, unconverted_note(upper_word(stmt.text(0))));
    } else {
      // No load row of a load case (`BORRE`, `POID`): refused as a load
      // case refuses it, rather than dropping a load of the stage.
      return Err{block_error(block, vlx_text::format("'{}' is no load row of its CHARG (NOEUD, BARRE, POIDS, APPUI, "
                                                     "DEFOR, TEMP or CABLE); a line FIN ends the CHARG",
                                                     stmt.text(0)))};
    }
    return Unit{};
  }

  if (first == "fin") {
    flush_phasage();
  } else if (first == "date") {
    // block_value returns the value and the index after it; that index goes to `whole`, which
    // refuses a second value on the line.
    VLX_TRY(v, block_value(*this, stmt, 1, block, "date"));
    VLX_TRY(done, whole(v.second, "DATE takes one value"));
    (void)done;
    acc.def.events.emplace_back(PhaseDate{v.first});
  } else if (first == "etat") {
    if (stmt.size() > 1 && stmt.kind(1) == Tok::Number) {
      VLX_TRY(v, block_value(*this, stmt, 1, block, "etat"));
      VLX_TRY(done, whole(v.second, "ETAT takes one number or one word"));
      (void)done;
      // States are named by text, so a number is rounded and written as an integer: ETAT 3 gives
      // the name "3".
      acc.def.events.emplace_back(PhaseEtat{std::to_string(to_i64_rounded(v.first))});
    } else if (stmt.size() > 1 && stmt.kind(1) == Tok::Ident) {
      VLX_TRY(done, whole(2, "ETAT takes one number or one word"));
      (void)done;
      // The token's own text is stored, not a lower-cased copy as is used for matching verbs. An
      // ETAT with neither a number nor a word after it records no event.
      acc.def.events.emplace_back(PhaseEtat{std::string(stmt.text(1))});
    }
  } else if (first == "charg") {
    VLX_TRY(done, whole(1, "CHARG stands alone, its load rows below it up to a line FIN"));
    (void)done;
    // Giving acc.loads a value, even an empty list, is what makes the next lines load rows.
    acc.loads.emplace();
  } else if (first == "tendre" || first == "tendre_banc") {
    VLX_TRY(ids, parse_cables_list(stmt.from(1)));
    // Both verbs give the same event, and the flag tells TENDRE_BANC from TENDRE.
    acc.def.events.emplace_back(PhaseTension{std::move(ids), first == "tendre_banc"});
  } else if (first == "relacher" || first == "relacher_banc") {
    VLX_TRY(ids, parse_cables_list(stmt.from(1)));
    // No such flag here: RELACHER and RELACHER_BANC record identical events.
    acc.def.events.emplace_back(PhaseRelease{std::move(ids)});
  } else if (first == "activer") {
    if (stmt.is_word(1, "barre")) {
      VLX_TRY(list, read_list(stmt.from(2), Ids::Bars));
      // Starts at 2 because the verb and BARRE come before the list. With AGE, k moves past its
      // value so that the end check covers both forms.
      size_t k = 2 + list.second;
      const bool aged = stmt.is_word(k, "age");
      if (aged) {
        VLX_TRY(age, block_value(*this, stmt, k + 1, block, "age"));
        k = age.second;
      }
      VLX_TRY(done, whole(k, "ACTIVER BARRE takes a list of bars, then AGE and a value"));
      (void)done;
      // Appended only after the end check, so a refused line leaves no event behind.
      acc.def.events.emplace_back(PhaseActivateBars{ids_rounded(list.first)});
      if (aged) record_note(*this, kAgeNote);
    } else if (stmt.is_word(1, "appui")) {
      acc.def.events.emplace_back(PhaseActivateSupports{});
    } else {
      return Err{block_error(block, "ACTIVER takes BARRE and a list of bars, or APPUI, not " + token_shown(stmt, 1))};
    }
  } else if (first == "noeud" || first == "barre" || first == "appui" || first == "cable") {
    // Reached only outside a CHARG, where these words would be geometry or load rows put in the
    // wrong place.
    return Err{block_error(block, vlx_text::format("{} is a command of the deck, not an event of a PHASAGE block -- "
                                                   "loads go in a CHARG ... FIN inside it, and a line FIN ends the "
                                                   "block",
                                                   upper_word(first)))};
  } else {
    // Any other verb, DESACTIVER included, leaves a note and no event, and the block stays open.
    record_note(*this, verb_note(stmt.text(0)));
  }
  return Unit{};
}

// Moves the definition with its events into phasages and closes the block. Without an open block
// it does nothing, so a second call is harmless.
void Builder::flush_phasage() {
  if (!phasage) return;
  // An inner CHARG without its FIN is dropped with its rows.
  phasages.push_back(std::move(phasage->def));
  phasage.reset();
}

}  // namespace vlx_rk5
