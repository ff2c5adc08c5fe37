// Builder core: NOTE recording, the verb sets of the dispatcher, the value
// reader of commands and the small commands (assignment, DIM, ECRIRE,
// TITRE, OPTION, CONV).
#include "rk5/builder.hpp"

#include <algorithm>
#include <cmath>

#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// Lower-case verbs that `ends_geometry_block` searches; the comparison is exact, so callers must
// lower the word first.
constexpr std::string_view kTopLevelWords[] = {
    "si",      "ec",      "fin",     "art",      "exc",      "get",      "dim",        "env",    "mat",
    "feu",     "beta",    "cara",    "cons",     "conv",     "exec",     "resu",       "etat",   "pour",
    "prec",    "dess",    "titre",   "noeud",    "barre",    "appui",    "gener",      "charg",  "faire",
    "sinon",   "etude",   "surch",   "cable",    "masse",    "acier",    "option",     "ecrire", "passer",
    "briser",  "sortie",  "lister",  "contrg",   "activer",  "phasage",  "tablier",    "section",
    "materiau", "armature", "incendie", "desactiver", "exposition",
};
// Adding or dropping a word fails to compile until this count is changed with it.
static_assert(std::size(kTopLevelWords) == 49);

// A finite expression over all the tokens, with the assignment rules.
BuildResult<double> whole_value(const Toks& toks, const Env& env) {
  // `eval` reports an ExprError, which is wrapped here so that callers can pass the failure on as
  // a BuildError.
  auto v = eval(toks, env);
  if (!v.ok()) return Err{BuildError::from(std::move(v).error())};
  return *v;
}

}  // namespace

// Lexer, expression and list errors word themselves; the other kinds are built from `what` and
// `message`, which their factory functions fill.
std::string BuildError::text() const {
  switch (kind) {
    case Kind::Lex: return lex.message();
    case Kind::Expr: return expr.message();
    case Kind::List: return list.message();
    case Kind::UnknownCommand: return "unknown command `" + what + "`";
    case Kind::Malformed: return "malformed " + what + ": " + message;
    case Kind::FileOnly:
      return "`" + what +
             "` is read only when a deck file is converted: import_rk5 reads a deck text strictly, without the "
             "blocks the file conversion carries into the script; write the deck to a file and call "
             "import_rk5_file, which converts the block or names in a NOTE what it leaves out";
  }
  return {};
}

// The set receives a copy of the text, which leaves the original valid for the move below. A note
// repeated by a loop is kept once, at the place of its first occurrence.
void record_note(Builder& b, std::string text) {
  if (!b.note_set_.insert(text).second) return;
  b.notes.push_back(std::move(text));
}

// Every verb accepted here has a text in `deferred_note`; a verb added to one needs a branch in
// the other.
bool is_deferred_verb(std::string_view w) {
  return w == "mat" || w == "dess" || w == "etude" || w == "surch" || w == "masse" || w == "lister" ||
         w == "contrg";
}

// A subset of the deferred verbs: DESS, ETUDE and LISTER are deferred too but do not count as
// blocks.
bool is_deferred_block_verb(std::string_view w) {
  return w == "mat" || w == "surch" || w == "masse" || w == "contrg";
}

// Returns null for any word that `is_deferred_verb` does not accept, so test the verb or the
// pointer before making a string of it.
const char* deferred_note(std::string_view w) {
  if (w == "mat")
    return "MAT block (time-dependent material RETRAIT/FLUAGE/...) deferred -- set via the vantelorix material API.";
  if (w == "dess")
    return "DESS (post-processing graphics: GEOM/COUL/DEPLA/PRESS drawing directives) deferred -- the converter "
           "produces no drawings; visualize the solved model with the vantelorix viewer / your own plotting from the "
           "Results accessors.";
  if (w == "etude")
    return "ETUDE (study sections) deferred -- recover with Results.bar_force_at(...) at the abscissae you need.";
  if (w == "surch")
    return "SURCH (live-load / traffic) deferred -- not auto-converted; add the surcharge load(s) via the vantelorix "
           "traffic API.";
  if (w == "masse")
    return "MASSE PROPRE (modal self-mass) -- vantelorix modal_analysis() uses the CONSISTENT mass matrix from the "
           "material density rho (= RO/g_dyn), which is better math than the legacy solver's lumped translation-only "
           "default (feature parity, not implementation parity). Per-bar mass selection and SUP UNI/LIN/PARABOL "
           "added linear mass are not converted.";
  if (w == "lister")
    return "LISTER (per-mode damping / spectrum listing) deferred -- inspect the vantelorix ModalResult accessors "
           "(frequencies/periods/average_modal_damping) instead.";
  if (w == "contrg")
    return "CONTRG (generalized-stress observable) deferred -- it selects result components (N/MY/...) for a "
           "RESU/HISTORIQUE table, not a model object; recover with the vantelorix Results bar-force accessors at "
           "the abscissae you need.";
  return nullptr;
}

bool ends_geometry_block(std::string_view w) {
  return std::find(std::begin(kTopLevelWords), std::end(kTopLevelWords), w) != std::end(kTopLevelWords);
}

// The qualified call below is needed because this member hides the free function of the same name.
// That function reports a ListError; when it merely wraps an expression error, the inner error is
// taken out so the message speaks of the expression and not of a list.
BuildResult<std::pair<double, size_t>> Builder::take_expr(const Toks& toks, size_t pos) const {
  if (pos >= toks.size())
    return Err{BuildError::malformed("value", "expected a numeric value but the command ended early")};
  auto r = vlx_rk5::take_expr(toks, pos, env);
  if (!r.ok()) {
    ListError e = std::move(r).error();
    if (e.kind == ListError::Kind::Expr) return Err{BuildError::from(std::move(e.expr))};
    return Err{BuildError::from(std::move(e))};
  }
  return *r;
}

// `cmd_assign` resolves an "all" list against these ids, so such a variable holds node ids, not
// bar ids.
std::vector<int64_t> Builder::node_ids() const {
  std::vector<int64_t> ids;
  ids.reserve(model.nodes.size());
  for (const auto& n : model.nodes) ids.push_back(n.id);
  return ids;
}

// ---- assignment ----------------------------------------------------------------

BuildStatus Builder::cmd_assign(std::string_view name, const Toks& value) {
  // Decides between list and scalar before parsing. A comma or one of the words `a`, `pas`, `vide`
  // makes a list only outside parentheses: `1,2` is a list, while in `(1,2)` the comma sits at
  // depth 1 and does not count.
  bool is_list = false;
  int depth = 0;
  for (size_t k = 0; k < value.size() && !is_list; ++k) {
    const Tok t = value.kind(k);
    if (t == Tok::LParen) ++depth;
    else if (t == Tok::RParen) --depth;
    else if (depth == 0 && (t == Tok::Comma || value.is_word(k, "a") || value.is_word(k, "pas") ||
                            value.is_word(k, "vide")))
      is_list = true;
  }
  if (is_list) {
    auto parsed = parse_list(value, env);
    if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
    std::vector<double> values =
        parsed->first.all ? parsed->first.resolve(node_ids()) : std::move(parsed->first.values);
    // The total is tested before `set_list`, so a refused list is not stored.
    if (env.values_after(name, true, values.size()) > kMaxVariableValues)
      return Err{BuildError::malformed("variables", "deck variables exceed 100000000 values")};
    auto set = env.set_list(name, std::move(values));
    if (!set.ok()) return Err{BuildError::from(std::move(set).error())};
    return Unit{};
  }
  VLX_TRY(x, whole_value(value, env));
  auto set = env.set_scalar(name, x);
  if (!set.ok()) return Err{BuildError::from(std::move(set).error())};
  return Unit{};
}

// Index and value are both evaluated before the index is tested, so a faulty value expression is
// reported ahead of a bad index. The index is rounded: 2.6 addresses element 3, and 0.4 becomes 0,
// which is refused because elements count from 1.
BuildStatus Builder::cmd_array_assign(std::string_view name, const Toks& index, const Toks& value) {
  VLX_TRY(i, whole_value(index, env));
  VLX_TRY(x, whole_value(value, env));
  const int64_t at = to_i64_rounded(i);
  if (at < 1) {
    ExprError e{ExprError::Kind::IndexOutOfBounds, std::string(name)};
    // The array is not looked up on this path, so the error carries length 0 and not the array's
    // real size.
    e.index = at, e.length = 0;
    return Err{BuildError::from(std::move(e))};
  }
  auto set = env.set_array_elem(name, at, x);
  if (!set.ok()) return Err{BuildError::from(std::move(set).error())};
  return Unit{};
}

// ---- DIM, ECRIRE, TITRE, OPTION, CONV --------------------------------------------

BuildStatus Builder::cmd_dim(const Toks& args) {
  size_t i = 0;
  // Each pass consumes one `NAME(n)` group, as in `DIM A(10) B(5)`, with no comma between groups.
  // Arrays dimensioned before a faulty group stay in the environment.
  while (i < args.size()) {
    if (args.kind(i) != Tok::Ident)
      return Err{BuildError::malformed("dim", "expected an array name, got " + args.opt_debug(i))};
    const std::string_view name = args.text(i);
    if (i + 1 >= args.size() || args.kind(i + 1) != Tok::LParen)
      return Err{BuildError::malformed("dim", "DIM " + std::string(name) + " must be followed by `(n)`")};
    size_t close = i + 1;
    // Depth counting finds the parenthesis that matches the first one: in `A((2+1)*4)` it runs 1,
    // 2, 1, 0 and stops at the last `)`. If the loop runs off the end, the group was never closed.
    int depth = 0;
    for (; close < args.size(); ++close) {
      if (args.kind(close) == Tok::LParen) ++depth;
      else if (args.kind(close) == Tok::RParen && --depth == 0) break;
    }
    if (close >= args.size())
      return Err{BuildError::malformed("dim", "DIM " + std::string(name) + ": unbalanced `(`")};
    VLX_TRY(n, whole_value(args.slice(i + 2, close), env));
    // The minimum applies to the value before rounding, so 0.7 is refused although it would round
    // to 1, while 2.5 passes and gives 3 elements.
    if (n < 1)
      return Err{BuildError::malformed("dim", vlx_text::format("DIM {}: dimension must be >= 1, got {}", name, n))};
    const double len = std::round(n);
    // The limit is compared as a double because converting an out-of-range double to `size_t` is
    // undefined; the cast below relies on this test.
    if (len > static_cast<double>(kMaxDim))
      return Err{BuildError::malformed(
          "dim", vlx_text::format("DIM {}: dimension must be <= {}, got {}", name, kMaxDim, n))};
    const size_t count = static_cast<size_t>(len);
    // Counted before the array is created, so an oversized request is refused before `dim` is
    // called.
    if (env.values_after(name, false, count) > kMaxVariableValues)
      return Err{BuildError::malformed("variables", "deck variables exceed 100000000 values")};
    auto set = env.dim(name, count);
    if (!set.ok()) return Err{BuildError::from(std::move(set).error())};
    i = close + 1;
  }
  return Unit{};
}

BuildStatus Builder::cmd_ecrire(const Toks& args) {
  // The line is built locally and joins the listing only after every argument has been read, so a
  // failing expression leaves no partial output. Without arguments, an empty line is written.
  std::string line;
  size_t i = 0;
  while (i < args.size()) {
    // The separator depends on the text so far, not on the argument count: an empty leading text
    // is followed by no blank.
    if (!line.empty()) line += ' ';
    if (args.kind(i) == Tok::QuotedString) {
      line += args.text(i);
      ++i;
      continue;
    }
    VLX_TRY(v, take_expr(args, i));
    line += vlx_text::f64_exp(v.first, 6);
    // `take_expr` returns the position after the expression, which may span several tokens.
    i = v.second;
  }
  listing += line;
  listing += '\n';
  return Unit{};
}

// A later TITRE replaces the title, and a refused one leaves it as it was.
BuildStatus Builder::cmd_titre(const Toks& args) {
  if (args.empty() || args.kind(0) != Tok::QuotedString)
    return Err{BuildError::malformed("titre", "expected a quoted string")};
  title = std::string(args.text(0));
  return Unit{};
}

BuildStatus Builder::cmd_option(const Toks& args) {
  if (args.empty() || args.kind(0) != Tok::Ident)
    return Err{BuildError::malformed("option", "expected PLANE/GRILL/SPATIALE")};
  // The word is lowered first, so any letter case is accepted; an unknown word is refused with the
  // model's option unchanged.
  const std::string w = lower_word(args.text(0));
  if (w == "plane") model.option = vlx_model::AnalysisOption::Plane;
  else if (w == "grill") model.option = vlx_model::AnalysisOption::Grill;
  else if (w == "spatiale") model.option = vlx_model::AnalysisOption::Spatiale;
  else return Err{BuildError::malformed("option", w)};
  return Unit{};
}

BuildStatus Builder::cmd_conv(const Toks& args) {
  if (!args.is_word(0, "effort"))
    return Err{BuildError::malformed("conv", "expected EFFORT, got " + args.opt_debug(0))};
  // A false `trac` is not yet COMP: the test below refuses every other word, and only after it may
  // `!trac` be read as COMP.
  const bool trac = args.is_word(1, "trac");
  if (!trac && !args.is_word(1, "comp"))
    return Err{BuildError::malformed("conv", "expected TRAC or COMP after CONV EFFORT, got " + args.opt_debug(1))};
  // The tests above look only at the first two tokens, so extra ones must be caught here before
  // the convention is changed.
  if (args.size() > 2)
    return Err{BuildError::malformed("conv", "unexpected trailing tokens after CONV EFFORT: " + args.debug(2))};
  effort_compression = !trac;
  return Unit{};
}

}  // namespace vlx_rk5
