/*
 * Answers the static items of one RESU block from a single result case. The evaluator resolves the
 * source, fills a StaticView with ids, lookup maps and active components, then walks the items and
 * hands that view to a table builder for the item's kind. Builders pick ids through the item's
 * selector, find the values by id and write cells for the active components only. The maps must be
 * filled before a builder runs, because some lookups use at() and would throw on a missing id.
 * Where no case can be read, NOTE tables take the place of data.
 */
#include <array>
#include <cmath>

#include "analysis/statics/end_internal_forces.hpp"
#include "analysis/statics/result_db.hpp"
#include "assembly/node_rotations.hpp"
#include "model/index.hpp"
#include "model/section_along_bar.hpp"
#include "output/evaluator.hpp"

namespace vlx_output::evaluator {

namespace {

using render::Cell;
using render::Table;
using vlx_analysis::statics::end_internal_forces;
using vlx_analysis::statics::ResultRefKind;

// Both header lists are indexed by component number 0..5, the same numbers active_components
// returns, so their order must match the layout of the values.
constexpr const char* kNodeHeaders[6] = {"DX", "DY", "DZ", "RX", "RY", "RZ"};
constexpr const char* kForceHeaders[6] = {"N", "Ty", "Tz", "Mx", "My", "Mz"};

// A plane model prints DX, DY and RZ, a grid model DZ, RX and RY; the same choice selects N, Ty
// and Mz, or Tz, Mx and My, in the bar force tables.
std::vector<size_t> active_components(vlx_model::AnalysisOption option) {
  switch (option) {
    case vlx_model::AnalysisOption::Plane: return {0, 1, 5};
    case vlx_model::AnalysisOption::Grill: return {2, 3, 4};
    default: return {0, 1, 2, 3, 4, 5};
  }
}

const char* sign_note(bool compression) { return compression ? "(N+ = compression)" : "(N+ = tension)"; }

// ENV and SURCH are looked up as the same kind of result; the label still tells them apart.
ResultRefKind ref_kind(ir::ResuSource s) {
  switch (s) {
    case ir::ResuSource::Charg: return ResultRefKind::Case;
    case ir::ResuSource::Comb: return ResultRefKind::Comb;
    case ir::ResuSource::Env:
    case ir::ResuSource::Surch: return ResultRefKind::Env;
    case ir::ResuSource::Etat: return ResultRefKind::Etat;
    case ir::ResuSource::Phasage: return ResultRefKind::Phasage;
  }
  return ResultRefKind::Case;
}

// emplace leaves an existing key alone, so a repeated id keeps its first position: 7, 3, 7 gives 7
// -> 0 and 3 -> 1.
std::unordered_map<int64_t, size_t> first_positions(const std::vector<int64_t>& ids) {
  std::unordered_map<int64_t, size_t> at;
  at.reserve(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) at.emplace(ids[k], k);
  return at;
}

// Component c of node `id` in `values` (6 per node of the results), 0 when
// the results lack the node or the list is shorter.
double node_value(const StaticView& v, const std::vector<double>& values, int64_t id, size_t c) {
  auto it = v.results->node_index.find(id);
  if (it == v.results->node_index.end()) return 0.0;
  // The results' own node position is used, not the model's, since a sub-model may number fewer
  // nodes. Position 2 and component 5 read entry 17.
  const size_t k = it->second * 6 + c;
  return k < values.size() ? values[k] : 0.0;
}

std::vector<render::Column> node_columns(const char* id_header, const std::vector<size_t>& active) {
  std::vector<render::Column> cols{render::id_column(id_header)};
  for (size_t c : active) cols.push_back(render::value_column(kNodeHeaders[c]));
  return cols;
}

Table noeud_table(const ir::ResuItem& item, const StaticView& v, const std::string& label) {
  Table t{"NOEUD " + label, node_columns("NOEUD", v.active), {}};
  // Needs a resolved case: the caller sends an ENV source to a note instead of coming here.
  const auto& u = v.result_case->u_full;
  for (int64_t id : item.selector.resolve(v.node_ids)) {
    std::vector<Cell> row{Cell::num(static_cast<double>(id))};
    for (size_t c : v.active) row.push_back(Cell::num(node_value(v, u, id, c)));
    t.rows.push_back(std::move(row));
  }
  return t;
}

Table appui_table(const ir::ResuItem& item, const StaticView& v, const std::string& label) {
  vlx_assembly::NodeRotations rotations;
  // The rotations are needed for the support frame only, so a model whose index cannot be built
  // still prints its global reactions.
  if (item.loc) {
    auto index = vlx_model::build_index(*v.model);
    if (!index.ok())
      return note_table("APPUI " + label, "cannot build the support-frame (LOC) table: " + index.error().message());
    rotations = vlx_assembly::node_rotations(*v.model, *index);
  }
  Table t{"APPUI " + label + (item.loc ? " (support frame)" : " (global)"), node_columns("APPUI", v.active), {}};
  const auto& r = v.result_case->reactions;
  for (int64_t id : item.selector.resolve(v.node_ids)) {
    std::array<double, 6> f;
    // All six components are read, not just the active ones, because the rotation below mixes them
    // in pairs.
    for (size_t c = 0; c < 6; ++c) f[c] = node_value(v, r, id, c);
    if (item.loc) {
      // The id comes from v.node_ids, the list node_at was built from, so at() finds it.
      const size_t at = v.node_at.at(id);
      // A node without a rotation keeps its global components, even in the support-frame table.
      if (at < rotations.size() && rotations[at]) {
        const auto& q = *rotations[at];
        const double cs = q[0], sn = q[6];  // Q turns the global axes by +alpha about Z
        // The pairs start at 0 for the forces and at 3 for the moments; the Z components, 2 and 5,
        // do not change under a turn about Z.
        for (size_t k : {size_t{0}, size_t{3}}) {
          // Both old values are saved first, as f[k] is overwritten before f[k + 1] is computed.
          // With cs = 0 and sn = 1, the pair (10, 0) becomes (0, -10).
          const double x = f[k], y = f[k + 1];
          f[k] = cs * x + sn * y;
          f[k + 1] = -sn * x + cs * y;
        }
      }
    }
    std::vector<Cell> row{Cell::num(static_cast<double>(id))};
    for (size_t c : v.active) row.push_back(Cell::num(f[c]));
    t.rows.push_back(std::move(row));
  }
  return t;
}

// EFFORT and CONTR: internal forces at both ends of each bar the case holds.
Table end_force_table(std::string title, const ir::ResuItem& item, const StaticView& v) {
  std::vector<render::Column> cols{render::id_column("BARRE"), render::end_column()};
  for (size_t c : v.active) cols.push_back(render::value_column(kForceHeaders[c]));
  Table t{std::move(title), std::move(cols), {}};
  const auto& bars = v.result_case->bar_forces;
  for (int64_t id : item.selector.resolve(v.bar_ids)) {
    auto rec = v.record_at.find(id);
    // A bar of the model that the case does not hold, as in a construction stage, is left out
    // rather than printed as zeros.
    if (rec == v.record_at.end()) continue;
    const auto& f = bars.f_local(rec->second);
    for (size_t end = 0; end < 2; ++end) {
      const std::array<double, 6> internal = end_internal_forces(f, end);
      std::vector<Cell> row{Cell::num(static_cast<double>(id)), Cell::num(static_cast<double>(end))};
      for (size_t c : v.active) {
        double x = internal[c];
        // Only the axial force follows the sign convention named in the title; shears and moments
        // keep their signs.
        if (c == 0 && v.compression) x = -x;
        row.push_back(Cell::num(x));
      }
      t.rows.push_back(std::move(row));
    }
  }
  return t;
}

// DEPLA and PRESS: the node values at both ends of each bar.
Table bar_node_table(std::string title, const ir::ResuItem& item, const StaticView& v,
                     const std::vector<double>& values) {
  std::vector<render::Column> cols{render::id_column("BARRE"), render::id_column("NOEUD")};
  for (size_t c : v.active) cols.push_back(render::value_column(kNodeHeaders[c]));
  Table t{std::move(title), std::move(cols), {}};
  for (int64_t id : item.selector.resolve(v.bar_ids)) {
    // The values are nodal, but the bar must still have a record in the case, so these tables list
    // the same bars as the force tables.
    if (!v.record_at.contains(id)) continue;
    const vlx_model::Bar& bar = v.model->bars[v.bar_at.at(id)];
    for (int64_t node : {bar.n1, bar.n2}) {
      // An end node missing from the model loses its row; one that only the results lack prints
      // zeros through node_value.
      if (!v.node_at.contains(node)) continue;
      std::vector<Cell> row{Cell::num(static_cast<double>(id)), Cell::num(static_cast<double>(node))};
      for (size_t c : v.active) row.push_back(Cell::num(node_value(v, values, node, c)));
      t.rows.push_back(std::move(row));
    }
  }
  return t;
}

// A negative zero compares equal to 0.0 and is replaced by the positive one; multiplying a zero
// stress by sign = -1 would otherwise produce it.
double plus_zero(double x) { return x == 0.0 ? 0.0 : x; }

Table contrg_table(const ir::ResuItem& item, const StaticView& v, const std::string& label) {
  Table t{"CONTRG " + label + " " + sign_note(v.compression),
          {render::id_column("BARRE"), render::end_column(), render::value_column("S_VY"),
           render::value_column("S_WY"), render::value_column("S_VZ"), render::value_column("S_WZ")},
          {}};
  std::unordered_map<int64_t, size_t> section_at;
  // As with the other maps, the first section with a given id wins.
  for (size_t k = 0; k < v.model->sections.size(); ++k) section_at.emplace(v.model->sections[k].id, k);
  const double sign = v.compression ? -1.0 : 1.0;
  const auto& bars = v.result_case->bar_forces;
  for (int64_t id : item.selector.resolve(v.bar_ids)) {
    auto rec = v.record_at.find(id);
    if (rec == v.record_at.end()) continue;
    auto sec = section_at.find(v.model->bars[v.bar_at.at(id)].section);
    // Without its section a bar has no properties to divide by, so it gives no rows.
    if (sec == section_at.end()) continue;
    const auto& f = bars.f_local(rec->second);
    for (size_t end = 0; end < 2; ++end) {
      // The properties are taken at the bar's own end, 0 or 1 along its length, so a section that
      // varies along the bar is evaluated separately for each row pair.
      const vlx_model::Props p = vlx_model::props_at(v.model->sections[sec->second].kind, end == 0 ? 0.0 : 1.0);
      const std::array<double, 6> internal = end_internal_forces(f, end);
      const double n = internal[0], my = internal[4], mz = internal[5];
      // Axial stress plus bending about both axes, with a term left out when its property is zero.
      // For n = 100, sx = 0.01, my = 5 and iy = 0.0001, the stress is 10000 + 5000 = 15000 at z =
      // 0.1 and 5000 at z = -0.1; under the compression convention these print as -15000 and
      // -5000.
      auto sigma = [&](double y, double z) {
        double a = p.sx != 0.0 ? n / p.sx : 0.0;
        if (p.iy != 0.0) a = a + my * z / p.iy;
        if (p.iz != 0.0) a = a - mz * y / p.iz;
        return plus_zero(sign * a);
      };
      // An absent fibre distance counts as 0, so its column shows the axial stress alone.
      const double vy = p.vy.value_or(0.0), wy = p.wy.value_or(0.0);
      const double vz = p.vz.value_or(0.0), wz = p.wz.value_or(0.0);
      t.rows.push_back({Cell::num(static_cast<double>(id)), Cell::num(static_cast<double>(end)),
                        Cell::num(sigma(vy, 0.0)), Cell::num(sigma(-wy, 0.0)), Cell::num(sigma(0.0, vz)),
                        Cell::num(sigma(0.0, -wz))});
    }
  }
  return t;
}

}  // namespace

std::vector<Table> bar_extra_tables(const ir::ResuItem& item, const StaticView& v) {
  std::vector<Table> out;
  if (!(item.depla || item.contr || item.contrg || item.press)) return out;
  const std::string label = src_label(v.source, v.number);
  // From eval_resu_static a null case arrives only for an ENV source, since other unresolved
  // sources return earlier. One note then stands for all the requested tables.
  if (!v.result_case) {
    std::string flags;
    const std::pair<bool, const char*> named[] = {
        {item.depla, "DEPLA"}, {item.contr, "CONTR"}, {item.contrg, "CONTRG"}, {item.press, "PRESS"}};
    // The names are joined with slashes, so depla and contrg together give DEPLA/CONTRG.
    for (const auto& [set, name] : named)
      if (set) flags += (flags.empty() ? "" : "/") + std::string(name);
    out.push_back(note_table("BARRE " + label,
                             flags + " not produced for an ENV source (envelopes carry per-bar EFFORT min/max only)"));
    return out;
  }
  if (item.depla) out.push_back(bar_node_table("DEPLA " + label, item, v, v.result_case->u_full));
  if (item.press) out.push_back(bar_node_table("PRESS " + label, item, v, v.result_case->reactions));
  if (item.contr) out.push_back(end_force_table("CONTR " + label + " " + sign_note(v.compression), item, v));
  if (item.contrg) out.push_back(contrg_table(item, v, label));
  return out;
}

std::vector<Table> eval_resu_static(const ir::ResuBlock& block, const vlx_model::Model& model,
                                    const vlx_analysis::statics::StaticResults& results,
                                    const vlx_analysis::statics::ResultDb& db, bool effort_compression) {
  std::vector<Table> out;
  StaticView v;
  v.model = &model;
  v.results = &results;
  v.compression = effort_compression;
  v.source = block.source;
  v.number = block.number;
  v.active = active_components(model.option);
  const std::string label = src_label(block.source, block.number);
  // SURCH shares ENV's result kind but not this exemption: an unresolved SURCH stops at the single
  // RESU note.
  const bool env = block.source == ir::ResuSource::Env;
  auto resolved = db.resolve_depth(ref_kind(block.source), block.number, {}, 0);
  // An unresolved ENV goes on, so that each of its items can give its own, more specific note.
  if (!resolved && !env) {
    out.push_back(note_table("RESU " + label,
                             "source not available (unsupported result type or not yet computed); nothing to display"));
    return out;
  }
  if (resolved) {
    // The view keeps a pointer to the resolved case, not a copy.
    v.result_case = &resolved->get();
    const auto& bars = v.result_case->bar_forces;
    v.record_at.reserve(bars.size());
    // Records have their own order in the case, so bars are matched by id and the first record of
    // an id counts.
    for (size_t b = 0; b < bars.size(); ++b) v.record_at.emplace(bars.bar(b), b);
  }
  // Ids are gathered in model order, which becomes the row order when a selector takes all.
  v.node_ids.reserve(model.nodes.size());
  for (const auto& n : model.nodes) v.node_ids.push_back(n.id);
  v.bar_ids.reserve(model.bars.size());
  for (const auto& b : model.bars) v.bar_ids.push_back(b.id);
  v.node_at = first_positions(v.node_ids);
  v.bar_at = first_positions(v.bar_ids);

  for (const ir::ResuItem& item : block.items) {
    switch (item.kind) {
      case ir::ResuItem::Kind::Noeud:
        if (env)
          out.push_back(note_table("NOEUD " + label,
                                   "node envelopes are not produced for an ENV source here; use the per-bar EFFORT "
                                   "envelope or the programmatic node-envelope API"));
        else out.push_back(noeud_table(item, v, label));
        break;
      case ir::ResuItem::Kind::Appui:
        if (env)
          out.push_back(note_table("APPUI " + label,
                                   "support reaction envelopes are not produced for an ENV source here; use the "
                                   "per-bar EFFORT envelope or the programmatic API"));
        else out.push_back(appui_table(item, v, label));
        break;
      case ir::ResuItem::Kind::Barre:
        if (item.effort) {
          if (env) {
            const std::string n = std::to_string(block.number);
            out.push_back(note_table("EFFORT ENV " + n, "ENV " + n +
                                                            " produced no EFFORT table (dangling/unknown envelope id, "
                                                            "or no matching bars)"));
          } else {
            out.push_back(end_force_table("EFFORT " + label + " " + sign_note(effort_compression), item, v));
          }
        }
        // The extra tables follow EFFORT within the same item, and the call adds nothing when no
        // extra flag is set.
        for (auto& t : bar_extra_tables(item, v)) out.push_back(std::move(t));
        break;
      case ir::ResuItem::Kind::Cable:
        out.push_back(note_table("CABLE " + label, "CABLE output not yet implemented in RESU"));
        break;
      // Mode, Spectre and Flambement items are left to eval_resu_dynamic.
      default: break;
    }
  }
  return out;
}

}  // namespace vlx_output::evaluator
