// The actions a bar creeps under, the recording of their changes and the
// Kelvin bank's window update.
#include "analysis/phasing/hereditary_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "analysis/statics/case_arithmetic.hpp"
#include "analysis/statics/span_recovery.hpp"
#include "base/panic.hpp"
#include "elements/force_flow.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::phasing {

void add_point(PointParts& v, double at, const std::array<double, 3>& f, double scale) {
  auto it = std::lower_bound(v.begin(), v.end(), at, [](const PointPart& p, double x) { return p.at < x; });
  if (it == v.end() || !(it->at == at)) it = v.insert(it, PointPart{at, {}});
  for (size_t k = 0; k < 3; ++k) it->f[k] += scale * f[k];
}

void add_points(PointParts& v, std::span<const PointPart> from, double scale) {
  size_t j = 0;
  for (const PointPart& p : from) {
    // Every entry before j lies before p's abscissa while `from` ascends;
    // otherwise the search starts over.
    if (j > 0 && !(v[j - 1].at < p.at))
      j = static_cast<size_t>(
          std::lower_bound(v.begin(), v.end(), p.at, [](const PointPart& q, double x) { return q.at < x; }) -
          v.begin());
    while (j < v.size() && v[j].at < p.at) ++j;
    if (j == v.size() || !(v[j].at == p.at)) v.insert(v.begin() + static_cast<std::ptrdiff_t>(j), PointPart{p.at, {}});
    for (size_t k = 0; k < 3; ++k) v[j].f[k] += scale * p.f[k];
  }
}

void add_flow(FlowParts& v, const FlowPart& p, double scale) {
  auto it = std::find_if(v.begin(), v.end(), [&](const FlowPart& q) { return q.flow == p.flow; });
  if (it == v.end()) it = v.insert(v.end(), FlowPart{p.flow, p.sums, {}});
  for (size_t k = 0; k < 3; ++k) it->c[k] += scale * p.c[k];
}

void FlowSums::add(double wa, const FlowSums& b, double wb) {
  strain_integrals.reset();
  strain_flow.reset();
  for (size_t q = 0; q < 2; ++q) {
    axial[q] = wa * axial[q] + wb * b.axial[q];
    arm[q] = wa * arm[q] + wb * b.arm[q];
    kink0[q] = wa * kink0[q] + wb * b.kink0[q];
    kink1[q] = wa * kink1[q] + wb * b.kink1[q];
  }
  if (at == b.at) {
    for (size_t n = 0; n < k0.size(); ++n) {
      k0[n] = wa * k0[n] + wb * b.k0[n];
      k1[n] = wa * k1[n] + wb * b.k1[n];
    }
    return;
  }
  // The kinks of either: at each, the sums of those strictly before it.
  std::vector<double> u, s0, s1;
  size_t i = 0, j = 0;
  const auto put = [&] {
    s0.push_back(wa * k0[i] + wb * b.k0[j]);
    s1.push_back(wa * k1[i] + wb * b.k1[j]);
  };
  while (i < at.size() || j < b.at.size()) {
    const double x = j == b.at.size() || (i < at.size() && at[i] < b.at[j]) ? at[i] : b.at[j];
    put();
    u.push_back(x);
    if (i < at.size() && at[i] == x) ++i;
    if (j < b.at.size() && b.at[j] == x) ++j;
  }
  put();
  at = std::move(u);
  k0 = std::move(s0);
  k1 = std::move(s1);
}

std::shared_ptr<const FlowSums> FlowSums::of(const vlx_model::ForceFlow& flow,
                                             const std::vector<std::array<double, 2>>& kinks) {
  auto s = std::make_shared<FlowSums>();
  s->form(flow, kinks);
  return s;
}

std::shared_ptr<const FlowSums> FlowSums::of(const std::shared_ptr<const vlx_model::ForceFlow>& flow,
                                             const std::vector<std::array<double, 2>>& kinks) {
  auto s = std::make_shared<FlowSums>();
  s->form(*flow, kinks);
  // As flow_strain_integrals forms them: the stations just formed, from the
  // flow's kinks.
  s->strain_integrals =
      std::make_shared<const std::array<double, 3>>(vlx_elements::flow_residual_integrals(*flow, *s, flow->length));
  s->strain_flow = flow;
  return s;
}

std::shared_ptr<const std::array<double, 3>> strain_integrals_of(const FlowPart& f) {
  if (!f.flow || !f.sums || !f.sums->strain_integrals) return nullptr;
  // The same record: while the sums watch it, its storage is not reused.
  const std::weak_ptr<const vlx_model::ForceFlow>& w = f.sums->strain_flow;
  if (w.owner_before(f.flow) || f.flow.owner_before(w) || w.expired()) return nullptr;
  return f.sums->strain_integrals;
}

std::array<double, 2> flow_residual_unit(const FlowPart& f, double L, double xi) {
  if (!f.flow || !f.sums) return {};
  return vlx_elements::flow_residual_unit(*f.flow, *f.sums, L, xi);
}

std::array<double, 3> flow_residual(const FlowPart& f, double L, double xi) {
  const auto u = flow_residual_unit(f, L, xi);
  return {-L * f.c[0] * u[0], -f.c[2] * u[1], f.c[1] * u[1]};
}

StationActions end_station_actions(const std::array<double, 12>& f, double L) {
  StationActions s;
  for (size_t k = 0; k < 3; ++k) {
    const double xi = 0.5 * static_cast<double>(k);
    // BarForces::force_at of N, My, Mz and Mx without span load.
    s[3 * k] = xi * f[6] - (1.0 - xi) * f[0];
    s[3 * k + 1] = xi * f[10] - (1.0 - xi) * f[4] - 0.5 * L * xi * (1.0 - xi) * (f[2] + f[8]);
    s[3 * k + 2] = xi * f[11] - (1.0 - xi) * f[5] + 0.5 * L * xi * (1.0 - xi) * (f[1] + f[7]);
    s[9 + k] = xi * f[9] - (1.0 - xi) * f[3];
  }
  return s;
}

BarActions bar_actions(const statics::CaseResult& c, size_t b, bool closed) {
  const statics::BarForces bf = c.bar_forces[b];
  BarActions out;
  StationActions& s = out.s;
  const statics::SpanBar* span = c.spans.find(b);
  if (!span || !span->has_loads()) {
    for (size_t k = 0; k < 3; ++k) {
      const double xi = 0.5 * static_cast<double>(k);
      s[3 * k] = bf.force_at(0, xi);
      s[3 * k + 1] = bf.force_at(4, xi);
      s[3 * k + 2] = bf.force_at(5, xi);
      s[9 + k] = bf.force_at(3, xi);
    }
    return out;
  }
  // Read by equilibrium whatever the bar's marks: the forces between the ends
  // follow from the end forces and the loads, which the state sums exactly
  // even where its displacements along the bar are not known.  A point force
  // at the extremity has no part inside, but the bar carries it up to its
  // end: the extremity's station reads the force's axial part with the end
  // force, the limit from inside the bar, as the bar itself would under the
  // same force laid on the node (its moment there is nil).
  double end_axial = 0.0;
  for (const vlx_elements::SpanAction& a : span->actions) {
    if (a.kind == vlx_elements::SpanAction::Kind::Load && a.lo == a.hi) {
      if (a.lo < 1.0)
        add_point(out.points, a.lo, {a.c[0], a.c[3], a.c[6]}, 1.0);
      else
        end_axial += a.c[0];
    }
    // A tendon force flow's kink forces, across the bar in its plane.  The
    // couple of a force's change alone (on a bar on a soil bed) bends
    // nothing, so nothing of it creeps.
    if (a.kind == vlx_elements::SpanAction::Kind::Flow && a.flow && vlx_elements::flow_carries_force(*a.flow)) {
      const auto kinks = vlx_elements::flow_kinks(*a.flow);
      for (const auto& [at, f] : kinks) add_point(out.points, at, {0.0, a.c[1] * f, a.c[2] * f}, 1.0);
      add_flow(out.flows, FlowPart{a.flow, nullptr, {a.c[0], a.c[1], a.c[2]}}, 1.0);
    }
  }
  const double L = bf.length;
  // The stations up to the middle are read from the origin: on a state
  // solved to second order, that reading gains along the bar the moment of
  // the axial force over the chord's turn, which the end forces already
  // hold.  Taken off in proportion, the stations meet the end forces as
  // those of the same bar without loads do, whatever acts inside it.
  const std::array<double, 6> closure = closed ? statics::span_closure(bf, *span) : std::array<double, 6>{};
  // The three stations from one reading of the bar's statics (bit for bit
  // as one by one).
  constexpr std::array<double, 3> kStations{0.0, 0.5, 1.0};
  const std::vector<std::array<double, 6>> at = statics::span_forces_along(bf, span, kStations);
  for (size_t k = 0; k < 3; ++k) {
    const double xi = kStations[k];
    auto f = at[k];
    if (closed && xi > 0.0 && xi <= 0.5)
      for (size_t c = 0; c < 6; ++c) f[c] -= xi * closure[c];
    s[3 * k] = xi == 1.0 && end_axial != 0.0 ? f[0] + end_axial : f[0];
    s[3 * k + 1] = f[4];
    s[3 * k + 2] = f[5];
    s[9 + k] = f[3];
    for (const PointPart& p : out.points) {
      if (!(xi > p.at)) continue;
      s[3 * k] += p.f[0];
      s[3 * k + 1] += L * (xi - p.at) * p.f[2];
      s[3 * k + 2] -= L * (xi - p.at) * p.f[1];
    }
  }
  return out;
}

ShapeAmplitudes shape_amplitudes(const statics::CaseResult& c, size_t b) {
  ShapeAmplitudes w{};
  // The polynomial loads over the whole bar ride on its forces, the others
  // on its span actions.
  auto polynomial = [&w](const std::array<double, 12>& q) {
    w[3] += q[2];
    w[4] += q[7];
    w[5] += q[4];
  };
  if (c.bar_forces.has_span_load(b)) {
    const auto q = c.bar_forces.span_load(b);
    std::array<double, 12> c12{};
    std::copy(q.begin(), q.end(), c12.begin());
    polynomial(c12);
  }
  const statics::SpanBar* span = c.spans.find(b);
  if (!span) return w;
  for (const vlx_elements::SpanAction& a : span->actions) {
    if (!(a.lo == 0.0 && a.hi == 1.0)) continue;
    if (a.kind == vlx_elements::SpanAction::Kind::Area) {
      w[0] += a.c[0];
      w[1] += a.c[2];
      w[2] += a.c[1];
    } else if (a.kind == vlx_elements::SpanAction::Kind::Load) {
      polynomial(a.c);
    }
  }
  return w;
}

namespace {

bool any_nonzero(const double* v, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (!(v[k] == 0.0)) return true;
  return false;
}

}  // namespace

HereditaryState HereditaryState::make(size_t bar_count, bool with_bank, size_t unit_count) {
  HereditaryState h;
  h.records.resize(bar_count);
  h.point_changes.resize(bar_count);
  h.shape_changes.resize(bar_count);
  h.last_forces.assign(bar_count, std::array<double, 12>{});
  h.last_inner.assign(bar_count, StationActions{});
  h.last_points.resize(bar_count);
  h.flow_changes.resize(bar_count);
  h.last_flows.resize(bar_count);
  h.last_shape.assign(bar_count, ShapeAmplitudes{});
  if (with_bank) {
    KelvinBank b;
    b.units = unit_count;
    b.unit_state.assign(bar_count * unit_count, StationActions{});
    b.unit_target.assign(bar_count * unit_count, StationActions{});
    b.shape_state.assign(bar_count * unit_count, ShapeAmplitudes{});
    b.shape_target.assign(bar_count * unit_count, ShapeAmplitudes{});
    b.points.resize(bar_count);
    b.flows.resize(bar_count);
    b.folded.assign(bar_count, 0);
    b.engaged.assign(bar_count, 0);
    b.shaped.assign(bar_count, 0);
    h.bank = std::move(b);
  }
  return h;
}

void HereditaryState::record_diffs(const statics::CaseResult& state, double date, const std::vector<size_t>* fixed) {
  record_changes(state, date, date, nullptr, fixed);
}

void HereditaryState::record_step(const statics::CaseResult& state, double from, double date,
                                  const std::vector<uint8_t>& split, const std::vector<size_t>& fixed) {
  record_changes(state, from, date, &split, &fixed);
}

namespace {

// What a bar carries inside its span besides the effect of its end forces:
// the station actions, the point parts and the shape amplitudes (all zero on
// a bar without span loads).
struct Inside {
  StationActions inner{};
  PointParts points;
  ShapeAmplitudes w{};
  FlowParts flows;
};

Inside inside_of(const statics::CaseResult& state, size_t i, bool closed) {
  Inside out;
  const statics::BarResults& bars = state.bar_forces;
  if (bars.has_span_load(i) || state.spans.find(i)) {
    out.w = shape_amplitudes(state, i);
    BarActions a = bar_actions(state, i, closed);
    const StationActions e = end_station_actions(bars.f_local(i), bars.length(i));
    for (size_t k = 0; k < kStationEntries; ++k) out.inner[k] = a.s[k] - e[k];
    out.points = std::move(a.points);
    out.flows = std::move(a.flows);
  }
  return out;
}

// The change of a bar's station actions since its last record.
StationActions station_change(const std::array<double, 12>& f, const std::array<double, 12>& last, double L,
                              const StationActions& inner, const StationActions& last_inner) {
  std::array<double, 12> df;
  for (size_t c = 0; c < 12; ++c) df[c] = f[c] - last[c];
  StationActions ds = end_station_actions(df, L);
  if (any_nonzero(inner.data(), kStationEntries) || any_nonzero(last_inner.data(), kStationEntries))
    for (size_t c = 0; c < kStationEntries; ++c) ds[c] += inner[c] - last_inner[c];
  return ds;
}

// The point parts now less those of the last record, the ones that cancel dropped.
PointParts point_change(PointParts now, const PointParts& last) {
  for (const PointPart& p : last) add_point(now, p.at, p.f, -1.0);
  std::erase_if(now, [](const PointPart& p) { return !any_nonzero(p.f.data(), 3); });
  return now;
}

// The flows now less those of the last record, the ones that cancel dropped.
FlowParts flow_change(const FlowParts& now, const FlowParts& last) {
  FlowParts d = now;
  for (const FlowPart& p : last) add_flow(d, p, -1.0);
  std::erase_if(d, [](const FlowPart& p) { return !any_nonzero(p.c.data(), 3); });
  return d;
}

// Appends the flow changes to the bar's list, each times `scale`.
void push_flows(FlowParts& list, const FlowParts& d, double scale) {
  for (const FlowPart& p : d)
    list.push_back(FlowPart{p.flow, p.sums, {scale * p.c[0], scale * p.c[1], scale * p.c[2]}});
}

}  // namespace

bool HereditaryState::change_since_record(const statics::CaseResult& state, size_t i, StationActions& ds,
                                          PointParts& dp, ShapeAmplitudes& dw, FlowParts* df) const {
  const statics::BarResults& bars = state.bar_forces;
  if (i >= bars.size() || i >= records.size()) return false;
  Inside in = inside_of(state, i, closed_stations);
  ds = station_change(bars.f_local(i), last_forces[i], bars.length(i), in.inner, last_inner[i]);
  for (size_t c = 0; c < 6; ++c) dw[c] = in.w[c] - last_shape[i][c];
  dp = point_change(std::move(in.points), last_points[i]);
  if (df) *df = flow_change(in.flows, last_flows[i]);
  return any_nonzero(ds.data(), kStationEntries) || any_nonzero(dw.data(), 6) || !dp.empty() || (df && !df->empty());
}

void HereditaryState::record_changes(const statics::CaseResult& state, double from, double date,
                                     const std::vector<uint8_t>* split, const std::vector<size_t>* fixed) {
  bool at_from = false, at_date = false;
  const statics::BarResults& bars = state.bar_forces;
  const size_t n = std::min(bars.size(), records.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& f = bars.f_local(i);
    const double L = bars.length(i);
    Inside in = inside_of(state, i, closed_stations);
    const StationActions& inner = in.inner;
    PointParts& points = in.points;
    const ShapeAmplitudes& w = in.w;
    auto& last = last_forces[i];
    // A flow that holds the pieces of one the last record kept is that one (a
    // state joins its flows anew when it sums another state in): it reads
    // through the same record and sums.
    for (FlowPart& p : in.flows)
      for (const FlowPart& q : last_flows[i])
        if (q.flow == p.flow || (q.flow && p.flow && *q.flow == *p.flow)) {
          p.flow = q.flow;
          p.sums = q.sums;
          break;
        }
    bool same = points == last_points[i] && in.flows == last_flows[i];
    for (size_t c = 0; c < 12; ++c) same = same && f[c] == last[c];
    for (size_t c = 0; c < kStationEntries; ++c) same = same && inner[c] == last_inner[i][c];
    for (size_t c = 0; c < 6; ++c) same = same && w[c] == last_shape[i][c];
    if (same) continue;
    // The running sums of the flows a record keeps, formed once per flow.
    for (FlowPart& p : in.flows)
      if (!p.sums && p.flow) p.sums = FlowSums::of(p.flow, vlx_elements::flow_kinks(*p.flow));
    HistoryRecord r;
    r.ds = station_change(f, last, L, inner, last_inner[i]);
    ShapeAmplitudes dw;
    for (size_t c = 0; c < 6; ++c) dw[c] = w[c] - last_shape[i][c];
    if (any_nonzero(dw.data(), 6)) {
      r.shape = static_cast<uint32_t>(shape_changes[i].size());
      shape_changes[i].push_back(dw);
    }
    r.date = date;
    PointParts d = point_change(points, last_points[i]);
    const FlowParts df = flow_change(in.flows, last_flows[i]);
    // A record's flow changes sit at the end of the bar's list while it is
    // its newest: a change joining it extends its range.
    const double flow_scale = split && from < date && i < split->size() && (*split)[i] ? 0.5 : 1.0;
    if (split && from < date && i < split->size() && (*split)[i]) {
      // Half of the change dated at each end of the step that made it.
      for (double& x : r.ds) x *= 0.5;
      for (PointPart& p : d)
        for (double& x : p.f) x *= 0.5;
      if (r.shape != kNoShape)
        for (double& x : shape_changes[i][r.shape]) x *= 0.5;
      auto& list = records[i];
      const bool in_place = !list.empty() && list.back().date == from && d.empty() &&
                            list.size() > (i < fixed->size() ? (*fixed)[i] : list.size());
      if (in_place) {
        // The bar's newest record is dated `from` and not yet read into a
        // step's sums: the early half joins it.
        HistoryRecord& early = list.back();
        for (size_t c = 0; c < kStationEntries; ++c) early.ds[c] += r.ds[c];
        push_flows(flow_changes[i], df, flow_scale);
        early.flows_end = static_cast<uint32_t>(flow_changes[i].size());
        if (r.shape != kNoShape) {
          if (early.shape == kNoShape) {
            early.shape = static_cast<uint32_t>(shape_changes[i].size());
            shape_changes[i].push_back(shape_changes[i][r.shape]);
          } else {
            for (size_t c = 0; c < 6; ++c) shape_changes[i][early.shape][c] += shape_changes[i][r.shape][c];
          }
        }
      } else {
        HistoryRecord early = r;
        early.date = from;
        if (r.shape != kNoShape) {
          early.shape = static_cast<uint32_t>(shape_changes[i].size());
          shape_changes[i].push_back(shape_changes[i][r.shape]);
          // The late half keeps the entry after the early one's, in record order.
          std::swap(early.shape, r.shape);
          std::swap(shape_changes[i][early.shape], shape_changes[i][r.shape]);
        }
        early.points_begin = static_cast<uint32_t>(point_changes[i].size());
        for (const PointPart& p : d) point_changes[i].push_back(p);
        early.points_end = static_cast<uint32_t>(point_changes[i].size());
        early.flows_begin = static_cast<uint32_t>(flow_changes[i].size());
        push_flows(flow_changes[i], df, flow_scale);
        early.flows_end = static_cast<uint32_t>(flow_changes[i].size());
        list.push_back(early);
      }
      at_from = true;
    }
    auto& list = records[i];
    if (!split && fixed && !list.empty() && list.back().date == date && d.empty() &&
        list.size() > (i < fixed->size() ? (*fixed)[i] : list.size())) {
      // A change dated as the bar's newest record, not yet read into a
      // step's sums, joins it.
      HistoryRecord& same_date = list.back();
      for (size_t c = 0; c < kStationEntries; ++c) same_date.ds[c] += r.ds[c];
      push_flows(flow_changes[i], df, flow_scale);
      same_date.flows_end = static_cast<uint32_t>(flow_changes[i].size());
      if (r.shape != kNoShape) {
        if (same_date.shape == kNoShape) {
          same_date.shape = r.shape;
        } else {
          for (size_t c = 0; c < 6; ++c) shape_changes[i][same_date.shape][c] += shape_changes[i][r.shape][c];
          shape_changes[i].pop_back();
        }
      }
    } else {
      r.points_begin = static_cast<uint32_t>(point_changes[i].size());
      for (const PointPart& p : d) point_changes[i].push_back(p);
      r.points_end = static_cast<uint32_t>(point_changes[i].size());
      r.flows_begin = static_cast<uint32_t>(flow_changes[i].size());
      push_flows(flow_changes[i], df, flow_scale);
      r.flows_end = static_cast<uint32_t>(flow_changes[i].size());
      list.push_back(r);
    }
    at_date = true;
    last = f;
    last_inner[i] = inner;
    last_shape[i] = w;
    last_points[i] = std::move(points);
    last_flows[i] = std::move(in.flows);
  }
  // The dates stay ascending and distinct: every record date so far is at or
  // before `from`.
  for (const auto& [d, used] : {std::pair{from, at_from}, std::pair{date, at_date}}) {
    if (!used) continue;
    auto it = std::lower_bound(record_dates.begin(), record_dates.end(), d);
    if (it == record_dates.end() || !(*it == d)) record_dates.insert(it, d);
  }
}

void HereditaryState::forget_folded() {
  if (!bank) return;
  for (size_t i = 0; i < records.size() && i < bank->folded.size(); ++i) {
    if (bank->folded[i] != records[i].size()) continue;
    records[i].clear();
    point_changes[i].clear();
    shape_changes[i].clear();
    flow_changes[i].clear();
    bank->folded[i] = 0;
  }
  record_dates.clear();
}

void HereditaryState::restart(size_t p) {
  records[p].clear();
  point_changes[p].clear();
  shape_changes[p].clear();
  flow_changes[p].clear();
  last_flows[p].clear();
  last_forces[p].fill(0.0);
  last_inner[p].fill(0.0);
  last_shape[p].fill(0.0);
  last_points[p].clear();
  if (bank) {
    for (size_t j = 0; j < bank->units; ++j) {
      bank->unit_state[p * bank->units + j].fill(0.0);
      bank->unit_target[p * bank->units + j].fill(0.0);
      bank->shape_state[p * bank->units + j].fill(0.0);
      bank->shape_target[p * bank->units + j].fill(0.0);
    }
    bank->points[p].clear();
    bank->flows[p].clear();
    bank->folded[p] = 0;
    bank->engaged[p] = 0;
    bank->shaped[p] = 0;
  }
}

double KelvinBank::flow_weight(const FlowRecord& r, size_t j, const std::vector<double>& taus, FlowRead read) const {
  if (j != r.unit || j >= taus.size()) return 0.0;
  // A unit's state is its target less its remainder, m times the remainder
  // at the window's start at its end.
  if (!r.remainder) return 1.0;
  if (read == FlowRead::Target) return 0.0;
  if (read == FlowRead::AtStart) return -1.0;
  return -std::exp(-(window_to - window_from) / taus[j]);
}

std::shared_ptr<const FlowSums> bank_flow_sums(const FlowRecord& r) {
  if (r.part.sums || !r.part.flow) return r.part.sums;
  return FlowSums::of(*r.part.flow, vlx_elements::flow_kinks(*r.part.flow));
}

namespace {

// Adds w times flow change p into the bar's sum of its kind (target or
// remainder) for `unit`:
// into the entry of the same flow, else joined into one of the same plane
// (in place when the bank made that entry's flow and the knots agree), else
// as a new entry.  A joined entry keeps no running sums: only a tendon that
// starts its history from the bank reads them, and forms them then
// (`bank_flow_sums`).
void fold_flow(std::vector<FlowRecord>& list, const FlowPart& p, double w, uint32_t unit, bool remainder) {
  const std::array<double, 3> c{w * p.c[0], w * p.c[1], w * p.c[2]};
  if (!p.flow || !any_nonzero(c.data(), 3)) return;
  for (FlowRecord& e : list)
    if (e.unit == unit && e.remainder == remainder && e.part.flow == p.flow) {
      for (size_t k = 0; k < 3; ++k) e.part.c[k] += c[k];
      return;
    }
  for (FlowRecord& e : list) {
    if (e.unit != unit || e.remainder != remainder || !e.part.flow) continue;
    if (!statics::flows_in_one_plane(e.part.c.data(), c.data()) || !vlx_elements::summable(*e.part.flow, *p.flow))
      continue;
    const double x0 = e.part.c[0];
    // The bank's own flow, held nowhere else, takes the change in place.
    const bool in_place = e.own_flow && e.part.flow.use_count() == 1 &&
                          vlx_elements::add_summed_flow(const_cast<vlx_model::ForceFlow&>(*e.part.flow), x0, *p.flow, c[0]);
    if (!in_place) {
      e.part.flow = std::make_shared<vlx_model::ForceFlow>(vlx_elements::summed_flows(*e.part.flow, x0, *p.flow, c[0]));
      e.own_flow = true;
    }
    e.part.c = {1.0, e.part.c[1] / x0, e.part.c[2] / x0};
    e.part.sums.reset();
    return;
  }
  list.push_back(FlowRecord{FlowPart{p.flow, p.sums, c}, unit, remainder, false});
}

}  // namespace

BankStep KelvinBank::advance_window(const vlx_model::hereditary::KelvinChain& chain,
                                    const std::vector<std::vector<HistoryRecord>>& records,
                                    const std::vector<PointParts>& point_changes, double t_from, double t_to,
                                    const std::vector<double>* shifts,
                                    const std::vector<std::vector<ShapeAmplitudes>>* shape_changes,
                                    const std::vector<FlowParts>* flow_changes) {
  const size_t bars = folded.size();
  BankStep out;
  out.stations.assign(bars, StationActions{});
  out.shapes.assign(bars, ShapeAmplitudes{});
  out.points.resize(bars);
  out.flows.resize(bars);
  const size_t nu = std::min(chain.taus.size(), units);
  std::vector<double> m(nu);
  for (size_t j = 0; j < nu; ++j) m[j] = std::exp(-(t_to - t_from) / chain.taus[j]);
  // The flow remainders, held at the last window's start, brought to this one's.
  std::vector<double> kept(nu, 1.0);
  const bool advanced = t_from != window_from;
  for (size_t j = 0; j < nu; ++j)
    if (advanced) kept[j] = std::exp(-(t_from - window_from) / chain.taus[j]);
  window_from = t_from;
  window_to = t_to;
  const size_t n = std::min({bars, records.size(), point_changes.size()});
  // Bars are independent: each chunk writes only its own bars' units, so the
  // result is the same for any number of workers.
  // A bar's new flow changes are folded into every unit's sums: a few bars
  // a chunk.
  vlx_pool::parallel_for_chunked(n, 4, [&](size_t begin, size_t end) {
    // The chain's row of a record date, read once per chunk and date: every
    // bar's new records share the few dates of the Dates since the last window.
    std::vector<std::pair<uint64_t, std::vector<double>>> rows;
    auto row_of = [&](double date) -> const std::vector<double>& {
      const uint64_t bits = std::bit_cast<uint64_t>(date);
      for (const auto& [b, r] : rows)
        if (b == bits) return r;
      auto a = chain.coeffs_at(date);
      if (!a) vlx_base::panic("Kelvin bank: a record date the chain refuses: " + a.error().message());
      rows.emplace_back(bits, std::move(*a));
      return rows.back().second;
    };
    // A record's flow changes joined per plane, its chain row and the date
    // its creep counts from.
    struct PendingFlows {
      std::vector<FlowRecord> joined;
      std::vector<double> a;
      double from = 0.0;
    };
    std::vector<PendingFlows> pending;
    for (size_t i = begin; i < end; ++i) {
      const auto& recs = records[i];
      auto& pts = points[i];
      const double shift = shifts && i < shifts->size() ? (*shifts)[i] : 0.0;
      if (folded[i] < recs.size()) engaged[i] = 1;
      auto& fls = flows[i];
      if (!fls.empty() && advanced) {
        for (FlowRecord& e : fls)
          if (e.remainder)
            for (double& x : e.part.c) x *= kept[e.unit];
        // A remainder run out (underflowed) holds nothing.
        std::erase_if(fls, [](const FlowRecord& e) { return e.remainder && !any_nonzero(e.part.c.data(), 3); });
      }
      for (size_t k = folded[i]; k < recs.size(); ++k) {
        const std::vector<double>& a = row_of(shift == 0.0 ? recs[k].date : recs[k].date + shift);
        const size_t na = std::min(a.size(), units);
        // A record dated before the window enters with the creep it has had
        // since its date (the half of a step's change dated at the step's
        // start, whose creep over that step the step itself took).
        const bool past = recs[k].date < t_from;
        std::vector<double> had(past ? na : 0);
        for (size_t j = 0; j < had.size() && j < chain.taus.size(); ++j) had[j] = -std::expm1(-(t_from - recs[k].date) / chain.taus[j]);
        for (size_t j = 0; j < na; ++j)
          for (size_t c = 0; c < kStationEntries; ++c) {
            unit_target[i * units + j][c] += a[j] * recs[k].ds[c];
            if (past) unit_state[i * units + j][c] += a[j] * recs[k].ds[c] * had[j];
          }
        if (recs[k].shape != kNoShape) {
          // A record's shape change is read, never dropped for want of the
          // list it indexes.
          if (!shape_changes)
            vlx_base::panic("Kelvin bank: a record with a shape change folded without the bars' shape changes");
          const ShapeAmplitudes& dw = (*shape_changes)[i][recs[k].shape];
          shaped[i] = 1;
          for (size_t j = 0; j < na; ++j)
            for (size_t c = 0; c < 6; ++c) {
              shape_target[i * units + j][c] += a[j] * dw[c];
              if (past) shape_state[i * units + j][c] += a[j] * dw[c] * had[j];
            }
        }
        for (uint32_t q = recs[k].points_begin; q < recs[k].points_end; ++q) {
          const PointPart& p = point_changes[i][q];
          auto it = std::lower_bound(pts.begin(), pts.end(), p.at,
                                     [](const PointUnits& u, double x) { return u.at < x; });
          if (it == pts.end() || !(it->at == p.at))
            it = pts.insert(it, PointUnits{p.at, std::vector<std::array<double, 3>>(units),
                                           std::vector<std::array<double, 3>>(units)});
          for (size_t j = 0; j < na; ++j)
            for (size_t c = 0; c < 3; ++c) {
              it->target[j][c] += a[j] * p.f[c];
              if (past) it->state[j][c] += a[j] * p.f[c] * had[j];
            }
        }
        if (recs[k].flows_end > recs[k].flows_begin && !flow_changes)
          vlx_base::panic("Kelvin bank: a record with a flow change folded without the bars' flow changes");
        if (recs[k].flows_end > recs[k].flows_begin) {
          // The change's creep counts from its date, or from the window's
          // start when it entered with the creep it had before.
          const double from = std::min(recs[k].date, t_from);
          // The record's changes joined once per plane, then into each unit
          // (below, unit by unit).
          PendingFlows& f = pending.emplace_back();
          f.a.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(na, nu)));
          f.from = from;
          for (uint32_t q = recs[k].flows_begin; q < recs[k].flows_end; ++q)
            fold_flow(f.joined, (*flow_changes)[i][q], 1.0, 0, false);
        }
      }
      // Each unit takes the window's records one after the other while its
      // sums are at hand: the same sums, change by change, as record by
      // record.
      for (size_t j = 0; j < nu; ++j)
        for (const PendingFlows& f : pending) {
          if (j >= f.a.size()) continue;
          const double left = f.from < t_from ? std::exp(-(t_from - f.from) / chain.taus[j]) : 1.0;
          for (const FlowRecord& g : f.joined) {
            fold_flow(fls, g.part, f.a[j], static_cast<uint32_t>(j), false);
            fold_flow(fls, g.part, f.a[j] * left, static_cast<uint32_t>(j), true);
          }
        }
      pending.clear();
      folded[i] = recs.size();
      if (!engaged[i]) continue;
      // The bar's sum in a local, so that nothing it writes can alias the
      // units it reads.
      StationActions sum{};
      for (size_t j = 0; j < nu; ++j) {
        double* s = unit_state[i * units + j].data();
        const double* tg = unit_target[i * units + j].data();
        const double mj = m[j];
        for (size_t c = 0; c < kStationEntries; ++c) {
          const double s2 = (s[c] - tg[c]) * mj + tg[c];
          sum[c] += s2 - s[c];
          s[c] = s2;
        }
      }
      out.stations[i] = sum;
      if (shaped[i])
        for (size_t j = 0; j < nu; ++j) {
          auto& ws = shape_state[i * units + j];
          const auto& wt = shape_target[i * units + j];
          for (size_t c = 0; c < 6; ++c) {
            const double s2 = (ws[c] - wt[c]) * m[j] + wt[c];
            out.shapes[i][c] += s2 - ws[c];
            ws[c] = s2;
          }
        }
      for (PointUnits& u : pts) {
        PointPart inc{u.at, {}};
        for (size_t j = 0; j < nu; ++j)
          for (size_t c = 0; c < 3; ++c) {
            const double s2 = (u.state[j][c] - u.target[j][c]) * m[j] + u.target[j][c];
            inc.f[c] += s2 - u.state[j][c];
            u.state[j][c] = s2;
          }
        if (any_nonzero(inc.f.data(), 3)) out.points[i].push_back(inc);
      }
      // The flows' change over the window: a unit's state is its target
      // less its remainder, which the window decays.
      for (const FlowRecord& e : fls) {
        const double moved = flow_weight(e, e.unit, chain.taus, FlowRead::AtEnd) -
                             flow_weight(e, e.unit, chain.taus, FlowRead::AtStart);
        if (!(moved == 0.0)) add_flow(out.flows[i], e.part, moved);
      }
    }
  });
  return out;
}

}  // namespace vlx_analysis::phasing
