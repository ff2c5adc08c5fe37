// End forces of one bar along a dynamic history, through the static
// recovery: end displacements strained by the bar's stiffness, less the end
// loads of what stands on it and of its own inertia.
#include "analysis/dynamics/dynamic_bar_forces.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <Eigen/Core>

#include "analysis/dynamics/modal.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/mass_assembly.hpp"
#include "base/panic.hpp"
#include "model/validate.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

using vlx_base::Err;
using vlx_base::Result;

AnalysisError bar_history_unsupported(std::string text) {
  return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text)));
}

AnalysisError acceleration_rows_error(size_t acceleration_rows, size_t rows) {
  return bar_history_unsupported(vlx_text::format(
      "bar_force_history: {} acceleration rows for {} displacement rows: give the accelerations of the same "
      "instants (the third channel of time_history)",
      acceleration_rows, rows));
}

// Rows recovered between two questions to the stop check.
constexpr size_t kBarRowsPerCheck = 1024;

// A row is a state of this model only with one entry per free DOF: a
// shorter or longer one would be read at the wrong DOFs.
std::optional<AnalysisError> bar_history_row_lengths(const std::vector<std::vector<double>>& rows, size_t n_free,
                                                     bool accelerations) {
  for (size_t s = 0; s < rows.size(); ++s)
    if (rows[s].size() != n_free) return bar_history_row_length_error(s, rows[s].size(), n_free, accelerations);
  return std::nullopt;
}

// The twelve global values of the bar's end nodes in a free-DOF row (node
// axes turned back at turned nodes, 0 on blocked DOFs).
vlx_elements::Vec12 bar_node_values(const vlx_assembly::DofMap& dofs, const vlx_assembly::NodeRotations& rotations,
                                    const vlx_assembly::BarKinematics& b, const std::vector<double>& row) {
  static const vlx_analysis::statics::ImposedList none;
  const Eigen::Map<const Eigen::VectorXd> u(row.data(), static_cast<Eigen::Index>(row.size()));
  const auto a = vlx_analysis::statics::node_displacements(dofs, rotations, u, none, b.n1);
  const auto c = vlx_analysis::statics::node_displacements(dofs, rotations, u, none, b.n2);
  vlx_elements::Vec12 d;
  for (int k = 0; k < 6; ++k) {
    d[k] = a[static_cast<size_t>(k)];
    d[6 + k] = c[static_cast<size_t>(k)];
  }
  return d;
}

// The end loads of the convoy's loads standing on one bar record, in local
// axes with its releases condensed, as a load case's bar end loads: what
// stands at a node or across a rigid arm acts on the node, not on the bar.
class BarConvoySink final : public ConvoySink {
 public:
  BarConvoySink(const ConvoyDeck& deck, size_t bar, vlx_elements::Vec12& loads)
      : deck_(deck), bar_(bar), loads_(loads) {}
  void station(const ConvoyStation&, double) override {}
  void node(size_t, const double*) override {}
  void bar_point(size_t bar, const vlx_model::BarConcentrated& load) override {
    if (bar == bar_) loads_ += vlx_assembly::scattered_concentrated(deck_.bars[bar], load).local;
  }
  void bar_stretch(size_t bar, const vlx_model::BarLinear& load) override {
    if (bar == bar_) loads_ += vlx_assembly::scattered_linear(deck_.bars[bar], load).local;
  }

 private:
  const ConvoyDeck& deck_;
  size_t bar_;
  vlx_elements::Vec12& loads_;
};

}  // namespace

// What the recovery of one bar needs of the model.
struct BarHistoryPlan {
  vlx_assembly::DofMap dofs;
  vlx_assembly::NodeRotations rotations;
  vlx_assembly::BarKinematics bar;
  size_t position = 0;
};

namespace {

Result<BarHistoryPlan, AnalysisError> plan_bar_history(const vlx_model::Model& model, int64_t bar) {
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto numbering = vlx_assembly::DofMap::build(model, *index);
  if (!numbering) return Err{AnalysisError(std::move(numbering).error())};
  auto rotations = vlx_assembly::node_rotations(model, *index);
  const auto pos = vlx_model::lookup(index->bars, bar);
  if (!pos) return Err{bar_history_unsupported(vlx_text::format("bar_force_history: unknown bar {}", bar))};
  // The model is valid, so every bar resolves: the bar's record alone is
  // the one bar_kinematics would give it.
  auto b = vlx_assembly::bar_kinematics_of(model, *index, rotations, *pos);
  if (!b) return Err{AnalysisError(std::move(b).error())};
  return BarHistoryPlan{std::move(numbering).value(), std::move(rotations), std::move(b).value(), *pos};
}

// Row s of a channel as a free-DOF vector: the caller's row itself, or a
// vector holding the bar's columns (the entries the recovery reads) and
// zeros elsewhere.
using RowOf = std::function<const std::vector<double>&(size_t s, bool accelerations)>;

Result<std::vector<std::array<double, 12>>, AnalysisError> bar_forces_over_rows(
    const vlx_model::Model& model, const BarHistoryPlan& plan, size_t rows, bool inertia, const RowOf& row_of,
    const AlongBarActions& along, vlx_base::StopCheck& stop) {
  const vlx_assembly::DofMap& dofs = plan.dofs;
  const vlx_assembly::NodeRotations& rotations = plan.rotations;
  const vlx_assembly::BarKinematics& b = plan.bar;
  const size_t* pos = &plan.position;
  for (size_t g = 0; g < along.ground.size(); ++g) {
    const auto& [dir, samples] = along.ground[g];
    if (dir >= 6)
      return Err{bar_history_unsupported(
          vlx_text::format("bar_force_history: ground[{}] direction {} must be a global direction in 0..5", g, dir))};
    if (!inertia)
      return Err{bar_history_unsupported(
          "bar_force_history: a ground acceleration moves the bar's mass only with the relative accelerations "
          "of the history: give them too (the third channel of time_history)")};
    if (samples.size() != rows)
      return Err{bar_history_unsupported(vlx_text::format(
          "bar_force_history: ground[{}] has {} samples for {} displacement rows: give one sample per row, as "
          "seismic_force took them",
          g, samples.size(), rows))};
    for (size_t k = 0; k < samples.size(); ++k)
      if (!std::isfinite(samples[k]))
        return Err{bar_history_unsupported(
            vlx_text::format("bar_force_history: ground[{}][{}] = {} must be finite", g, k, samples[k]))};
  }
  std::optional<ConvoyDeck> deck;
  if (along.convoy) {
    const CrossingConvoy& c = *along.convoy;
    if (c.comp >= 6)
      return Err{bar_history_unsupported(
          vlx_text::format("moving_convoy_force_history: comp {} must be a DOF in 0..5", c.comp))};
    VLX_TRY(values_ok, check_convoy_values(c.path, c.pattern, c.speed, c.r0, c.dt));
    (void)values_ok;
    if (!model.cable_elements.empty())
      return Err{AnalysisError::cables_unsupported(
          "moving-convoy dynamic excitation",
          "tangent-state moving products about a converged solve_cable_static state (docs/21 s.5.4 rule 3)")};
    if (!std::isfinite(c.speed * c.dt))
      return Err{bar_history_unsupported(vlx_text::format(
          "moving_convoy_force_history: the advance per step speed x dt = {} x {} must be finite", c.speed, c.dt))};
    // Only a force (comp 0..2) stands on bars; a moment is shared between
    // the stations and loads no bar.
    VLX_TRY(resolved, resolve_convoy_deck(model, c.path, c.comp,
                                          c.comp < 3 && (!c.pattern.axles.empty() || !c.pattern.segments.empty())));
    deck = std::move(resolved);
  }
  // The bar's mass, when it has one and its inertia is asked for.
  const vlx_elements::Mat12 mass = inertia ? vlx_assembly::bar_local_mass(b) : vlx_elements::Mat12::Zero();
  const bool massive = inertia && !mass.isZero(0.0);
  // The rigid motion of each ground direction at the two end nodes.
  std::vector<vlx_elements::Vec12> ground_motion;
  for (const auto& [dir, samples] : along.ground) {
    const auto o = unit_rigid_motion(model.nodes[b.n1].pos, dir);
    const auto e = unit_rigid_motion(model.nodes[b.n2].pos, dir);
    vlx_elements::Vec12 r;
    for (int k = 0; k < 6; ++k) {
      r[k] = o[static_cast<size_t>(k)];
      r[6 + k] = e[static_cast<size_t>(k)];
    }
    ground_motion.push_back(r);
  }
  const bool on_deck = deck && !deck->gaps.empty();
  std::vector<std::array<double, 12>> out;
  out.reserve(rows);
  for (size_t s = 0; s < rows; ++s) {
    if (s % kBarRowsPerCheck == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    // The end displacements strained by the bar, as the static recovery
    // reads them: node displacements turned out of skew support axes,
    // carried through the rigid offsets to the bar ends, and the stiffness
    // with the releases condensed.
    const vlx_analysis::statics::BarRecovery rec =
        vlx_analysis::statics::recover_bar_forces(b, bar_node_values(dofs, rotations, b, row_of(s, false)));
    vlx_elements::Vec12 end_loads = vlx_elements::Vec12::Zero();
    if (massive) {
      // Its inertia: the load -m a along the bar, whose consistent end loads
      // are -M a, the ends' absolute accelerations read as their
      // displacements are.
      vlx_elements::Vec12 a = bar_node_values(dofs, rotations, b, row_of(s, true));
      for (size_t g = 0; g < along.ground.size(); ++g) a += ground_motion[g] * along.ground[g].second[s];
      const vlx_analysis::statics::BarRecovery at_ends = vlx_analysis::statics::recover_bar_forces(b, a);
      end_loads -= mass * at_ends.d_local;
    }
    if (on_deck) {
      const CrossingConvoy& c = *along.convoy;
      BarConvoySink sink(*deck, *pos, end_loads);
      place_convoy(*deck, c.pattern, c.r0 + static_cast<double>(s) * (c.speed * c.dt), sink);
    }
    std::array<double, 12> f{}, d{};
    vlx_analysis::statics::bar_end_values(rec, end_loads, f, d);
    out.push_back(f);
  }
  return out;
}

}  // namespace

AnalysisError bar_history_row_length_error(size_t s, size_t length, size_t n_free, bool accelerations) {
  return bar_history_unsupported(vlx_text::format(
      "bar_force_history: {}row {} has {} entries, but the model has {} free DOFs: a row holds one "
      "{} per free DOF, in node order without the blocked ones (as time_history gives them) — a "
      "full row of six values per node, as mode_shape gives it, must leave out its blocked DOFs first",
      accelerations ? "acceleration " : "", s, length, n_free, accelerations ? "acceleration" : "displacement"));
}

Result<BarHistoryColumns, AnalysisError> bar_history_columns(const vlx_model::Model& model, int64_t bar) {
  VLX_TRY(plan, plan_bar_history(model, bar));
  BarHistoryColumns out;
  out.n_free = plan.dofs.n_free;
  for (size_t node : {plan.bar.n1, plan.bar.n2})
    for (size_t c = 0; c < 6; ++c)
      if (auto e = plan.dofs.equation(6 * node + c)) out.columns.push_back(*e);
  std::sort(out.columns.begin(), out.columns.end());
  out.columns.erase(std::unique(out.columns.begin(), out.columns.end()), out.columns.end());
  out.plan = std::make_shared<const BarHistoryPlan>(std::move(plan));
  return out;
}

Result<std::vector<std::array<double, 12>>, AnalysisError> bar_force_history(const vlx_model::Model& model,
                                                                             const TimeHistory& history, int64_t bar,
                                                                             const AlongBarActions& along,
                                                                             vlx_base::StopCheck& stop) {
  VLX_TRY(plan, plan_bar_history(model, bar));
  const size_t rows = history.displacements.size();
  if (auto e = bar_history_row_lengths(history.displacements, plan.dofs.n_free, false)) return Err{std::move(*e)};
  const bool inertia = !history.accelerations.empty();
  if (inertia) {
    if (history.accelerations.size() != rows)
      return Err{acceleration_rows_error(history.accelerations.size(), rows)};
    if (auto e = bar_history_row_lengths(history.accelerations, plan.dofs.n_free, true))
      return Err{std::move(*e)};
  }
  const RowOf row_of = [&](size_t s, bool acc) -> const std::vector<double>& {
    return acc ? history.accelerations[s] : history.displacements[s];
  };
  return bar_forces_over_rows(model, plan, rows, inertia, row_of, along, stop);
}

Result<std::vector<std::array<double, 12>>, AnalysisError> bar_force_history(const vlx_model::Model& model,
                                                                             const ColumnHistory& history,
                                                                             const BarHistoryColumns& bar,
                                                                             const AlongBarActions& along,
                                                                             vlx_base::StopCheck& stop) {
  if (!bar.plan || history.columns != bar.columns)
    vlx_base::panic("bar_force_history: a column history read for another bar");
  const BarHistoryPlan& plan = *bar.plan;
  const size_t rows = history.rows;
  const size_t n = history.columns.size();
  const bool inertia = history.acceleration_rows > 0;
  if (inertia && history.acceleration_rows != rows)
    return Err{acceleration_rows_error(history.acceleration_rows, rows)};
  if (history.displacements.size() != rows * n || (inertia && history.accelerations.size() != rows * n))
    vlx_base::panic("bar_force_history: a column history whose values do not fill its rows");
  for (size_t col : history.columns)
    if (col >= plan.dofs.n_free) vlx_base::panic("bar_force_history: a column beyond the free DOFs");
  // One free-DOF vector per channel, zero but at the bar's columns, which
  // each row overwrites.
  std::vector<double> u(plan.dofs.n_free, 0.0), a(inertia ? plan.dofs.n_free : 0, 0.0);
  const RowOf row_of = [&](size_t s, bool acc) -> const std::vector<double>& {
    std::vector<double>& full = acc ? a : u;
    const double* values = (acc ? history.accelerations : history.displacements).data() + s * n;
    for (size_t k = 0; k < n; ++k) full[history.columns[k]] = values[k];
    return full;
  };
  return bar_forces_over_rows(model, plan, rows, inertia, row_of, along, stop);
}

}  // namespace vlx_analysis::dynamics
