// The command dispatcher: routes one statement by the open block and by its
// verb, records the NOTE of deferred verbs, and reads ENV blocks.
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

// Position of the `)` matching the `(` at `open`, or the cursor size.
size_t matching_paren(const Toks& toks, size_t open) {
  int depth = 0;
  for (size_t k = open; k < toks.size(); ++k) {
    if (toks.kind(k) == Tok::LParen) ++depth;
    else if (toks.kind(k) == Tok::RParen && --depth == 0) return k;
  }
  return toks.size();
}

EnvSource source_of(std::string_view w) {
  if (w == "charg") return EnvSource::Charg;
  if (w == "env") return EnvSource::Env;
  if (w == "comb") return EnvSource::Comb;
  if (w == "surch") return EnvSource::Surch;
  if (w == "spectre") return EnvSource::Spectre;
  if (w == "etat") return EnvSource::Etat;
  if (w == "phasage") return EnvSource::Phasage;
  return EnvSource::Unrecognised;
}

// A CHARG term body: ids then at most two coefficients; nullopt when it does
// not read that way.  `non_finite` tells that a coefficient read as a number
// that is not finite, `comma` that a comma follows a coefficient (a decimal
// comma, `1,35`, which would leave the term unread).
std::optional<EnvTerm> charg_term(const Toks& body, const Env& env, bool& non_finite, bool& comma) {
  auto parsed = parse_list(body, env);
  if (!parsed.ok() || parsed->first.all) return std::nullopt;
  EnvTerm term;
  term.kind = EnvSource::Charg;
  term.ids = ids_rounded(parsed->first.values);
  size_t pos = parsed->second;
  double cf[2];
  int given = 0;
  while (pos < body.size()) {
    if (given == 2) return std::nullopt;
    auto v = take_expr(body, pos, env);
    if (!v.ok()) {
      non_finite = v.error().kind == ListError::Kind::Expr && v.error().expr.kind == ExprError::Kind::NonFinite;
      return std::nullopt;
    }
    cf[given++] = v->first;
    pos = v->second;
    if (pos < body.size() && body.kind(pos) == Tok::Comma) {
      comma = true;
      return std::nullopt;
    }
  }
  if (given >= 1) term.cfmin = term.cfmax = cf[0];
  if (given == 2) term.cfmax = cf[1];
  return term;
}

}  // namespace

BuildStatus Builder::process(const Toks& stmt) {
  // 1-2: a deferred verb being skipped.
  if (skip_to_fin) {
    if (stmt.is_word(0, "fin")) skip_to_fin = false;
    return Unit{};
  }
  if (skip_to_verb) {
    if (stmt.is_word(0, "fin")) {
      skip_to_verb = false;
      return Unit{};
    }
    if (stmt.kind(0) != Tok::Ident || !ends_geometry_block(lower_word(stmt.text(0)))) return Unit{};
    skip_to_verb = false;
  }
  // 3: rows of an open elastic-support stiffness.
  if (pending_el) return appui_el_row(stmt);
  // 4: station rows of an open CARA VAR definition; anything else closes it.
  if (pending_var) {
    if (stmt.is_word(0, "or") || stmt.is_word(0, "mi") || stmt.is_word(0, "ex")) return cara_var_station(stmt);
    VLX_TRY(flushed, flush_pending_var());
    (void)flushed;
  }
  // 5: lines of an open combined-load case.
  if (comb_case) return comb_line(stmt);
  // 6: an open converter block takes the whole statement.
  if (auto routed = route_to_open_block(stmt)) return std::move(*routed);
  // 7: assignment.
  if (stmt.kind(0) == Tok::Ident && stmt.size() >= 2) {
    if (stmt.kind(1) == Tok::Eq) return cmd_assign(stmt.text(0), stmt.from(2));
    if (stmt.kind(1) == Tok::LParen) {
      const size_t close = matching_paren(stmt, 1);
      if (close + 1 < stmt.size() && stmt.kind(close + 1) == Tok::Eq)
        return cmd_array_assign(stmt.text(0), stmt.slice(2, close), stmt.from(close + 2));
    }
  }
  // 8: lines of an open load case.
  if (open_case) return process_charg_line(stmt);
  // 9: lines of an open strict result request.
  if (resu_block) return process_resu_line(stmt);
  // 10: a row continuing the last geometry command.
  if (geom_mode != GeomMode::None) {
    bool continues = stmt.kind(0) == Tok::Number;
    if (!continues && stmt.kind(0) == Tok::Ident) {
      const std::string w = lower_word(stmt.text(0));
      switch (geom_mode) {
        case GeomMode::Noeud:
        case GeomMode::Barre:
        case GeomMode::Appui: continues = !ends_geometry_block(w); break;
        case GeomMode::Cara:
          continues = w == "tout" || is_cara_prop_keyword(w) || env.list(stmt.text(0)) != nullptr;
          break;
        case GeomMode::CaraPse: continues = is_cara_pse_keyword(w); break;
        case GeomMode::Cons:
        case GeomMode::Exc: continues = w == "tout" || env.list(stmt.text(0)) != nullptr; break;
        default: break;
      }
    }
    if (continues) {
      switch (geom_mode) {
        case GeomMode::Noeud: return cmd_noeud(stmt);
        case GeomMode::Barre: return cmd_barre(stmt);
        case GeomMode::Appui: return cmd_appui(stmt);
        case GeomMode::Cara: return cmd_cara(stmt);
        case GeomMode::CaraPse: return cara_pse(stmt);
        case GeomMode::Cons: return cmd_cons(stmt);
        case GeomMode::Exc: return cmd_exc(stmt);
        default: break;
      }
    }
    VLX_TRY(closed, flush_pending_cara_pse());
    (void)closed;
    flush_pending_cara_plain();
    geom_mode = GeomMode::None;
    if (stmt.is_word(0, "fin")) return Unit{};
  }
  // 11: a command.
  return process_command(stmt);
}

BuildStatus Builder::process_command(const Toks& stmt) {
  if (stmt.kind(0) != Tok::Ident)
    return Err{BuildError::malformed("?", "command must start with a keyword, got " + stmt.opt_debug(0))};
  const std::string verb = lower_word(stmt.text(0));
  const Toks args = stmt.from(1);
  if (lenient)
    if (auto opened = converter_command(verb, args)) return std::move(*opened);
  if (lenient && is_deferred_verb(verb)) {
    record_note(*this, deferred_note(verb));
    if (is_deferred_block_verb(verb)) skip_to_fin = true;
    else if (verb == "dess" || verb == "etude") skip_to_verb = true;
    return Unit{};
  }
  if (verb == "ec" || verb == "ecrire") return cmd_ecrire(args);
  if (verb == "art") return cmd_art(args);
  if (verb == "exc") {
    geom_mode = GeomMode::Exc;
    return cmd_exc(args);
  }
  if (verb == "beta") return cmd_beta(args);
  if (verb == "cara") {
    geom_mode = args.is_word(0, "pse") ? GeomMode::CaraPse : args.is_word(0, "var") ? GeomMode::None : GeomMode::Cara;
    return cmd_cara(args);
  }
  if (verb == "cons") {
    geom_mode = GeomMode::Cons;
    return cmd_cons(args);
  }
  if (verb == "noeud") {
    geom_mode = GeomMode::Noeud;
    return cmd_noeud(args);
  }
  if (verb == "barre") {
    geom_mode = GeomMode::Barre;
    return cmd_barre(args);
  }
  if (verb == "appui") {
    if (args.empty()) geom_mode = GeomMode::Appui;
    return cmd_appui(args);
  }
  if (verb == "gener") return cmd_gener(args);
  if (verb == "charg") return cmd_charg(args);
  if (verb == "dim") return cmd_dim(args);
  if (verb == "get") return cmd_get(args);
  if (verb == "exec") return cmd_exec(args);
  if (verb == "resu" && !lenient) return cmd_resu(args);
  if (verb == "etat") return cmd_etat(args);
  if (verb == "activer" || verb == "desactiver") return cmd_activer(args, verb == "activer");
  // PHASAGE alone is the staged solve of a strict run; PHASAGE with a number
  // opens a construction-staging block, which only the file conversion reads.
  if (verb == "phasage" && args.empty()) return cmd_phasage();
  if (verb == "titre") return cmd_titre(args);
  if (verb == "conv") return cmd_conv(args);
  if (verb == "option") return cmd_option(args);
  if (lenient && verb == "env") return cmd_env_open(args);
  if (lenient && verb == "fin") return Unit{};
  // The blocks of the file conversion are no commands of a strict run: said
  // as such rather than as unknown.
  if (!lenient && (is_converter_verb(verb) || verb == "env" || is_deferred_verb(verb)))
    return Err{BuildError::file_only(std::string(stmt.text(0)))};
  return Err{BuildError::unknown(verb)};
}

BuildStatus Builder::cmd_env_open(const Toks& args) {
  VLX_TRY(n, take_expr(args, 0));
  EnvAccum acc;
  acc.id = to_i64_rounded(n.first);
  size_t pos = n.second;
  if (args.is_word(pos, "comb")) acc.comb = true, ++pos;
  if (pos < args.size() && args.kind(pos) == Tok::QuotedString) acc.title = std::string(args.text(pos++));
  if (pos < args.size())
    return Err{BuildError::malformed("env", "unexpected tokens after ENV header: " + args.opt_debug(pos))};
  env_accum = std::move(acc);
  return Unit{};
}

BuildStatus Builder::process_env_line(const Toks& stmt) {
  EnvAccum& acc = *env_accum;
  if (stmt.is_word(0, "fin")) {
    env_defs.push_back(EnvDef{std::move(acc.title), std::move(acc.terms), acc.id, acc.comb});
    env_accum.reset();
    return Unit{};
  }
  // A misspelt FIN, or a command of the deck met inside the block (whose FIN
  // is missing or misspelt), would take the rest of the deck as terms.
  if (stmt.kind(0) == Tok::Ident) {
    const std::string first = lower_word(stmt.text(0));
    if (misspelt_fin(first))
      return Err{block_error(BlockName{"env", acc.id}, vlx_text::format("'{}' is no word of an ENV block -- a block "
                                                                         "ends with a line FIN",
                                                                         stmt.text(0)))};
    if (source_of(first) == EnvSource::Unrecognised && (ends_geometry_block(first) || is_converter_verb(first)))
      return Err{block_error(BlockName{"env", acc.id},
                             vlx_text::format("{} is a command of the deck, not a term of an ENV block -- the block "
                                              "above it is not closed (a line FIN ends it)",
                                              upper_word(first)))};
  }
  Toks body;
  EnvSource kind;
  if (stmt.kind(0) == Tok::Number) {
    if (!acc.last_source)
      return Err{BuildError::malformed(
          "env",
          "a bare ENV term (<list> <coef>) needs a preceding source keyword (CHARG/ENV/SURCH/...) on an earlier line "
          "to inherit")};
    kind = *acc.last_source;
    body = stmt;
  } else if (stmt.kind(0) == Tok::Ident) {
    kind = source_of(lower_word(stmt.text(0)));
    acc.last_source = kind;
    body = stmt.from(1);
    if (body.empty()) return Unit{};
  } else {
    return Err{BuildError::malformed("env",
                                     "an ENV term line must start with a source keyword (CHARG/ENV/SURCH/...) or a "
                                     "bare <list> <coef> continuation")};
  }
  EnvTerm term;
  term.kind = kind;
  if (kind == EnvSource::Charg) {
    // A coefficient that is not finite would make every combination of the
    // definition NaN or infinite: refused by its term, not passed over.
    bool non_finite = false, comma = false;
    if (auto read = charg_term(body, env, non_finite, comma)) term = std::move(*read);
    else if (comma)
      return Err{BuildError::malformed(
          "env", "ENV " + std::to_string(acc.id) + " term " + std::to_string(acc.terms.size()) +
                     ": a comma right after a CHARG coefficient (a decimal comma? write decimals with a point, "
                     "1.35 not 1,35)")};
    else if (non_finite)
      return Err{BuildError::malformed(
          "env", "ENV " + std::to_string(acc.id) + " term " + std::to_string(acc.terms.size()) +
                     ": a CHARG coefficient is not finite")};
    else term.kind = EnvSource::Unrecognised;
  }
  acc.terms.push_back(std::move(term));
  return Unit{};
}

}  // namespace vlx_rk5
