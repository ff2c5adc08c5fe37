// The volterra kernel's creep of a Date's sub-steps: the hereditary
// superposition of every recorded force change of every bar, each by the
// law's creep coefficient from its own date.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "analysis/phasing/date_internals.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/phi_memo.hpp"
#include "analysis/phasing/rounding_scale.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "analysis/statics/case_arithmetic.hpp"
#include "base/panic.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

namespace {

// The flow changes of one bar's records weighed by the steps of phi of
// every sub-step of a Date at once: those on the knots of the first one
// taken and in its plane summed piece by piece into one record per
// sub-step, the others left to the list of changes.  A record's change is
// the flow the bar holds now less the one it held at the record before, so
// each flow comes in twice: the weights of each flow are summed first, per
// sub-step, and its pieces then read once for all its changes and all the
// sub-steps (`sum`), a few pieces at a time so that their sums stay in
// cache while every flow adds into them.
class SubstepFlowSums {
 public:
  void reset(size_t substeps) {
    first_ = nullptr;
    substeps_ = substeps;
    coef_.clear();
    flows_.clear();
    weights_.clear();
    place_.clear();
    ends_.assign(2 * substeps, 0.0);
    used_.assign(substeps, 0);
    e_largest_ = 0.0;
  }

  bool takes(const FlowPart& fp) const {
    if (!fp.flow || !finite(fp)) return false;
    if (!first_) return statics::flows_in_one_plane(fp.c.data(), fp.c.data());
    const vlx_model::ForceFlow &a = *first_->flow, &b = *fp.flow;
    if (!(a.length == b.length) || a.pieces.size() != b.pieces.size()) return false;
    if (!statics::flows_in_one_plane(first_->c.data(), fp.c.data())) return false;
    for (size_t k = 0; k < a.pieces.size(); ++k)
      if (!(a.pieces[k].lo == b.pieces[k].lo) || !(a.pieces[k].hi == b.pieces[k].hi)) return false;
    return true;
  }

  // Takes d[k] times the change into sub-step k's sum, for every k.
  void add(const FlowPart& fp, const double* d) {
    const vlx_model::ForceFlow& f = *fp.flow;
    const size_t K = substeps_;
    if (!first_) first_ = &fp;
    for (size_t k = 0; k < K; ++k) used_[k] = used_[k] || !(d[k] == 0.0);
    const double w = fp.c[0] * f.force;
    e_largest_ = std::max(e_largest_, f.e_largest);
    put(&ends_[0], d, w * f.f_origin);
    put(&ends_[K], d, w * f.f_extremity);
    // The flow of a record's change is, as a rule, one of the few the
    // records just before took.
    size_t g = flows_.size();
    for (size_t back = 0; back < std::min<size_t>(flows_.size(), 4); ++back)
      if (flows_[flows_.size() - 1 - back] == &f) {
        g = flows_.size() - 1 - back;
        break;
      }
    if (g == flows_.size()) {
      auto [it, fresh] = place_.try_emplace(&f, flows_.size());
      g = it->second;
      if (fresh) {
        flows_.push_back(&f);
        weights_.resize(weights_.size() + K, 0.0);
      }
    }
    put(&weights_[g * K], d, w);
  }

  // The pieces' sums of the flows taken, each flow's weights times its pieces.
  void sum() {
    place_.clear();
    if (!first_) return;
    constexpr size_t kBlock = 8;
    const size_t K = substeps_, np = first_->flow->pieces.size();
    coef_.assign(np * kCoefs * K, 0.0);
    for (size_t p0 = 0; p0 < np; p0 += kBlock) {
      const size_t p1 = std::min(np, p0 + kBlock);
      for (size_t g = 0; g < flows_.size(); ++g) {
        const double* w = &weights_[g * K];
        for (size_t p = p0; p < p1; ++p) {
          const vlx_model::ForceFlow::Piece& pc = flows_[g]->pieces[p];
          double* a = &coef_[p * kCoefs * K];
          for (size_t j = 0; j < 6; ++j) {
            put(a + j * K, w, pc.f[j]);
            put(a + (6 + j) * K, w, pc.m[j]);
            put(a + (12 + j) * K, w, pc.r[j]);
          }
        }
      }
    }
  }

  // Sub-step k's sum, as one flow change of coefficients (1, y / x, z / x).
  std::optional<FlowPart> part(size_t k) const {
    if (!first_ || !used_[k]) return std::nullopt;
    const vlx_model::ForceFlow& a = *first_->flow;
    const size_t K = substeps_;
    auto g = std::make_shared<vlx_model::ForceFlow>();
    g->force = 1.0;
    g->length = a.length;
    g->f_origin = ends_[k];
    g->f_extremity = ends_[K + k];
    g->e_origin = a.e_origin;
    g->e_extremity = a.e_extremity;
    g->e_largest = e_largest_;
    g->pieces.resize(a.pieces.size());
    for (size_t p = 0; p < a.pieces.size(); ++p) {
      vlx_model::ForceFlow::Piece& pc = g->pieces[p];
      pc.lo = a.pieces[p].lo;
      pc.hi = a.pieces[p].hi;
      const double* c = &coef_[p * kCoefs * K + k];
      for (size_t j = 0; j < 6; ++j) {
        pc.f[j] = c[j * K];
        pc.m[j] = c[(6 + j) * K];
        pc.r[j] = c[(12 + j) * K];
      }
    }
    g->settle();
    const std::array<double, 3>& c = first_->c;
    return FlowPart{std::move(g), nullptr, {1.0, c[1] / c[0], c[2] / c[0]}};
  }

 private:
  static constexpr size_t kCoefs = 18;  // f, m and r of a piece

  // a[k] += d[k] * x for every k; a zero x adds nothing (a sum is never -0).
  void put(double* a, const double* d, double x) const {
    if (x == 0.0) return;
    for (size_t k = 0; k < substeps_; ++k) a[k] += d[k] * x;
  }

  static bool finite(const FlowPart& fp) {
    const vlx_model::ForceFlow& f = *fp.flow;
    bool ok = std::isfinite(f.force) && std::isfinite(f.f_origin) && std::isfinite(f.f_extremity);
    for (double c : fp.c) ok = ok && std::isfinite(c);
    for (const vlx_model::ForceFlow::Piece& pc : f.pieces)
      for (size_t j = 0; j < 6; ++j) ok = ok && std::isfinite(pc.f[j]) && std::isfinite(pc.m[j]) && std::isfinite(pc.r[j]);
    return ok;
  }

  const FlowPart* first_ = nullptr;
  size_t substeps_ = 0;
  std::vector<const vlx_model::ForceFlow*> flows_;  // the flows taken, in the order first taken
  std::vector<double> weights_;                      // their weights, flow, sub-step
  std::unordered_map<const vlx_model::ForceFlow*, size_t> place_;  // where each is in flows_
  std::vector<double> coef_;  // piece, coefficient, sub-step
  std::vector<double> ends_;  // the ends' fractions, sub-step
  std::vector<uint8_t> used_;
  double e_largest_ = 0.0;
};

// The point changes of one bar's records weighed by the steps of phi of
// every sub-step of a Date at once, on the abscissae of all its point
// changes: each sub-step's sum is add_point's, bit for bit (the same
// products added in the same order, an entry wherever a change with a step
// other than nought lands), each change read once for all the sub-steps.
class SubstepPointSums {
 public:
  // The abscissae of `changes`; none (the list read change by change) where
  // one is not a number or is a nought with its sign set.
  void place(const PointParts& changes, size_t substeps) {
    substeps_ = substeps;
    at_.clear();
    placed_ = false;
    // The records' changes come in ascending runs over much the same
    // abscissae: each run is walked along those found so far.
    size_t j = 0;
    for (const PointPart& p : changes) {
      if (std::isnan(p.at) || (p.at == 0.0 && std::signbit(p.at))) return;
      if (j > 0 && !(at_[j - 1] < p.at)) j = 0;
      while (j < at_.size() && at_[j] < p.at) ++j;
      if (j == at_.size() || !(at_[j] == p.at)) at_.insert(at_.begin() + static_cast<std::ptrdiff_t>(j), p.at);
      ++j;
    }
    sums_.assign(at_.size() * 3 * substeps, 0.0);
    used_.assign(at_.size() * substeps, 0);
    placed_ = true;
  }
  bool placed() const { return placed_; }

  // Adds d[k] times the changes (ascending) into sub-step k's sums, for
  // every k whose d[k] is not nought.
  void add(std::span<const PointPart> from, const double* d) {
    const size_t K = substeps_;
    size_t j = 0;
    for (const PointPart& p : from) {
      if (j > 0 && !(at_[j - 1] < p.at)) j = 0;
      while (at_[j] < p.at) ++j;  // p.at is among them
      double* s = &sums_[j * 3 * K];
      uint8_t* u = &used_[j * K];
      for (size_t k = 0; k < K; ++k) {
        if (d[k] == 0.0) continue;
        u[k] = 1;
        for (size_t c = 0; c < 3; ++c) s[c * K + k] += d[k] * p.f[c];
      }
    }
  }

  // Sub-step k's sums, ascending, after what `out` holds (nothing, as the
  // sums start).
  void put(size_t k, PointParts& out) const {
    const size_t K = substeps_;
    for (size_t j = 0; j < at_.size(); ++j)
      if (used_[j * K + k])
        out.push_back(PointPart{at_[j], {sums_[j * 3 * K + k], sums_[(j * 3 + 1) * K + k], sums_[(j * 3 + 2) * K + k]}});
  }

 private:
  size_t substeps_ = 0;
  bool placed_ = false;
  std::vector<double> at_;
  std::vector<double> sums_;  // abscissa, component, sub-step
  std::vector<uint8_t> used_;
};

}  // namespace

// The volterra creep of sub-step `s.step`: each record of each bar creeps by
// the step of the law's creep coefficient from its own date.  The records
// there at the Date's start are summed once, for every sub-step, at the
// first (into `sums`); each sub-step then adds those made since.
Status<PhasingError> PhasageRun::volterra_creep_loads(DateSubstep& s, SubstepSums& sums,
                                                      std::vector<vlx_model::Load>& loads) {
  PhasingState& st = state_;
  const auto& law = ctx_.law();
  const auto& model = ctx_.model();
  const CreepKernel& kernel = ctx_.kernel();
  const double t = s.t, clock = s.clock, event_date = s.event_date, ratio = s.ratio;
  const size_t step = s.step;
  const std::vector<double>& ends = s.ends;
  const DateBars& date_bars = s.bars;
  const BarAges& ages = s.ages;
  const auto& bars = s.seen(st).bar_forces;
  auto rig_of = [&](size_t i) { return date_bar_rigidity(ctx_, st, date_bars, i); };
  auto varies = [&](size_t i) { return section_varies(model, ctx_.index(), st.section_overrides, i); };
  auto creeps = [&](size_t i) { return date_bars.creeping[i] != 0; };
  HereditaryState& h = *st.hereditary;
  // Each record date's step of the law's creep coefficient, once for all
  // bars; phi at the clock is what the sub-step before left.  The records
  // there at the Date's start are read once, for every sub-step, at the
  // first; each sub-step then adds those made since, in record order.
  const std::vector<double>& dates = h.record_dates;
  auto find_date = [&](size_t& hint, double date) {
    // A bar's records come in date order: try after the last hit.
    if (!(hint < dates.size() && dates[hint] == date))
      hint = static_cast<size_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin());
    if (hint >= dates.size() || !(dates[hint] == date))
      vlx_base::panic("a hereditary record dated outside the record dates");
    return hint++;
  };
  // The age shifts in play.
  const size_t S = ages.distinct.size();
  // A record at an age where the law gives no finite creep coefficient
  // refuses the Date, unless it is the rounding of its solves: records
  // from the first[i]-th of each creeping bar, against the steps of
  // phi(k, q) (sub-step k, shift q) at their dates from `first_date` on.
  auto law_serves = [&](auto first, size_t first_date, size_t K,
                        const std::function<double(size_t, size_t, size_t)>& phi_step) -> Status<PhasingError> {
    bool any = false;
    for (size_t k = 0; k < K && !any; ++k)
      for (size_t q = 0; q < S && !any; ++q)
        for (size_t at = first_date; at < dates.size() && !any; ++at) any = !std::isfinite(phi_step(k, q, at));
    if (!any) return Unit{};
    for (size_t i = 0; i < h.records.size(); ++i) {
      if (!creeps(i)) continue;
      size_t hint = first_date;
      const double scale = bar_action_scale(bars, i);
      for (size_t n = first(i); n < h.records[i].size(); ++n) {
        const HistoryRecord& r = h.records[i][n];
        const size_t at = find_date(hint, r.date);
        for (size_t k = 0; k < K; ++k) {
          const double d = phi_step(k, ages.index[i], at);
          if (std::isfinite(d) || rounding_record(r, scale)) continue;
          const double age = aged(r.date, ages.shift[i]);
          return Err{law_gives_no_creep(law, kernel.kind, event_date, "bar", model.bars[i].id, age,
                                        law.creep_coefficient(aged(t, ages.shift[i]), age),
                                        date_bars.script_dates)};
        }
      }
    }
    return Unit{};
  };
  if (step == 0) {
    const size_t K = ends.size(), nb = h.records.size(), D = dates.size();
    // Per shift, the first record date its creeping bars read: the
    // records of a concrete start at its casting, and the steps of phi
    // are evaluated from there on only, once per date and sub-step end
    // (the clock first), each value into its own slot.
    std::vector<size_t> first(S, D);
    for (size_t i = 0; i < nb; ++i) {
      if (!creeps(i) || h.records[i].empty()) continue;
      size_t hint = D;
      first[ages.index[i]] = std::min(first[ages.index[i]], find_date(hint, h.records[i].front().date));
    }
    // table[q][(at - first[q]) * K + k]: the step of sub-step k at shift
    // q for a load dated dates[at].
    std::vector<std::vector<double>> table(S);
    bool finite = true;
    for (size_t q = 0; q < S; ++q) {
      if (first[q] >= D) continue;
      const double sh = ages.distinct[q];
      const size_t n = D - first[q];
      std::vector<double> phi(n * (K + 1));
      vlx_pool::parallel_for_chunked(n, 64, [&](size_t begin, size_t end) {
        for (size_t a = begin; a < end; ++a) {
          const double tau = aged(dates[first[q] + a], sh);
          for (size_t k = 0; k <= K; ++k)
            phi[a * (K + 1) + k] = kernel_phi(kernel, law, aged(k == 0 ? clock : ends[k - 1], sh), tau);
        }
      });
      table[q].resize(n * K);
      for (size_t a = 0; a < n; ++a)
        for (size_t k = 0; k < K; ++k) {
          const double d = phi[a * (K + 1) + k + 1] - phi[a * (K + 1) + k];
          finite = finite && std::isfinite(d);
          table[q][a * K + k] = d;
        }
    }
    if (auto r = finite ? Status<PhasingError>{Unit{}} : law_serves([](size_t) { return size_t{0}; }, 0, K,
                            [&](size_t k, size_t q, size_t at) {
                              return at < first[q] ? 0.0 : table[q][(at - first[q]) * K + k];
                            });
        !r)
      return r;
    // A step that is zero, or not finite (rounding, which has no creep),
    // adds nothing: it becomes 0, whose product with a finite change
    // leaves a sum as it is (a sum is never -0: it starts at +0 and no
    // sum of two values rounds to -0 unless both are).
    if (!finite)
      for (auto& tq : table)
        for (double& d : tq)
          if (!std::isfinite(d)) d = 0.0;
    sums = SubstepSums{};
    sums.bars = nb;
    sums.substeps = K;
    // The records made during the date are read from the clock's date on:
    // the change of the first sub-step is half dated at the clock.
    sums.dates = D > 0 && dates[D - 1] == clock ? D - 1 : D;
    sums.counted.assign(nb, 0);
    sums.stations.assign(K * nb, StationActions{});
    sums.points.assign(K * nb, PointParts{});
    sums.shapes.assign(K * nb, ShapeAmplitudes{});
    sums.flows.assign(K * nb, FlowParts{});
    // A bar's sums read every point and flow change of its history for every
    // sub-step: a few bars a task.
    const size_t chunk = 2;
    vlx_pool::parallel_for((nb + chunk - 1) / chunk, [&](size_t c) {
      size_t hint = 0;
      // One bar's sums, component-major so that the sub-steps of a
      // component run as one loop over contiguous values.
      std::vector<double> acc((kStationEntries + 6) * K);
      SubstepFlowSums dense;
      SubstepPointSums points;
      for (size_t i = c * chunk; i < std::min(nb, (c + 1) * chunk); ++i) {
        if (!creeps(i)) continue;
        const size_t q = ages.index[i];
        std::fill(acc.begin(), acc.end(), 0.0);
        dense.reset(K);
        points.place(h.point_changes[i], K);
        bool shaped = false;
        for (const auto& r : h.records[i]) {
          const double* d = &table[q][(find_date(hint, r.date) - first[q]) * K];
          const ShapeAmplitudes& dw = h.shape_of(i, r);
          bool plain = true;
          const bool shape = r.shape != kNoShape;
          for (double x : r.ds) plain = plain && std::isfinite(x);
          for (double x : dw) plain = plain && std::isfinite(x);
          shaped = shaped || shape;
          if (plain) {
            for (size_t cs = 0; cs < kStationEntries; ++cs) {
              double* a = &acc[cs * K];
              const double x = r.ds[cs];
              for (size_t k = 0; k < K; ++k) a[k] += d[k] * x;
            }
            // A zero change adds +0 or -0: nothing.
            if (shape)
              for (size_t c6 = 0; c6 < 6; ++c6) {
                double* a = &acc[(kStationEntries + c6) * K];
                const double x = dw[c6];
                for (size_t k = 0; k < K; ++k) a[k] += d[k] * x;
              }
          } else {
            // A change that is not finite: each step taken or left as
            // it stands (0 times it is not nothing).
            for (size_t k = 0; k < K; ++k) {
              if (d[k] == 0.0) continue;
              for (size_t cs = 0; cs < kStationEntries; ++cs) acc[cs * K + k] += d[k] * r.ds[cs];
              for (size_t c6 = 0; c6 < 6; ++c6) acc[(kStationEntries + c6) * K + k] += d[k] * dw[c6];
            }
            shaped = true;
          }
          const std::span<const PointPart> pp(h.point_changes[i].data() + r.points_begin, r.points_end - r.points_begin);
          if (!pp.empty()) {
            if (points.placed())
              points.add(pp, d);
            else
              for (size_t k = 0; k < K; ++k)
                if (!(d[k] == 0.0)) add_points(sums.points[i * K + k], pp, d[k]);
          }
          for (const FlowPart& fp : h.flows_of(i, r)) {
            if (dense.takes(fp)) {
              dense.add(fp, d);
              continue;
            }
            for (size_t k = 0; k < K; ++k)
              if (!(d[k] == 0.0)) add_flow(sums.flows[i * K + k], fp, d[k]);
          }
        }
        dense.sum();
        for (size_t k = 0; k < K; ++k)
          if (auto part = dense.part(k)) sums.flows[i * K + k].insert(sums.flows[i * K + k].begin(), std::move(*part));
        if (points.placed())
          for (size_t k = 0; k < K; ++k) points.put(k, sums.points[i * K + k]);
        for (size_t k = 0; k < K; ++k) {
          for (size_t cs = 0; cs < kStationEntries; ++cs) sums.stations[i * K + k][cs] = acc[cs * K + k];
          if (shaped)
            for (size_t c6 = 0; c6 < 6; ++c6) sums.shapes[i * K + k][c6] = acc[(kStationEntries + c6) * K + k];
        }
        sums.counted[i] = h.records[i].size();
      }
    });
  }
  const std::vector<double> later(dates.begin() + static_cast<std::ptrdiff_t>(sums.dates), dates.end());
  // Their steps of phi, at each shift: phi at the clock is what the
  // sub-step before evaluated at its end (the newest date's, at the clock
  // itself, is evaluated now), each value into its own slot.
  std::vector<std::vector<double>> dphis(S);
  sums.later_phi.resize(S);
  for (size_t q = 0; q < S; ++q) {
    const double sh = ages.distinct[q];
    std::vector<double>& before = sums.later_phi[q];
    std::vector<double> now(later.size());
    vlx_pool::parallel_for_chunked(later.size(), 256, [&](size_t begin, size_t end) {
      for (size_t j = begin; j < end; ++j) now[j] = kernel_phi(kernel, law, aged(t, sh), aged(later[j], sh));
    });
    dphis[q].resize(later.size());
    for (size_t j = 0; j < later.size(); ++j)
      dphis[q][j] = now[j] - (j < before.size() ? before[j]
                                                : kernel_phi(kernel, law, aged(clock, sh), aged(later[j], sh)));
    before = std::move(now);
  }
  if (auto r = law_serves([&](size_t i) { return sums.counted[i]; }, sums.dates, 1,
                          [&](size_t, size_t q, size_t at) { return dphis[q][at - sums.dates]; });
      !r)
    return r;
  loads = bar_loads(bars.size(), 16, [&] {
    return [&, hint = sums.dates](size_t i, std::vector<vlx_model::Load>& out) mutable {
      if (!creeps(i)) return;
      // The strains are linear in the actions: the records' changes are
      // weighted and summed first, and turned into strains once.
      StationActions sum = sums.stations[i * sums.substeps + step];
      PointParts points = sums.points[i * sums.substeps + step];
      ShapeAmplitudes w = sums.shapes[i * sums.substeps + step];
      FlowParts flows = sums.flows[i * sums.substeps + step];
      for (size_t n = sums.counted[i]; n < h.records[i].size(); ++n) {
        const auto& r = h.records[i][n];
        const double d = dphis[ages.index[i]][find_date(hint, r.date) - sums.dates];
        if (d == 0.0 || !std::isfinite(d)) continue;  // not finite: rounding, which has no creep
        for (size_t c = 0; c < kStationEntries; ++c) sum[c] += d * r.ds[c];
        // A record without a shape change adds d times zero: nothing.
        if (r.shape != kNoShape)
          for (size_t c = 0; c < 6; ++c) w[c] += d * h.shape_changes[i][r.shape][c];
        add_points(points,
                   std::span<const PointPart>(h.point_changes[i].data() + r.points_begin, r.points_end - r.points_begin),
                   d);
        for (const FlowPart& p : h.flows_of(i, r)) add_flow(flows, p, d);
      }
      add_creep_loads(bars.bar(i), bars.length(i), sum, points, rig_of(i), ratio, 1.0, ages.dsh[i], out,
                      varies(i), w, flows);
    };
  });
  return Unit{};
}

}  // namespace vlx_analysis::phasing
