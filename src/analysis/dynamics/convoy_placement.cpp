// Placement of a moving convoy on the deck: the path resolved on the model,
// the axles and segments at one position handed to a sink, and the load row
// they make.
#include "analysis/dynamics/convoy_placement.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "assembly/load_vectors.hpp"
#include "model/bar_chord.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

using vlx_base::Err;
using vlx_base::Result;

AnalysisError convoy_unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

// The bar joining node positions p and q, refused when none or several do.
Result<std::pair<size_t, bool>, AnalysisError> joining_bar(const vlx_model::Model& model,
                                                           const std::vector<vlx_assembly::BarKinematics>& bars,
                                                           size_t p, size_t q) {
  std::optional<std::pair<size_t, bool>> found;
  for (size_t k = 0; k < bars.size(); ++k) {
    const auto& b = bars[k];
    const bool forward = b.n1 == p && b.n2 == q, backward = b.n1 == q && b.n2 == p;
    if (!forward && !backward) continue;
    if (found)
      return Err{convoy_unsupported(vlx_text::format(
          "moving_convoy_force_history: bars {} and {} both join path nodes {} and {}: an axle or a segment "
          "between them would stand on either; give the path a node between them on one bar",
          model.bars[bars[found->first].bar].id, model.bars[b.bar].id, model.nodes[p].id, model.nodes[q].id))};
    found = std::pair<size_t, bool>{k, backward};
  }
  if (!found)
    return Err{convoy_unsupported(vlx_text::format(
        "moving_convoy_force_history: no bar joins path nodes {} and {}: an axle or a segment between them has no "
        "bar to stand on; list the deck's nodes one after the other along its bars",
        model.nodes[p].id, model.nodes[q].id))};
  return *found;
}

// The stations are lengths along the deck, and every axle and crossing time
// is laid out by them: a step that is not the length of the deck between its
// two nodes (stations typed 10 m apart on 5 m bars) puts each axle where it
// is not.  The step is held to the nodes' distance, or to the flexible part
// of a bar joining them where rigid offsets move it, within 0.1 %: stations
// rounded, or running along the arc of a curved deck drawn in chords of up to
// about 9 degrees, stay accepted.
std::optional<AnalysisError> station_steps(const vlx_model::Model& model, const DeckPath& path,
                                           const std::vector<size_t>& positions) {
  constexpr double kTolerance = 1e-3;
  auto near = [](double step, double length) { return std::fabs(step - length) <= kTolerance * length; };
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const vlx_model::Node& a = model.nodes[positions[k]];
    const vlx_model::Node& b = model.nodes[positions[k + 1]];
    const double step = path[k + 1].second - path[k].second;
    const double length = vlx_model::chord_length(a.pos, b.pos);
    if (near(step, length)) continue;
    bool on_flexible_part = false;
    for (const vlx_model::Bar& bar : model.bars) {
      const bool forward = bar.n1 == a.id && bar.n2 == b.id, backward = bar.n1 == b.id && bar.n2 == a.id;
      if (!(forward || backward) || !vlx_model::offsets_differ(bar)) continue;
      const vlx_model::Vec3& p1 = forward ? a.pos : b.pos;
      const vlx_model::Vec3& p2 = forward ? b.pos : a.pos;
      if (near(step, vlx_model::flexible_length(p1, p2, bar))) on_flexible_part = true;
    }
    if (on_flexible_part) continue;
    return convoy_unsupported(vlx_text::format(
        "moving_convoy_force_history: path stations {} and {} (nodes {} and {}, s = {} and {}) step {} along a deck "
        "{} long between their nodes: a station is the length along the deck, so every axle would stand where it is "
        "not; give the stations the lengths of the bars between them (within 0.1 %)",
        static_cast<uint64_t>(k), static_cast<uint64_t>(k + 1), a.id, b.id, path[k].second, path[k + 1].second, step,
        length));
  }
  return std::nullopt;
}

}  // namespace

Result<ConvoyDeck, AnalysisError> resolve_convoy_deck(const vlx_model::Model& model, const DeckPath& path, size_t comp,
                                                 bool axles_on_bars) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{AnalysisError(std::move(dofs).error())};
  struct {
    vlx_model::Index index;
    vlx_assembly::DofMap dofs;
  } nb{std::move(index).value(), std::move(dofs).value()};
  ConvoyDeck out{{}, {}, {}, vlx_assembly::node_rotations(model, nb.index), std::move(nb.dofs), comp};
  const auto& rotations = out.rotations;
  std::vector<size_t> positions;
  positions.reserve(path.size());
  out.stations.reserve(path.size());
  for (const auto& [node, s] : path) {
    const auto p = vlx_model::lookup(nb.index.nodes, node);
    if (!p) return Err{convoy_unsupported(vlx_text::format("moving_convoy_force_history: missing node {}", node))};
    positions.push_back(*p);
    out.stations.push_back({s, vlx_assembly::global_component_shares(rotations, out.dofs, *p, comp)});
  }
  for (size_t k = 0; k + 1 < out.stations.size(); ++k)
    if (!(out.stations[k].s < out.stations[k + 1].s))
      return Err{convoy_unsupported("moving_convoy_force_history: path stations must be strictly ascending in s")};
  if (auto e = station_steps(model, path, positions)) return Err{std::move(*e)};
  if (!axles_on_bars || positions.size() < 2) return out;
  auto bars = vlx_assembly::bar_kinematics(model, nb.index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  out.bars = std::move(bars).value();
  out.gaps.reserve(positions.size() - 1);
  for (size_t k = 0; k + 1 < positions.size(); ++k) {
    VLX_TRY(joined, joining_bar(model, out.bars, positions[k], positions[k + 1]));
    const auto& bk = out.bars[joined.first];
    const vlx_model::Bar& bar = model.bars[bk.bar];
    ConvoyGap g;
    g.bar = joined.first;
    g.reversed = joined.second;
    g.offset = bk.ecc_transform != nullptr;
    g.a = model.nodes[bk.n1].pos;
    g.b = model.nodes[bk.n2].pos;
    g.e1 = vlx_model::bar_end(g.a, bar.ecc_or);
    g.e2 = vlx_model::bar_end(g.b, bar.ecc_ex);
    out.gaps.push_back(g);
  }
  return out;
}

// The numbers of a moving convoy, refused before any work when not finite
// (dt also when not > 0).
Result<bool, AnalysisError> check_convoy_values(const DeckPath& path, const ConvoyPattern& pattern, double speed,
                                          double r0, double dt) {
  auto bad = [](std::string text) { return Err{convoy_unsupported("moving_convoy_force_history: " + std::move(text))}; };
  for (size_t k = 0; k < path.size(); ++k)
    if (!std::isfinite(path[k].second))
      return bad(vlx_text::format("path[{}] arc length s = {} must be finite", k, path[k].second));
  for (size_t k = 0; k < pattern.axles.size(); ++k) {
    const auto& [offset, load] = pattern.axles[k];
    if (!std::isfinite(offset) || !std::isfinite(load))
      return bad(vlx_text::format("axles[{}] = ({}, {}) must be finite", k, offset, load));
  }
  for (size_t k = 0; k < pattern.segments.size(); ++k) {
    const auto& g = pattern.segments[k];
    if (!std::isfinite(g.start) || !std::isfinite(g.length) || !std::isfinite(g.total))
      return bad(vlx_text::format("segments[{}] = ({}, {}, {}) must be finite", k, g.start, g.length, g.total));
    if (g.length > 0.0 && !std::isfinite(g.total / g.length))
      return bad(vlx_text::format("segments[{}] intensity total / length = {} / {} must be finite", k, g.total,
                                  g.length));
  }
  if (!std::isfinite(speed)) return bad(vlx_text::format("speed = {} must be finite", speed));
  if (!std::isfinite(r0)) return bad(vlx_text::format("r0 = {} must be finite", r0));
  if (!(std::isfinite(dt) && dt > 0.0)) return bad(vlx_text::format("dt = {} must be finite and > 0", dt));
  return true;
}

namespace {

// Adds 6 global components at node position p, turned into its node axes.
void add_at_node(std::vector<double>& row, const ConvoyDeck& rp, size_t p, const double* f) {
  double t[6];
  if (rp.rotations[p]) {
    const auto& q = *rp.rotations[p];
    for (size_t c = 0; c < 6; ++c) {
      double s = 0.0;
      for (size_t k = 0; k < 6; ++k) s += q[k * 6 + c] * f[k];
      t[c] = s;
    }
  } else {
    for (size_t c = 0; c < 6; ++c) t[c] = f[c];
  }
  for (size_t c = 0; c < 6; ++c)
    if (t[c] != 0.0)
      if (auto e = rp.dofs.equation(rp.dofs.full_index(p, c))) row[*e] += t[c];
}

// A force applied at a node through the rigid arm r = at - node.
void add_through_arm(ConvoySink& sink, size_t node, const double* r, const double* f) {
  const double arm[6] = {f[0], f[1], f[2], r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2],
                         r[0] * f[1] - r[1] * f[0]};
  sink.node(node, arm);
}

// An axle of load P at fraction t of gap g (in the path's direction): the
// bar's own consistent end loads of the point force, as a load case puts a
// concentrated load on the bar.  With rigid offsets the point is placed on
// the flexible part where the axle stands across from it; one standing
// across a rigid zone acts on that end's node through the rigid arm.
void add_axle_on_bar(ConvoySink& sink, const ConvoyDeck& rp, const ConvoyGap& g, double t, double load) {
  const double tb = g.reversed ? 1.0 - t : t;
  const auto& bk = rp.bars[g.bar];
  double f[3] = {0.0, 0.0, 0.0};
  f[rp.comp] = load;
  if (!g.offset && (tb == 0.0 || tb == 1.0)) {
    const double node_force[6] = {f[0], f[1], f[2], 0.0, 0.0, 0.0};
    sink.node(tb == 0.0 ? bk.n1 : bk.n2, node_force);
    return;
  }
  double at = tb;
  if (g.offset) {
    const vlx_model::Vec3 p{g.a.x + tb * (g.b.x - g.a.x), g.a.y + tb * (g.b.y - g.a.y), g.a.z + tb * (g.b.z - g.a.z)};
    const double dx = g.e2.x - g.e1.x, dy = g.e2.y - g.e1.y, dz = g.e2.z - g.e1.z;
    at = ((p.x - g.e1.x) * dx + (p.y - g.e1.y) * dy + (p.z - g.e1.z) * dz) / (dx * dx + dy * dy + dz * dz);
    if (!(at >= 0.0 && at <= 1.0)) {
      const bool first = !(at > 1.0);
      const vlx_model::Vec3& node = first ? g.a : g.b;
      const double r[3] = {g.e1.x + at * dx - node.x, g.e1.y + at * dy - node.y, g.e1.z + at * dz - node.z};
      add_through_arm(sink, first ? bk.n1 : bk.n2, r, f);
      return;
    }
  }
  vlx_model::BarConcentrated l;
  l.at = at;
  l.fx = f[0];
  l.fy = f[1];
  l.fz = f[2];
  l.frame = vlx_model::LoadFrame::Global;
  sink.bar_point(g.bar, l);
}

// The part of a loaded segment that stands on gap g between fractions t1 <
// t2 (in the path's direction), of resultant P: a uniform load on the bar
// between the two places, through the bar's own consistent end loads as a
// load case puts it there.  With rigid offsets each place is taken across
// onto the flexible part as an axle's is; what stands across a rigid arm
// acts on that end's node through the arm, at its own centroid.
void add_segment_on_bar(ConvoySink& sink, const ConvoyDeck& rp, const ConvoyGap& g, double t1, double t2,
                        double load) {
  const double tb1 = g.reversed ? 1.0 - t2 : t1, tb2 = g.reversed ? 1.0 - t1 : t2;
  const auto& bk = rp.bars[g.bar];
  double at1 = tb1, at2 = tb2;
  double dx = 0.0, dy = 0.0, dz = 0.0;
  if (g.offset) {
    dx = g.e2.x - g.e1.x, dy = g.e2.y - g.e1.y, dz = g.e2.z - g.e1.z;
    auto across = [&](double tb) {
      const vlx_model::Vec3 p{g.a.x + tb * (g.b.x - g.a.x), g.a.y + tb * (g.b.y - g.a.y),
                              g.a.z + tb * (g.b.z - g.a.z)};
      return ((p.x - g.e1.x) * dx + (p.y - g.e1.y) * dy + (p.z - g.e1.z) * dz) / (dx * dx + dy * dy + dz * dz);
    };
    at1 = across(tb1);
    at2 = across(tb2);
  }
  if (at2 < at1) std::swap(at1, at2);
  if (!(at2 > at1)) {
    // Taken across onto a single place (the path runs square to the bar):
    // the whole load stands there, as an axle would.
    const double t = 0.5 * (t1 + t2);
    add_axle_on_bar(sink, rp, g, t, load);
    return;
  }
  // The load per unit of the flexible part's fraction, uniform since the
  // places are taken across linearly.
  const double density = load / (at2 - at1);
  for (int side = 0; side < 2; ++side) {
    // The stretch across the rigid arm of the origin (side 0) or the extremity.
    const double lo = side == 0 ? at1 : std::max(at1, 1.0);
    const double hi = side == 0 ? std::min(at2, 0.0) : at2;
    if (!(hi > lo)) continue;
    const double c = 0.5 * (lo + hi);
    const vlx_model::Vec3& node = side == 0 ? g.a : g.b;
    const double r[3] = {g.e1.x + c * dx - node.x, g.e1.y + c * dy - node.y, g.e1.z + c * dz - node.z};
    double f[3] = {0.0, 0.0, 0.0};
    f[rp.comp] = density * (hi - lo);
    add_through_arm(sink, side == 0 ? bk.n1 : bk.n2, r, f);
  }
  const double lo = std::max(at1, 0.0), hi = std::min(at2, 1.0);
  if (!(hi > lo)) return;
  double w[3] = {0.0, 0.0, 0.0};
  w[rp.comp] = density / bk.length;
  vlx_model::BarLinear l;
  l.x1 = lo;
  l.x2 = hi;
  l.wx1 = l.wx2 = w[0];
  l.wy1 = l.wy2 = w[1];
  l.wz1 = l.wz2 = w[2];
  l.frame = vlx_model::LoadFrame::Global;
  sink.bar_stretch(g.bar, l);
}

}  // namespace

void place_convoy(const ConvoyDeck& rp, const ConvoyPattern& pattern, double x0, ConvoySink& sink) {
  const auto& st = rp.stations;
  if (st.empty()) return;
  const double first = st.front().s, last = st.back().s;
  // The rounding of an axle's position, relative to the magnitudes it is
  // reckoned from: well above the few ulps of offset + r0 + n (speed dt),
  // well below any length an axle is placed by.
  constexpr double kStationRounding = 1e-12;
  for (const auto& [offset, load] : pattern.axles) {
    double x = offset + x0;
    // An axle within rounding of a station stands on its node.  The end
    // forces of the bars meeting there jump by the axle's load as it passes,
    // and a position reckoned as r0 + n speed dt lands a few ulps to either
    // side of the node depending on the units (25.000000000000004 m, 25000
    // mm): it must stand on the same side in every unit.
    const double near = kStationRounding * (std::fabs(offset) + std::fabs(x0));
    if (std::fabs(x - first) <= near) x = first;
    if (std::fabs(x - last) <= near) x = last;
    // Written so that a position that is not a number is off the deck too.
    if (!(x >= first && x <= last)) continue;
    size_t k = 0;
    while (k < st.size() && !(st[k].s >= x)) ++k;
    if (k == st.size()) continue;
    if (st[k].s - x <= near) x = st[k].s;
    else if (k > 0 && x - st[k - 1].s <= near) x = st[--k].s;
    if (!rp.gaps.empty()) {
      // At the first station the axle stands on the first bar's end.
      if (k == 0) add_axle_on_bar(sink, rp, rp.gaps[0], 0.0, load);
      else {
        const double a = st[k - 1].s, b = st[k].s;
        add_axle_on_bar(sink, rp, rp.gaps[k - 1], x == b ? 1.0 : (x - a) / (b - a), load);
      }
      continue;
    }
    if (k == 0) {
      sink.station(st[0], load);
      continue;
    }
    const double a = st[k - 1].s, b = st[k].s;
    sink.station(st[k - 1], load * (b - x) / (b - a));
    sink.station(st[k], load * (x - a) / (b - a));
  }
  // A segment loads every stretch of the path it covers with the whole of
  // its load there: on the bar of the stretch for a force, else (a moment)
  // shared between the stretch's two stations in proportion to the
  // distances, which keeps its resultant and the place it acts.  What lies
  // off the path is off the deck.
  for (const auto& seg : pattern.segments) {
    if (!(seg.length > 0.0)) continue;
    const double a = seg.start + x0, b = a + seg.length;
    const double q = seg.total / seg.length;
    for (size_t k = 0; k + 1 < st.size(); ++k) {
      const double s0 = st[k].s, s1 = st[k + 1].s;
      const double lo = std::max(a, s0), hi = std::min(b, s1);
      if (!(hi > lo)) continue;
      const double load = q * (hi - lo), span = s1 - s0;
      if (!rp.gaps.empty()) {
        add_segment_on_bar(sink, rp, rp.gaps[k], (lo - s0) / span, hi == s1 ? 1.0 : (hi - s0) / span, load);
        continue;
      }
      const double c = 0.5 * (lo + hi);
      sink.station(st[k], load * ((s1 - c) / span));
      sink.station(st[k + 1], load * ((c - s0) / span));
    }
  }
}

namespace {

// The load row of a placement: bar loads through the bar's own consistent
// end loads, every force turned into its node's axes.
class ConvoyRowSink final : public ConvoySink {
 public:
  ConvoyRowSink(std::vector<double>& row, const ConvoyDeck& deck) : row_(row), deck_(deck) {}
  void station(const ConvoyStation& st, double load) override {
    for (const auto& [eq, w] : st.shares) row_[eq] += w == 1.0 ? load : load * w;
  }
  void node(size_t p, const double* f) override { add_at_node(row_, deck_, p, f); }
  void bar_point(size_t bar, const vlx_model::BarConcentrated& load) override {
    add_ends(bar, vlx_assembly::scattered_concentrated(deck_.bars[bar], load));
  }
  void bar_stretch(size_t bar, const vlx_model::BarLinear& load) override {
    add_ends(bar, vlx_assembly::scattered_linear(deck_.bars[bar], load));
  }

 private:
  void add_ends(size_t bar, const vlx_assembly::ScatteredBarLoad& s) {
    const auto& bk = deck_.bars[bar];
    add_at_node(row_, deck_, bk.n1, s.global.data());
    add_at_node(row_, deck_, bk.n2, s.global.data() + 6);
  }
  std::vector<double>& row_;
  const ConvoyDeck& deck_;
};

}  // namespace

void add_convoy_row(std::vector<double>& row, const ConvoyDeck& deck, const ConvoyPattern& pattern, double x0) {
  ConvoyRowSink sink(row, deck);
  place_convoy(deck, pattern, x0, sink);
}

}  // namespace vlx_analysis::dynamics
