// The two entries of the legacy-deck pipeline and the end-of-deck closing.
#include "rk5/driver.hpp"

#include <algorithm>

#include "rk5/builder.hpp"
#include "rk5/lexer.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;

// Pairs a builder error with an optional source line; an empty line makes text() print the error
// without a line prefix.
DriverError parse_error(std::optional<size_t> line, BuildError e) {
  DriverError d{DriverError::Kind::Parse};
  d.line = line;
  d.error = std::move(e);
  return d;
}

// Closes what the deck left open, in a fixed order.  Blocks of kinds that are
// not closed here are dropped with the builder.
BuildStatus close_deck(Builder& b) {
  // A failure in either of the first two flushes ends the closing at once, so nothing below it
  // runs and the run returns an error instead of a deck.
  VLX_TRY(var, b.flush_pending_var());
  (void)var;
  VLX_TRY(pse, b.flush_pending_cara_pse());
  (void)pse;
  b.flush_pending_cara_plain();
  // A stiffness list still pending here has fewer terms than announced, and a partial one has no
  // usable meaning, so it is an error rather than a dropped block.
  if (b.pending_el)
    return vlx_base::Err{BuildError::malformed(
        "appui-el", vlx_text::format("APPUI ... EL stiffness incomplete at end of deck: expected {} terms, got {}",
                                     b.pending_el->expected, b.pending_el->terms.size()))};
  b.finish_spectre();
  (void)b.finish_resp();  // a response without its spectrum is dropped
  b.flush_amortissement();
  b.flush_accelerogram();
  if (b.resu_view) {
    // Moving out of the optional leaves it engaged with a moved-from value, so the reset is what
    // marks the view as closed.
    b.resu_views.push_back(std::move(*b.resu_view));
    b.resu_view.reset();
  }
  if (b.env_accum) {
    EnvAccum& acc = *b.env_accum;
    b.env_defs.push_back(EnvDef{std::move(acc.title), std::move(acc.terms), acc.id, acc.comb});
    b.env_accum.reset();
  }
  b.flush_materiau();
  b.flush_prec();
  b.flush_cable();
  b.flush_phasage();
  b.finalize_exposition();
  b.flush_tablier();
  // Open SECTION, ACIER, ARMATURE, FEU and INCENDIE blocks are dropped.
  return vlx_base::Unit{};
}

// Must be the last use of the builder: the Deck base is moved out of it, which leaves its records
// in a moved-from state.
Deck into_deck(Builder& b) {
  // Armature references recorded by CARA: the last pair for a section wins.
  for (const auto& [section, armature] : b.section_armatures) {
    // Only the first fire section with this id is updated, and a pair naming an unknown section is
    // ignored.
    auto it = std::find_if(b.fire_sections.begin(), b.fire_sections.end(),
                           [&](const FireSectionDef& f) { return f.id == section; });
    if (it != b.fire_sections.end()) it->armature = armature;
  }
  return std::move(static_cast<Deck&>(b));
}

}  // namespace

std::string DriverError::text() const {
  switch (kind) {
    case Kind::Io: return "i/o error on " + path + ": " + message;
    case Kind::Parse:
      return "parse error: " + (line ? vlx_text::format("line {}: {}", *line, error.text()) : error.text());
    case Kind::LireTooDeep: return vlx_text::format("LIRE nested deeper than {}: {}", kMaxLireDepth, path);
    case Kind::LireCycle: return "LIRE cycle through " + path;
    case Kind::MalformedLire: return "malformed LIRE: " + message;
    // Dereferences line unchecked, so whoever builds a LineTooLong error must set it, as
    // run_rk5_str_inner does.
    case Kind::LineTooLong: return vlx_text::format("line {} is {} chars (rk5.par lmax = {})", *line, chars, lmax);
  }
  return {};
}

DriverResult<Deck> run_rk5_str_inner(std::string_view text, const std::string& base_dir, const Rk5Par& par,
                                     bool lenient, vlx_base::StopCheck& stop) {
  // Both are shared by the whole include expansion: the set carries the visited files, and the
  // budget limits the total text rather than each file.
  std::set<std::string> visited;
  size_t budget = kMaxDeckBytes;
  VLX_TRY(expanded, expand_includes(text, base_dir, 0, visited, budget));

  if (auto [line, count] = first_long_line(expanded, par.lmax); line != 0) {
    DriverError e{DriverError::Kind::LineTooLong};
    e.line = line, e.chars = count, e.lmax = par.lmax;
    return Err{e};
  }
  const bool prefixed = par.option.has_value();
  std::string source = prefixed ? "option " + *par.option + "\n" + expanded : std::move(expanded);
  auto adjust = [&](size_t line) { return prefixed && line > 1 ? line - 1 : line; };

  auto lexed_r = lex_owned(std::move(source));
  if (!lexed_r.ok()) {
    LexError le = std::move(lexed_r).error();
    // Copied first because argument evaluation order is unspecified: the call below could move the
    // error out before its line was read.
    const size_t line = le.line;
    if (le.left_open != 0) le.left_open = adjust(le.left_open);
    return Err{parse_error(adjust(line), BuildError::from(std::move(le)))};
  }
  Lexed lexed = std::move(lexed_r).value();
  // Built on the token array and pool of lexed, which must therefore stay alive and unchanged
  // while the statements run.
  const Toks toks(lexed.tokens.data(), lexed.tokens.size(), &lexed.pool);

  Env env;
  (void)env.set_scalar("pi", 3.141592653589793);
  Builder b(std::move(env), lenient);
  b.option_line = prefixed;
  b.stop = &stop;
  // Evaluated only after a failure, so it reports the line the builder holds at that moment; for a
  // closing error that is whatever line execution left behind.
  auto located = [&]() -> std::optional<size_t> {
    if (!b.current_line) return std::nullopt;
    return adjust(*b.current_line);
  };
  auto ran = b.exec(toks);
  if (!ran.ok()) return Err{parse_error(located(), std::move(ran).error())};
  auto closed = close_deck(b);
  if (!closed.ok()) return Err{parse_error(located(), std::move(closed).error())};
  return into_deck(b);
}

DriverResult<Deck> run_rk5_lenient(const std::string& path, vlx_base::StopCheck& stop) {
  auto text = read_text_lenient(path);
  if (!text.ok()) return Err{DriverError::io(path, text.error().message())};
  const std::string dir = path_parent(path).value_or(std::string());
  const std::string base = dir.empty() ? "." : dir;
  VLX_TRY(par, Rk5Par::load_from_dir(base));
  // Settings without an option get plane here, so on this path the option line is always
  // prepended.
  if (!par.option) par.option = "plane";
  return run_rk5_str_inner(*text, base, par, true, stop);
}

}  // namespace vlx_rk5
