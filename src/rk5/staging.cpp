// Construction stages on the strict path: ACTIVER / DESACTIVER choose the
// bars and supports of the stage, PHASAGE solves the stage as it stands (a
// sub-model cut out of the deck's model, solved from scratch under the full
// loads of every case) and ETAT brings back an earlier stage's results.  The
// converter only leaves one NOTE for all of them.
#include <unordered_set>
#include <variant>

#include "analysis/statics/static_pipeline.hpp"
#include "rk5/strict_state.hpp"
#include "rk5/words.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;
using vlx_model::Id;

constexpr const char* kStagingNote =
    "PHASAGE / ETAT / ACTIVER (construction phasing) deferred -- the converter emits the FULL static model (all "
    "elements active); rebuild the staging with the vantelorix phasing/Timeline API (solve_phasage / run_variants), "
    "which the engine fully supports.";

std::vector<int64_t> support_nodes(const vlx_model::Model& m) {
  std::vector<int64_t> ids;
  ids.reserve(m.supports.size());
  for (const auto& s : m.supports) ids.push_back(s.node);
  return ids;
}

// The node a load acts on, or the bar it acts on; self weight acts on neither.
struct LoadTarget {
  enum class Kind { Node, Bar, Everywhere } kind;
  Id id = 0;
};

LoadTarget staging_target_of(const vlx_model::Load& l) {
  return std::visit(
      [](const auto& x) -> LoadTarget {
        using L = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<L, vlx_model::SelfWeight>) return {LoadTarget::Kind::Everywhere, 0};
        else if constexpr (std::is_same_v<L, vlx_model::NodalForce> || std::is_same_v<L, vlx_model::SupportDisp>)
          return {LoadTarget::Kind::Node, x.node};
        else return {LoadTarget::Kind::Bar, x.bar};
      },
      l);
}

}  // namespace

// The stage's sub-model: the active bars, their nodes, the supports at those
// nodes (only the explicit ones once APPUI was staged), every section,
// material, cable element and warping section, and each case cut to the
// loads on what remains (self weight always).
vlx_model::Model stage_model(const Builder& b, const vlx_model::Model& whole) {
  vlx_model::Model out;
  out.option = whole.option;
  std::unordered_set<Id> nodes;
  for (const auto& bar : whole.bars)
    if (b.active_bars.contains(bar.id)) {
      out.bars.push_back(bar);
      nodes.insert(bar.n1);
      nodes.insert(bar.n2);
    }
  for (const auto& n : whole.nodes)
    if (nodes.contains(n.id)) out.nodes.push_back(n);
  for (const auto& s : whole.supports)
    if (nodes.contains(s.node) && (!b.supports_explicit || b.active_supports.contains(s.node)))
      out.supports.push_back(s);
  out.sections = whole.sections;
  out.materials = whole.materials;
  out.cable_elements = whole.cable_elements;
  out.warping_sections = whole.warping_sections;
  out.load_cases.reserve(whole.load_cases.size());
  for (const auto& c : whole.load_cases) {
    vlx_model::LoadCase kept{c.id, c.name, {}};
    for (const auto& l : c.loads) {
      const LoadTarget t = staging_target_of(l);
      const bool keep = t.kind == LoadTarget::Kind::Everywhere ||
                        (t.kind == LoadTarget::Kind::Node ? nodes.contains(t.id) : b.active_bars.contains(t.id));
      if (keep) kept.loads.push_back(l);
    }
    out.load_cases.push_back(std::move(kept));
  }
  return out;
}

BuildStatus Builder::cmd_activer(const Toks& args, bool activate) {
  if (lenient) {
    record_note(*this, kStagingNote);
    return Unit{};
  }
  staging_used = true;
  if (args.empty() || args.kind(0) != Tok::Ident)
    return Err{BuildError::malformed("activer", "expected BARRE or APPUI")};
  const std::string word = lower_word(args.text(0));
  auto parsed = parse_list(args.from(1), env);
  if (!parsed.ok()) return Err{BuildError::from(std::move(parsed).error())};
  const NumList& list = parsed->first;
  std::set<int64_t>* set = nullptr;
  std::vector<int64_t> universe;
  if (word == "barre") {
    set = &active_bars;
    if (list.all) universe = bar_ids();
  } else if (word == "appui") {
    set = &active_supports;
    if (list.all || (!supports_explicit && !activate)) universe = support_nodes(model);
    // Until APPUI is first staged every support is kept: DESACTIVER starts
    // from all of them, ACTIVER from none.
    if (!supports_explicit) {
      active_supports.clear();
      if (!activate) active_supports.insert(universe.begin(), universe.end());
      supports_explicit = true;
    }
  } else {
    return Err{BuildError::malformed("activer", "unknown entity " + word + " (expected BARRE/APPUI)")};
  }
  const std::vector<int64_t> ids = list.all ? universe : ids_rounded(list.values);
  for (int64_t id : ids) {
    if (activate) set->insert(id);
    else set->erase(id);
  }
  return Unit{};
}

BuildStatus Builder::cmd_phasage() {
  if (lenient) {
    record_note(*this, kStagingNote);
    return Unit{};
  }
  auto r = with_weight_model(*this, [&](const vlx_model::Model& weighed) {
    return staging_used ? vlx_analysis::statics::solve_static(stage_model(*this, weighed))
                        : vlx_analysis::statics::solve_static(weighed);
  });
  if (!r.ok()) return Err{BuildError::malformed("phasage", r.error().message())};
  StrictState& st = strict_state();
  st.phase_results.push_back(std::move(r).value());
  current_results = CurrentResults{CurrentResults::Kind::Phase, st.phase_results.size() - 1};
  return Unit{};
}

BuildStatus Builder::cmd_etat(const Toks& args) {
  if (lenient) {
    record_note(*this, kStagingNote);
    return Unit{};
  }
  VLX_TRY(v, take_expr(args, 0));
  const int64_t n = to_i64_rounded(v.first);
  const size_t phases = strict ? strict->phase_results.size() : 0;
  if (n < 1 || static_cast<uint64_t>(n) > phases)
    return Err{BuildError::malformed("etat", "phase " + std::to_string(n) + " out of range (1..=" +
                                                 std::to_string(phases) + ")")};
  current_results = CurrentResults{CurrentResults::Kind::Phase, static_cast<size_t>(n - 1)};
  return Unit{};
}

}  // namespace vlx_rk5
