// Load histories, bar forces along a history, envelopes, the modal
// transient, the moving convoy and the HSLM sweep.
#include "analysis/dynamics/force_history.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "analysis/dynamics/massless_integration.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "model/bar_chord.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

using vlx_base::Err;
using vlx_base::Result;

AnalysisError unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

struct Numbered {
  vlx_model::Index index;
  vlx_assembly::DofMap dofs;
};

Result<Numbered, AnalysisError> numbered(const vlx_model::Model& model) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto dofs = vlx_assembly::DofMap::build(model, *index);
  if (!dofs) return Err{AnalysisError(std::move(dofs).error())};
  return Numbered{std::move(index).value(), std::move(dofs).value()};
}

// Rows built between two questions to the stop check.
constexpr size_t kRowsPerCheck = 1024;

// nsteps + 1 rows of n entries, or none when the count wraps or the table
// cannot be sized.
std::optional<size_t> row_count(uint64_t nsteps, size_t n) {
  if (nsteps >= std::numeric_limits<uint64_t>::max()) return std::nullopt;
  const uint64_t rows = nsteps + 1;
  const uint64_t cap = std::vector<double>().max_size();
  if (rows > cap / std::max<uint64_t>(n, 1)) return std::nullopt;
  if (rows > std::vector<std::vector<double>>().max_size()) return std::nullopt;
  return static_cast<size_t>(rows);
}

}  // namespace

Result<ForceRows, AnalysisError> seismic_force_history(const vlx_model::Model& model, size_t dir,
                                                       const std::vector<double>& accel,
                                                       const std::vector<NodalBlock>& nodal_masses) {
  if (dir >= 6)
    return Err{unsupported(vlx_text::format("seismic_force_history dir={} must be a global direction in 0..5", dir))};
  for (size_t k = 0; k < accel.size(); ++k)
    if (!std::isfinite(accel[k]))
      return Err{unsupported(vlx_text::format("seismic_force_history: accel[{}] = {} must be finite", k, accel[k]))};
  VLX_TRY(nb, numbered(model));
  auto nodal = placed_blocks("seismic_force_history", nb.index.nodes, nodal_masses);
  if (!nodal) return Err{unsupported(std::move(nodal).error())};
  const auto rotations = vlx_assembly::node_rotations(model, nb.index);
  auto bars = vlx_assembly::bar_kinematics(model, nb.index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  const std::vector<double> r = rigid_body_influence(model.nodes, nb.index, nb.dofs, rotations, dir);
  const RowMatrix mass = mass_rows(*bars, nb.dofs, rotations, *nodal);
  // A node whose mass has a direction of negative mass is refused as the
  // integrations refuse it (the bars' own mass cannot have one).
  if (!nodal_masses.empty()) {
    auto directions = mass_directions(model, nb.index, nb.dofs, mass, mass.val, "seismic_force_history",
                                      vlx_base::StopCheck::never());
    if (!directions) return Err{std::move(directions).error()};
  }
  std::vector<double> m;
  mass.multiply(r, m);
  // The supports move with the ground: their mass coupling loads the free
  // DOFs as well (on a coarse mesh most of a span's inertia load comes so).
  const SupportCoupling coupling =
      support_coupling(model.nodes, nb.index, nb.dofs, every_active_dof(model), rotations, *bars, *nodal);
  if (coupling.coupled[dir])
    for (size_t j = 0; j < m.size(); ++j) m[j] += coupling.by_direction[dir][j];
  ForceRows rows;
  rows.reserve(accel.size());
  for (double ag : accel) {
    std::vector<double> row(m.size());
    for (size_t j = 0; j < m.size(); ++j) row[j] = (-m[j]) * ag;
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<ForceRows, AnalysisError> free_to_full(const vlx_model::Model& model, const ForceRows& rows,
                                              vlx_base::StopCheck& stop) {
  VLX_TRY(nb, numbered(model));
  const auto rotations = vlx_assembly::node_rotations(model, nb.index);
  for (size_t k = 0; k < rows.size(); ++k)
    if (rows[k].size() != nb.dofs.n_free)
      return Err{unsupported(vlx_text::format("free_to_full: row {} has {} entries, expected {} free DOFs", k,
                                              rows[k].size(), nb.dofs.n_free))};
  ForceRows out;
  out.reserve(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    if (k % kRowsPerCheck == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    out.push_back(scatter_global(rows[k], nb.dofs, rotations));
  }
  return out;
}

Result<ForceRows, AnalysisError> harmonic_force_history(const vlx_model::Model& model, int64_t node, size_t comp,
                                                        uint64_t nsteps, double amplitude, double omega, double dt,
                                                        vlx_base::StopCheck& stop) {
  if (comp >= 6)
    return Err{unsupported(vlx_text::format(
        "harmonic_force_history: comp {} must be a DOF in 0..5 (full_dof would alias the next node)", comp))};
  if (!std::isfinite(amplitude))
    return Err{unsupported(vlx_text::format("harmonic_force_history: amplitude = {} must be finite", amplitude))};
  if (!std::isfinite(omega))
    return Err{unsupported(vlx_text::format("harmonic_force_history: omega = {} must be finite", omega))};
  if (!(std::isfinite(dt) && dt > 0.0))
    return Err{unsupported(vlx_text::format("harmonic_force_history: dt = {} must be finite and > 0", dt))};
  VLX_TRY(nb, numbered(model));
  const auto p = vlx_model::lookup(nb.index.nodes, node);
  if (!p) return Err{unsupported(vlx_text::format("harmonic_force_history: missing node {}", node))};
  const auto eq = nb.dofs.equation(nb.dofs.full_index(*p, comp));
  if (!eq)
    return Err{unsupported(vlx_text::format("harmonic_force_history: DOF (node {}, comp {}) is blocked", node, comp))};
  const auto rows = row_count(nsteps, nb.dofs.n_free);
  if (!rows) return Err{unsupported(vlx_text::format("harmonic_force_history: nsteps {} is too large", nsteps))};
  ForceRows out(*rows, std::vector<double>(nb.dofs.n_free, 0.0));
  const double phase = omega * dt;
  for (size_t k = 0; k < *rows; ++k) {
    if (k % kRowsPerCheck == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    out[k][*eq] = std::sin(static_cast<double>(k) * phase) * amplitude;
  }
  return out;
}

Result<std::vector<std::array<double, 12>>, AnalysisError> bar_force_history(const vlx_model::Model& model,
                                                                             const TimeHistory& history, int64_t bar) {
  VLX_TRY(nb, numbered(model));
  const auto rotations = vlx_assembly::node_rotations(model, nb.index);
  auto bars = vlx_assembly::bar_kinematics(model, nb.index, rotations);
  if (!bars) return Err{AnalysisError(std::move(bars).error())};
  const auto pos = vlx_model::lookup(nb.index.bars, bar);
  if (!pos) return Err{unsupported(vlx_text::format("bar_force_history: unknown bar {}", bar))};
  const vlx_assembly::BarKinematics& b = (*bars)[*pos];
  // A row is a displacement state of this model only with one entry per
  // free DOF: a shorter or longer one would be read at the wrong DOFs.
  const size_t n_free = nb.dofs.n_free;
  for (size_t s = 0; s < history.displacements.size(); ++s)
    if (history.displacements[s].size() != n_free)
      return Err{unsupported(vlx_text::format(
          "bar_force_history: row {} has {} entries, but the model has {} free DOFs: a row holds one "
          "displacement per free DOF, in node order without the blocked ones (as time_history gives them) — a "
          "full row of six values per node, as mode_shape gives it, must leave out its blocked DOFs first",
          s, history.displacements[s].size(), n_free))};
  // The end forces of a displacement state are those the static recovery
  // gives it: node displacements turned out of skew support axes, carried
  // through the rigid offsets to the bar ends, and the stiffness with the
  // releases condensed. No span loads act on a state of displacements alone.
  const vlx_analysis::statics::ImposedList none;
  std::vector<std::array<double, 12>> out;
  out.reserve(history.displacements.size());
  for (const auto& row : history.displacements) {
    const Eigen::Map<const Eigen::VectorXd> u(row.data(), static_cast<Eigen::Index>(row.size()));
    const auto a = vlx_analysis::statics::node_displacements(nb.dofs, rotations, u, none, b.n1);
    const auto c = vlx_analysis::statics::node_displacements(nb.dofs, rotations, u, none, b.n2);
    vlx_elements::Vec12 d;
    for (int k = 0; k < 6; ++k) {
      d[k] = a[static_cast<size_t>(k)];
      d[6 + k] = c[static_cast<size_t>(k)];
    }
    const vlx_analysis::statics::BarRecovery rec = vlx_analysis::statics::recover_bar_forces(b, d);
    std::array<double, 12> f{};
    for (int k = 0; k < 12; ++k) f[static_cast<size_t>(k)] = rec.f_e[k];
    out.push_back(f);
  }
  return out;
}

std::optional<std::pair<Extreme, Extreme>> envelope_time_history(const std::vector<std::vector<double>>& steps,
                                                                 size_t privileged) {
  if (steps.empty()) return std::nullopt;
  auto value = [&](size_t k) { return privileged < steps[k].size() ? steps[k][privileged] : 0.0; };
  Extreme hi{value(0), 0, steps[0]}, lo{value(0), 0, steps[0]};
  for (size_t k = 1; k < steps.size(); ++k) {
    const double x = value(k);
    if (x > hi.value) hi = {x, k, steps[k]};
    if (x < lo.value) lo = {x, k, steps[k]};
  }
  return std::pair{std::move(hi), std::move(lo)};
}

Result<ModalTransient, AnalysisError> time_history_modal(const ModalResult& result,
                                                         const std::vector<std::vector<double>>& force,
                                                         const std::vector<double>& xis, double dt,
                                                         const NewmarkScheme& scheme, vlx_base::StopCheck& stop) {
  const size_t modes = result.modes.size();
  if (xis.size() != modes)
    return Err{unsupported(
        vlx_text::format("time_history_modal: {} damping ratios for {} modes", xis.size(), modes))};
  for (size_t i = 0; i < xis.size(); ++i) {
    if (!std::isfinite(xis[i]))
      return Err{unsupported(vlx_text::format("time_history_modal: xis[{}] is non-finite", i))};
    if (xis[i] < 0.0)
      return Err{unsupported(vlx_text::format("time_history_modal: xis[{}] = {} must be >= 0", i, xis[i]))};
  }
  if (!std::isfinite(dt)) return Err{unsupported(vlx_text::format("time_history_modal: dt = {} must be finite", dt))};
  if (!(dt > 0.0)) return Err{unsupported(vlx_text::format("time_history_modal: dt = {} must be > 0", dt))};
  if (!(std::isfinite(scheme.gamma) && std::isfinite(scheme.beta) && std::isfinite(scheme.alpha)))
    return Err{unsupported(vlx_text::format("time_history_modal: alpha = {} must be finite", scheme.alpha))};
  const size_t n_full = modes ? result.modes.front().shape.size() : 0;
  for (size_t k = 0; k < force.size(); ++k) {
    if (force[k].size() != n_full)
      return Err{unsupported(vlx_text::format("time_history_modal: force row {} has {} entries, expected {} full DOFs",
                                              k, force[k].size(), n_full))};
    for (size_t l = 0; l < force[k].size(); ++l)
      if (!std::isfinite(force[k][l]))
        return Err{unsupported(vlx_text::format("time_history_modal: force[{}][{}] is non-finite", k, l))};
  }
  if (const auto limit = stability_limit(scheme))
    for (size_t j = 0; j < modes; ++j)
      if (dt * result.modes[j].omega > *limit)
        return Err{beyond_stability_limit("time_history_modal", scheme, dt, result.modes[j].omega, *limit, true)};
  const size_t steps = force.empty() ? 0 : force.size() - 1;
  ModalTransient out;
  out.displacements.assign(steps + 1, std::vector<double>(n_full, 0.0));
  out.velocities = out.displacements;
  out.accelerations = out.displacements;
  const double g = scheme.gamma, b = scheme.beta, al = scheme.alpha;
  const double c1 = g * (1.0 + al) * dt, c2 = b * (1.0 + al) * dt * dt;
  const double pv_f = dt * (1.0 - g), pq_f = dt * dt * (0.5 - b);
  const double cv_f = dt * g, cq_f = dt * dt * b;
  std::vector<double> f(steps + 1);
  for (size_t j = 0; j < modes; ++j) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const VibrationMode& mode = result.modes[j];
    const double w = mode.omega, xi = xis[j];
    const std::vector<double>& phi = mode.shape;
    for (size_t k = 0; k <= steps; ++k) {
      double s = 0.0;
      if (!force.empty())
        for (size_t l = 0; l < phi.size(); ++l) s += phi[l] * force[k][l];
      f[k] = s;
    }
    double q = 0.0, qd = 0.0, qdd = f[0];
    for (size_t l = 0; l < n_full; ++l) {
      out.displacements[0][l] += phi[l] * q;
      out.velocities[0][l] += phi[l] * qd;
      out.accelerations[0][l] += phi[l] * qdd;
    }
    const double den = c1 * 2.0 * xi * w + 1.0 + c2 * w * w;
    for (size_t n = 0; n < steps; ++n) {
      const double pv = qd + qdd * pv_f;
      const double pq = dt * qd + q + qdd * pq_f;
      const double a1 = ((1.0 + al) * f[n + 1] - al * f[n] - 2.0 * xi * w * ((1.0 + al) * pv - al * qd) -
                         w * w * ((1.0 + al) * pq - al * q)) /
                        den;
      qd = pv + cv_f * a1;
      q = pq + cq_f * a1;
      qdd = a1;
      for (size_t l = 0; l < n_full; ++l) {
        out.displacements[n + 1][l] += phi[l] * q;
        out.velocities[n + 1][l] += phi[l] * qd;
        out.accelerations[n + 1][l] += phi[l] * qdd;
      }
    }
  }
  return out;
}

namespace {

// A path station: its arc length and the (equation, factor) shares of a unit
// load in global direction comp on its node (none when blocked; node axes at
// a turned node).
struct Station {
  double s = 0.0;
  std::vector<std::pair<size_t, double>> shares;
};

// The stretch of the path between two stations: the bar joining their nodes,
// read in the path's direction.
struct Gap {
  size_t bar = 0;          // its record in ResolvedPath::bars
  bool reversed = false;  // the bar runs from the later station to the earlier
  bool offset = false;    // rigid offsets move its flexible part off the nodes
  vlx_model::Vec3 a, b;   // its origin and extremity nodes
  vlx_model::Vec3 e1, e2; // the ends of its flexible part
};

// What a moving convoy needs of the model: the stations, the bars between
// them and the numbering the loads are written in.
struct ResolvedPath {
  std::vector<Station> stations;
  std::vector<Gap> gaps;  // stations.size() - 1 when the axles stand on bars, else empty
  std::vector<vlx_assembly::BarKinematics> bars;
  vlx_assembly::NodeRotations rotations;
  vlx_assembly::DofMap dofs;
  size_t comp = 0;
};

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
      return Err{unsupported(vlx_text::format(
          "moving_convoy_force_history: bars {} and {} both join path nodes {} and {}: an axle or a segment "
          "between them would stand on either; give the path a node between them on one bar",
          model.bars[bars[found->first].bar].id, model.bars[b.bar].id, model.nodes[p].id, model.nodes[q].id))};
    found = std::pair<size_t, bool>{k, backward};
  }
  if (!found)
    return Err{unsupported(vlx_text::format(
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
    return unsupported(vlx_text::format(
        "moving_convoy_force_history: path stations {} and {} (nodes {} and {}, s = {} and {}) step {} along a deck "
        "{} long between their nodes: a station is the length along the deck, so every axle would stand where it is "
        "not; give the stations the lengths of the bars between them (within 0.1 %)",
        static_cast<uint64_t>(k), static_cast<uint64_t>(k + 1), a.id, b.id, path[k].second, path[k + 1].second, step,
        length));
  }
  return std::nullopt;
}

Result<ResolvedPath, AnalysisError> resolve_path(const vlx_model::Model& model, const DeckPath& path, size_t comp,
                                                 bool axles_on_bars) {
  VLX_TRY(nb, numbered(model));
  ResolvedPath out{{}, {}, {}, vlx_assembly::node_rotations(model, nb.index), std::move(nb.dofs), comp};
  const auto& rotations = out.rotations;
  std::vector<size_t> positions;
  positions.reserve(path.size());
  out.stations.reserve(path.size());
  for (const auto& [node, s] : path) {
    const auto p = vlx_model::lookup(nb.index.nodes, node);
    if (!p) return Err{unsupported(vlx_text::format("moving_convoy_force_history: missing node {}", node))};
    positions.push_back(*p);
    Station st{s, {}};
    if (rotations[*p]) {
      // f_node = Q^T f_global: component c of the node axes gets Q[comp][c].
      const auto& q = *rotations[*p];
      for (size_t c = 0; c < 6; ++c) {
        const double w = q[comp * 6 + c];
        if (w == 0.0) continue;
        if (auto e = out.dofs.equation(out.dofs.full_index(*p, c))) st.shares.push_back({*e, w});
      }
    } else if (auto e = out.dofs.equation(out.dofs.full_index(*p, comp))) {
      st.shares.push_back({*e, 1.0});
    }
    out.stations.push_back(std::move(st));
  }
  for (size_t k = 0; k + 1 < out.stations.size(); ++k)
    if (!(out.stations[k].s < out.stations[k + 1].s))
      return Err{unsupported("moving_convoy_force_history: path stations must be strictly ascending in s")};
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
    Gap g;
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
Result<bool, AnalysisError> convoy_values(const DeckPath& path, const ConvoyPattern& pattern, double speed,
                                          double r0, double dt) {
  auto bad = [](std::string text) { return Err{unsupported("moving_convoy_force_history: " + std::move(text))}; };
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

void add_share(std::vector<double>& row, const Station& st, double load) {
  for (const auto& [eq, w] : st.shares) row[eq] += w == 1.0 ? load : load * w;
}

// Adds 6 global components at node position p, turned into its node axes.
void add_at_node(std::vector<double>& row, const ResolvedPath& rp, size_t p, const double* f) {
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
void add_through_arm(std::vector<double>& row, const ResolvedPath& rp, size_t node, const double* r, const double* f) {
  const double arm[6] = {f[0], f[1], f[2], r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2],
                         r[0] * f[1] - r[1] * f[0]};
  add_at_node(row, rp, node, arm);
}

// An axle of load P at fraction t of gap g (in the path's direction): the
// bar's own consistent end loads of the point force, as a load case puts a
// concentrated load on the bar.  With rigid offsets the point is placed on
// the flexible part where the axle stands across from it; one standing
// across a rigid zone acts on that end's node through the rigid arm.
void add_axle_on_bar(std::vector<double>& row, const ResolvedPath& rp, const Gap& g, double t, double load) {
  const double tb = g.reversed ? 1.0 - t : t;
  const auto& bk = rp.bars[g.bar];
  double f[3] = {0.0, 0.0, 0.0};
  f[rp.comp] = load;
  if (!g.offset && (tb == 0.0 || tb == 1.0)) {
    const double node_force[6] = {f[0], f[1], f[2], 0.0, 0.0, 0.0};
    add_at_node(row, rp, tb == 0.0 ? bk.n1 : bk.n2, node_force);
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
      add_through_arm(row, rp, first ? bk.n1 : bk.n2, r, f);
      return;
    }
  }
  vlx_model::BarConcentrated l;
  l.at = at;
  l.fx = f[0];
  l.fy = f[1];
  l.fz = f[2];
  l.frame = vlx_model::LoadFrame::Global;
  const auto s = vlx_assembly::scattered_concentrated(bk, l);
  add_at_node(row, rp, bk.n1, s.global.data());
  add_at_node(row, rp, bk.n2, s.global.data() + 6);
}

// The part of a loaded segment that stands on gap g between fractions t1 <
// t2 (in the path's direction), of resultant P: a uniform load on the bar
// between the two places, through the bar's own consistent end loads as a
// load case puts it there.  With rigid offsets each place is taken across
// onto the flexible part as an axle's is; what stands across a rigid arm
// acts on that end's node through the arm, at its own centroid.
void add_segment_on_bar(std::vector<double>& row, const ResolvedPath& rp, const Gap& g, double t1, double t2,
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
    add_axle_on_bar(row, rp, g, t, load);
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
    add_through_arm(row, rp, side == 0 ? bk.n1 : bk.n2, r, f);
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
  const auto s = vlx_assembly::scattered_linear(bk, l);
  add_at_node(row, rp, bk.n1, s.global.data());
  add_at_node(row, rp, bk.n2, s.global.data() + 6);
}

void convoy_row(std::vector<double>& row, const ResolvedPath& rp, const ConvoyPattern& pattern, double x0) {
  const auto& st = rp.stations;
  if (st.empty()) return;
  const double first = st.front().s, last = st.back().s;
  for (const auto& [offset, load] : pattern.axles) {
    const double x = offset + x0;
    // Written so that a position that is not a number is off the deck too.
    if (!(x >= first && x <= last)) continue;
    size_t k = 0;
    while (k < st.size() && !(st[k].s >= x)) ++k;
    if (k == st.size()) continue;
    if (!rp.gaps.empty()) {
      // At the first station the axle stands on the first bar's end.
      if (k == 0) add_axle_on_bar(row, rp, rp.gaps[0], 0.0, load);
      else {
        const double a = st[k - 1].s, b = st[k].s;
        add_axle_on_bar(row, rp, rp.gaps[k - 1], x == b ? 1.0 : (x - a) / (b - a), load);
      }
      continue;
    }
    if (k == 0) {
      add_share(row, st[0], load);
      continue;
    }
    const double a = st[k - 1].s, b = st[k].s;
    add_share(row, st[k - 1], load * (b - x) / (b - a));
    add_share(row, st[k], load * (x - a) / (b - a));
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
        add_segment_on_bar(row, rp, rp.gaps[k], (lo - s0) / span, hi == s1 ? 1.0 : (hi - s0) / span, load);
        continue;
      }
      const double c = 0.5 * (lo + hi);
      add_share(row, st[k], load * ((s1 - c) / span));
      add_share(row, st[k + 1], load * ((c - s0) / span));
    }
  }
}

}  // namespace

Result<ForceRows, AnalysisError> moving_convoy_force_history(const vlx_model::Model& model, const DeckPath& path,
                                                             const ConvoyPattern& pattern, size_t comp,
                                                             double speed, double r0, double dt, uint64_t nsteps,
                                                             vlx_base::StopCheck& stop) {
  if (comp >= 6)
    return Err{unsupported(vlx_text::format("moving_convoy_force_history: comp {} must be a DOF in 0..5", comp))};
  VLX_TRY(values_ok, convoy_values(path, pattern, speed, r0, dt));
  (void)values_ok;
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported(
        "moving-convoy dynamic excitation",
        "tangent-state moving products about a converged solve_cable_static state")};
  // A force axle or segment stands on the bar under it; a moment (comp
  // 3..5) is shared between the stations, no bar load carrying a moment.
  VLX_TRY(resolved, resolve_path(model, path, comp,
                                 comp < 3 && (!pattern.axles.empty() || !pattern.segments.empty())));
  const size_t n_free = resolved.dofs.n_free;
  const auto rows = row_count(nsteps, n_free);
  if (!rows) return Err{unsupported(vlx_text::format("moving_convoy_force_history: nsteps {} is too large", nsteps))};
  const double step = speed * dt;
  // An advance per step that overflows would put the first row at 0 x inf.
  if (!std::isfinite(step))
    return Err{unsupported(vlx_text::format(
        "moving_convoy_force_history: the advance per step speed x dt = {} x {} must be finite", speed, dt))};
  ForceRows out;
  out.reserve(*rows);
  for (size_t n = 0; n < *rows; ++n) {
    if (n % kRowsPerCheck == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    std::vector<double> row(n_free, 0.0);
    convoy_row(row, resolved, pattern, r0 + static_cast<double>(n) * step);
    out.push_back(std::move(row));
  }
  return out;
}

vlx_base::Result<std::vector<std::pair<double, double>>, AnalysisError> hslm_resonance_sweep_dynamic(
    const vlx_model::Model& model, const DeckPath& path, const ConvoyPattern& pattern,
    size_t comp, double alpha_r, double beta_r, double r0, uint64_t privileged_free_dof,
    const std::vector<double>& speeds, const NewmarkScheme& scheme, uint64_t nsteps_per_crossing,
    const std::vector<NodalBlock>& nodal_masses, vlx_base::StopCheck& stop) {
  auto unsupported = [](std::string text) {
    return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
  };
  if (path.empty()) return Err{unsupported("hslm_resonance_sweep_dynamic: empty deck path")};
  if (!(std::isfinite(alpha_r) && alpha_r >= 0.0))
    return Err{unsupported(
        vlx_text::format("hslm_resonance_sweep_dynamic: rayleigh[0] = {} must be finite and >= 0", alpha_r))};
  if (!(std::isfinite(beta_r) && beta_r >= 0.0))
    return Err{unsupported(
        vlx_text::format("hslm_resonance_sweep_dynamic: rayleigh[1] = {} must be finite and >= 0", beta_r))};
  if (!(std::isfinite(scheme.gamma) && std::isfinite(scheme.beta) && std::isfinite(scheme.alpha)))
    return Err{unsupported(
        vlx_text::format("hslm_resonance_sweep_dynamic: alpha = {} must be finite", scheme.alpha))};
  if (!std::isfinite(r0))
    return Err{unsupported(vlx_text::format("hslm_resonance_sweep_dynamic: r0 = {} must be finite", r0))};
  // One step per crossing samples the train before it enters and after it
  // has left: a peak of 0 that says nothing.
  if (nsteps_per_crossing == 0)
    return Err{unsupported("hslm_resonance_sweep_dynamic: nsteps_per_crossing must be >= 1")};
  const uint64_t n = nsteps_per_crossing;
  const double l_path = path.back().second - path.front().second;
  double hi = 0.0, lo = 0.0;
  for (const auto& [offset, load] : pattern.axles) {
    hi = std::max(hi, offset);
    lo = std::min(lo, offset);
  }
  const double l_train = hi - lo;
  std::vector<std::pair<double, double>> out;
  if (speeds.empty()) return out;
  // What the first crossing would build, checked before any integration.
  if (comp < 6 && model.cable_elements.empty()) {
    auto nb = vlx_model::validate(model);
    if (nb) {
      auto dofs = vlx_assembly::DofMap::build(model, *nb);
      if (dofs) {
        if (n >= std::numeric_limits<uint64_t>::max() ||
            n + 1 > std::vector<double>().max_size() / std::max<size_t>(dofs->n_free, 1))
          return Err{unsupported(
              vlx_text::format("hslm_resonance_sweep_dynamic: nsteps_per_crossing {} is too large", nsteps_per_crossing))};
        if (privileged_free_dof >= dofs->n_free)
          return Err{unsupported(vlx_text::format(
              "hslm_resonance_sweep_dynamic: privileged_free_dof {} is not below the {} free DOFs",
              privileged_free_dof, dofs->n_free))};
      }
    }
  }
  std::optional<DynamicOperators> op;
  for (double v : speeds) {
    if (!(std::isfinite(v) && v > 0.0))
      return Err{unsupported(vlx_text::format("hslm_resonance_sweep_dynamic: speed {} must be > 0", v))};
    const double dt = (l_train + l_path) / v / static_cast<double>(n);
    if (!std::isfinite(dt))
      return Err{unsupported(vlx_text::format(
          "hslm_resonance_sweep_dynamic: speed {} gives a time step (train + path length) / speed / {} = {} that "
          "is not finite",
          v, n, dt))};
    VLX_TRY(force, moving_convoy_force_history(model, path, pattern, comp, v, r0, dt, n, stop));
    if (!op) {
      VLX_TRY(built, dynamic_operators(model, nodal_masses, stop));
      op = std::move(built);
    }
    VLX_TRY(peak, integrate_peak(model, *op, force, dt, alpha_r, beta_r, scheme,
                                 static_cast<size_t>(privileged_free_dof), stop));
    out.push_back({v, peak});
  }
  return out;
}

}  // namespace vlx_analysis::dynamics
