// Temporal wind: stations, synthesis, force rows, integration, mean-wind
// solve and statistics, in that order.
#include "analysis/wind/temporal.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "analysis/statics/static_pipeline.hpp"
#include "analysis/wind/bar_geometry.hpp"
#include "analysis/wind/mean_wind.hpp"
#include "analysis/wind/synthesis.hpp"
#include "analysis/wind/vertical.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/node_rotations.hpp"
#include "analysis/wind/wind_stations.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using vlx_base::Err;
using vlx_text::format;

namespace {

// A station's nodal loads per unit of the along-wind (u) and vertical (w)
// fluctuation: six at node_i, then six at node_j.
struct TemporalStation {
  size_t node_i = 0, node_j = 0;
  std::array<double, 12> per_u{}, per_w{};
};

WindError temporal_error(K k, std::string t) { return WindError::with_text(k, std::move(t)); }

}  // namespace

// The fluctuating and the mean response are solved apart and joined only at the end: station
// forces per unit gust are scaled by the synthesized histories and integrated over time, a static
// solve gives the mean, and their sum gives the extremes. This superposition holds for a linear
// response. Failures of validation, integration and the mean solve come back as a WindError
// carrying the inner message.
vlx_base::Result<WindTimeResult, WindError> temporal_wind(const vlx_model::Model& model,
                                                          const TurbulenceField& field, const WindField& aero,
                                                          uint64_t seed, uint64_t n_steps, double dt,
                                                          const TemporalWindOptions& opts,
                                                          const std::vector<dynamics::NodalBlock>& nodal_masses,
                                                          vlx_base::StopCheck& stop, TemporalStageTimes* times) {
  using Clock = std::chrono::steady_clock;
  // Charges the time since the previous lap to the given stage. The clock moves on even when no
  // times are wanted. Validation and station set-up therefore count as synthesis, and the mean
  // solve counts as statistics.
  auto lap = [last = Clock::now()](double TemporalStageTimes::*stage, TemporalStageTimes* t) mutable {
    const auto now = Clock::now();
    if (t != nullptr) t->*stage += std::chrono::duration<double>(now - last).count();
    last = now;
  };
  if (auto s = aero.validate(); !s) return Err{s.error()};
  if (auto s = field.validate(); !s) return Err{s.error()};
  if (!finite_pos(dt))
    return Err{temporal_error(K::SynthesisGrid, format("time step dt must be finite and > 0 (got {})", dt))};
  if (n_steps < 1) return Err{temporal_error(K::SynthesisGrid, "n_steps must be >= 1")};
  auto index = vlx_model::validate(model);
  if (!index) return Err{temporal_error(K::ModelNotValidated, index.error().message())};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{temporal_error(K::ModelNotValidated, dofs.error().message())};
  const size_t dpn = dofs->dofs_per_node;
  const size_t n_full = dofs->n_full();
  auto bars = wind_stations(model, *index, field, aero);
  if (!bars) return Err{bars.error()};

  // stations, sf.points and sf.cells are filled in the same loop and share one index, which is
  // also the station index of the histories. An entry skipped in one of them would pair forces
  // with another station's gusts.
  std::vector<TemporalStation> stations;
  StochasticWindField sf;
  stations.reserve(bars->size());
  sf.points.reserve(bars->size());
  const Vec3 wind_dir = *aero.direction_unit();  // wind_stations refused a degenerate one
  const Vec3 up = vertical_of(model).up();
  const Vec3 gust = vertical_gust_direction(wind_dir, up);
  for (const auto& ws : *bars) {
    TemporalStation ts;
    ts.node_i = ws.node_i;
    // fb is 3 by 3, row-major: rows are drag, lift and moment, column 0 belongs to u and column 2
    // to w. Column 1 is not used here.
    ts.node_j = ws.node_j;
    // w's column by the vertical gust's share in the bar's section.
    std::array<double, 9> fb = gust_force_block(ws, wind_dir, gust);
    // The cross-flow rule of the mean-wind case and of spectral buffeting:
    // u's forces take cos^2 of the yaw, w's cos.
    if (const double yaw = ws.frame.yaw_factor; yaw != 1.0)
      for (size_t r = 0; r < 3; ++r) {
        // With a yaw factor of 0.5 the u column is scaled by 0.25 and the w column by 0.5.
        fb[3 * r] *= yaw * yaw;
        fb[3 * r + 2] *= yaw;
      }
    // The station's drag, lift and moment over its share of the bar, applied
    // through the bar's shape; the moment acts about the wind frame's axis.
    const WindFrame& wf = ws.frame;
    // The moment is taken about the wind frame's axis, which may run against the bar's own ex. A
    // negative dot product flips its sign before it is applied along the bar.
    const double facing =
        wf.axis[0] * ws.flex.ex[0] + wf.axis[1] * ws.flex.ex[1] + wf.axis[2] * ws.flex.ex[2] < 0.0 ? -1.0 : 1.0;
    // Visits columns 0 and 2 only, filling per_u and then per_w. Multiplying by the station's
    // length turns forces per length into totals.
    for (size_t col = 0; col < 3; col += 2) {
      const double drag = fb[col] * ws.length, lift = fb[3 + col] * ws.length, mt = fb[6 + col] * ws.length;
      Vec3 f{};
      for (size_t c = 0; c < 3; ++c) f[c] = wf.drag_dir[c] * drag + wf.lift_dir[c] * lift;
      (col == 0 ? ts.per_u : ts.per_w) = consistent_loads(*ws.bar, ws.flex, ws.xi, f, facing * mt);
    }
    stations.push_back(ts);
    sf.points.push_back(ws.station.point);
    sf.cells.push_back(coherence_cell(ws));
  }
  sf.spectrum = field.spectrum;
  sf.c_y = field.c_y;
  sf.c_z = field.c_z;
  sf.n_up = opts.n_up;
  sf.n_freq = opts.n_freq;
  sf.direction = *aero.direction_unit();  // wind_stations refused a degenerate one
  sf.up = up;
  // opts.n_up, opts.n_freq and an empty station list are not checked above; the field validation
  // inside this call refuses them.
  auto hist = synthesize_wind(sf, seed, n_steps, dt, stop);
  if (!hist) return Err{hist.error()};
  lap(&TemporalStageTimes::synthesis, times);

  const auto rotations = vlx_assembly::node_rotations(model, *index);
  const size_t n_free = dofs->n_free;
  // One dense row of free equations per step, so memory grows with their product: 10000 steps with
  // 6000 equations take about 480 MB.
  std::vector<std::vector<double>> rows(n_steps, std::vector<double>(n_free, 0.0));
  // Adds the global nodal values f at node position p, turned into node axes
  // where the support turns them.
  auto add_at = [&](std::vector<double>& F, size_t p, const std::array<double, 6>& f) {
    const auto& q = rotations[p];
    for (size_t c = 0; c < 6; ++c) {
      const auto e = dofs->equation(p * dpn + c);
      // A DOF without an equation takes no load; that share goes straight to the support.
      if (!e) continue;
      if (!q) {
        F[*e] += f[c];
      } else {
        double v = 0.0;
        // Sums over column c of q, its transpose, to go from global to node axes. The statistics
        // below sum over row c to go back, so the two must stay opposite.
        for (size_t r = 0; r < 6; ++r) v += (*q)[r * 6 + c] * f[r];
        F[*e] += v;
      }
    }
  };
  for (uint64_t k = 0; k < n_steps; ++k) {
    if (k % 1024 == 0 && stop.requested()) return Err{temporal_error(K::SynthesisGrid, "interrupted")};
    auto& F = rows[k];
    for (size_t s = 0; s < stations.size(); ++s) {
      const auto& st = stations[s];
      const double u = hist->u[s][k], w = hist->w[s][k];
      std::array<double, 6> fi{}, fj{};
      for (size_t c = 0; c < 6; ++c) {
        fi[c] = st.per_u[c] * u + st.per_w[c] * w;
        fj[c] = st.per_u[6 + c] * u + st.per_w[6 + c] * w;
      }
      add_at(F, st.node_i, fi);
      add_at(F, st.node_j, fj);
    }
  }

  lap(&TemporalStageTimes::forces, times);
  // The rows hold fluctuating forces only, so these displacements are measured from the mean-wind
  // position.
  auto th = dynamics::time_integrate(model, rows, {}, {}, dt, opts.rayleigh_alpha, opts.rayleigh_beta, opts.scheme,
                                     nodal_masses, stop);
  if (!th) return Err{temporal_error(K::IntegrationFailed, th.error().message())};
  // The force rows are no longer needed, and releasing them here keeps them from adding to the
  // memory of the mean solve.
  rows.clear();
  rows.shrink_to_fit();
  lap(&TemporalStageTimes::integration, times);

  auto lc = mean_wind_only_loadcase(model, aero);
  if (!lc) return Err{lc.error()};
  vlx_model::Model copy = model;
  // The mean wind must be the only load case, because its result is read below as case 0.
  copy.load_cases.clear();
  copy.load_cases.push_back(std::move(*lc));
  auto sol = statics::solve_static(copy, stop);
  if (!sol) return Err{temporal_error(K::MeanSolveFailed, sol.error().message())};

  WindTimeResult out;
  out.frequencies = hist->frequencies;
  out.dt = dt;
  out.n_steps = n_steps;
  out.dofs_per_node = dpn;
  out.mean.assign(n_full, 0.0);
  out.rms.assign(n_full, 0.0);
  out.fluct_max.assign(n_full, 0.0);
  out.fluct_min.assign(n_full, 0.0);
  const auto& disp = th->displacements;
  // At least 1, so that an empty history does not divide by zero.
  const double count = static_cast<double>(std::max<size_t>(disp.size(), 1));
  std::vector<double> x(disp.size());
  for (const auto& nd : model.nodes) {
    const auto pos = vlx_model::lookup(index->nodes, nd.id);
    if (!pos) continue;
    const size_t p = *pos;
    const auto& q = rotations[p];
    // At a turned node a global component can move even if the equation with its own number is
    // missing, so the node is skipped only when none of its DOFs is free.
    bool any_free = false;
    for (size_t c = 0; c < dpn; ++c) any_free = any_free || dofs->is_free(p * dpn + c);
    for (size_t c = 0; c < dpn; ++c) {
      const size_t l = p * dpn + c;
      // Read before the skips below, so a DOF without an equation still gets its static value.
      if (auto u = sol->node_disp(0, nd.id, c)) out.mean[l] = *u;
      const auto e = dofs->equation(l);
      if (!q && !e) continue;
      if (q && !any_free) continue;
      // The history of the global component: read directly, or turned back
      // from the node axes.
      for (size_t t = 0; t < disp.size(); ++t) {
        if (!q) {
          x[t] = disp[t][*e];
        } else {
          double v = 0.0;
          // Node-axis components without an equation contribute nothing to the sum.
          for (size_t j = 0; j < 6; ++j)
            if (const auto ej = dofs->equation(p * dpn + j)) v += (*q)[c * 6 + j] * disp[t][*ej];
          x[t] = v;
        }
      }
      double sum = 0.0;
      for (double v : x) sum += v;
      const double mu = sum / count;
      double ss = 0.0;
      for (double v : x) ss += (v - mu) * (v - mu);
      // Divides by N about the sample mean, while the extremes below keep that mean: samples 1 and
      // 3 give an rms of 1 but extremes of 3 and 1.
      out.rms[l] = std::sqrt(ss / count);
      double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
      for (double v : x) {
        // NaN samples are left out of the extremes but still reach the rms. With no usable sample
        // the extremes stay infinite.
        if (std::isnan(v)) continue;
        hi = std::max(hi, v);
        lo = std::min(lo, v);
      }
      out.fluct_max[l] = hi;
      out.fluct_min[l] = lo;
    }
  }
  out.max.resize(n_full);
  out.min.resize(n_full);
  for (size_t l = 0; l < n_full; ++l) {
    // A mean of 2 with fluctuations from -0.5 to 0.7 gives a maximum of 2.7 and a minimum of 1.5.
    out.max[l] = out.mean[l] + out.fluct_max[l];
    out.min[l] = out.mean[l] + out.fluct_min[l];
  }
  for (const auto& nd : model.nodes)
    if (const auto pos = vlx_model::lookup(index->nodes, nd.id)) out.node_index[nd.id] = *pos;
  lap(&TemporalStageTimes::statistics, times);
  return out;
}

}  // namespace vlx_analysis::wind
