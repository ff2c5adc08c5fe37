// Dynamics blocks of the converter path: response spectra (EN 1998-1 shapes
// or tables), spectral response definitions, accelerograms and damping sets.
// Nothing is computed from them; each closes into a record of the Deck.
#include <cmath>

#include "rk5/block_lines.hpp"
#include "rk5/builder.hpp"
#include "rk5/dynamics_readers.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

BuildError bad(const char* what, std::string message) { return BuildError::malformed(what, std::move(message)); }

// A token as messages show it: a word lowercased, anything else in its debug
// form, "None" past the end.
std::string shown(const Toks& t, size_t i) {
  if (i >= t.size()) return "None";
  return t.kind(i) == Tok::Ident ? lower_word(t.text(i)) : t.debug(i);
}

constexpr double kTwoThirds = 2.0 / 3.0;

}  // namespace

// Opens the block that the following lines fill: REPONSE after the number selects a response
// definition, and anything else a spectrum. The rounded number becomes the record's id.
BuildStatus Builder::cmd_spectre(const Toks& args) {
  VLX_TRY(n, take_expr(args, 0));
  const int64_t id = to_i64_rounded(n.first);
  if (args.is_word(n.second, "reponse")) {
    ReponseAccum r;
    r.id = id;
    reponse = r;
  } else {
    SpectreAccum s;
    s.id = id;
    spectre = std::move(s);
  }
  return Unit{};
}

// Turns one HORIZONTAL or VERTICAL line into one component of the open spectrum. Direction is 1
// for X, 2 for Y, 3 for vertical, and 0 for a horizontal line that names no axis. Needs an open
// spectrum, since the accumulator is dereferenced unchecked.
BuildStatus Builder::spectre_component(const Toks& stmt) {
  SpectreAccum& acc = *spectre;
  const bool vertical = stmt.is_word(0, "vertical");
  uint8_t direction = vertical ? 3 : 0;
  size_t i = 1;
  if (!vertical && stmt.is_word(1, "x")) direction = 1, i = 2;
  else if (!vertical && stmt.is_word(1, "y")) direction = 2, i = 2;
  // Values for keywords the line leaves out. The factors default to 1, so omitting them scales
  // nothing, while a missing AX leaves a zero acceleration.
  double ag = 0, s = 1, st = 1, eta = 1, q = 1, beta = 0.2, alpha = 2.5, gamma = kTwoThirds;
  std::vector<double> periods;
  while (i < stmt.size()) {
    if (stmt.kind(i) != Tok::Ident) return Err{bad("spectre", "expected a keyword, got " + stmt.debug(i))};
    const std::string w = lower_word(stmt.text(i));
    if (w == "periode") {
      ++i;
      // PERIODE takes values up to the next word, so its length is open and a value starting with
      // a word would end the list. The index stops on that word, which the outer loop then reads
      // as a keyword.
      while (i < stmt.size() && stmt.kind(i) != Tok::Ident) {
        VLX_TRY(v, take_expr(stmt, i));
        periods.push_back(v.first);
        i = v.second;
      }
      continue;
    }
    VLX_TRY(v, take_expr(stmt, i + 1));
    if (auto e = comma_after(stmt, v.second, "spectre", w)) return Err{std::move(*e)};
    i = v.second;
    // The value has been read by now, so an unknown keyword with no valid value after it reports
    // the value error instead of this one.
    if (w == "q") q = v.first;
    else if (w == "s") s = v.first;
    else if (w == "ax") ag = v.first;
    else if (w == "st") st = v.first;
    else if (w == "eta") eta = v.first;
    else if (w == "beta") beta = v.first;
    else if (w == "alpha") alpha = v.first;
    else if (w == "gamma") gamma = v.first;
    else return Err{bad("spectre", "unknown EUROCODE keyword '" + w + "'")};
  }
  // Periods beyond the third are accepted, but only the first three are stored; the extra ones
  // merely set the custom flag below.
  if (periods.size() < 3)
    return Err{bad("spectre", vlx_text::format("EUROCODE PERIODE needs at least tb tc td, got {}", periods.size()))};
  // S enters the amplification of horizontal components only. With S 1.15 and ST 1.2 a horizontal
  // line gets 1.38 and a vertical one 1.2.
  const double amp = vertical ? st : st * s;
  const bool design = acc.kind == 2;
  // Marks a shape that the stored numbers do not describe by themselves. A horizontal line with
  // three periods and the default ALPHA stays false, while ALPHA 2.8 or a fourth period makes it
  // true. GAMMA counts only for a design spectrum, and neither ALPHA nor GAMMA is stored.
  const bool custom = vertical || periods.size() != 3 || std::fabs(alpha - 2.5) > 1e-9 ||
                      (design && std::fabs(gamma - kTwoThirds) > 1e-9);
  // Kind 2, set by EUROCODE REDUIT, stores q; the other kinds store eta. The weight is multiplied
  // in as it stands now, so POND 2 followed by AX 1.5 stores 3.0, and a POND line after this one
  // does not change the component.
  if (design)
    acc.components.emplace_back(
        SpectrumDesign{ag * acc.pond, amp, periods[0], periods[1], periods[2], q, beta, custom, direction});
  else
    acc.components.emplace_back(
        SpectrumElastic{ag * acc.pond, amp, periods[0], periods[1], periods[2], eta, beta, custom, direction});
  return Unit{};
}

// Handles one line of an open spectrum. The EUROCODE or ACCELERATION line sets the kind that later
// component lines and the closing depend on, so it has to precede them.
BuildStatus Builder::process_spectre_line(const Toks& stmt) {
  if (stmt.empty() || stmt.kind(0) != Tok::Ident) return Err{bad("spectre", "unexpected " + shown(stmt, 0))};
  SpectreAccum& acc = *spectre;
  const std::string first = lower_word(stmt.text(0));
  if (first == "fin") {
    // Closing resets the optional that acc refers to, so acc must not be used after this call.
    finish_spectre();
  } else if (first == "pond") {
    VLX_TRY(v, sole_value(*this, stmt, 1, "spectre", "pond"));
    acc.pond = v;
  } else if (first == "beta") {
    // A value that cannot be read is passed over without an error, and zero needs no note because
    // the local frame then matches the global axes.
    if (auto v = take_expr(stmt, 1); v.ok() && v->first != 0.0)
      record_note(*this, vlx_text::format("SPECTRE BETA={} (off-axis local spectrum frame) is not represented -- the "
                                          "converted response spectrum excites along the global axes.",
                                          v->first));
  } else if (first == "periode") {
    VLX_TRY(t, take_expr(stmt, 1));
    // Column 0 is the period and columns 1 to 3 are the X, Y and Z accelerations. PERIODE 0.2 AX
    // 1.5 AZ 0.9 gives {0.2, 1.5, 0, 0.9}, so an axis left out counts as zero.
    std::array<double, 4> row{t.first, 0, 0, 0};
    size_t i = t.second;
    while (i < stmt.size()) {
      if (stmt.kind(i) != Tok::Ident) return Err{bad("spectre", "expected AX/AY/AZ, got " + stmt.debug(i))};
      const std::string w = lower_word(stmt.text(i));
      VLX_TRY(v, take_expr(stmt, i + 1));
      i = v.second;
      if (w == "ax") row[1] = v.first;
      else if (w == "ay") row[2] = v.first;
      else if (w == "az") row[3] = v.first;
      else return Err{bad("spectre", "unknown ACCELERATION keyword '" + w + "'")};
    }
    // Rows are collected whatever the kind, but the closing uses them only when the kind is 3.
    acc.rows.push_back(row);
  } else if (first == "acceleration") {
    acc.kind = 3;
  } else if (first == "eurocode") {
    acc.kind = stmt.is_word(1, "reduit") ? 2 : 1;
  } else if (first == "horizontal" || first == "vertical") {
    return spectre_component(stmt);
  } else {
    return Err{bad("spectre", "unexpected keyword '" + first + "'")};
  }
  return Unit{};
}

// Does nothing without an open spectrum, so it can be called both on FIN and at the end of the
// deck. A spectrum without components is still recorded.
void Builder::finish_spectre() {
  if (!spectre) return;
  SpectreAccum acc = std::move(*spectre);
  spectre.reset();
  SpectrumDef def{acc.id, std::move(acc.components)};
  // Splits the rows into one table per axis, using the direction as the column index. With POND 2
  // the row {0.2, 1.5, 0, 0.9} adds (0.2, 3.0) to X, (0.2, 0) to Y and (0.2, 1.8) to Z. The weight
  // is applied here, so for tables the last POND of the block counts.
  if (acc.kind == 3 && !acc.rows.empty())
    for (uint8_t dir = 1; dir <= 3; ++dir) {
      SpectrumTable table;
      table.direction = dir;
      for (const auto& r : acc.rows) table.rows.emplace_back(r[0], r[dir] * acc.pond);
      def.components.emplace_back(std::move(table));
    }
  spectra.push_back(std::move(def));
}

// Handles one line of an open response. If several rule words appear, the last one wins.
BuildStatus Builder::process_resp_line(const Toks& stmt) {
  if (stmt.empty() || stmt.kind(0) != Tok::Ident) return Err{bad("spectre reponse", "unexpected " + shown(stmt, 0))};
  ReponseAccum& acc = *reponse;
  const std::string first = lower_word(stmt.text(0));
  // A response closed by FIN without a spectrum reference is passed on as an error, whereas the
  // end-of-deck closing ignores that result.
  if (first == "fin") return finish_resp();
  if (first == "spectre") {
    VLX_TRY(v, sole_value(*this, stmt, 1, "spectre reponse", "spectre"));
    acc.spectre = to_i64_rounded(v);
  } else if (first == "lin") {
    acc.rule = ModalRule::Lin;
  } else if (first == "srss") {
    acc.rule = ModalRule::Srss;
  } else if (first == "cqc") {
    acc.rule = ModalRule::Cqc;
  } else if (first == "pond") {
    // Works on a copy, so a line that fails halfway leaves the stored weights untouched, and axes
    // not named keep their earlier weight.
    std::array<double, 3> pond = acc.pond;
    size_t i = 1;
    while (i < stmt.size()) {
      if (stmt.kind(i) != Tok::Ident) return Err{bad("spectre reponse", "expected X/Y/Z, got " + stmt.debug(i))};
      const std::string axis = lower_word(stmt.text(i));
      if (axis != "x" && axis != "y" && axis != "z")
        return Err{bad("spectre reponse", "POND axis must be X/Y/Z, got '" + axis + "'")};
      VLX_TRY(v, take_expr(stmt, i + 1));
      // The axis check above guarantees x, y or z, so the subtraction yields index 0, 1 or 2.
      pond[static_cast<size_t>(axis[0] - 'x')] = v.first;
      i = v.second;
    }
    acc.pond = pond;
  } else {
    return Err{bad("spectre reponse", "unexpected keyword '" + first + "'")};
  }
  return Unit{};
}

// Succeeds without effect when no response is open. The accumulator is reset before the reference
// is checked, so a response lacking one does not stay open after the error. SRSS applies when no
// rule was given.
BuildStatus Builder::finish_resp() {
  if (!reponse) return Unit{};
  ReponseAccum acc = *reponse;
  reponse.reset();
  if (!acc.spectre) return Err{bad("spectre reponse", vlx_text::format("response {} has no SPECTRE reference", acc.id))};
  responses.push_back(ResponseDef{acc.id, *acc.spectre, acc.pond, acc.rule.value_or(ModalRule::Srss)});
  return Unit{};
}

BuildStatus Builder::cmd_accelerogram(const Toks& args) {
  VLX_TRY(n, take_expr(args, 0));
  AccelAccum acc;
  acc.def.id = to_i64_rounded(n.first);
  accelerogramme = std::move(acc);
  return Unit{};
}

// Handles one line of an open accelerogram. Component lines count only after an ACCELERATION line;
// before it, AX, AY and AZ end in the unexpected keyword error.
BuildStatus Builder::process_accel_line(const Toks& stmt) {
  if (stmt.empty() || stmt.kind(0) != Tok::Ident) return Err{bad("accelerogramme", "unexpected " + shown(stmt, 0))};
  AccelAccum& acc = *accelerogramme;
  const std::string first = lower_word(stmt.text(0));
  if (first == "fin") {
    flush_accelerogram();
  } else if (first == "acceleration") {
    acc.acceleration = true;
  } else if (acc.acceleration && (first == "ax" || first == "ay" || first == "az")) {
    std::array<double, 3> sample{0, 0, 0};
    // Starts at 0, not 1, because the first word is already a component name. AX 0.3 AZ 0.1 gives
    // the sample {0.3, 0, 0.1}.
    size_t i = 0;
    while (i < stmt.size()) {
      if (stmt.kind(i) != Tok::Ident) return Err{bad("accelerogramme", "expected ax/ay/az, got " + stmt.debug(i))};
      const std::string w = lower_word(stmt.text(i));
      VLX_TRY(v, take_expr(stmt, i + 1));
      i = v.second;
      if (w != "ax" && w != "ay" && w != "az")
        return Err{bad("accelerogramme", "unknown acceleration component '" + w + "'")};
      // The second letter selects the axis, so ay goes to index 1; the check above keeps the index
      // within 0 to 2.
      sample[static_cast<size_t>(w[1] - 'x')] = v.first;
    }
    acc.def.samples.push_back(sample);
  } else if (first == "pond" || first == "pas_temps") {
    VLX_TRY(v, sole_value(*this, stmt, 1, "accelerogramme", first));
    (first == "pond" ? acc.def.pond : acc.def.pas_temps) = v;
  } else if (first == "methode") {
    VLX_TRY(scheme, parse_integ_scheme(*this, stmt));
    acc.def.scheme = scheme;
  } else if (first == "beta") {
    if (auto v = take_expr(stmt, 1); v.ok() && v->first != 0.0)
      record_note(*this, vlx_text::format("ACCELEROGRAMME BETA={} (off-axis local ground-motion frame) is not "
                                          "represented -- the converted time history excites along the global axes.",
                                          v->first));
  } else if (first == "reac" || first == "depla" || first == "contr" || first == "press" || first == "contrg" ||
             first == "effort") {
    // Output requests: accepted and ignored.
  } else {
    return Err{bad("accelerogramme", "unexpected keyword '" + first + "'")};
  }
  return Unit{};
}

// Records the accelerogram as it stands, even without samples, and does nothing when none is open.
void Builder::flush_accelerogram() {
  if (!accelerogramme) return;
  accelerograms.push_back(std::move(accelerogramme->def));
  accelerogramme.reset();
}

BuildStatus Builder::cmd_amortissement(const Toks& args) {
  VLX_TRY(n, take_expr(args, 0));
  AmortAccum acc;
  acc.id = to_i64_rounded(n.first);
  amortissement = acc;
  return Unit{};
}

BuildStatus Builder::process_amort_line(const Toks& stmt) {
  if (stmt.empty() || stmt.kind(0) != Tok::Ident) return Err{bad("amortissement", "unexpected " + shown(stmt, 0))};
  AmortAccum& acc = *amortissement;
  const std::string first = lower_word(stmt.text(0));
  if (first == "fin") {
    flush_amortissement();
  } else if (first == "pond") {
    VLX_TRY(v, sole_value(*this, stmt, 1, "amortissement", "pond"));
    acc.pond = v;
  } else if (first == "mode") {
    VLX_TRY(xi, find_ksi(*this, stmt));
    // MODE sets the damping only when none is set yet, so the first ratio stays: KSI 0.05 followed
    // by KSI 0.04 keeps 0.05 and records a note. ENERGIE and AUTOMATIQUE overwrite whatever came
    // before.
    if (!acc.damping) {
      acc.damping = Damping{Damping::Kind::Modal, 0, 0, xi};
    } else if (acc.damping->kind == Damping::Kind::Modal && std::fabs(xi - acc.damping->xi) > 1e-12) {
      record_note(*this, vlx_text::format("AMORTISSEMENT has per-mode damping (MODE ... KSI varies: {}, {}, ...) -- "
                                          "the converter uses a single representative modal xi for the CQC.",
                                          acc.damping->xi, xi));
    }
  } else if (first == "energie") {
    VLX_TRY(xi, find_ksi(*this, stmt));
    acc.damping = Damping{Damping::Kind::Energy, 0, 0, xi};
  } else if (first == "automatique") {
    // alpha belongs to MASSE and beta to RIGIDITE; a word left out gives a zero coefficient.
    double alpha = 0, beta = 0;
    size_t i = 1;
    while (i < stmt.size()) {
      if (stmt.kind(i) != Tok::Ident) return Err{bad("amortissement", "expected MASSE/RIGIDITE, got " + stmt.debug(i))};
      const std::string w = lower_word(stmt.text(i));
      VLX_TRY(v, take_expr(stmt, i + 1));
      i = v.second;
      if (w == "masse") alpha = v.first;
      else if (w == "rigidite") beta = v.first;
      else return Err{bad("amortissement", "unknown AUTOMATIQUE keyword '" + w + "'")};
    }
    acc.damping = Damping{Damping::Kind::Rayleigh, alpha, beta, 0};
  } else {
    return Err{bad("amortissement", "unexpected keyword '" + first + "'")};
  }
  return Unit{};
}

void Builder::flush_amortissement() {
  if (!amortissement) return;
  AmortAccum acc = *amortissement;
  amortissement.reset();
  // A set closed without any damping line becomes energy damping with a ratio of 0.05.
  damping_sets.push_back(DampingDef{acc.damping.value_or(Damping{Damping::Kind::Energy, 0, 0, 0.05}), acc.id, acc.pond});
}

}  // namespace vlx_rk5
