// Load histories, envelopes, the modal transient, the moving convoy and the
// HSLM sweep.
#include "analysis/dynamics/force_history.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "analysis/dynamics/equal_modes.hpp"
#include "analysis/dynamics/massless_integration.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

using vlx_base::Err;
using vlx_base::Result;

// Wraps a refusal text in the assembly layer's error kind before the analysis one, so a refused
// argument reaches the caller in the same form as a model the assembly cannot take.
AnalysisError unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

// The index and the DOF numbering drawn from it are kept together, so that a function never pairs
// the numbering with the index of another model.
struct Numbered {
  vlx_model::Index index;
  vlx_assembly::DofMap dofs;
};

// Validation comes first because the DOF map is built on the index it returns. The first of the
// two steps to fail ends the call with its own error, converted to AnalysisError.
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
  // At the largest uint64_t, nsteps + 1 would wrap to 0 and pass the tests below as an empty
  // table.
  if (nsteps >= std::numeric_limits<uint64_t>::max()) return std::nullopt;
  const uint64_t rows = nsteps + 1;
  const uint64_t cap = std::vector<double>().max_size();
  // Dividing the cap, rather than multiplying rows by n, keeps the test itself from overflowing.
  // With a cap of 100 and n = 6 the quotient is 16: 16 rows pass and 17 (102 entries) do not. The
  // max with 1 avoids a division by zero when no DOF is free.
  if (rows > cap / std::max<uint64_t>(n, 1)) return std::nullopt;
  // The outer vector has its own limit, which the entry count does not cover when rows are empty
  // or very short.
  if (rows > std::vector<std::vector<double>>().max_size()) return std::nullopt;
  return static_cast<size_t>(rows);
}

}  // namespace

// The product M r is formed once and each sample only scales it, so the model work does not grow
// with the length of the record. An empty record still has its model and masses checked, then
// gives no rows.
Result<ForceRows, AnalysisError> seismic_force_history(const vlx_model::Model& model, size_t dir,
                                                       const std::vector<double>& accel,
                                                       const std::vector<NodalBlock>& nodal_masses) {
  // Checked before anything else because dir later indexes the per-direction arrays of the support
  // coupling.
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
    // Called for its refusal only: the directions it returns are not used here, and the loads
    // below come from the mass rows.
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
  // Adds the M_fs r_s part to the M_ff r_f already in m. It must come before the rows are built,
  // since they read the completed m.
  if (coupling.coupled[dir])
    for (size_t j = 0; j < m.size(); ++j) m[j] += coupling.by_direction[dir][j];
  ForceRows rows;
  rows.reserve(accel.size());
  for (double ag : accel) {
    std::vector<double> row(m.size());
    // The inertia load opposes the ground acceleration: m[j] = 2000 with ag = 0.5 gives -1000.
    for (size_t j = 0; j < m.size(); ++j) row[j] = (-m[j]) * ag;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The row lengths are all checked before the first row is scattered, so a bad row is reported by
// its index before any output is built.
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
    // Asked at rows 0, 1024, 2048 and so on, so even a history of one row asks once. An
    // interruption drops the rows already made.
    if (k % kRowsPerCheck == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    out.push_back(scatter_global(rows[k], nb.dofs, rotations));
  }
  return out;
}

// The plain arguments are refused before the model is numbered, and the table is sized only once
// the DOF is known to take some load. The time function is worked out once per row, then spread
// over the equations the global direction reaches.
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
  // The force acts along the global direction comp; at a node whose support
  // axes are turned it reaches the node's own components, a blocked one
  // taking its share to the support.
  const auto rotations = vlx_assembly::node_rotations(model, nb.index);
  // Pairs of an equation and its weight, fixed for the whole history. An empty list means that no
  // free equation takes any part of the force.
  const auto shares = vlx_assembly::global_component_shares(rotations, nb.dofs, *p, comp);
  // The turn is named only where it is what blocks the direction: the node's
  // own component comp is free, but those the turned direction reaches are
  // not (a support blocking both plan axes, a direction the turn leaves
  // alone or the analysis option removes is blocked whatever the turn).
  const bool blocked_by_turn = rotations[*p] && nb.dofs.equation(nb.dofs.full_index(*p, comp));
  if (shares.empty())
    return Err{unsupported(vlx_text::format(
        blocked_by_turn ? "harmonic_force_history: DOF (node {}, comp {}) is blocked: the support's turned axes "
                          "block the global direction wholly"
                        : "harmonic_force_history: DOF (node {}, comp {}) is blocked",
        node, comp))};
  const auto rows = row_count(nsteps, nb.dofs.n_free);
  if (!rows) return Err{unsupported(vlx_text::format("harmonic_force_history: nsteps {} is too large", nsteps))};
  // The whole table is allocated here in one go, which is why row_count has to accept the size
  // first. Entries outside the shares keep this 0.
  ForceRows out(*rows, std::vector<double>(nb.dofs.n_free, 0.0));
  const double phase = omega * dt;
  for (size_t k = 0; k < *rows; ++k) {
    if (k % kRowsPerCheck == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    // The angle is k times the phase, not a running sum, so rounding does not build up along the
    // history. With a phase of pi/2 and an amplitude of 10 the rows carry 0, 10, 0, -10, to
    // rounding; row 0 is 0 whatever the amplitude.
    const double f = std::sin(static_cast<double>(k) * phase) * amplitude;
    // Assigned, not added, so each equation is taken to occur once in the shares. A weight of 0.5
    // with f = 10 puts 5 on its equation.
    for (const auto& [eq, w] : shares) out[k][eq] = f * w;
  }
  return out;
}

// Each extreme carries a copy of its whole row, so the other DOFs can be read at the same instant
// as the privileged one.
std::optional<std::pair<Extreme, Extreme>> envelope_time_history(const std::vector<std::vector<double>>& steps,
                                                                 size_t privileged) {
  if (steps.empty()) return std::nullopt;
  // A row too short to hold the privileged entry counts as 0 instead of being read past its end.
  auto value = [&](size_t k) { return privileged < steps[k].size() ? steps[k][privileged] : 0.0; };
  // Both extremes start from step 0, not from 0.0, so a history that stays negative still reports
  // its true maximum.
  Extreme hi{value(0), 0, steps[0]}, lo{value(0), 0, steps[0]};
  for (size_t k = 1; k < steps.size(); ++k) {
    const double x = value(k);
    // Strict comparisons keep the earliest step among equal values: 1, 3, -2, 3 gives the maximum
    // at step 1 and the minimum at step 2.
    if (x > hi.value) hi = {x, k, steps[k]};
    if (x < lo.value) lo = {x, k, steps[k]};
  }
  return std::pair{std::move(hi), std::move(lo)};
}

// Projects the loads on each mode, steps that mode alone as a single oscillator and adds its share
// to the full-DOF rows. All checks come before the output is allocated, and modes beyond the kept
// count are neither checked for stability nor integrated.
Result<ModalTransient, AnalysisError> time_history_modal(const ModalResult& result,
                                                         const std::vector<std::vector<double>>& force,
                                                         const std::vector<double>& xis, double dt,
                                                         const NewmarkScheme& scheme,
                                                         std::optional<size_t> kept_modes, vlx_base::StopCheck& stop) {
  const size_t all = result.modes.size();
  if (kept_modes) {
    const size_t k = *kept_modes;
    // Zero is refused here also because the code below reads mode k - 1.
    if (k == 0 || k > all)
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "time_history_modal: modes = {} must be between 1 and the {} modes of the result", k, all))};
    // A count ending inside a group of equal frequency keeps a part of it
    // that follows the basis the eigen-solve returned.
    const std::vector<double> omegas = mode_omegas(result);
    if (const size_t whole = whole_groups(k, omegas); whole != k) {
      // Steps back to the last count that ends before the group. With omegas 5, 10, 10, 10 and k =
      // 3, whole is 4; first goes from 2, still carried on to 4, to 1, which is not, and the
      // message offers 1 or 4 modes. A group starting at mode 0 brings first to 0, and only the
      // upper count is offered.
      size_t first = k - 1;
      while (first > 0 && whole_groups(first, omegas) == whole) --first;
      const std::string counts =
          first > 0 ? vlx_text::format("{} or {} modes", first, whole) : vlx_text::format("{} modes", whole);
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "time_history_modal: modes = {} keeps part of modes {} to {} (counted from 0), whose frequencies agree "
          "within 1e-4 ({} Hz): the eigen-solve returns any basis of them, so keep {}",
          k, first, whole - 1, result.modes[k - 1].frequency, counts))};
    }
  }
  const size_t modes = kept_modes.value_or(all);
  // The integration reads xis[j] for each mode summed, so the two counts must match exactly; no
  // ratio is repeated or dropped to fit.
  if (xis.size() != modes)
    return Err{AnalysisError::invalid_input(
        kept_modes
            ? vlx_text::format("time_history_modal: {} damping ratios for modes = {}: give one ratio per kept mode, "
                               "the lowest first",
                               xis.size(), modes)
            : vlx_text::format("time_history_modal: {} damping ratios for {} modes: give one ratio per mode of the "
                               "result, the lowest first, or superpose the first n modes only with modes=n and n "
                               "ratios",
                               xis.size(), modes))};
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
  // The length of the first shape stands for all of them. A result without modes gives 0, so only
  // empty force rows are then accepted.
  const size_t n_full = all ? result.modes.front().shape.size() : 0;
  for (size_t k = 0; k < force.size(); ++k) {
    if (force[k].size() != n_full)
      return Err{unsupported(vlx_text::format("time_history_modal: force row {} has {} entries, expected {} full DOFs",
                                              k, force[k].size(), n_full))};
    for (size_t l = 0; l < force[k].size(); ++l)
      if (!std::isfinite(force[k][l]))
        return Err{unsupported(vlx_text::format("time_history_modal: force[{}][{}] is non-finite", k, l))};
  }
  // Only the modes summed are tested, so keeping fewer of the high modes can admit a longer step.
  // Under a limit of 2, omega = 100 passes with dt = 0.01 (product 1) and is refused with dt =
  // 0.03 (product 3).
  if (const auto limit = stability_limit(scheme))
    for (size_t j = 0; j < modes; ++j)
      if (dt * result.modes[j].omega > *limit)
        return Err{beyond_stability_limit("time_history_modal", scheme, dt, result.modes[j].omega, *limit, true)};
  // The first force row is the load at time 0, so the steps number one fewer than the rows. An
  // empty force gives no step and a single row at rest.
  const size_t steps = force.empty() ? 0 : force.size() - 1;
  ModalTransient out;
  out.displacements.assign(steps + 1, std::vector<double>(n_full, 0.0));
  out.velocities = out.displacements;
  out.accelerations = out.displacements;
  const double g = scheme.gamma, b = scheme.beta, al = scheme.alpha;
  // None of these factors depends on the mode, so they are worked out once. c1 and c2 weigh the
  // unknown acceleration in the damping and stiffness terms, the pair after them predicts from the
  // old acceleration, and the last pair corrects with the new one. With alpha = 0 the scheme is
  // plain Newmark.
  const double c1 = g * (1.0 + al) * dt, c2 = b * (1.0 + al) * dt * dt;
  const double pv_f = dt * (1.0 - g), pq_f = dt * dt * (0.5 - b);
  const double cv_f = dt * g, cq_f = dt * dt * b;
  std::vector<double> f(steps + 1);
  for (size_t j = 0; j < modes; ++j) {
    // Asked once per mode, so a stop request waits for the mode under way to run through all its
    // steps.
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const VibrationMode& mode = result.modes[j];
    const double w = mode.omega, xi = xis[j];
    const std::vector<double>& phi = mode.shape;
    // The modal load phi^T f is formed for every row first, because a step needs both f[n] and f[n
    // + 1].
    for (size_t k = 0; k <= steps; ++k) {
      double s = 0.0;
      if (!force.empty())
        for (size_t l = 0; l < phi.size(); ++l) s += phi[l] * force[k][l];
      f[k] = s;
    }
    // At rest, damping and stiffness give no force, so the first acceleration is the modal load
    // itself. There is no division by a modal mass: the shapes must be scaled to a modal mass of
    // 1.
    double q = 0.0, qd = 0.0, qdd = f[0];
    for (size_t l = 0; l < n_full; ++l) {
      out.displacements[0][l] += phi[l] * q;
      out.velocities[0][l] += phi[l] * qd;
      out.accelerations[0][l] += phi[l] * qdd;
    }
    // The factor of the unknown acceleration in the mode's equation of motion; its 1 is the unit
    // modal mass. It is the same at every step, as dt is constant.
    const double den = c1 * 2.0 * xi * w + 1.0 + c2 * w * w;
    for (size_t n = 0; n < steps; ++n) {
      const double pv = qd + qdd * pv_f;
      const double pq = dt * qd + q + qdd * pq_f;
      // Solves for the new acceleration with q and qd still those of step n. With gamma 0.5, beta
      // 0.25, alpha 0, dt 0.1, w 10, xi 0 and a constant load of 1: den = 1.25, pq = 0.0025, so a1
      // = (1 - 0.25) / 1.25 = 0.6.
      const double a1 = ((1.0 + al) * f[n + 1] - al * f[n] - 2.0 * xi * w * ((1.0 + al) * pv - al * qd) -
                         w * w * ((1.0 + al) * pq - al * q)) /
                        den;
      // The state is overwritten only after a1 has used the old one. In the same example q becomes
      // 0.0025 + 0.0025 x 0.6 = 0.004, and 1 - 100 x 0.004 = 0.6 confirms the balance.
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

// The deck is resolved to bars and stations once, and each row then only places the pattern at its
// new position. Values and cables are refused before that work starts.
Result<ForceRows, AnalysisError> moving_convoy_force_history(const vlx_model::Model& model, const DeckPath& path,
                                                             const ConvoyPattern& pattern, size_t comp,
                                                             double speed, double r0, double dt, uint64_t nsteps,
                                                             vlx_base::StopCheck& stop) {
  if (comp >= 6)
    return Err{unsupported(vlx_text::format("moving_convoy_force_history: comp {} must be a DOF in 0..5", comp))};
  VLX_TRY(values_ok, check_convoy_values(path, pattern, speed, r0, dt));
  (void)values_ok;
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported(
        "moving-convoy dynamic excitation",
        "tangent-state moving products about a converged solve_cable_static state")};
  // A force axle or segment stands on the bar under it; a moment (comp
  // 3..5) is shared between the stations, no bar load carrying a moment.
  VLX_TRY(resolved, resolve_convoy_deck(model, path, comp,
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
  // Only the outer table is reserved; each row is allocated as it is built, so a stop request can
  // end a long history before all its memory is taken.
  out.reserve(*rows);
  for (size_t n = 0; n < *rows; ++n) {
    if (n % kRowsPerCheck == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    std::vector<double> row(n_free, 0.0);
    // The position is computed from n directly, so rounding does not pile up. With r0 = -5, a
    // speed of 50 and dt = 0.01 the advance is 0.5 per row, and row 10 stands at 0. The loads are
    // added to the row, which therefore has to start at zero.
    add_convoy_row(row, resolved, pattern, r0 + static_cast<double>(n) * step);
    out.push_back(std::move(row));
  }
  return out;
}

// For each speed, builds the load history of one crossing and integrates it for the peak of the
// chosen DOF. The number of steps is the same at every speed, so it is the time step that changes.
vlx_base::Result<std::vector<std::pair<double, double>>, AnalysisError> hslm_resonance_sweep_dynamic(
    const vlx_model::Model& model, const DeckPath& path, const ConvoyPattern& pattern,
    size_t comp, double alpha_r, double beta_r, double r0, uint64_t privileged_free_dof,
    const std::vector<double>& speeds, const NewmarkScheme& scheme, uint64_t nsteps_per_crossing,
    const std::vector<NodalBlock>& nodal_masses, vlx_base::StopCheck& stop) {
  auto unsupported = [](std::string text) {
    return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
  };
  // The path length below reads the first and last stations, which an empty path does not have.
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
  // Both bounds start at 0, so the pattern's reference point counts as part of the train: axles at
  // 3, 6 and 20 give a length of 20, not 17.
  double hi = 0.0, lo = 0.0;
  for (const auto& [offset, load] : pattern.axles) {
    hi = std::max(hi, offset);
    lo = std::min(lo, offset);
  }
  const double l_train = hi - lo;
  std::vector<std::pair<double, double>> out;
  // With no speed there is nothing to integrate; the model has not been looked at by this point.
  if (speeds.empty()) return out;
  // What the first crossing would build, checked before any integration.
  if (comp < 6 && model.cable_elements.empty()) {
    // A failure here or in the DOF map is not reported: the first crossing numbers the model again
    // and returns that error itself.
    auto nb = vlx_model::validate(model);
    if (nb) {
      auto dofs = vlx_assembly::DofMap::build(model, *nb);
      if (dofs) {
        // The first test keeps n + 1 from wrapping in the second, which divides as row_count does.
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
  // Built at the first speed and used again for the others, since the model, its masses and so its
  // operators do not depend on the speed. The load history comes first, so a deck or pattern it
  // refuses costs no assembly.
  std::optional<DynamicOperators> op;
  for (double v : speeds) {
    if (!(std::isfinite(v) && v > 0.0))
      return Err{unsupported(vlx_text::format("hslm_resonance_sweep_dynamic: speed {} must be > 0", v))};
    // The n steps together advance the convoy by train plus path length at any speed. With 20 +
    // 30, a speed of 50 and n = 100, dt is 0.01 and each step advances 0.5.
    const double dt = (l_train + l_path) / v / static_cast<double>(n);
    // A very small positive speed passes the test above, yet the division can still overflow.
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
    // Pairs follow the order of the speeds given; a repeated speed is integrated again and appears
    // twice.
    out.push_back({v, peak});
  }
  return out;
}

}  // namespace vlx_analysis::dynamics
