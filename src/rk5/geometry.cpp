// NOEUD, BARRE and GENER: nodes and bars created or redefined in place.
// Lookups by id go through maps kept beside the model, so decks of a
// million definitions stay linear.
#include <cmath>

#include "rk5/builder.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// The single letter x, y or z (any case) as 0..2.
int axis_word(const Toks& t, size_t i) {
  if (t.is_word(i, "x")) return 0;
  if (t.is_word(i, "y")) return 1;
  if (t.is_word(i, "z")) return 2;
  // The -1 does two jobs in cmd_noeud: it selects the positional form when the first word is no
  // axis, and it ends the loop of the labelled form.
  return -1;
}

// A node away at infinity (a GENER run stepping past 1E308, say) would give
// the script a node its Model refuses: the deck line is refused instead.  A
// NOEUD needs no such check: its coordinates are expressions, which refuse a
// value that is not finite.
BuildStatus finite_position(const char* what, const vlx_model::Vec3& p) {
  const double v[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(v[k]))
      return Err{BuildError::malformed(what, vlx_text::format("node coordinate {} must be finite (got {})",
                                                              "xyz"[k], v[k]))};
  return Unit{};
}

}  // namespace

// ---- lookups -------------------------------------------------------------------

const vlx_model::Node* Builder::find_node(int64_t id) const {
  // The map holds positions in model.nodes, not pointers, so it stays right when the vector grows.
  // The returned pointer does not: a later set_node may append and move the storage.
  auto it = node_at_.find(id);
  return it == node_at_.end() ? nullptr : &model.nodes[it->second];
}

// The bar may be changed through this pointer, but not its id, or bar_at_ would no longer lead to
// it.
vlx_model::Bar* Builder::find_bar(int64_t id) {
  auto it = bar_at_.find(id);
  return it == bar_at_.end() ? nullptr : &model.bars[it->second];
}

void Builder::set_node(int64_t id, const vlx_model::Vec3& pos) {
  // The size is taken before the push, so it is the position the new node will get: with three
  // nodes present, a new id maps to 3. A known id keeps its position and changes only its pos.
  auto [it, fresh] = node_at_.try_emplace(id, model.nodes.size());
  if (fresh) model.nodes.push_back(vlx_model::Node{id, pos});
  else model.nodes[it->second].pos = pos;
}

// Unlike set_node, a redefinition replaces the whole bar, so section and material fall back to 1
// whatever they were before.
void Builder::define_bar(int64_t id, int64_t n1, int64_t n2) {
  vlx_model::Bar bar;
  bar.id = id, bar.n1 = n1, bar.n2 = n2, bar.section = 1, bar.material = 1;
  auto [it, fresh] = bar_at_.try_emplace(id, model.bars.size());
  if (fresh) {
    model.bars.push_back(std::move(bar));
    // Both side vectors run parallel to model.bars, position by position. Anything that appends a
    // bar must append to them too.
    bar_cara_section_.push_back(0);
    bar_cons_material_.push_back(0);
  } else {
    model.bars[it->second] = std::move(bar);
    // The replaced bar must not inherit entries recorded for the old one, so both go back to the 0
    // a fresh bar gets.
    bar_cara_section_[it->second] = 0;
    bar_cons_material_[it->second] = 0;
  }
}

// Ids come out in order of first definition, not sorted, because a redefined bar stays in its
// slot.
std::vector<int64_t> Builder::bar_ids() const {
  std::vector<int64_t> ids;
  ids.reserve(model.bars.size());
  for (const auto& b : model.bars) ids.push_back(b.id);
  return ids;
}

BuildResult<std::pair<std::vector<double>, size_t>> Builder::read_list(const Toks& toks, Ids universe) const {
  // The list is read from the first token, so the position returned with the values is where the
  // caller goes on reading in the same tokens.
  auto parsed = parse_list(toks, env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  // The universe is listed only for TOUT: a row of a million-line block must not copy every id.
  std::vector<double> values = !parsed->first.all              ? std::move(parsed->first.values)
                               : universe == Ids::Nodes ? parsed->first.resolve(node_ids())
                                                        : parsed->first.resolve(bar_ids());
  return std::pair<std::vector<double>, size_t>{std::move(values), parsed->second};
}

BuildResult<std::vector<double>> Builder::read_all_exprs(const Toks& toks, size_t pos) const {
  // Reading stops at the first expression that fails, and the values before it are dropped.
  // Starting at or past the end gives an empty vector.
  std::vector<double> out;
  while (pos < toks.size()) {
    VLX_TRY(v, take_expr(toks, pos));
    out.push_back(v.first);
    pos = v.second;
  }
  return out;
}

// ---- NOEUD ---------------------------------------------------------------------

BuildStatus Builder::cmd_noeud(const Toks& args) {
  if (args.empty()) return Unit{};
  VLX_TRY(list, read_list(args, Ids::Nodes));
  size_t k = list.second;
  // Axes that are not named stay 0, also for a node that already exists: NOEUD 5 X 3 moves it to
  // (3, 0, 0) rather than keeping its old y and z.
  double xyz[3] = {0, 0, 0};
  const bool spatial = model.option == vlx_model::AnalysisOption::Spatiale;
  if (axis_word(args, k) >= 0) {
    int axis;
    // Axes may come in any order, and a repeated one takes its last value: Y 2 X 1 Y 4 gives (1,
    // 4, 0).
    while ((axis = axis_word(args, k)) >= 0) {
      VLX_TRY(v, take_expr(args, k + 1));
      xyz[axis] = v.first;
      k = v.second;
    }
  } else {
    VLX_TRY(x, take_expr(args, k));
    VLX_TRY(y, take_expr(args, x.second));
    xyz[0] = x.first, xyz[1] = y.first, k = y.second;
    // The third coordinate is required in the spatial option. Otherwise it is read if present, so
    // that it does not count as a leftover token.
    if (spatial || k < args.size()) {
      VLX_TRY(z, take_expr(args, k));
      xyz[2] = z.first, k = z.second;
    }
  }
  // Outside the spatial option a given z, labelled or positional, is read but dropped.
  if (!spatial) xyz[2] = 0.0;
  // Leftovers are refused before the first set_node, so a refused line changes no node.
  if (k < args.size())
    return Err{BuildError::malformed("noeud", "unexpected tokens after NOEUD <list> <coords>: " + args.opt_debug(k))};
  for (double v : list.first) set_node(to_i64_truncated(v), vlx_model::Vec3{xyz[0], xyz[1], xyz[2]});
  return Unit{};
}

// ---- BARRE ---------------------------------------------------------------------

BuildStatus Builder::cmd_barre(const Toks& args) {
  if (args.empty()) return Unit{};
  VLX_TRY(list, read_list(args, Ids::Bars));
  size_t k = list.second;
  // DE and A are optional: BARRE 1 DE 2 A 3 and BARRE 1 2 3 define the same bar.
  if (args.is_word(k, "de")) ++k;
  VLX_TRY(j1, take_expr(args, k));
  k = j1.second;
  if (args.is_word(k, "a")) ++k;
  VLX_TRY(j2, take_expr(args, k));
  k = j2.second;
  if (k < args.size())
    return Err{BuildError::malformed(
        "barre", "unexpected tokens after BARRE <list> [DE] <j1> [A] <j2>: " + args.opt_debug(k))};
  // Neither node has to exist yet. A missing one shows up later, for instance in bar_length.
  const int64_t n1 = to_i64_truncated(j1.first), n2 = to_i64_truncated(j2.first);
  for (double v : list.first) define_bar(to_i64_truncated(v), n1, n2);
  return Unit{};
}

// ---- GENER ---------------------------------------------------------------------

BuildStatus Builder::cmd_gener(const Toks& args) {
  VLX_TRY(count, take_expr(args, 0));
  const int64_t n = to_i64_rounded(count.first);
  if (n < 0 || n > 1'000'000)
    return Err{BuildError::malformed("gener", vlx_text::format("count out of range: {}", count.first))};
  size_t k = count.second;
  if (k >= args.size() || args.kind(k) != Tok::Ident) return Err{BuildError::malformed("gener", "expected NOEUD/BARRE")};
  const std::string kind = lower_word(args.text(k++));
  // One arithmetic run: the value at step s is start + s * step. A clause that is left out stays 0
  // throughout, except id.
  struct Clause {
    bool given = false;
    double start = 0, step = 0;
  };
  Clause id, x, y, z, de, a;
  while (k < args.size()) {
    if (args.kind(k) != Tok::Ident)
      return Err{BuildError::malformed("gener", "clause keyword, got " + args.debug(k))};
    const std::string word = lower_word(args.text(k));
    VLX_TRY(start, take_expr(args, k + 1));
    k = start.second;
    // Only ID advances by default: a count of 3 with ID 10 X 5 gives nodes 10, 11 and 12, all at x
    // = 5.
    double step = word == "id" ? 1.0 : 0.0;
    // Whatever follows the start value is read as its step unless it is a clause keyword. In X 0
    // 2.5 Y 1, x steps by 2.5 and y stays at 1.
    if (k < args.size() && !(args.is_word(k, "x") || args.is_word(k, "y") || args.is_word(k, "z") ||
                             args.is_word(k, "a") || args.is_word(k, "id") || args.is_word(k, "de"))) {
      VLX_TRY(d, take_expr(args, k));
      step = d.first, k = d.second;
    }
    Clause c{true, start.first, step};
    if (word == "id") id = c;
    else if (word == "x") x = c;
    else if (word == "y") y = c;
    else if (word == "z") z = c;
    else if (word == "de") de = c;
    else if (word == "a") a = c;
  }
  // A zero count returns after the clauses are read, so a clause that does not read is still
  // refused.
  if (n == 0) return Unit{};
  const bool nodes = kind == "noeud";
  if (!nodes && kind != "barre") return Err{BuildError::malformed("gener", kind)};
  // Without ID the run numbers from 1, so it redefines nodes or bars that already have those ids.
  if (!id.given) id = Clause{true, 1.0, 1.0};
  // Multiplying from the start, rather than adding the step repeatedly, keeps rounding errors from
  // piling up along a long run.
  auto at = [](const Clause& c, int64_t step) { return c.start + static_cast<double>(step) * c.step; };
  // The whole run is checked before any node is set, so a refused line leaves the model as it was.
  // Both loops must compute positions in the same way.
  if (nodes)
    for (int64_t s = 0; s < n; ++s)
      if (auto ok = finite_position("gener", vlx_model::Vec3{at(x, s), at(y, s), at(z, s)}); !ok) return Err{ok.error()};
  for (int64_t s = 0; s < n; ++s) {
    // Fractional steps can round to the same id: ID 1 0.25 gives 1 for the first two steps, and
    // the later definition wins.
    const int64_t rid = to_i64_rounded(at(id, s));
    if (nodes) set_node(rid, vlx_model::Vec3{at(x, s), at(y, s), at(z, s)});
    else define_bar(rid, to_i64_rounded(at(de, s)), to_i64_rounded(at(a, s)));
  }
  return Unit{};
}

BuildResult<double> Builder::bar_length(int64_t bar_id) const {
  auto it = bar_at_.find(bar_id);
  if (it == bar_at_.end()) return Err{BuildError::malformed("defor", vlx_text::format("unknown bar {}", bar_id))};
  const vlx_model::Bar& bar = model.bars[it->second];
  const vlx_model::Node* a = find_node(bar.n1);
  if (!a) return Err{BuildError::malformed("defor", vlx_text::format("unknown node {}", bar.n1))};
  const vlx_model::Node* b = find_node(bar.n2);
  if (!b) return Err{BuildError::malformed("defor", vlx_text::format("unknown node {}", bar.n2))};
  const double dx = b->pos.x - a->pos.x, dy = b->pos.y - a->pos.y, dz = b->pos.z - a->pos.z;
  // Two nodes at the same place give 0, which is no error here. Regrouping the sum can change the
  // last bit of the result.
  return std::sqrt(dz * dz + (dy * dy + dx * dx));
}

}  // namespace vlx_rk5
