// Tendons of the CABLE blocks.  A trace point is (x, e, third value): x the
// abscissa of the point, e its eccentricity, upward in the vertical plane
// through the bar.  A plane deck reads x against the global abscissa X of
// the bars' ends; a spatial deck along its cable, in plan, so that a deck
// along Y or turned reads its trace as one along X does (cable_path).
// Each bar's tendon has its eccentricities along the upward normal of the
// vertical plane through the bar (cable_path): where that is local +-y (a
// plane deck, a bar drawn right to left having local +y downward, or a
// spatial bar rolled up) the eccentricities are turned by its sign; elsewhere
// in a spatial deck the tendon is given that direction.
// A trace point inside a bar (a kink of the trace there) is one of its
// Tendon's profile points, at the same fraction of the bar's flexible length
// as of its trace abscissae.  The trace comes sorted by x (the CABLE reader
// refuses two rows at one x); where it does not cover the cable, its end
// rows' eccentricities are carried flat with a NOTE naming the rows and the
// bars.  A spatial deck whose trace does not cover its cable in the deck's
// own abscissa reads it with the cable's bars walked from the last one
// listed, from its last node back, or from 0 at its first node, the first
// of these that covers it, with a NOTE (other_readings).
#include "rk5/emit_tendons.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "elements/local_frame.hpp"
#include "model/prestress_tendon.hpp"
#include "rk5/cable_path.hpp"
#include "rk5/emit_literals.hpp"
#include "rk5/emit_prestress.hpp"

namespace vlx_rk5 {

namespace {

using vlx_model::AnalysisOption;

using Trace = std::vector<std::array<double, 3>>;

// Eccentricity of a cable trace (sorted by x) at the abscissa x: linear
// between its points, the end points' values beyond them.
double trace_e(const Trace& t, double x) {
  if (t.empty()) return 0.0;
  if (x <= t.front()[0]) return t.front()[1];
  if (x >= t.back()[0]) return t.back()[1];
  for (size_t k = 0; k + 1 < t.size(); ++k) {
    const auto& a = t[k];
    const auto& b = t[k + 1];
    if (a[0] <= x && x <= b[0]) {
      if (std::abs(b[0] - a[0]) < 1e-12) return a[1];
      return a[1] + (x - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
    }
  }
  return t.back()[1];
}

// The profile points of a bar's tendon, from its origin: each kink inside
// it at the fraction of the flexible length its trace abscissa gives, its
// eccentricity turned by `factor`.  A kink that lies too close to a bar end
// or to the kink before it for a tendon's profile to take
// (Tendon::kMinPieceRatio of the length) is left out with a NOTE naming it
// and its bar; `e` (the trace at the bar's ends and middle) then takes as its
// middle that of the polyline the tendon follows.
std::string profile_points(std::vector<const std::array<double, 3>*> kinks, const CablePathBar& cb, double factor,
                           AnalysisOption option, const std::string& cid, double (&e)[3], std::string& notes) {
  const auto frame = vlx_elements::flexible_frame(option, cb.n1->pos, cb.n2->pos, *cb.bar);
  if (!frame.ok() || kinks.empty()) return "";
  const size_t given = kinks.size();
  // A kink closer to a bar end or to the kink before it than the shortest
  // piece a tendon's profile takes (a trace written to other decimals than
  // the nodes): left out with a NOTE, the tendon running straight past it.
  const double min_gap = vlx_model::prestress::Tendon::kMinPieceRatio * frame->length;
  const auto x_of = [&](const std::array<double, 3>& p) {
    return ((p[0] - cb.s_or) / (cb.s_ex - cb.s_or)) * frame->length;
  };
  const auto too_close = [&](double x, double before) {
    return std::abs(x - before) < min_gap || x < min_gap || frame->length - x < min_gap;
  };
  for (size_t k = 0; k < kinks.size();) {
    const double x = x_of(*kinks[k]);
    const double before = k ? x_of(*kinks[k - 1]) : (cb.s_ex < cb.s_or ? frame->length : 0.0);
    if (!too_close(x, before)) {
      ++k;
      continue;
    }
    notes += "# NOTE: CABLE " + cid + ": its trace point at x " + py_float((*kinks[k])[0]) + " (e " +
             py_float((*kinks[k])[1]) + ") inside bar " + id_text(cb.id) + " lies within " +
             py_float(vlx_model::prestress::Tendon::kMinPieceRatio) + " of the bar's length of " +
             (x < min_gap || frame->length - x < min_gap ? "the bar's end" : "the trace point before it") +
             " -- no tendon kinks that close: it is left out, and the tendon runs straight past it (put the "
             "point on the node, or a node at the point).\n";
    kinks.erase(kinks.begin() + static_cast<std::ptrdiff_t>(k));
  }
  if (kinks.size() != given) {
    // The polyline's middle, in the trace's abscissae.
    const double mid = 0.5 * (cb.s_or + cb.s_ex);
    Trace line{{cb.s_or, e[0], 0.0}};
    for (const auto* p : kinks) line.push_back(*p);
    line.push_back({cb.s_ex, e[2], 0.0});
    if (cb.s_ex < cb.s_or) std::swap(line.front(), line.back());   // the kinks run along the trace
    e[1] = trace_e(line, mid);
  }
  if (kinks.empty()) return "";
  std::vector<std::pair<double, double>> pts;
  for (const auto* p : kinks) pts.emplace_back(x_of(*p), factor * (*p)[1] + 0.0);
  if (cb.s_ex < cb.s_or) std::reverse(pts.begin(), pts.end());
  std::string out = ", points=[";
  for (size_t k = 0; k < pts.size(); ++k)
    out += (k ? ", (" : "(") + py_float(pts[k].first) + ", " + py_float(pts[k].second) + ")";
  return out + "]";
}

// The trace points strictly inside the flexible part [lo, hi] whose
// eccentricity leaves the chord of the trace there: kinks a parabola
// through the bar's ends and middle does not follow.
std::vector<const std::array<double, 3>*> kinks_inside(const Trace& t, double lo, double hi) {
  std::vector<const std::array<double, 3>*> out;
  if (!(hi > lo)) return out;
  const double margin = 1e-12 * std::max({hi - lo, std::abs(lo), std::abs(hi)});
  const double elo = trace_e(t, lo), ehi = trace_e(t, hi);
  for (const auto& p : t) {
    if (!(p[0] > lo + margin && p[0] < hi - margin)) continue;
    const double chord = elo + (p[0] - lo) * (ehi - elo) / (hi - lo);
    const double scale = std::max({std::abs(p[1]), std::abs(elo), std::abs(ehi)});
    if (std::abs(p[1] - chord) > 1e-9 * scale) out.push_back(&p);
  }
  return out;
}

std::string trace_row_line(const CableDef& c, size_t row);

// A NOTE for every trace row strictly inside [lo, hi] (a bar's trace
// abscissae) that lies closer to one of its ends than the shortest piece a
// tendon's profile takes and is no kink of the trace there (a kink gets its
// NOTE from profile_points): such a row, written to other decimals than the
// node, is not a point of the bar's tendon, which takes the trace's value at
// the node instead.  The trace's first and last rows are left alone: the
// trace is carried flat beyond them, so a node they nearly reach takes their
// value as it stands.
std::string rows_read_at_ends(const CableDef& c, double lo, double hi,
                              const std::vector<const std::array<double, 3>*>& kinks, const std::string& bid,
                              const std::string& cid) {
  std::string out;
  if (!(hi > lo)) return out;
  const double margin = 1e-12 * std::max({hi - lo, std::abs(lo), std::abs(hi)});
  const double gap = vlx_model::prestress::Tendon::kMinPieceRatio * (hi - lo);
  for (size_t r = 1; r + 1 < c.trace.size(); ++r) {
    const auto& p = c.trace[r];
    if (!(p[0] > lo + margin && p[0] < hi - margin)) continue;
    const bool near_lo = p[0] - lo < gap, near_hi = hi - p[0] < gap;
    if (!near_lo && !near_hi) continue;
    if (std::find(kinks.begin(), kinks.end(), &p) != kinks.end()) continue;
    out += "# NOTE: CABLE " + cid + ": its trace point at x " + py_float(p[0]) + " (e " + py_float(p[1]) + ")" +
           trace_row_line(c, r) + " inside bar " + bid + " lies within " +
           py_float(vlx_model::prestress::Tendon::kMinPieceRatio) + " of the bar's length of its end at x " +
           py_float(near_lo ? lo : hi) + " -- it is no point of the tendon, which takes the trace's eccentricity " +
           "at that end (put the point on the node, or a node at the point).\n";
  }
  return out;
}

// The bars' ids as "bar 3 takes" or "bars 2, 3 take".
std::string tendon_bars_take(const std::vector<int64_t>& ids) {
  std::string out = ids.size() == 1 ? "bar " : "bars ";
  for (size_t k = 0; k < ids.size(); ++k) out += (k ? ", " : "") + id_text(ids[k]);
  return out + (ids.size() == 1 ? " takes" : " take");
}

std::string trace_row_line(const CableDef& c, size_t row) {
  return row < c.trace_lines.size() && c.trace_lines[row] != 0 ? " (line " + id_text(size_t{c.trace_lines[row]}) + ")"
                                                                  : std::string();
}

// The lowest and highest trace abscissae of the built bars of `path`
// (lo > hi when none is built).
std::pair<double, double> path_span(const std::vector<CablePathBar>& path) {
  const double inf = std::numeric_limits<double>::infinity();
  double lo = inf, hi = -inf;
  for (const auto& cb : path)
    if (cb.bar) lo = std::min({lo, cb.s_or, cb.s_ex}), hi = std::max({hi, cb.s_or, cb.s_ex});
  return {lo, hi};
}

// The bars of `path` (a spatial deck's) with the trace abscissae of the
// cable walked from its end back: from the plan position of the cable's last
// node along its last bar walked that way, a gap between bars counted as
// walked.  Empty when the last bar has no plan length.
std::vector<CablePathBar> walked_back(const std::vector<CablePathBar>& path) {
  const CablePathBar* last = nullptr;
  for (const auto& cb : path)
    if (cb.bar) last = &cb;
  if (!last || !(last->plan > 0.0)) return {};
  const vlx_model::Vec3& z = (last->reversed ? last->n1 : last->n2)->pos;
  const vlx_model::Vec3& a = (last->reversed ? last->n2 : last->n1)->pos;
  // The cable's last node, in the reading along it and in the one back.
  const double end = last->reversed ? last->s_or + last->arm_or : last->s_ex + last->arm_ex;
  const double from = (z.x * (a.x - z.x) + z.y * (a.y - z.y)) / last->plan;
  std::vector<CablePathBar> out = path;
  for (auto& cb : out)
    if (cb.bar) cb.s_or = from + (end - cb.s_or), cb.s_ex = from + (end - cb.s_ex);
  return out;
}

// Another reading of a spatial deck's trace along the bars of its cable:
// their trace abscissae read that way, in the order of the cable's path,
// and how the NOTE that takes it names it.
struct TraceReading {
  std::vector<CablePathBar> path;
  std::string named;
};

// The other readings of a spatial deck's trace, tried in this order where
// the deck's own (`path`) does not cover the cable: its bars walked from the
// last one listed (a cable listed from its far end, or its pieces listed out
// of order), the cable walked from its last node back (a cable of one bar
// drawn against the deck), and from 0 at the cable's first node (a deck
// placed away from the origin and turned, its trace written along the
// cable).
std::vector<TraceReading> other_readings(const CableDef& c, const std::vector<CablePathBar>& path,
                                         const std::unordered_map<int64_t, const vlx_model::Bar*>& bars,
                                         const std::unordered_map<int64_t, const vlx_model::Node*>& nodes,
                                         AnalysisOption option) {
  const auto [lo, hi] = path_span(path);
  const std::string own = "(X " + py_float(lo) + " to " + py_float(hi) + ")";
  std::vector<TraceReading> out;
  CableDef listed_back;
  listed_back.bars.assign(c.bars.rbegin(), c.bars.rend());
  out.push_back({cable_path(listed_back, bars, nodes, option), ""});
  std::reverse(out.back().path.begin(), out.back().path.end());
  out.push_back({walked_back(path), ""});
  out.push_back({path, ""});
  const double start = cable_start_abscissa(path, option);
  for (auto& cb : out.back().path)
    if (cb.bar) cb.s_or -= start, cb.s_ex -= start;
  const auto shown = [](const std::vector<CablePathBar>& p) {
    const auto [a, z] = path_span(p);
    return "(X " + py_float(a) + " to " + py_float(z) + ")";
  };
  out[0].named = "with its bars walked from the last one listed " + shown(out[0].path) + ", not from the first " +
                 own + ": it is read from the last bar listed";
  out[1].named = "from its last node back " + shown(out[1].path) + ", not from its first node on " + own +
                 ": it is read from the last node back";
  out[2].named = "from its first node (X 0 there), not read from that node's position along the first bar (X " +
                 py_float(start) + " there): it is read from the first node";
  return out;
}

// Settles where the trace of `c` stands along its bars.  Where the trace
// does not cover the cable in its own reading, the readings `others()`
// gives (none in a plane deck) are tried in order: the first that covers
// the cable is taken, or, when none does and the trace lies wholly off the
// cable in its own reading, the first that reaches part of it; the
// abscissae of `path` are moved to it, with a NOTE.  A NOTE is then written
// for every end of the cable the trace does not reach, naming the row whose
// eccentricity is carried flat there and the bars that take it.
template <class Others>
void settle_trace_reading(std::string& s, const CableDef& c, std::vector<CablePathBar>& path, Others&& others,
                          const std::string& cid) {
  auto [lo, hi] = path_span(path);
  if (!(lo <= hi)) return;
  if (c.trace.empty()) {
    s += "# NOTE: CABLE " + cid + " has no TRACE rows -- its tendons run along the bars' axes (eccentricity 0).\n";
    return;
  }
  // A trace ending this close to the cable's end reaches it (a trace
  // written to other decimals than the nodes).
  const double tol = vlx_model::prestress::Tendon::kMinPieceRatio * (hi - lo);
  const double t0 = c.trace.front()[0], t1 = c.trace.back()[0];
  const auto covers = [&](double a, double b) { return t0 <= a + tol && t1 >= b - tol; };
  const auto meets = [&](double a, double b) { return std::min(t1, b) - std::max(t0, a) > tol; };
  if (!covers(lo, hi)) {
    const std::vector<TraceReading> tried = others();
    const TraceReading* taken = nullptr;
    for (const auto& r : tried)
      if (const auto [a, z] = path_span(r.path); !taken && a <= z && covers(a, z)) taken = &r;
    if (!taken && !meets(lo, hi))
      for (const auto& r : tried)
        if (const auto [a, z] = path_span(r.path); !taken && a <= z && meets(a, z)) taken = &r;
    if (taken) {
      const auto [a, z] = path_span(taken->path);
      s += "# NOTE: CABLE " + cid + ": its trace (X " + py_float(t0) + " to " + py_float(t1) + ") " +
           (covers(a, z) ? "covers" : "reaches part of") + " the cable read along it " + taken->named + ".\n";
      for (size_t k = 0; k < path.size(); ++k)
        if (path[k].bar) path[k].s_or = taken->path[k].s_or, path[k].s_ex = taken->path[k].s_ex;
      lo = a, hi = z;
    }
  }
  std::vector<int64_t> before, beyond;
  for (const auto& cb : path) {
    if (!cb.bar) continue;
    if (std::min(cb.s_or, cb.s_ex) < t0 - tol) before.push_back(cb.id);
    if (std::max(cb.s_or, cb.s_ex) > t1 + tol) beyond.push_back(cb.id);
  }
  if (!before.empty())
    s += "# NOTE: CABLE " + cid + ": its trace starts at X " + py_float(t0) + trace_row_line(c, 0) +
         ", after the cable's start at X " + py_float(lo) + " -- " + tendon_bars_take(before) +
         " that row's eccentricity " + py_float(c.trace.front()[1]) +
         " flat before it; write the trace over the whole cable.\n";
  if (!beyond.empty())
    s += "# NOTE: CABLE " + cid + ": its trace ends at X " + py_float(t1) + trace_row_line(c, c.trace.size() - 1) +
         ", before the cable's end at X " + py_float(hi) + " -- " + tendon_bars_take(beyond) +
         " that row's eccentricity " + py_float(c.trace.back()[1]) +
         " flat beyond it; write the trace over the whole cable.\n";
}

}  // namespace

void emit_tendons(std::string& s, const Deck& deck, const BuiltIds& built) {
  if (deck.cables.empty()) return;
  const auto precs = first_by_id(deck.precs);
  const auto bars = first_by_id(deck.model.bars);
  const auto nodes = first_by_id(deck.model.nodes);
  const AnalysisOption option = deck.model.option;
  s += "tendons = {}\n";
  for (const auto& c : deck.cables) {
    const PrecDef* prec = find_in(precs, c.prec);
    const std::string force = py_float(prec ? tendon_force(*prec).value_or(0.0) : 0.0);
    const std::string cid = id_text(c.id);
    if (const int64_t* b = first_unbuilt_bar(c, built)) {
      s += left_out_note("CABLE " + cid + " (its tendons and prestress)", "bar", *b);
      continue;
    }
    if (prec && stress_without_area(*prec)) s += stress_without_area_note(*prec, c.id);
    std::vector<CablePathBar> cbs = cable_path(c, bars, nodes, option);
    settle_trace_reading(
        s, c, cbs,
        [&] {
          return option == AnalysisOption::Plane ? std::vector<TraceReading>{}
                                                 : other_readings(c, cbs, bars, nodes, option);
        },
        cid);
    if (std::any_of(c.trace.begin(), c.trace.end(), [](const auto& p) { return p[2] != 0.0; }))
      s += "# NOTE: CABLE " + cid + ": the third value (Z) of its trace points is not read -- a tendon's "
           "eccentricity is the second value (Y), upward in the vertical plane through each bar; a drape out of "
           "that plane is not converted.\n";
    std::string line = "tendons[" + cid + "] = [";
    for (size_t k = 0; k < cbs.size(); ++k) {
      const auto& cb = cbs[k];
      const std::string bid = id_text(cb.id);
      double e[3] = {trace_e(c.trace, cb.s_or), trace_e(c.trace, (cb.s_or + cb.s_ex) * 0.5),
                     trace_e(c.trace, cb.s_ex)};
      double factor = 1.0;
      std::string points, direction;
      if (cb.bar) {
        const double lo = std::min(cb.s_or, cb.s_ex), hi = std::max(cb.s_or, cb.s_ex);
        const auto kinks = kinks_inside(c.trace, lo, hi);
        s += rows_read_at_ends(c, lo, hi, kinks, bid, cid);
        // Whether the trace gives the bar any eccentricity to carry.
        const bool draped = e[0] != 0.0 || e[1] != 0.0 || e[2] != 0.0 || !kinks.empty();
        if (cb.up && (*cb.up)[1] == 0.0) {
          factor = (*cb.up)[0];
        } else if (cb.up && draped) {
          direction = ", direction=(" + py_float((*cb.up)[0] + 0.0) + ", " + py_float((*cb.up)[1] + 0.0) + ")";
        } else if (!cb.up && draped) {
          s += "# NOTE: CABLE " + cid + ": bar " + bid + " is vertical, so no vertical plane runs through it -- its "
               "tendon's eccentricities are written along its local +y as the trace gives them.\n";
        }
        points = profile_points(kinks, cb, factor, option, cid, e, s);
      }
      if (k) line += ", ";
      line += "vantelorix.Tendon(bars[" + bid + "]";
      // + 0.0: a downward local y turns a zero eccentricity into -0.
      for (double v : e) line += ", " + py_float(factor * v + 0.0);
      line += ", " + force + points + direction + ")";
    }
    s += line + "]\n";
  }
  s += '\n';
}

}  // namespace vlx_rk5
