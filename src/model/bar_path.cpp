// Chaining bars end to end into one path of nodes.
#include "model/bar_path.hpp"

#include <algorithm>
#include <unordered_map>

#include "text/format.hpp"

namespace vlx_model {

namespace {

// The distinct neighbours of each node, in the order the bars meet them.
struct Links {
  std::unordered_map<Id, std::vector<Id>> next;
  std::vector<Id> order;  // the nodes in the order first met
  void add(Id a, Id b) {
    // A neighbour already listed is not added again, so the size of a node's list counts distinct
    // neighbours, however often a bar is repeated.
    auto [it, fresh] = next.try_emplace(a);
    if (fresh) order.push_back(a);
    if (std::find(it->second.begin(), it->second.end(), b) == it->second.end()) it->second.push_back(b);
  }
};

BarPath fault(std::string why) { return BarPath{{}, std::move(why)}; }

}  // namespace

BarPath bar_path(const Model& model, const std::vector<Id>& bars) {
  if (bars.empty()) return fault("no bars are given");
  std::unordered_map<Id, const Bar*> bar_of;
  bar_of.reserve(model.bars.size());
  for (const Bar& b : model.bars) bar_of.try_emplace(b.id, &b);
  std::unordered_map<Id, const Vec3*> pos_of;
  pos_of.reserve(model.nodes.size());
  for (const Node& n : model.nodes) pos_of.try_emplace(n.id, &n.pos);

  Links links;
  for (Id id : bars) {
    auto it = bar_of.find(id);
    if (it == bar_of.end()) return fault(vlx_text::format("bar {} is not in the model", id));
    const Bar& b = *it->second;
    if (b.n1 == b.n2) return fault(vlx_text::format("bar {} joins node {} to itself", id, b.n1));
    for (Id n : {b.n1, b.n2})
      if (!pos_of.count(n)) return fault(vlx_text::format("node {} of bar {} is not in the model", n, id));
    // Each link is entered from both sides, so the walk below can cross it either way whatever the
    // bar's own direction.
    links.add(b.n1, b.n2);
    links.add(b.n2, b.n1);
  }
  std::vector<Id> ends;
  for (Id n : links.order) {
    const size_t degree = links.next.at(n).size();
    if (degree > 2) return fault(vlx_text::format("they branch at node {}", n));
    if (degree == 1) ends.push_back(n);
  }
  // With no node of degree 1, every node has two neighbours. A loop lying beside an open path gets
  // past this test and is caught by the node count after the walk.
  if (ends.empty()) return fault("they close a loop");

  BarPath out;
  out.nodes.reserve(links.order.size());
  // Starting with from = at makes the first step take the end's only neighbour, since self-links
  // were refused. Inner nodes take the neighbour they were not reached from; at the far end none
  // is left, so to stays at and the walk stops.
  for (Id at = ends[0], from = at;;) {
    out.nodes.push_back(at);
    const std::vector<Id>& nb = links.next.at(at);
    const Id to = nb[0] != from ? nb[0] : nb.size() > 1 ? nb[1] : at;
    if (to == at) break;
    from = at, at = to;
  }
  // The walk covers only the piece holding ends[0]. Bars 1-2 and 3-4 list four nodes but walk two.
  if (out.nodes.size() != links.order.size()) return fault("they fall in disjoint pieces");

  const double x0 = pos_of.at(out.nodes.front())->x, x1 = pos_of.at(out.nodes.back())->x;
  bool reverse = x1 < x0;
  // Both nodes of the first listed bar are on the path by now, so both searches succeed and their
  // order tells the direction.
  if (x0 == x1) {
    const Bar& first = *bar_of.at(bars.front());
    const auto at1 = std::find(out.nodes.begin(), out.nodes.end(), first.n1);
    const auto at2 = std::find(out.nodes.begin(), out.nodes.end(), first.n2);
    reverse = at2 < at1;
  }
  if (reverse) std::reverse(out.nodes.begin(), out.nodes.end());
  return out;
}

}  // namespace vlx_model
