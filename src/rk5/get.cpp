// GET: one result of the current static results copied into `$` variables
// ($dx..$rz for a node, $n..$mz for a bar origin) with `$err` telling
// whether it was found.  The converter solves nothing: there GET zeroes the
// variables and leaves one NOTE.
#include <array>

#include "rk5/strict_state.hpp"
#include "rk5/words.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// The order is that of the component index 0..5 passed to node_disp and reaction, so a name and
// its value share one index.
constexpr const char* kNodeNames[6] = {"$dx", "$dy", "$dz", "$rx", "$ry", "$rz"};
constexpr const char* kForceNames[6] = {"$n", "$ty", "$tz", "$mx", "$my", "$mz"};
// Wider than the two tables above: $fx, $fy and $fz are set only by the lenient path.
constexpr const char* kLenientNames[15] = {"$dx", "$dy", "$dz", "$rx", "$ry", "$rz", "$n", "$ty",
                                           "$tz", "$mx", "$my", "$mz", "$fx", "$fy", "$fz"};

constexpr const char* kGetNote =
    "GET reads a solved result into a $ variable, which the converter cannot resolve because it does not solve the "
    "model while it converts. The $ variables are set to 0. Reproduce the values in the emitted script with "
    "res.node_disp, reaction or bar_force_at after building that case.";

// A name that already holds a list or an array keeps it.
void set_quiet(Env& env, const char* name, double x) { (void)env.set_scalar(name, x); }

}  // namespace

BuildStatus Builder::cmd_get(const Toks& args) {
  if (args.empty() || args.kind(0) != Tok::Ident) return Err{BuildError::malformed("get", "expected DEPLA/REAC/EFFORT")};
  const std::string kind = lower_word(args.text(0));
  if (args.size() < 2 || args.kind(1) != Tok::Ident)
    return Err{BuildError::malformed("get", "expected an entity (NOEUD/APPUI/BARRE)")};
  const std::string entity = lower_word(args.text(1));
  // An unknown kind passes this test. It matches no branch further down, so with results present
  // it ends as not found, with $err at 1.
  const bool fits = kind == "depla"    ? entity == "noeud"
                    : kind == "reac"   ? entity == "appui" || entity == "noeud"
                    : kind == "effort" ? entity == "barre"
                                       : true;
  // In lenient mode a mismatch is let through. The entity is not used after this point: the kind
  // alone selects the result.
  if (!fits && !lenient)
    return Err{BuildError::malformed("get", "entity '" + entity + "' does not match kind '" + kind +
                                                "' (DEPLA→NOEUD, REAC→APPUI/NOEUD, EFFORT→BARRE)")};
  VLX_TRY(idv, take_expr(args, 2));
  const int64_t id = to_i64_rounded(idv.first);
  std::optional<int64_t> case_id;
  if (args.is_word(idv.second, "charg")) {
    VLX_TRY(cv, take_expr(args, idv.second + 1));
    case_id = to_i64_rounded(cv.first);
  }

  const vlx_analysis::statics::StaticResults* res = current_static(*this);
  if (!res) {
    if (lenient) {
      // All fifteen names are zeroed whatever the kind, so later expressions find a value. $err
      // still becomes 1, and in strict mode it is the one variable touched.
      for (const char* name : kLenientNames) set_quiet(env, name, 0.0);
      record_note(*this, kGetNote);
    }
    set_quiet(env, "$err", 1.0);
    return Unit{};
  }
  std::optional<size_t> at;
  if (case_id) {
    // The first case with the requested id wins. An unknown id leaves `at` empty, which ends as
    // not found.
    for (size_t k = 0; k < res->cases.size() && !at; ++k)
      if (res->cases[k].case_id == *case_id) at = k;
  } else if (!res->cases.empty()) {
    // Without CHARG the first case of the results is used.
    at = 0;
  }
  // Values are gathered here first and copied to the variables only once all six are known.
  std::array<double, 6> values{};
  bool found = false;
  // Reactions share the node names, so REAC also fills $dx..$rz.
  const char* const* names = kNodeNames;
  if (at) {
    if (kind == "depla" || kind == "reac") {
      found = true;
      for (size_t c = 0; c < 6 && found; ++c) {
        auto v = kind == "depla" ? res->node_disp(*at, id, c) : res->reaction(*at, id, c);
        if (v) values[c] = *v;
        else found = false;
      }
    } else if (kind == "effort") {
      names = kForceNames;
      if (auto bf = res->bar_forces(*at, id)) {
        // The sign is turned: a local force of -12 is reported as 12.
        for (size_t c = 0; c < 6; ++c) values[c] = -bf->f_local[c];
        found = true;
      }
    }
  }
  // A failed lookup changes $err alone, so the other variables keep what an earlier GET left in
  // them.
  if (!found) {
    set_quiet(env, "$err", 1.0);
    return Unit{};
  }
  for (size_t c = 0; c < 6; ++c) set_quiet(env, names[c], values[c]);
  set_quiet(env, "$err", 0.0);
  return Unit{};
}

}  // namespace vlx_rk5
