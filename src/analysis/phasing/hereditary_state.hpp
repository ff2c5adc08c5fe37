// The stress histories of a hereditary creep run: the changes of the internal
// forces of every bar with their dates, the concrete-stress history at every
// live tendon, and for the Kelvin-chain kernel the bank of unit states that
// steps the creep of a window without re-reading the history.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/statics/static_results.hpp"
#include "elements/flow_strain.hpp"
#include "model/force_flow.hpp"
#include "model/hereditary.hpp"

namespace vlx_analysis::phasing {

// N, My and Mz at xi = 0, 0.5 and 1, entry 3 * station + (0 for N, 1 for My,
// 2 for Mz), then the torque Mx at the three stations, entry 9 + station.
using StationActions = std::array<double, 12>;
inline constexpr size_t kStationEntries = std::tuple_size_v<StationActions>;

// A point force f (local x, y, z) at `at` inside a bar.  Its own part of the
// bar's actions is zero up to `at` and beyond it N = -f[0],
// My = -L (xi - at) f[2], Mz = L (xi - at) f[1].
struct PointPart {
  double at = 0.0;
  std::array<double, 3> f{};
  bool operator==(const PointPart&) const = default;
};
// Ascending abscissa, one entry per abscissa.
using PointParts = std::vector<PointPart>;

// A tendon force flow acting between a bar's ends: its record and the
// action's coefficients (x, y, z) (a Flow span action's c[0..2]).  The
// stations and the flow's kink forces as point parts hold its actions at the
// stations alone; `flow_residual` adds what their parabola leaves out
// elsewhere along the bar (a strand's bond ramps and the losses read along
// it), so that the concrete stress a creep history holds reads at any point
// what the bar carried there.  Linear in c.
// What a flow's reads need besides the record, formed once with it: its
// kink forces' running sums (of k and of at k, before each kink) and its
// actions at the stations xi = 0.5 and 1.
// (`form`, inherited, forms them anew in this record: what `of` returns.)
struct FlowSums : vlx_elements::FlowStations {
  std::array<double, 2> kink0{};
  // The integrals the end loads of the flow's creep strain are formed from
  // (vlx_assembly::flow_strain_integrals), formed once with the record for
  // every creep load that follows it, and the record they were formed for
  // (`strain_integrals_of` reads them); null in sums formed otherwise.
  std::shared_ptr<const std::array<double, 3>> strain_integrals;
  std::weak_ptr<const vlx_model::ForceFlow> strain_flow;
  static std::shared_ptr<const FlowSums> of(const vlx_model::ForceFlow& flow,
                                            const std::vector<std::array<double, 2>>& kinks);
  // The same with those integrals.
  static std::shared_ptr<const FlowSums> of(const std::shared_ptr<const vlx_model::ForceFlow>& flow,
                                            const std::vector<std::array<double, 2>>& kinks);
  // Becomes wa times these plus wb times b's: the sums of the flow that
  // weighs this one's flow by wa and b's by wb (they are linear in it).
  void add(double wa, const FlowSums& b, double wb);
};
struct FlowPart {
  std::shared_ptr<const vlx_model::ForceFlow> flow;
  std::shared_ptr<const FlowSums> sums;  // null: not formed (the part reads nothing)
  std::array<double, 3> c{};
  bool operator==(const FlowPart& o) const { return flow == o.flow && c == o.c; }
};
// One entry per record, in the order met.
using FlowParts = std::vector<FlowPart>;

// Adds scale * c of p's flow into v, merging with an entry of the same record.
void add_flow(FlowParts& v, const FlowPart& p, double scale);

// The integrals f's sums carry for the end loads of its flow's creep strain,
// when they were formed for that very record; null otherwise.
std::shared_ptr<const std::array<double, 3>> strain_integrals_of(const FlowPart& f);

// What the actions of a flow on a bar of length L leave out, at xi, of the
// parabola through their values at xi = 0, 0.5 and 1 with its kink forces as
// point parts, per unit coefficient: (a, b), the flow of coefficients c then
// leaving out N = -L c0 a, My = -c2 b and Mz = c1 b.  Zero at the stations.
std::array<double, 2> flow_residual_unit(const FlowPart& f, double L, double xi);
// The same for its coefficients: (N, My, Mz).
std::array<double, 3> flow_residual(const FlowPart& f, double L, double xi);

// What the parabola through the stations leaves out of the actions of the
// loads along a bar that follow its area or vary along it (the self weight
// of a varying section): the sums of their intensities (x, z, y) of the area
// law, and of the quadratic x, linear z and linear y coefficients of the
// polynomial loads over the whole bar.  Linear in the loads.
using ShapeAmplitudes = std::array<double, 6>;
ShapeAmplitudes shape_amplitudes(const statics::CaseResult& c, size_t b);

// Adds scale * f at `at` into v, merging with an entry at the same abscissa.
void add_point(PointParts& v, double at, const std::array<double, 3>& f, double scale);
// Adds scale times each of `from` into v as add_point does, one after the
// other, in one walk of v where `from` ascends (as a bar's point changes do).
void add_points(PointParts& v, std::span<const PointPart> from, double scale);

// The actions a bar creeps under: its point forces apart (their parts are
// piecewise linear), and at the stations everything else, a parabola along
// the bar under end forces and uniform loads.
struct BarActions {
  StationActions s{};
  PointParts points;
  FlowParts flows;
};

// The part of the station actions the end forces give by themselves (the
// interpolation of the end values with the parabola of the end shears), for
// end forces f of a bar of length L.
StationActions end_station_actions(const std::array<double, 12>& f, double L);
// The actions of bar b of a state, from its end forces, its span-load
// polynomial and the forces acting between its ends, by the equilibrium of
// the bar.  `closed`: the state holds forces solved to second order, whose
// end forces balance the bar as it stands; the stations read from the
// origin are then brought to meet them (`statics::span_closure`).
BarActions bar_actions(const statics::CaseResult& c, size_t b, bool closed = false);

// One change of a bar's actions and the date it counts from: the stations'
// change, the point-force changes at [points_begin, points_end) of the bar's
// list of point changes, and the change of its shape amplitudes at `shape` in
// the bar's list of shape changes (kNoShape: none, every amplitude unchanged;
// only a bar whose section varies has them, so the others do not carry six
// zeros in every record of a history that holds one per bar and sub-step).
inline constexpr uint32_t kNoShape = 0xffffffffu;
struct HistoryRecord {
  StationActions ds{};
  double date = 0.0;
  uint32_t points_begin = 0, points_end = 0;
  uint32_t shape = kNoShape;
  // The flow changes at [flows_begin, flows_end) of the bar's list.
  uint32_t flows_begin = 0, flows_end = 0;
};

// Concrete stress at one tendon's level: (date, change) steps and the last
// value seen.  Under the Kelvin chain the steps are folded into the chain's
// units as they come (each unit's creep state and the value it tends to) and
// not kept.
struct TendonHistory {
  std::vector<std::pair<double, double>> steps;
  double last = 0.0;
  bool started = false;
  std::vector<double> unit_state, unit_target;
  // The same at the other points where a bonded tendon reads its creep loss
  // along its bar (`ends_at`: the bar's ends, a strand's loss knots and
  // its `strand_cut_reads`; the history above is its mid-bar's).
  std::vector<TendonHistory> ends;
  std::vector<double> ends_at;
  // Under volterra, formed at a Date's first sub-step for all of them: per
  // sub-step, the running sum of the first `substep_steps` steps times their
  // step of phi over that sub-step, in the order of the steps, so that each
  // sub-step goes on from it with the steps made since.  `substep_date`: the
  // first and last sub-step ends of that Date.
  std::vector<double> substep_sums;
  size_t substep_steps = 0;
  std::array<double, 2> substep_date{};
};

// One point-force abscissa of a bar in the Kelvin bank: per unit, the
// state and the target of its force.
struct PointUnits {
  double at = 0.0;
  std::vector<std::array<double, 3>> state, target;
};

// The flow changes the Kelvin bank has folded, summed per unit (`unit`) and
// plane of the bar: its target, the weighted sum of every change folded
// into the unit, and its remainder (`remainder`), what the unit's state
// lacks of the target at the last window's start.  Each change is joined
// into them as it is folded and the remainders decay window by window by
// the exact exponential, so that a bar keeps a fixed number of them however
// many changes it has had.
struct FlowRecord {
  FlowPart part;
  uint32_t unit = 0;
  bool remainder = false;
  // Whether the bank made the flow itself, so that a change joined into it,
  // held nowhere else, is added in place.  A flow the bank made holds no
  // running sums (`bank_flow_sums` forms them).
  bool own_flow = false;
};

// The running sums of a flow the Kelvin bank holds: its own, or formed now
// for a flow the bank summed (which keeps none, few ever being read).
std::shared_ptr<const FlowSums> bank_flow_sums(const FlowRecord& r);

// The creep of one window: per bar, the stations, the point forces, the
// shape amplitudes and the flows (the flow remainders' decay over the window).
struct BankStep {
  std::vector<StationActions> stations;
  std::vector<ShapeAmplitudes> shapes;
  std::vector<PointParts> points;
  std::vector<FlowParts> flows;
};

// Per bar, per Kelvin unit (the chain's retardation times in order): the
// unit's creep state and the value it tends to, in station actions and
// point forces, and how many of the bar's records are folded into that
// target.
struct KelvinBank {
  size_t units = 0;
  std::vector<StationActions> unit_state;   // bar * units + unit
  std::vector<StationActions> unit_target;  // same layout
  std::vector<ShapeAmplitudes> shape_state, shape_target;  // same layout
  std::vector<std::vector<PointUnits>> points;  // per bar, ascending abscissa
  std::vector<std::vector<FlowRecord>> flows;   // per bar: per unit and plane, target and remainder
  // The last window advanced over: the flow remainders hold their values at its start.
  double window_from = 0.0, window_to = 0.0;
  std::vector<size_t> folded;               // per bar
  // Per bar: whether a record was ever folded into its units, and one with a
  // shape change.  A bar without has its units (or their shape parts) at zero
  // with a zero target, where a window changes nothing: a bar not yet cast
  // costs no window.
  std::vector<uint8_t> engaged, shaped;

  // Folds the records not yet folded, then moves every unit from t_from to
  // t_to by its exact exponential update.  Returns, per bar, the change of
  // the summed unit states over the window.  A record of bar i is loaded at
  // the age date + shifts[i] of its concrete (the date itself without
  // shifts); its shape change, if it has one, is read from shape_changes,
  // which must then be given, and its flow changes from flow_changes, the
  // same.
  // The weight of folded flow sum r in unit j (of `taus`): in the unit's
  // state at the end of the last window (`AtEnd`) or at its start, or in its
  // target.  A unit's state is its target less its remainder, which decays
  // over the window by the exact exponential.
  enum class FlowRead { AtEnd, AtStart, Target };
  double flow_weight(const FlowRecord& r, size_t j, const std::vector<double>& taus, FlowRead read) const;

  BankStep advance_window(const vlx_model::hereditary::KelvinChain& chain,
                          const std::vector<std::vector<HistoryRecord>>& records,
                          const std::vector<PointParts>& point_changes, double t_from, double t_to,
                          const std::vector<double>* shifts = nullptr,
                          const std::vector<std::vector<ShapeAmplitudes>>* shape_changes = nullptr,
                          const std::vector<FlowParts>* flow_changes = nullptr);
};

struct HereditaryState {
  std::vector<std::vector<HistoryRecord>> records;  // per bar, model order
  std::vector<PointParts> point_changes;            // per bar, referred to by its records
  std::vector<std::vector<ShapeAmplitudes>> shape_changes;  // the same
  std::vector<FlowParts> flow_changes;              // the same
  std::vector<std::array<double, 12>> last_forces;  // per bar: end forces at the last record
  // Per bar, at the last record: what the station actions held beyond
  // end_station_actions of the end forces (zero for a bar with nothing but a
  // uniform load between its ends), and the point forces.
  std::vector<StationActions> last_inner;
  std::vector<PointParts> last_points;
  std::vector<ShapeAmplitudes> last_shape;
  std::vector<FlowParts> last_flows;
  std::vector<TendonHistory> tendon_history;  // aligned with the live tendons
  // The distinct dates of the records, ascending.
  std::vector<double> record_dates;
  std::optional<KelvinBank> bank;
  // The clock dates at which events other than Date changed the structure or
  // its loads (the force changes recorded there creep from then on), and
  // whether one did since the last Date.  A Date integrates its interval
  // finely enough for each of them; the changes its own creep makes need no
  // such care.
  std::vector<double> event_dates;
  bool changed_since_date = false;

  static HereditaryState make(size_t bar_count, bool with_bank, size_t unit_count);

  // The change of the shape amplitudes of record r of bar i (zero when it
  // has none).
  const ShapeAmplitudes& shape_of(size_t i, const HistoryRecord& r) const {
    static const ShapeAmplitudes none{};
    return r.shape == kNoShape ? none : shape_changes[i][r.shape];
  }

  // The flow changes of record r of bar i.
  std::span<const FlowPart> flows_of(size_t i, const HistoryRecord& r) const {
    return std::span<const FlowPart>(flow_changes[i].data() + r.flows_begin, r.flows_end - r.flows_begin);
  }

  // Records, dated `date`, every bar of the state whose end forces, inner
  // station actions, point forces or flows differ (exactly; a NaN always differs)
  // from its last record.
  // With `fixed`, a bar's change dated as its newest record, when that lies
  // beyond its first fixed[i] records and the change brings no point force,
  // joins that record.
  void record_diffs(const statics::CaseResult& state, double date, const std::vector<size_t>* fixed = nullptr);
  // Whether the states recorded hold forces solved to second order (their
  // stations are read as `bar_actions` reads them when `closed`): set by the
  // run once any of its increments was.
  bool closed_stations = false;
  // The change of bar i's actions in `state` since its last record (what
  // record_diffs would record): false when there is none.
  // With `df`, the flow changes too.
  bool change_since_record(const statics::CaseResult& state, size_t i, StationActions& ds, PointParts& dp,
                           ShapeAmplitudes& dw, FlowParts* df = nullptr) const;
  // The same for the change a creep step spread over [from, date] made: of a
  // bar with split[i], half of the change is dated `from` and half `date`
  // (the trapezoid in time of a change that grew over the step); the others
  // date it all `date`.  A bar whose newest record is dated `from` and lies
  // beyond its first fixed[i] records (those already read into sums that
  // must not change) takes the early half into that record, when it brings
  // no point force: a history grows by one record a step.
  void record_step(const statics::CaseResult& state, double from, double date, const std::vector<uint8_t>& split,
                   const std::vector<size_t>& fixed);
  // Drops the records the Kelvin bank has folded: its units carry them.
  void forget_folded();
  // Bar p starts a new history (cast again): no record, nothing carried, its
  // Kelvin units at rest.
  void restart(size_t p);

 private:
  void record_changes(const statics::CaseResult& state, double from, double date, const std::vector<uint8_t>* split,
                      const std::vector<size_t>* fixed);
};

}  // namespace vlx_analysis::phasing
