// MATERIAU, PREC and CABLE blocks of the converter path: a concrete with its
// creep and shrinkage code (and the elastic material it gives the model), a
// prestressing steel and a tendon, each recorded when its block closes.
#include <algorithm>
#include <cmath>

#include "rk5/block_header.hpp"
#include "rk5/block_lines.hpp"
#include "rk5/builder.hpp"
#include "rk5/list.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// Recorded once per line that contains T_THERM. That word ends the reading of its line, so the
// parameters after it are neither checked nor stored.
constexpr const char* kThermNote =
    "MATERIAU T_THERM (heat-of-hydration treatment: FCMP/LAMBDA/DTP/THETA early-age maturity) not lowered -- the "
    "emitted vantelorix.Concrete uses the standard code aging; for the measured cure profile set the Concrete "
    "maturity (tpa/theta_max) explicitly.";

// LG_GAINE and PAS_CABLE share this note, and the values on their lines are not read.
constexpr const char* kGaineNote =
    "CABLE LG_GAINE / PAS_CABLE (sheath length / trace discretization) not lowered -- the converter emits one "
    "vantelorix.Tendon per spanned bar from the passage-point trace; set the duct discretization on the vantelorix "
    "tendon if needed.";

// Brings the short and long spellings of a code to one name, so later comparisons need only the
// long one. The word must already be in lower case.
std::string code_word(const std::string& w) {
  if (w == "ceb" || w == "ceb90") return "ceb90";
  if (w == "fib" || w == "fib2010") return "fib2010";
  if (w == "bpel" || w == "bpel91") return "bpel91";
  return w;  // ec2, bpel_bl and any other word as it stands
}

// A tendon stands for at least one unit: 0, a negative count and 1 all give 1, while 4 stays 4.
int64_t simul_count(double k) {
  const int64_t n = to_i64_rounded(k);
  return n < 2 ? 1 : n;
}

}  // namespace

// ---- MATERIAU ------------------------------------------------------------------

BuildStatus Builder::cmd_materiau(const Toks& args) {
  // The accumulator is filled on the side and moved in at the end, so a header that cannot be read
  // leaves `materiau` as it was.
  VLX_TRY(h, read_block_header(*this, args));
  MaterialAccum acc;
  acc.def.id = h.id;
  acc.def.name = std::move(h.name);
  materiau = std::move(acc);
  return Unit{};
}

BuildStatus Builder::process_materiau_line(const Toks& stmt) {
  if (stmt.empty()) return Unit{};
  // FIN is tested before the block is used and hands over to flush_materiau, which empties
  // `materiau`. All the code below dereferences it and needs an open block.
  if (stmt.is_word(0, "fin")) {
    flush_materiau();
    return Unit{};
  }
  const BlockName block{"materiau", materiau->def.id};
  constexpr std::string_view reads =
      "it reads H, RO, RH, UU, FCK, TEMP, RHO_FEU, EMISSIVITE with a value, E with a code word, CIMENT R/N/L, "
      "GRANULAT CAL/SIL, FLUAGE, RETRAIT, T_THERM";
  // What this line gives; applied only once the whole line has been read.
  std::optional<double> h0, rho, rh, moisture, fck, temp, rho_fire, emissivity;
  std::optional<std::string> code, cement, aggregate;
  bool creep = false, shrinkage = false, therm = false;
  size_t i = 0;
  // T_THERM stops the loop, but what stood before it on the line is still applied below.
  while (i < stmt.size() && !therm) {
    if (stmt.kind(i) != Tok::Ident) return Err{unread_token(stmt, i, block, reads)};
    const std::string w = lower_word(stmt.text(i));
    // The words that take exactly one number share one path: the chain picks the local to fill,
    // and a null pointer sends the word on to the branches for code words and flags.
    std::optional<double>* slot = w == "h"            ? &h0
                                  : w == "ro"         ? &rho
                                  : w == "rh"         ? &rh
                                  : w == "uu"         ? &moisture
                                  : w == "fck"        ? &fck
                                  : w == "temp"       ? &temp
                                  : w == "rho_feu"    ? &rho_fire
                                  : w == "emissivite" ? &emissivity
                                                      : nullptr;
    if (slot) {
      VLX_TRY(v, block_value(*this, stmt, i + 1, block, w));
      *slot = v.first;
      i = v.second;
      continue;
    }
    // The operand word of E, CIMENT and GRANULAT.
    const auto operand = [&](size_t j) -> std::optional<std::string> {
      if (j < stmt.size() && stmt.kind(j) == Tok::Ident) return lower_word(stmt.text(j));
      return std::nullopt;
    };
    if (w == "e") {
      // An optional FEU between E and its word is stepped over and leaves no trace in the result.
      size_t j = i + 1;
      if (stmt.is_word(j, "feu")) ++j;
      const auto word = operand(j);
      if (!word)
        return Err{block_error(block, "E takes the word of the creep and shrinkage code (EC2, CEB90, FIB2010, BPEL91, "
                                      "BPEL_BL); the modulus comes from FCK")};
      // i now stands on the operand. For `E FCK 40` the loop goes round without stepping past it,
      // so FCK is read as a keyword with its value 40. For `E EC2` the step at the bottom passes
      // the operand, and MPA is passed the same way without changing the code.
      i = j;
      if (*word == "fck") continue;  // E FCK: the modulus from FCK, read next
      if (*word != "mpa") code = code_word(*word);
    } else if (w == "ciment") {
      const auto word = operand(i + 1);
      if (!word || (*word != "r" && *word != "l" && *word != "n"))
        return Err{block_error(block, "CIMENT takes R (rapid), N (normal) or L (slow), not " + token_shown(stmt, i + 1))};
      cement = *word == "r" ? "rapid" : *word == "l" ? "slow" : "normal";
      // Steps over the operand. The shared step at the end of the loop then passes to the next
      // keyword.
      ++i;
    } else if (w == "granulat") {
      const auto word = operand(i + 1);
      const bool cal = word && (*word == "cal" || *word == "calcaire" || *word == "calcareous");
      // Any word that begins with SIL is accepted as siliceous, while the calcareous side takes
      // three exact spellings.
      if (!cal && !(word && word->rfind("sil", 0) == 0))
        return Err{block_error(block, "GRANULAT takes CAL (calcareous) or SIL (siliceous), not " +
                                          token_shown(stmt, i + 1))};
      aggregate = cal ? "calcareous" : "siliceous";
      ++i;
    } else if (w == "fluage") {
      creep = true;
    } else if (w == "retrait") {
      shrinkage = true;
    } else if (w == "t_therm") {
      therm = true;
    } else {
      return Err{unread_token(stmt, i, block, reads)};
    }
    ++i;
  }
  // Only what this line gave is written, so a block may spread its values over several lines and a
  // later line replaces an earlier value. The creep and shrinkage flags can be switched on but not
  // off again.
  MaterialAccum& acc = *materiau;
  MaterialDef& d = acc.def;
  if (h0) d.h0 = h0;
  if (rho) acc.rho = rho;
  if (rh) d.rh = rh;
  if (moisture) d.moisture_pct = moisture;
  if (fck) d.fck = *fck;
  if (temp) d.alpha_temp = temp;
  if (rho_fire) d.rho_fire = rho_fire;
  if (emissivity) d.emissivity = emissivity;
  if (code) d.code = *code;
  if (cement) d.cement = *cement;
  if (aggregate) d.aggregate = aggregate;
  if (creep) d.creep = true;
  if (shrinkage) d.shrinkage = true;
  if (therm) record_note(*this, kThermNote);
  return Unit{};
}

void Builder::flush_materiau() {
  if (!materiau) return;
  // The definition is moved out and the block closed first, so the rest works on a local and a
  // second call finds nothing to do.
  MaterialAccum acc = std::move(*materiau);
  materiau.reset();
  vlx_model::Material m;
  m.id = acc.def.id;
  // The name is copied, not moved, because acc.def goes whole into `materials` at the end.
  m.name = acc.def.name;
  // The mean modulus in MPa, from a mean strength taken as fck + 8: fck = 30 gives 22000 ×
  // 3.8^0.3, about 32 800. A block without a positive FCK gets 35000.
  m.e = acc.def.fck > 0 ? 22000.0 * std::pow((acc.def.fck + 8.0) / 10.0, 0.3) : 35000.0;
  m.nu = 0.2;
  m.g_dyn = 9.81;
  m.rho = acc.rho;
  m.alpha_temp = acc.def.alpha_temp;
  // A material CONS created under this id keeps its bars under a new id.
  move_cons_material(m.id);
  // Erasing before the push leaves one elastic material per id, the one from the latest block. It
  // has to come after move_cons_material, or the material that CONS made under this id would be
  // deleted while its bars still need it.
  std::erase_if(model.materials, [&](const vlx_model::Material& o) { return o.id == m.id; });
  model.materials.push_back(std::move(m));
  materials.push_back(std::move(acc.def));
}

// ---- PREC ----------------------------------------------------------------------

BuildStatus Builder::cmd_prec_open(const Toks& args) {
  return open_named_block(*this, args, prec);
}

BuildStatus Builder::process_prec_line(const Toks& stmt) {
  // Reads into locals and copies them to the open block only at the end, so a line that fails
  // halfway changes nothing. Except for FIN and empty lines, `prec` must be set.
  if (stmt.empty()) return Unit{};
  if (stmt.is_word(0, "fin")) {
    flush_prec();
    return Unit{};
  }
  const BlockName block{"prec", prec->id};
  constexpr std::string_view reads =
      "it reads E, RG, R1000, SECTION, TENSION with a value, and PRETENSION with its law word, COEF and LG_SCEL";
  std::optional<double> e, rg, r1000, sect, tension, lg_scel, lg_scel_1, coef;
  std::optional<std::string> law;
  size_t i = 0;
  while (i < stmt.size()) {
    if (stmt.kind(i) != Tok::Ident) return Err{unread_token(stmt, i, block, reads)};
    const std::string w = lower_word(stmt.text(i));
    if (w == "pretension") {
      // PRETENSION as the last word is accepted and sets no law. The values read before it on the
      // line are still applied.
      if (i + 1 >= stmt.size()) break;
      if (stmt.kind(i + 1) != Tok::Ident)
        return Err{block_error(block, "PRETENSION takes the word of its bond law, not " + token_shown(stmt, i + 1))};
      law = lower_word(stmt.text(i + 1));
      const bool bilinear = law->size() > 4 && law->rfind("bilin", 0) == 0;
      size_t k = i + 2;
      // From here to the end of the line only COEF and LG_SCEL are known, so steel values such as
      // E or RG have to stand before PRETENSION.
      while (k < stmt.size()) {
        if (stmt.is_word(k, "coef")) {
          VLX_TRY(v, block_value(*this, stmt, k + 1, block, "coef"));
          coef = v.first;
          k = v.second;
        } else if (stmt.is_word(k, "lg_scel")) {
          VLX_TRY(v, block_value(*this, stmt, k + 1, block, "lg_scel"));
          k = v.second;
          // A law word starting with BILIN takes two lengths, the first going to lg_scel_1 and the
          // second to lg_scel. `LG_SCEL 0.4 1.2` thus gives 0.4 and 1.2, while another law reads a
          // single value into lg_scel.
          if (bilinear) {
            VLX_TRY(second, block_value(*this, stmt, k, block, "lg_scel"));
            lg_scel_1 = v.first;
            lg_scel = second.first;
            k = second.second;
          } else {
            lg_scel = v.first;
          }
        } else {
          return Err{unread_token(stmt, k, block, "after PRETENSION and its law word it reads COEF and LG_SCEL")};
        }
      }
      break;
    }
    std::optional<double>* slot = w == "e"         ? &e
                                  : w == "rg"      ? &rg
                                  : w == "r1000"   ? &r1000
                                  : w == "section" ? &sect
                                  : w == "tension" ? &tension
                                                   : nullptr;
    if (!slot) return Err{unread_token(stmt, i, block, reads)};
    VLX_TRY(v, block_value(*this, stmt, i + 1, block, w));
    *slot = v.first;
    i = v.second;
  }
  // Values missing from this line keep what earlier lines of the block set.
  PrecDef& d = *prec;
  if (e) d.e = e;
  if (rg) d.rg = rg;
  if (r1000) d.r1000 = r1000;
  if (sect) d.section = sect;
  if (tension) d.tension = tension;
  if (law) d.pretension = law;
  if (lg_scel) d.lg_scel = lg_scel;
  if (lg_scel_1) d.lg_scel_1 = lg_scel_1;
  if (coef) d.coef = coef;
  return Unit{};
}

void Builder::flush_prec() {
  if (!prec) return;
  precs.push_back(std::move(*prec));
  // Moving the contents out leaves the optional engaged, so it takes the reset to mark the block
  // as closed.
  prec.reset();
}

// ---- CABLE ---------------------------------------------------------------------

BuildStatus Builder::cmd_cable_open(const Toks& args) {
  VLX_TRY(h, read_block_header(*this, args, false));
  CableAccum acc;
  acc.def.id = h.id;
  cable = std::move(acc);
  return Unit{};
}

BuildStatus Builder::process_cable_line(const Toks& stmt) {
  if (stmt.empty()) return Unit{};
  CableAccum& acc = *cable;
  const BlockName block{"cable", acc.def.id};
  constexpr std::string_view reads =
      "its lines are PREC, SIMUL, BARRE, TRACE, LG_GAINE, PAS_CABLE and, after TRACE, the rows X x Y e [Z z]";
  if (stmt.kind(0) != Tok::Ident) return Err{unread_token(stmt, 0, block, reads)};
  const std::string first = lower_word(stmt.text(0));
  if (first == "fin") {
    flush_cable();
    return Unit{};
  }
  // Nothing may follow what a line reads.
  const auto whole = [&](size_t end, std::string_view what) -> BuildStatus {
    // The callers run this check before they write to the block, so a line with a stray token at
    // its end is refused whole.
    if (end < stmt.size()) return Err{unread_token(stmt, end, block, what)};
    return Unit{};
  };
  if (first == "x" || first == "y" || first == "z") {
    if (!acc.in_trace)
      return Err{block_error(block, "a trace row before the line TRACE -- write TRACE above the rows X x Y e")};
    std::array<double, 3> p{0, 0, 0};
    // Tells a coordinate that was not written from one written as 0. It serves to refuse repeats
    // and a missing X, while Y and Z may be left out and are then 0.
    std::array<bool, 3> given{false, false, false};
    size_t i = 0;
    while (i < stmt.size()) {
      // A token that is not an identifier becomes an empty word and so meets the same error as an
      // unknown letter.
      const std::string w = stmt.kind(i) == Tok::Ident ? lower_word(stmt.text(i)) : std::string();
      if (w != "x" && w != "y" && w != "z")
        return Err{unread_token(stmt, i, block, "a trace row reads X, Y and Z, each with a value")};
      const size_t axis = static_cast<size_t>(w[0] - 'x');
      if (given[axis]) return Err{block_error(block, "a trace row gives " + upper_word(w) + " twice")};
      VLX_TRY(v, block_value(*this, stmt, i + 1, block, w));
      p[axis] = v.first, given[axis] = true;
      i = v.second;
    }
    if (!given[0]) return Err{block_error(block, "a trace row without its X")};
    // Rows are read by their X whatever their order: two rows at one X
    // with different values would be a step of the tendon, which no tendon
    // makes, and which of them comes first is not written anywhere.
    const auto [at, fresh] = acc.row_at.try_emplace(p[0], acc.def.trace.size());
    if (!fresh) {
      const auto& first_row = acc.def.trace[at->second];
      // All three coordinates must match. After `X 5 Y 2`, a second `X 5 Y 2` is passed over,
      // while `X 5 Y 3` is refused with the deck line of the first row.
      if (first_row == p) return Unit{};  // a row written twice is one row
      return Err{BuildError::malformed(
          "cable", vlx_text::format("CABLE {}: the trace row X {} Y {} shares its X with the row of line {} (Y {}) -- "
                                    "a tendon cannot step, and the rows are read by their X whatever their order; "
                                    "write one row per X",
                                    acc.def.id, p[0], p[1], acc.def.trace_lines[at->second], first_row[1]))};
    }
    acc.def.trace.push_back(p);
    // trace_lines runs parallel to trace, one deck line per row, and the clash message above looks
    // it up by the same index. Anything that adds or moves rows must treat both.
    acc.def.trace_lines.push_back(deck_line());
    return Unit{};
  }
  if (first == "prec") {
    VLX_TRY(p, block_value(*this, stmt, 1, block, "prec"));
    std::optional<int64_t> simul;
    size_t k = p.second;
    if (stmt.is_word(k, "simul")) {
      VLX_TRY(sv, block_value(*this, stmt, k + 1, block, "simul"));
      simul = simul_count(sv.first);
      k = sv.second;
    }
    // The whole line is checked before prec and simul are stored. When SIMUL is absent, a count
    // from an earlier line stays.
    VLX_TRY(done, whole(k, "PREC takes the steel's PREC block id, then SIMUL and a count"));
    (void)done;
    acc.def.prec = to_i64_rounded(p.first);
    if (simul) acc.def.simul = *simul;
  } else if (first == "simul") {
    VLX_TRY(sv, block_value(*this, stmt, 1, block, "simul"));
    VLX_TRY(done, whole(sv.second, "SIMUL takes a count"));
    (void)done;
    acc.def.simul = simul_count(sv.first);
  } else if (first == "barre") {
    VLX_TRY(list, read_list(stmt.from(1), Ids::Bars));
    // read_list got the statement without its first word, so its end position is one short. For
    // `BARRE 1 A 4` it stops at 3, and 3 + 1 is the end of the full statement.
    VLX_TRY(done, whole(1 + list.second, "BARRE takes a list of bars"));
    (void)done;
    // A second BARRE line replaces the list of the first and does not add to it.
    acc.def.bars = ids_rounded(list.first);
  } else if (first == "trace") {
    VLX_TRY(done, whole(1, "TRACE stands alone on its line, its rows X x Y e below it"));
    (void)done;
    // The flag stays set until the block closes, so trace rows may also follow other lines such as
    // SIMUL or BARRE.
    acc.in_trace = true;
  } else if (first == "lg_gaine" || first == "pas_cable") {
    record_note(*this, kGaineNote);
  } else {
    return Err{unread_token(stmt, 0, block, reads)};
  }
  return Unit{};
}

void Builder::flush_cable() {
  if (!cable) return;
  // The trace in increasing X (its rows hold one X each).
  CableDef& def = cable->def;
  // Indices are sorted instead of the rows, so that one order can be applied to trace and
  // trace_lines alike. Rows at X 5, 0, 2 give the order 1, 2, 0. No two rows share an X, so there
  // are no ties for std::sort to leave in an open order.
  std::vector<size_t> order(def.trace.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return def.trace[a][0] < def.trace[b][0]; });
  std::vector<std::array<double, 3>> trace;
  std::vector<uint32_t> lines;
  trace.reserve(order.size()), lines.reserve(order.size());
  for (size_t k : order) trace.push_back(def.trace[k]), lines.push_back(def.trace_lines[k]);
  def.trace = std::move(trace);
  def.trace_lines = std::move(lines);
  // `def` refers into `cable`, so the reset has to come after this move.
  cables.push_back(std::move(def));
  cable.reset();
}

}  // namespace vlx_rk5
