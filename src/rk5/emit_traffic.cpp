// EXEC SURCH section of a converted script: the LM1 worst placement on the
// reaction influence line of every supported node of the TABLIER deck, the
// line's load nodes being the deck's nodes in order along it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "analysis/statics/influence_line.hpp"
#include "model/bar_path.hpp"
#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"
#include "rk5/emit_sections.hpp"

namespace vlx_rk5 {

namespace {

// The deck's nodes in order along its carried bars, or why they are no path
// a line can run along: the bars do not chain into one simple path, one of
// them stands along the load direction `axis` (a column: the carriageway
// does not run up it), or the path turns back on itself.
vlx_model::BarPath deck_path(const vlx_model::Model& model, const std::vector<int64_t>& carried, size_t axis) {
  // The first test is whether the bars chain at all; bar_path's own fault goes back unchanged, so
  // the checks below run only on bars that do.
  vlx_model::BarPath path = vlx_model::bar_path(model, carried);
  if (!path.fault.empty()) return path;
  // The lookups below are dereferenced without a test, so every id in `carried` must name a bar of
  // the model whose two end nodes are in it too. emit_traffic passes only ids that BuiltIds
  // accepts.
  const auto node = first_by_id(model.nodes);
  const auto bar = first_by_id(model.bars);
  for (int64_t b : carried) {
    const vlx_model::Vec3 &p = find_in(node, find_in(bar, b)->n1)->pos, &q = find_in(node, find_in(bar, b)->n2)->pos;
    const double d[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
    // The largest coordinate of the two ends sets the scale of the rounding error their difference
    // can carry, so the limit below grows with the distance from the origin.
    const double size = std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z), std::abs(q.x), std::abs(q.y),
                                  std::abs(q.z)});
    // With `axis` 2, a bar spanning (5, 0, 3) has `across` 5 and is kept, sloping or not; one
    // spanning (0, 0, 3) has 0 and is refused.
    double across = 0;
    for (size_t k = 0; k < 3; ++k)
      if (k != axis) across = std::max(across, std::abs(d[k]));
    // For coordinates up to 100 the limit is about 1.1e-11. The comparison is negated so that a
    // zero-length bar at the origin, where both sides are 0, and a NaN limit are refused as well.
    if (!(across > 512.0 * std::numeric_limits<double>::epsilon() * size))
      return vlx_model::BarPath{{}, "bar " + id_text(b) + " stands along the load direction"};
  }
  // load_path sees the positions in path order, not in the order of `carried`; only its fault is
  // used here, to learn whether the line turns back.
  std::vector<vlx_model::Vec3> points;
  for (int64_t n : path.nodes) points.push_back(find_in(node, n)->pos);
  std::string turn = vlx_analysis::statics::load_path(points, path.nodes).fault;
  if (!turn.empty()) return vlx_model::BarPath{{}, std::move(turn)};
  return path;
}

}  // namespace

// Each thing the placement cannot do without (bars, supports, a width, a single path) ends the
// section with a NOTE when it is missing, while a class out of range is replaced and noted. The
// script lines themselves start only once all of these have passed.
void emit_traffic(std::string& s, const Deck& deck) {
  if (!deck.tablier) return;
  const TablierDef& t = *deck.tablier;
  const auto& model = deck.model;

  const BuiltIds built(model);
  // Bars keep the order of the block. One that is not built is dropped with a note, since the
  // script would have no `bars[...]` entry to refer to.
  std::vector<int64_t> carried;
  std::string left_out;
  for (int64_t b : t.bars)
    if (built.bar(b)) carried.push_back(b);
    else left_out += left_out_note("TABLIER bar " + id_text(b), "bar", b);
  // An empty TABLIER list stands for all the built bars of the deck. A list whose bars were all
  // left out is not empty, so `carried` stays empty and the NOTE below is written instead.
  if (t.bars.empty())
    for (const auto& b : model.bars)
      if (built.bar(b.id)) carried.push_back(b.id);
  // Two supports on the same node would give the same reaction line and the same script names
  // twice; `seen` keeps the first, in the order of the supports.
  std::vector<int64_t> observed;
  std::unordered_set<int64_t> seen;
  for (const auto& sup : model.supports)
    if (built.node(sup.node) && seen.insert(sup.node).second) observed.push_back(sup.node);

  // The heading and the left-out notes come before the early returns, so that every NOTE below
  // stands under its section.
  s += "\n# ===== EXEC SURCH -- traffic moving-load influence-line analysis (manual ch.7) =====\n";
  s += left_out;
  if (carried.empty() || observed.empty()) {
    s += "# NOTE: TABLIER carriageway present but the deck has no carried bars / no support to observe a reaction "
         "influence line -- no traffic placement emitted.\n";
    return;
  }
  if (!(std::isfinite(t.width) && t.width > 0)) {
    s += "# NOTE: TABLIER carriageway width is not determinable from the block (no ZONE_TRANS strips) -- traffic "
         "surcharge not lowered; build the carriageway explicitly with m.add_carriageway(bars, width, class) + "
         "InfluenceLine.lm1_worst_placement(...).\n";
    return;
  }
  // The load runs along y in a plane model and along z otherwise. The same index goes to deck_path
  // here and, as text, into the script through `comp`, so the two choices must change together.
  const bool plane = model.option == vlx_model::AnalysisOption::Plane;
  const vlx_model::BarPath path = deck_path(model, carried, plane ? 1 : 2);
  if (!path.fault.empty()) {
    s += "# NOTE: TABLIER deck bars do not form one path along the deck (" + path.fault +
         ") -- no traffic placement emitted; build each reaction line explicitly with "
         "m.influence_line(..., load_nodes=[...]) over the deck's nodes in order along it + "
         "InfluenceLine.lm1_worst_placement(...).\n";
    return;
  }
  s += "# NOTE: the deck's LM1/Bc/Bt/Mc120/AL/LM3 surcharge cases are represented by the EN 1991-2 LM1 governing "
       "worst-placement on each support's reaction influence line; reproduce a specific model with "
       "Carriageway.lm3(...) / InfluenceLine.worst_placement(...) as needed.\n";
  uint32_t bridge = t.classe;
  if (bridge < 1 || bridge > 3) {
    s += "# NOTE: TABLIER bridge class " + std::to_string(bridge) + " is out of the Fasc.61 1..3 range -- using class 1.\n";
    bridge = 1;
  }
  // Of the values 1 to 6 only 3 is turned away here; it becomes 2, like 0 or 7, and the NOTE tells
  // the reader of the script.
  uint32_t traffic = t.classe_trafic;
  if (!(traffic == 1 || traffic == 2 || traffic == 4 || traffic == 5 || traffic == 6)) {
    s += "# NOTE: TABLIER traffic class " + std::to_string(traffic) + " has no built-in EN LM1 alphas -- using class 2.\n";
    traffic = 2;
  }
  const std::string comp = plane ? "1" : "2";

  // `_cw` and `_tload_nodes` are defined once, ahead of the loop, because the lines of every
  // observed node refer to them.
  s += "traffic_results = {}\n";
  s += "_cw = m.add_carriageway([";
  for (size_t k = 0; k < carried.size(); ++k) {
    if (k) s += ", ";
    s += "bars[" + id_text(carried[k]) + "]";
  }
  s += "], " + py_float(t.width) + ", " + std::to_string(bridge) + ")\n";
  s += "_tload_nodes = [";
  for (size_t k = 0; k < path.nodes.size(); ++k) {
    if (k) s += ", ";
    s += "nodes[" + id_text(path.nodes[k]) + "]";
  }
  s += "]\n";
  // The id is written in two ways: id_text for subscripts and printed text, name_id where it
  // becomes part of a Python variable name. Load and reaction take the same component, and the
  // result is filed under the node's id as well as in `__vlx_solves__`.
  for (int64_t n : observed) {
    const std::string id = id_text(n);
    const std::string il = "il_r" + name_id(n);
    const std::string gp = "gp_r" + name_id(n);
    s += il + " = m.influence_line(\"reaction\", load_nodes=_tload_nodes, load_comp=" + comp + ", node=nodes[" + id +
         "], comp=" + comp + ")\n";
    s += gp + " = " + il + ".lm1_worst_placement(_cw, " + std::to_string(traffic) + ")\n";
    s += "traffic_results[" + id + "] = " + gp + "\n";
    s += "__vlx_solves__.append((\"traffic\", " + gp + "))\n";
    s += "print(\"SURCH LM1 reaction worst-placement at node " + id + ": max=%g min=%g\" % (" + gp + ".max, " + gp +
         ".min))\n";
  }
}

}  // namespace vlx_rk5
