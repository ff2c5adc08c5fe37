// The statement loop: SI / SINON, FAIRE, POUR, PASSER and BRISER run here,
// every other statement goes to the dispatcher.  Blocks nest at most 256
// deep and one run makes at most 10^7 loop passes, so no deck can exhaust
// the stack or run without end.
#include <cmath>
#include <limits>

#include "rk5/builder.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

using Step = vlx_base::Result<std::pair<Signal, size_t>, BuildError>;

BuildError control(const char* message) { return BuildError::malformed("control", message); }

// End of a header that stops before `open`: separators just before it left out.
size_t trim_seps(const Toks& toks, size_t begin, size_t open) {
  while (open > begin && toks.kind(open - 1) == Tok::Sep) --open;
  return open;
}

// May return toks.size() when only separators remain.
size_t skip_seps(const Toks& toks, size_t k) {
  while (k < toks.size() && toks.kind(k) == Tok::Sep) ++k;
  return k;
}

// Parses and evaluates in one go against the variables as they stand, so the moment of the call
// decides which values the condition sees.
BuildResult<bool> condition(const Toks& cond, const Env& env) {
  BoolParser p(cond, env);
  auto v = p.or_(0);
  if (!v.ok()) return Err{BuildError::from(std::move(v).error())};
  return *v;
}

}  // namespace

// Returns the index of the `>>` that closes the first `<<` found at or after start. In `<< a << b
// >> c >>` the depth goes 1, 2, 1, and the last `>>` is the match. A `>>` met before any `<<` is
// passed over.
BuildResult<size_t> matching_close(const Toks& toks, size_t start) {
  size_t depth = 0;
  for (size_t k = start; k < toks.size(); ++k) {
    const Tok t = toks.kind(k);
    if (t == Tok::BlockOpen) {
      ++depth;
    } else if (t == Tok::BlockClose) {
      if (depth == 1) return k;
      if (depth > 0) --depth;
    }
  }
  return Err{control("unbalanced `<<` / `>>`")};
}

// The search does not stop at separators, so `<<` may come after some of them; callers cut those
// off the header with trim_seps.
BuildResult<size_t> find_block_open(const Toks& toks, size_t start) {
  for (size_t k = start; k < toks.size(); ++k)
    if (toks.kind(k) == Tok::BlockOpen) return k;
  return Err{control("expected a `<<` block")};
}

// FAIRE and POUR share this one counter, and nested loops add to it too: 1000 outer passes of 1000
// inner ones count 1001000.
BuildStatus Builder::count_pass(const char* what) {
  if (++loop_passes_ > kMaxLoopPasses)
    return Err{BuildError::malformed(what, "more than 10000000 loop passes in one deck")};
  return Unit{};
}

vlx_base::Result<Signal, BuildError> Builder::exec_block(const Toks& toks, size_t open, size_t close) {
  if (block_depth_ >= kMaxBlockNesting) return Err{control("blocks nested deeper than 256")};
  // The depth goes down again before the result is looked at, so an error or a PASSER inside the
  // block leaves it balanced.
  ++block_depth_;
  auto r = exec(toks.slice(open + 1, close));
  --block_depth_;
  return r;
}

// Runs the statements of one token range in order. Signals other than Normal end the range at once
// and travel up through the enclosing SI blocks to the nearest loop, which consumes them.
vlx_base::Result<Signal, BuildError> Builder::exec(const Toks& toks) {
  size_t i = 0;
  const size_t n = toks.size();
  while (i < n) {
    if (toks.kind(i) == Tok::Sep) {
      ++i;
      continue;
    }
    current_line = toks.line(i);
    // Checked before each statement, so a stop request also takes effect inside a long loop body.
    if (stop->requested()) return Err{control("interrupted")};
    if (toks.kind(i) == Tok::Ident) {
      const std::string_view w = toks.text(i);
      if (word_is(w, "passer")) return Signal::Pass;
      if (word_is(w, "briser")) return Signal::Break;
      const bool si = word_is(w, "si"), faire = word_is(w, "faire"), pour = word_is(w, "pour");
      if (si || faire || pour) {
        Step step = si ? run_si(toks, i) : faire ? run_faire(toks, i) : run_pour(toks, i);
        if (!step.ok()) return Err{std::move(step).error()};
        // Only run_si can hand back Pass or Break here; run_faire and run_pour finish with Normal.
        if (step->first != Signal::Normal) return step->first;
        // Resumes just after the construct's last `>>`; no separator is needed before the next
        // statement.
        i = step->second;
        continue;
      }
    }
    size_t j = i;
    while (j < n && toks.kind(j) != Tok::Sep) ++j;
    auto done = process(toks.slice(i, j));
    if (!done.ok()) return Err{std::move(done).error()};
    i = j;
  }
  return Signal::Normal;
}

// SI cond << then >> [SINON << else >>].  `SINON SI cond << >> ...` chains:
// the else-branch is that SI, its condition evaluated only when reached.
Step Builder::run_si(const Toks& toks, size_t i) {
  struct Branch {
    size_t keyword, open, close;
  };
  std::vector<Branch> branches;
  std::optional<std::pair<size_t, size_t>> otherwise;
  VLX_TRY(open, find_block_open(toks, i + 1));
  // The first condition is evaluated before the rest of the chain is located, so its error is
  // reported ahead of an unbalanced later block.
  VLX_TRY(first, condition(toks.slice(i + 1, trim_seps(toks, i + 1, open)), env));
  size_t end = 0;
  size_t keyword = i;
  // Locate the whole chain before any block runs.
  while (true) {
    VLX_TRY(close, matching_close(toks, open));
    branches.push_back({keyword, open, close});
    const size_t k = skip_seps(toks, close + 1);
    if (!toks.is_word(k, "sinon")) {
      // The separators looked past in search of SINON stay outside the construct, and exec skips
      // them itself.
      end = close + 1;
      break;
    }
    const size_t m = skip_seps(toks, k + 1);
    if (toks.is_word(m, "si")) {
      VLX_TRY(next_open, find_block_open(toks, m + 1));
      keyword = m;
      open = next_open;
      continue;
    }
    VLX_TRY(else_open, find_block_open(toks, k));
    VLX_TRY(else_close, matching_close(toks, else_open));
    otherwise = std::pair<size_t, size_t>{else_open, else_close};
    end = else_close + 1;
    break;
  }
  for (size_t b = 0; b < branches.size(); ++b) {
    // Branch 0 reuses the value computed above; a later condition is evaluated only once every
    // earlier one has proved false, so an error in it stays silent if an earlier branch runs.
    bool holds = first;
    if (b > 0) {
      const Branch& br = branches[b];
      current_line = toks.line(br.keyword);
      VLX_TRY(v, condition(toks.slice(br.keyword + 1, trim_seps(toks, br.keyword + 1, br.open)), env));
      holds = v;
    }
    if (holds) {
      VLX_TRY(sig, exec_block(toks, branches[b].open, branches[b].close));
      // The block's signal is passed on unchanged, which lets a PASSER or BRISER inside an SI act
      // on the loop around it. end lies past the whole chain, so the other branches are skipped.
      return std::pair<Signal, size_t>{sig, end};
    }
  }
  if (otherwise) {
    VLX_TRY(sig, exec_block(toks, otherwise->first, otherwise->second));
    return std::pair<Signal, size_t>{sig, end};
  }
  return std::pair<Signal, size_t>{Signal::Normal, end};
}

// FAIRE var = deb , fin [, pas] << body >>. Bounds and step are evaluated once, before the first
// pass, so nothing the body assigns can change the number of passes.
Step Builder::run_faire(const Toks& toks, size_t i) {
  if (i + 1 >= toks.size() || toks.kind(i + 1) != Tok::Ident)
    return Err{BuildError::malformed("faire", "expected a loop variable")};
  const std::string_view var = toks.text(i + 1);
  if (i + 2 >= toks.size() || toks.kind(i + 2) != Tok::Eq)
    return Err{BuildError::malformed("faire", "expected '=' after the FAIRE variable")};
  VLX_TRY(open, find_block_open(toks, i + 3));
  const Toks header = toks.slice(i + 3, trim_seps(toks, i + 3, open));
  Parser p(header, env);
  auto deb_r = p.expr(0);
  if (!deb_r.ok()) return Err{BuildError::from(std::move(deb_r).error())};
  const double deb = *deb_r;
  if (!std::isfinite(deb)) return Err{BuildError::from(ExprError::non_finite())};
  size_t pos = p.pos;
  if (pos >= header.size() || header.kind(pos) != Tok::Comma)
    return Err{BuildError::malformed("faire", "FAIRE needs 'deb , fin' bounds")};
  auto fin_r = eval_prefix(header.from(pos + 1), env);
  if (!fin_r.ok()) return Err{BuildError::from(std::move(fin_r).error())};
  const double fin = fin_r->first;
  // eval_prefix reports how many tokens it used, counted from after the comma, hence the extra 1.
  pos = pos + 1 + fin_r->second;
  double pas = 1.0;
  if (pos < header.size() && header.kind(pos) == Tok::Comma) {
    auto pas_r = eval_prefix(header.from(pos + 1), env);
    if (!pas_r.ok()) return Err{BuildError::from(std::move(pas_r).error())};
    pas = pas_r->first;
    pos = pos + 1 + pas_r->second;
  }
  if (pos < header.size())
    return Err{BuildError::malformed("faire", "unexpected tokens after the FAIRE bounds: " + header.opt_debug(pos))};
  if (pas == 0.0) return Err{BuildError::malformed("faire", "FAIRE step must be non-zero")};
  // Found before the pass count is known, so an unbalanced body is an error even for a loop that
  // would not run.
  VLX_TRY(close, matching_close(toks, open));
  // Number of passes with fin included. For 1, 10 and step 4 it is 13 / 4 = 3.25, floored to 3
  // passes: 1, 5, 9. For 5, 1 and step -2 it is -6 / -2 = 3 passes: 5, 3, 1.
  const double n = (fin - deb + pas) / pas;
  double r = std::round(n);
  // A quotient within rounding error of a whole number is taken as that number; flooring
  // 10.9999999999999 would lose the last pass.
  if (std::fabs(n - r) > 1e-9 * std::max(std::fabs(n), 1.0)) r = std::floor(n);
  // Bounds that run against the step give no pass: 5 to 1 by 1 yields -3. The body is skipped and
  // the variable is left as it was.
  if (!(std::isfinite(r) && r >= 1.0)) return std::pair<Signal, size_t>{Signal::Normal, close + 1};
  // Converting a double of 2^64 or more to uint64_t is undefined, so the count is capped first;
  // the pass limit ends such a loop long before.
  const uint64_t count =
      r >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(r);
  for (uint64_t k = 0; k < count; ++k) {
    VLX_TRY(counted, count_pass("faire"));
    (void)counted;
    // Computed afresh from k rather than by adding pas each time, so rounding errors do not pile
    // up and a body that assigns the variable does not disturb the next pass.
    auto set = env.set_scalar(var, static_cast<double>(k) * pas + deb);
    if (!set.ok()) return Err{BuildError::from(std::move(set).error())};
    VLX_TRY(sig, exec_block(toks, open, close));
    // Break ends here and is not passed on, so it leaves only the innermost loop. Pass needs no
    // test, since the block has already stopped and the next pass follows.
    if (sig == Signal::Break) break;
  }
  return std::pair<Signal, size_t>{Signal::Normal, close + 1};
}

Step Builder::run_pour(const Toks& toks, size_t i) {
  if (i + 1 >= toks.size() || toks.kind(i + 1) != Tok::Ident)
    return Err{BuildError::malformed("pour", "expected a loop variable")};
  const std::string_view var = toks.text(i + 1);
  if (i + 2 >= toks.size() || toks.kind(i + 2) != Tok::Eq) return Err{BuildError::malformed("pour", "expected '='")};
  VLX_TRY(open, find_block_open(toks, i + 3));
  const Toks list = toks.slice(i + 3, trim_seps(toks, i + 3, open));
  std::vector<double> values;
  auto parsed = parse_list(list, env);
  if (parsed.ok()) {
    // The values are fixed before the first pass: for an `all` list, nodes created by the body do
    // not join the loop.
    values = parsed->first.all ? parsed->first.resolve(node_ids()) : std::move(parsed->first.values);
  } else if (parsed.error().kind != ListError::Kind::StepAway) {
    // A StepAway error is not reported: values stays empty, and the loop makes no pass.
    return Err{BuildError::from(std::move(parsed).error())};
  }
  VLX_TRY(close, matching_close(toks, open));
  for (double v : values) {
    VLX_TRY(counted, count_pass("pour"));
    (void)counted;
    auto set = env.set_scalar(var, v);
    if (!set.ok()) return Err{BuildError::from(std::move(set).error())};
    VLX_TRY(sig, exec_block(toks, open, close));
    if (sig == Signal::Break) break;
  }
  return std::pair<Signal, size_t>{Signal::Normal, close + 1};
}

}  // namespace vlx_rk5
