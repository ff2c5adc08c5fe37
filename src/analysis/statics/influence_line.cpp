// Influence lines.  Both roads start alike: the working model with one
// unit-load case per load node (so that a bad load node or an inactive load
// component is refused in the words of a direct solve), validation, one
// factorisation, the effect resolved.  Then either the one solve: the
// effect's row c over the free DOFs (its coefficients read from the same
// recovery functions the sweep reads the cases with, one unit end
// displacement at a time), K w = c, and the ordinate of load node q in
// component l is w turned to global axes at q, l (less the unit load itself
// for a reaction on its own DOF); or the sweep: the cases assembled in
// parallel (slot per load node), one multi-column solve behind the residual
// gate, the effect read load node after load node on the calling thread.
// On a stiffness whose condition may cost a solution digits the one solve
// is refined on its exact residual and answered only where it settles and
// the unit loads at the effect's DOFs are answered (vouch_for_adjoint).
#include "analysis/statics/influence_line.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analysis/statics/bar_reads.hpp"
#include "analysis/statics/case_residuals.hpp"
#include "analysis/statics/case_span_actions.hpp"
#include "analysis/statics/path_over_bar.hpp"
#include "analysis/statics/accuracy_steps.hpp"
#include "analysis/statics/recovery.hpp"
#include "analysis/statics/rounding_share.hpp"
#include "analysis/statics/span_recovery.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/statics/static_results.hpp"
#include "analysis/statics/stiffness_contrast.hpp"
#include "assembly/load_vectors.hpp"
#include "elements/local_frame.hpp"
#include "model/bar_axes.hpp"
#include "model/bar_chord.hpp"
#include "model/printed.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics {

namespace {

// A bar force of an influence target: between the ends of a bar on a bed,
// read from the bar's beam-on-elastic-foundation solution (linear in the
// end displacements, as the adjoint row needs).
double target_force(const vlx_model::Model& model, const vlx_assembly::BarKinematics& bk, const BarForces& bf,
                    size_t component, double xi) {
  if (!bk.bed || !(xi > 0.0 && xi < 1.0)) {
    // A torsional bed lets the torque vary: the extremity reads its own end.
    if (component == 3 && xi == 1.0 && bk.bed && bk.bed->exact[1]) return bf.f_local[9];
    return bf.force_at(component, xi);
  }
  const SpanBar span = span_bar_data(model, bk, bk.bar);
  return span_forces_at(bf, &span, xi)[component];
}

}  // namespace

namespace {

using vlx_assembly::AssemblyError;
using vlx_base::Err;
using vlx_elements::Vec12;

// The effect resolved against the working model.
struct Target {
  enum class Kind { Reaction, Displacement, BarForce } kind = Kind::Displacement;
  size_t node = 0;       // node position (Reaction, Displacement)
  size_t component = 0;  // DOF or force component
  size_t t = 0;          // full DOF index of a reaction
  std::vector<size_t> bars_at_node;  // bar positions touching the reaction node
  size_t bar = 0;        // bar position (BarForce)
  double xi = 0.0;
};

std::optional<std::string> xi_error(double xi) {
  if (xi >= 0.0 && xi <= 1.0) return std::nullopt;
  return vlx_text::format("bar_force xi={} must be a relative abscissa in [0, 1]", xi);
}

// Whether an internal force of a bar with local axes `frame` can be other
// than zero under the option: a force along a local axis needs an active
// translation along it, a moment about one an active rotation about it.  A
// direction cosine within rounding of zero (a plane bar turned a right
// angle about its axis: cos 90° is 6e-17) is no part.
bool force_active(vlx_model::AnalysisOption option, const vlx_elements::Mat3& frame, size_t component) {
  const Eigen::Index axis = static_cast<Eigen::Index>(component % 3);
  const int first = component < 3 ? 0 : 3;
  for (int g = 0; g < 3; ++g)
    if (!vlx_model::cosine_is_rounding(frame(axis, g)) && vlx_model::dof_active(option, first + g)) return true;
  return false;
}

// An effect that names nothing in the model would read zero everywhere and
// pass for a structure that does not respond; it is refused instead.
vlx_base::Result<Target, AnalysisError> resolve_effect(const vlx_model::Model& model, const StaticPipeline& pipe,
                                                       const InfluenceEffect& effect) {
  Target t;
  auto node_target = [&](int64_t node, size_t comp, const char* what) -> vlx_base::Status<AnalysisError> {
    if (comp >= 6)
      return Err{AnalysisError(AssemblyError::unsupported(
          vlx_text::format("influence_line {} component={} must be a DOF index in 0..6", what, comp)))};
    // A DOF the option leaves out reads zero under every load: a line of
    // zeros would pass for a structure that does not respond.
    if (!vlx_model::dof_active(model.option, static_cast<int>(comp)))
      return Err{AnalysisError::invalid_input(vlx_text::format("comp={} ({}) is inactive under {}", comp,
                                                               vlx_model::kDofNames[comp],
                                                               vlx_model::option_name(model.option)))};
    auto p = vlx_model::lookup(pipe.index().nodes, node);
    if (!p) return Err{AnalysisError(AssemblyError::bad_reference(vlx_text::format("influence-line {} node {}", what, node)))};
    t.node = *p;
    t.component = comp;
    return vlx_base::Unit{};
  };
  if (auto r = std::get_if<ReactionEffect>(&effect)) {
    auto s = node_target(r->node, r->component, "reaction");
    if (!s.ok()) return Err{std::move(s).error()};
    // With nothing holding the node the reaction is zero by statics; the
    // line would read rounding noise.
    bool supported = false;
    for (const auto& sup : model.supports) supported = supported || sup.node == r->node;
    if (!supported)
      return Err{AnalysisError::invalid_input(
          vlx_text::format("influence-line reaction at node {}: the node has no support", r->node))};
    t.kind = Target::Kind::Reaction;
    t.t = 6 * t.node + t.component;
    for (size_t b = 0; b < pipe.bars().size(); ++b)
      if (pipe.bars()[b].n1 == t.node || pipe.bars()[b].n2 == t.node) t.bars_at_node.push_back(b);
  } else if (auto d = std::get_if<DisplacementEffect>(&effect)) {
    auto s = node_target(d->node, d->component, "displacement");
    if (!s.ok()) return Err{std::move(s).error()};
    t.kind = Target::Kind::Displacement;
  } else {
    const auto& f = std::get<BarForceEffect>(effect);
    if (f.component >= 6)
      return Err{AnalysisError(AssemblyError::unsupported(
          vlx_text::format("influence_line bar force component={} must be an internal-force index in 0..6", f.component)))};
    if (auto e = xi_error(f.xi)) return Err{AnalysisError::invalid_input(*e)};
    const auto pos = vlx_model::lookup(pipe.index().bars, f.bar);
    if (!pos) return Err{AnalysisError(AssemblyError::bad_reference(vlx_text::format("influence-line bar {}", f.bar)))};
    if (!force_active(model.option, pipe.bars()[*pos].frame, f.component))
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "force component {} of bar {} is inactive under {}: its axis has no part in the active DOFs",
          vlx_model::kForceNames[f.component], f.bar, vlx_model::option_name(model.option)))};
    t.kind = Target::Kind::BarForce;
    t.bar = *pos;
    t.component = f.component;
    t.xi = f.xi;
  }
  return t;
}

// What the reading of one sweep case needs of its loads.
struct SweepLoads {
  std::vector<double> rhs;
  ImposedList imposed;
  double full_at_t = 0.0;
  Vec12 bar_end_loads = Vec12::Zero();
};

Vec12 node_pair_displacements(const StaticPipeline& pipe, const Eigen::Ref<const Eigen::VectorXd>& u,
                              const ImposedList& imposed, size_t n1, size_t n2) {
  const auto a = node_displacements(pipe.dof_map(), pipe.node_rotations(), u, imposed, n1);
  const auto b = node_displacements(pipe.dof_map(), pipe.node_rotations(), u, imposed, n2);
  Vec12 d;
  for (int k = 0; k < 6; ++k) {
    d[k] = a[k];
    d[6 + k] = b[k];
  }
  return d;
}

// Bar bk's share of the reaction on full DOF t: its global end forces there.
double reaction_share(const vlx_assembly::BarKinematics& bk, const BarRecovery& rec, size_t t) {
  double sum = 0.0;
  for (size_t k = 0; k < 6; ++k) {
    if (6 * bk.n1 + k == t) sum += rec.g[static_cast<Eigen::Index>(k)];
    if (6 * bk.n2 + k == t) sum += rec.g[static_cast<Eigen::Index>(6 + k)];
  }
  return sum;
}

// The working model, its pipeline and the resolved effect: what both roads share.
struct Prepared {
  vlx_model::Model work;
  StaticPipeline pipe;
  Target target;
};

vlx_base::Result<Prepared, AnalysisError> prepare(const vlx_model::Model& model, const InfluenceEffect& effect,
                                                  const std::vector<int64_t>& load_nodes, size_t load_comp,
                                                  vlx_base::StopCheck& stop) {
  if (!model.cable_elements.empty())
    return Err{AnalysisError::cables_unsupported(
        "the influence-line/moving-load unit sweep",
        "influence products about a converged solve_cable_static state (cable_influence_about)")};
  if (load_comp >= 6)
    return Err{AnalysisError(AssemblyError::unsupported(
        vlx_text::format("influence_line load_comp={} must be a SPATIALE DOF index in 0..6", load_comp)))};
  // Named here, before they become the working model's unit-load cases.
  {
    std::unordered_set<int64_t> ids;
    ids.reserve(model.nodes.size());
    for (const auto& n : model.nodes) ids.insert(n.id);
    for (size_t i = 0; i < load_nodes.size(); ++i)
      if (!ids.count(load_nodes[i]))
        return Err{AnalysisError::invalid_input(
            vlx_text::format("load node {} (position {} of the load nodes) is not a node of the model", load_nodes[i],
                             i))};
  }
  if (!load_nodes.empty() && !vlx_model::dof_active(model.option, static_cast<int>(load_comp)))
    return Err{AnalysisError::invalid_input(vlx_text::format("load_comp={} ({}) is inactive under {}", load_comp,
                                                             vlx_model::kDofNames[load_comp],
                                                             vlx_model::option_name(model.option)))};

  vlx_model::Model work = model.clone_without_cases();
  work.load_cases.reserve(load_nodes.size());
  for (size_t i = 0; i < load_nodes.size(); ++i) {
    vlx_model::NodalForce f;
    f.node = load_nodes[i];
    double* comps[6] = {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz};
    *comps[load_comp] = 1.0;
    // Not a case of the user's: messages name the load by its node.
    vlx_model::LoadCase lc;
    lc.id = -1;
    lc.name = vlx_text::format("the unit load at load node {}", load_nodes[i]);
    lc.loads.push_back(f);
    work.load_cases.push_back(std::move(lc));
  }

  if (stop.requested()) return Err{AnalysisError::interrupted()};
  auto index = vlx_model::validate(work);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto built = StaticPipeline::build_prevalidated(work, std::move(index).value(), stop);
  if (!built) return Err{std::move(built).error()};
  auto target = resolve_effect(model, *built, effect);
  if (!target) return Err{std::move(target).error()};
  return Prepared{std::move(work), std::move(built).value(), std::move(target).value()};
}

// The abscissae of the load nodes and the fault of a list out of order.
void set_abscissae(const Prepared& p, InfluenceLine& line) {
  std::vector<vlx_model::Vec3> points;
  points.reserve(line.load_nodes.size());
  for (int64_t id : line.load_nodes) {
    const auto q = vlx_model::lookup(p.pipe.index().nodes, id);
    points.push_back(q ? p.work.nodes[*q].pos : vlx_model::Vec3{});
  }
  LoadPath path = load_path(points, line.load_nodes);
  line.x = std::move(path.x);
  line.path_fault = std::move(path.fault);
}

// The effect as a row over the global node displacements, (full DOF index,
// coefficient): each bar's coefficients are what the sweep's reading gives
// for one unit end displacement, the reading being linear without bar loads.
std::vector<std::pair<size_t, double>> effect_row(const Prepared& p) {
  const Target& t = p.target;
  std::vector<std::pair<size_t, double>> row;
  auto bar_row = [&](size_t b, auto&& read) {
    const auto& bk = p.pipe.bars()[b];
    for (int j = 0; j < 12; ++j) {
      Vec12 d = Vec12::Zero();
      d[j] = 1.0;
      const double a = read(bk, recover_bar_forces(bk, d));
      const size_t full = j < 6 ? 6 * bk.n1 + static_cast<size_t>(j) : 6 * bk.n2 + static_cast<size_t>(j - 6);
      if (a != 0.0) row.emplace_back(full, a);
    }
  };
  switch (t.kind) {
    case Target::Kind::Displacement: row.emplace_back(6 * t.node + t.component, 1.0); break;
    case Target::Kind::Reaction:
      for (size_t b : t.bars_at_node)
        bar_row(b, [&](const vlx_assembly::BarKinematics& bk, const BarRecovery& rec) {
          return reaction_share(bk, rec, t.t);
        });
      break;
    case Target::Kind::BarForce:
      bar_row(t.bar, [&](const vlx_assembly::BarKinematics& bk, const BarRecovery& rec) {
        return target_force(p.work, bk, bar_forces_record(p.work.bars[bk.bar].id, bk, rec, Vec12::Zero()),
                            t.component, t.xi);
      });
      break;
  }
  return row;
}

// The line by one solve, or nothing when that solve cannot vouch for it (a
// non-finite coefficient or ordinate, a rejected residual): the sweep then
// gives the line or the error that names the failing load node.
std::optional<Eigen::VectorXd> adjoint_solution(const Prepared& p, vlx_base::StopCheck& stop,
                                                std::vector<double>* row = nullptr) {
  const auto& map = p.pipe.dof_map();
  const auto& rotations = p.pipe.node_rotations();
  // u_global = Q u_node at a skew node, so the row turns by Q^T.
  std::vector<double> c(map.n_free, 0.0);
  for (const auto& [full, a] : effect_row(p)) {
    if (!std::isfinite(a)) return std::nullopt;
    const size_t node = full / 6, k = full % 6;
    if (node < rotations.size() && rotations[node]) {
      const auto& q = *rotations[node];
      for (size_t i = 0; i < 6; ++i)
        if (auto e = map.equation(6 * node + i)) c[*e] += a * q[6 * k + i];
    } else if (auto e = map.equation(full)) {
      c[*e] += a;
    }
  }
  if (row) *row = c;
  std::vector<vlx_model::LoadCase> adjoint_case(1);
  std::vector<std::vector<double>> rhs{std::move(c)};
  auto w = p.pipe.solve_gated(adjoint_case, rhs, stop);
  if (!w) return std::nullopt;
  return Eigen::VectorXd(w->col(0));
}

// The ordinates of the load nodes from the one solve's w.
std::optional<std::vector<double>> adjoint_values(const Prepared& p, const Eigen::VectorXd& col,
                                                  const std::vector<int64_t>& load_nodes, size_t load_comp) {
  const auto& map = p.pipe.dof_map();
  const auto& rotations = p.pipe.node_rotations();
  const ImposedList none;
  std::vector<double> values;
  values.reserve(load_nodes.size());
  for (int64_t id : load_nodes) {
    const auto q = vlx_model::lookup(p.pipe.index().nodes, id);
    if (!q) return std::nullopt;  // validation has refused it already
    double v = node_displacements(map, rotations, col, none, *q)[load_comp];
    // A reaction reads the bars' share less the load standing on its DOF.
    if (p.target.kind == Target::Kind::Reaction && 6 * *q + load_comp == p.target.t) v -= 1.0;
    if (!std::isfinite(v)) return std::nullopt;
    values.push_back(v);
  }
  return values;
}

vlx_base::Result<std::vector<double>, AnalysisError> sweep_values(const Prepared& prepared,
                                                                  const std::vector<int64_t>& load_nodes,
                                                                  vlx_base::StopCheck& stop) {
  const size_t n = load_nodes.size();
  const vlx_model::Model& work = prepared.work;
  const StaticPipeline& pipe = prepared.pipe;
  const Target& target = prepared.target;
  auto assembled = vlx_pool::parallel_map<vlx_base::Result<SweepLoads, AssemblyError>>(
      n, [&](size_t i) -> vlx_base::Result<SweepLoads, AssemblyError> {
        auto lv = vlx_assembly::assemble_loads(work.load_cases[i], pipe.index(), pipe.bars(), pipe.dof_map(),
                                               pipe.node_rotations());
        if (!lv) return Err{std::move(lv).error()};
        SweepLoads s;
        s.rhs = std::move(lv->rhs);
        s.imposed = std::move(lv->imposed);
        if (target.kind == Target::Kind::Reaction && target.t < lv->full.size()) s.full_at_t = lv->full[target.t];
        if (target.kind == Target::Kind::BarForce && target.bar < lv->bar_end_loads.size())
          s.bar_end_loads = lv->bar_end_loads[target.bar];
        return s;
      });
  std::vector<std::vector<double>> rhs(n);
  for (size_t i = 0; i < n; ++i) {
    if (!assembled[i].ok()) return Err{AnalysisError(std::move(assembled[i]).error())};
    // Unit loads carry no imposed displacement, but the coupling is kept for
    // the same right-hand sides as a direct solve.
    fold_spring_kfp_into(pipe.springs(), pipe.dof_map(), assembled[i].value().imposed, assembled[i].value().rhs);
    // Moved, not copied: the case's reading needs only the rest of its loads,
    // so the sweep holds the right-hand sides and the solution, two blocks.
    rhs[i] = std::move(assembled[i].value().rhs);
  }
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  auto solution = pipe.solve_gated(work.load_cases, rhs, stop);
  if (!solution) return Err{std::move(solution).error()};

  std::vector<double> values;
  values.reserve(n);
  for (size_t v = 0; v < n; ++v) {
    if (v % 1024 == 0 && stop.requested()) return Err{AnalysisError::interrupted()};
    const SweepLoads& s = assembled[v].value();
    const Eigen::Ref<const Eigen::VectorXd> u = solution->col(static_cast<Eigen::Index>(v));
    double value = 0.0;
    switch (target.kind) {
      case Target::Kind::Displacement:
        value = node_displacements(pipe.dof_map(), pipe.node_rotations(), u, s.imposed, target.node)[target.component];
        break;
      case Target::Kind::Reaction: {
        double sum = 0.0;
        for (size_t b : target.bars_at_node) {
          const auto& bk = pipe.bars()[b];
          sum += reaction_share(bk, recover_bar_forces(bk, node_pair_displacements(pipe, u, s.imposed, bk.n1, bk.n2)),
                                target.t);
        }
        value = sum - s.full_at_t;
        break;
      }
      case Target::Kind::BarForce: {
        const auto& bk = pipe.bars()[target.bar];
        const BarRecovery rec = recover_bar_forces(bk, node_pair_displacements(pipe, u, s.imposed, bk.n1, bk.n2));
        const BarForces bf = bar_forces_record(work.bars[bk.bar].id, bk, rec, s.bar_end_loads);
        value = target_force(work, bk, bf, target.component, target.xi);
        break;
      }
    }
    if (!std::isfinite(value))
      return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution(
          vlx_text::format("the unit load at load node {}", load_nodes[v])))};
    values.push_back(value);
  }
  return values;
}

// Whether the one solve's w can be vouched for on a stiffness whose
// condition may cost a solution digits.  The gate's accuracy steps judge w
// by the forces it makes, and w's forces are not the line: its ordinates
// are displacements under a load that is the effect's row c, whose
// coefficients are the stiffness of the bars the effect is read from.  So
// w is refined on its own residual against the bars' own sum of K, formed
// exact to double-double (the residual the steps correct a case with),
// until a step moves no ordinate by more than the share of the largest
// ordinate a solve lets a force keep; entries of the kind the unit load
// reads (translations under a force, rotations under a moment) are judged
// against the largest of that kind, so the decision is the same in any
// units.  The unit loads at the DOFs c reaches are solved behind the gate
// too, so that the line is refused where a case of the model with one of
// them is; by reciprocity their displacements are the columns G of K^-1
// there, w is G c, and each ordinate owes at least the roundoff of |c|
// against |G| there, as a direct solve owes a bar force the rounding of its
// displacements against the bar's stiffness.  (G c itself is no check of w:
// each column of G is right for the forces of its own load, not to the
// digits a product with c's large coefficients reads from it.)  The line
// is refused, naming the bar the contrast is owed to, where the steps do
// not settle or that roundoff exceeds the share.
vlx_base::Status<AnalysisError> vouch_for_adjoint(const Prepared& p, const std::vector<double>& c,
                                                  Eigen::VectorXd& w, size_t load_comp,
                                                  vlx_base::StopCheck& stop) {
  const auto& map = p.pipe.dof_map();
  const size_t n = map.n_free;
  const accuracy::Tables* tables = p.pipe.accuracy_tables();
  if (!tables || n == 0) return vlx_base::Unit{};
  std::vector<size_t> full_of(n, 0);
  for (size_t full = 0; full < map.n_full(); ++full)
    if (auto e = map.equation(full)) full_of[*e] = full;
  std::vector<size_t> at;
  for (size_t e = 0; e < n && e < c.size(); ++e)
    if (c[e] != 0.0) at.push_back(e);
  if (at.empty()) return vlx_base::Unit{};
  std::vector<vlx_model::LoadCase> cases(at.size());
  std::vector<std::vector<double>> rhs(at.size(), std::vector<double>(n, 0.0));
  for (size_t i = 0; i < at.size(); ++i) {
    cases[i].id = -1;
    cases[i].name = vlx_text::format("the unit load on {} of node {}", vlx_model::kDofNames[full_of[at[i]] % 6],
                                     p.work.nodes[full_of[at[i]] / 6].id);
    rhs[i][at[i]] = 1.0;
  }
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  auto g = p.pipe.solve_gated(cases, rhs, stop);
  if (!g) return Err{std::move(g).error()};
  const bool moment = load_comp >= 3;
  const auto of_kind = [&](size_t j) { return (full_of[j] % 6 >= 3) == moment; };
  constexpr double kRoundoff = 0.5 * std::numeric_limits<double>::epsilon();
  double noise_doubt = 0.0;
  for (size_t j = 0; j < n; ++j) {
    if (!of_kind(j)) continue;
    double noise = 0.0;
    for (size_t i = 0; i < at.size(); ++i)
      noise += std::abs(c[at[i]] * (*g)(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)));
    noise_doubt = keep_max(noise_doubt, 4.0 * kRoundoff * noise);
  }
  // The line's scale: the largest ordinate of the kind; a reaction's
  // ordinate is w less the unit load on its own DOF, so the load is on it
  // too.  A force's line is judged against no less than what a direct solve
  // of the unit load judges that force by: a force of the load's kind
  // against the unit load, a moment under a unit force against that force
  // over the shortest bar, a force under a unit moment against that moment
  // over the bars end to end.  A line that statics holds at zero (a moment
  // at a pinned end) is then the rounding it is, not a share of nothing.
  double floor = 0.0;
  if (p.target.kind != Target::Kind::Displacement) {
    const bool effect_moment = p.target.component % 6 >= 3;
    if (effect_moment == moment)
      floor = 1.0;
    else if (effect_moment)
      floor = tables->shortest_length;
    else if (tables->total_length > 0.0)
      floor = 1.0 / tables->total_length;
  }
  const auto scale_of = [&]() {
    double s = floor;
    for (size_t j = 0; j < n; ++j)
      if (of_kind(j)) s = keep_max(s, std::abs(w[static_cast<Eigen::Index>(j)]));
    if (p.target.kind == Target::Kind::Reaction && p.target.component == load_comp) s = keep_max(s, 1.0);
    return s;
  };
  // Refinement steps on the exact residual; each step's largest entry of
  // the kind bounds what it corrected, and the next must shrink.
  constexpr int kRefinements = 4;
  std::vector<double> r(n);
  ResidualRoom room;
  double step = std::numeric_limits<double>::infinity(), scale = scale_of();
  for (int k = 0; k < kRefinements; ++k) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const ResidualCase one{c.data(), std::min(n, c.size()), w.data()};
    double* out = r.data();
    exact_residuals(p.pipe.stiffness(), tables->rounding, tables->k_largest, std::span<const ResidualCase>(&one, 1),
                    &out, room);
    accuracy::solve_block(p.pipe.factor(), r.data(), n, 1);
    double moved = 0.0;
    for (size_t j = 0; j < n; ++j)
      if (of_kind(j)) moved = keep_max(moved, std::abs(r[j]));
    if (!std::isfinite(moved) || !(moved < step)) break;
    step = moved;
    for (size_t j = 0; j < n; ++j) w[static_cast<Eigen::Index>(j)] += r[j];
    scale = scale_of();
    if (step <= 8.0 * kRoundoff * scale) break;  // settled to working precision
  }
  const double doubt = keep_max(noise_doubt, step);
  if (doubt <= accuracy::kForceRounding * scale) return vlx_base::Unit{};
  const Target& t = p.target;
  const std::optional<std::string> cause =
      t.kind == Target::Kind::BarForce ? stiffness_contrast(p.pipe.bars(), p.pipe.index().bars, t.bar)
                                       : stiffness_contrast(p.pipe.bars(), p.pipe.index().bars, SIZE_MAX, t.node);
  const double share = scale > 0.0 ? doubt / scale : std::numeric_limits<double>::infinity();
  return Err{AnalysisError::invalid_input(vlx_text::format(
      "the rounding of the stiffness leaves the line's ordinates uncertain by {:.2e} of the largest ordinate: {}",
      share,
      cause ? *cause
            : std::string("the model is near-singular \u2014 check for a near-mechanism or under-restrained DOF")))};
}

// The line at the load nodes: by the one solve, else by the sweep.
// `adjoint` receives the one solve's w when it gave the line.  On a
// stiffness whose condition may cost a solution digits, w is refined and
// answered only where vouch_for_adjoint vouches for it, else refused.
vlx_base::Result<InfluenceLine, AnalysisError> node_line(const Prepared& prepared,
                                                         const std::vector<int64_t>& load_nodes, size_t load_comp,
                                                         vlx_base::StopCheck& stop,
                                                         std::optional<Eigen::VectorXd>* adjoint = nullptr) {
  InfluenceLine line;
  std::vector<double> row;
  std::optional<Eigen::VectorXd> w = adjoint_solution(prepared, stop, &row);
  if (w && prepared.pipe.condition_costs_digits()) {
    auto vouched = vouch_for_adjoint(prepared, row, *w, load_comp, stop);
    if (!vouched.ok()) return Err{std::move(vouched).error()};
  }
  std::optional<std::vector<double>> values;
  if (w) values = adjoint_values(prepared, *w, load_nodes, load_comp);
  if (values) {
    line.values = std::move(*values);
    if (adjoint) *adjoint = std::move(w);
  } else {
    // A stopped solve is no reason to try the sweep.
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    auto swept = sweep_values(prepared, load_nodes, stop);
    if (!swept) return Err{std::move(swept).error()};
    line.values = std::move(swept).value();
  }
  line.load_nodes = load_nodes;
  set_abscissae(prepared, line);
  return line;
}

// A unit load along `load_comp` (0..2) standing on bar position b at
// relative abscissa at: its equivalent nodal loads by equation (the same
// kernel a direct solve assembles, releases and bed included, turned into
// the node axes of a skew end, in equation order) and what the effect reads
// of it with the nodes held.  Held: a reaction takes the load's share on its
// own DOF off (as a load node's ordinate takes the unit load off), a force
// of the loaded bar reads the bar clamped at both ends under the load; a
// displacement nothing.
struct BarUnitLoad {
  std::vector<std::pair<size_t, double>> terms;
  double held = 0.0;
  std::string name;  // how a message names the load
};

BarUnitLoad bar_unit_load(const Prepared& p, const std::vector<SpanBar>& standing, size_t b, double at,
                          size_t load_comp, bool named) {
  const Target& t = p.target;
  const auto& bk = p.pipe.bars()[b];
  const auto& map = p.pipe.dof_map();
  const auto& rotations = p.pipe.node_rotations();
  vlx_model::BarConcentrated unit;
  unit.bar = p.work.bars[bk.bar].id;
  unit.at = at;
  double* comps[3] = {&unit.fx, &unit.fy, &unit.fz};
  *comps[load_comp] = 1.0;
  BarUnitLoad out;
  const vlx_assembly::ScatteredBarLoad s = vlx_assembly::scattered_concentrated(bk, unit);
  for (int end = 0; end < 2; ++end) {
    const size_t node = end == 0 ? bk.n1 : bk.n2;
    double g[6];
    for (size_t i = 0; i < 6; ++i) g[i] = s.global[static_cast<Eigen::Index>(6 * end + static_cast<int>(i))];
    if (node < rotations.size() && rotations[node]) {
      const auto& q = *rotations[node];
      double r[6];
      for (size_t i = 0; i < 6; ++i) {
        double sum = 0.0;
        for (size_t k = 0; k < 6; ++k) sum += q[k * 6 + i] * g[k];
        r[i] = sum;
      }
      for (size_t i = 0; i < 6; ++i) g[i] = r[i];
    }
    for (size_t i = 0; i < 6; ++i)
      if (g[i] != 0.0)
        if (auto e = map.equation(6 * node + i)) out.terms.emplace_back(*e, g[i]);
  }
  std::sort(out.terms.begin(), out.terms.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  if (t.kind == Target::Kind::Reaction) {
    if (t.t / 6 == bk.n1) out.held -= s.global[static_cast<Eigen::Index>(t.t % 6)];
    if (t.t / 6 == bk.n2) out.held -= s.global[static_cast<Eigen::Index>(6 + t.t % 6)];
  }
  if (t.kind == Target::Kind::BarForce && t.bar == b) {
    const std::vector<vlx_model::Load> loads{unit};
    const SpanActions spans = case_span_actions(p.work, standing, p.pipe.bars(), loads, p.pipe.index().bars);
    const BarForces held = bar_forces_record(unit.bar, bk, recover_bar_forces(bk, Vec12::Zero()), s.local);
    out.held += span_forces_at(held, spans.find(t.bar), t.xi)[t.component];
  }
  if (named)
    out.name = t.kind == Target::Kind::BarForce && t.bar == b && at == t.xi
                   ? vlx_text::format("the unit load at the section of bar {}", unit.bar)
                   : vlx_text::format("the unit load at xi={} of bar {}", at, unit.bar);
  return out;
}

// The effect under a unit load along `load_comp` (0..2) standing on bar
// position b at relative abscissa at, from the one solve's w: the effect is
// the row c of the displacements plus what the load gives with the nodes
// held, so c K^-1 F + held = w F + held, F the bar's equivalent nodal loads.
vlx_base::Result<double, AnalysisError> bar_load_ordinate(const Prepared& p, const std::vector<SpanBar>& standing,
                                                          size_t b, double at, size_t load_comp,
                                                          const Eigen::VectorXd& w) {
  const BarUnitLoad load = bar_unit_load(p, standing, b, at, load_comp, false);
  double read = 0.0;
  for (const auto& [e, v] : load.terms) read += w[static_cast<Eigen::Index>(e)] * v;
  read += load.held;
  // Named only on failure: this runs twice per segment of every line.
  if (!std::isfinite(read))
    return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution(
        bar_unit_load(p, standing, b, at, load_comp, true).name))};
  return read;
}

// A unit load standing on a bar at a relative abscissa of it.
struct OnBar {
  size_t bar = 0;
  double at = 0.0;
};

// The columns of one block of direct solves: enough to keep the block
// solve's kernels busy, few enough that a block stays a small multiple of
// the solution on a deck of a hundred thousand DOFs.
constexpr size_t kDirectBlock = 64;

// The effect under a unit load along `load_comp` (0..2) at each of `loads`,
// on bars: from the one solve's w where it gave the line, else by a direct
// solve of each load behind the residual gate, whose accuracy steps correct
// a solution the condition of K leaves in doubt or refuse the load, as a
// case of the model with that load is corrected or refused; the effect is
// then the row c of its displacements plus what the load gives with the
// nodes held.
vlx_base::Result<std::vector<double>, AnalysisError> bar_load_ordinates(
    const Prepared& p, const std::vector<SpanBar>& standing, const std::vector<OnBar>& loads, size_t load_comp,
    const std::optional<Eigen::VectorXd>& adjoint, vlx_base::StopCheck& stop) {
  using Read = vlx_base::Result<double, AnalysisError>;
  std::vector<double> out(loads.size());
  if (loads.empty()) return out;
  if (adjoint) {
    auto read = vlx_pool::parallel_map<Read>(loads.size(), [&](size_t i) -> Read {
      return bar_load_ordinate(p, standing, loads[i].bar, loads[i].at, load_comp, *adjoint);
    });
    for (size_t i = 0; i < loads.size(); ++i) {
      if (!read[i]) return Err{std::move(read[i]).error()};
      out[i] = *read[i];
    }
    return out;
  }
  const auto& map = p.pipe.dof_map();
  const auto& rotations = p.pipe.node_rotations();
  const auto row = effect_row(p);
  for (const auto& entry : row)
    if (!std::isfinite(entry.second))
      return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution(
          bar_unit_load(p, standing, loads.front().bar, loads.front().at, load_comp, true).name))};
  const ImposedList none;
  for (size_t begin = 0; begin < loads.size(); begin += kDirectBlock) {
    if (stop.requested()) return Err{AnalysisError::interrupted()};
    const size_t end = std::min(loads.size(), begin + kDirectBlock);
    std::vector<BarUnitLoad> block(end - begin);
    vlx_pool::parallel_for(block.size(), [&](size_t i) {
      block[i] = bar_unit_load(p, standing, loads[begin + i].bar, loads[begin + i].at, load_comp, true);
    });
    std::vector<vlx_model::LoadCase> cases(block.size());
    std::vector<std::vector<double>> rhs(block.size(), std::vector<double>(map.n_free, 0.0));
    for (size_t i = 0; i < block.size(); ++i) {
      cases[i].id = -1;
      cases[i].name = block[i].name;
      for (const auto& [e, v] : block[i].terms) rhs[i][e] += v;
    }
    auto solution = p.pipe.solve_gated(cases, rhs, stop);
    if (!solution) return Err{std::move(solution).error()};
    for (size_t i = 0; i < block.size(); ++i) {
      const Eigen::Ref<const Eigen::VectorXd> u = solution->col(static_cast<Eigen::Index>(i));
      double read = 0.0;
      for (const auto& [full, a] : row)
        read += a * node_displacements(map, rotations, u, none, full / 6)[full % 6];
      read += block[i].held;
      if (!std::isfinite(read))
        return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution(block[i].name))};
      out[begin + i] = read;
    }
  }
  return out;
}

// Where a load standing on a bar falls on the segment from its origin node
// to its extremity node, as a fraction of the segment: the load's own
// relative abscissa on a bar without rigid offsets, and on one whose offsets
// move the flexible part only beside the segment (to rounding), else where
// the load's point falls on the segment.  A load bears on the bar straight
// beneath (or above) its point, whatever its direction, as the deck hands it
// down the plumb hangers and diaphragms its offsets stand for: the bar's
// point falls plumb on the segment, so what an offset moves vertically moves
// nothing along the deck (a girder hung straight below its deck nodes on a
// gradient stays under them, under a lateral or a longitudinal load as under
// a vertical one; read square to the inclined segment, its flexible part
// reached past its nodes and the line was read as zeros).  A segment that is
// itself vertical places the point square to it.
struct BarOnSegment {
  bool along = true;
  double t0 = 0.0, t1 = 1.0;
  // The offsets, from each node to the flexible part's end (zero without),
  // and the segment's length.
  std::array<vlx_model::Vec3, 2> off{};
  double length = 0.0;
  double at(double a) const {
    if (along) return a;
    const double t = t0 + a * (t1 - t0);
    return t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
  }
  // Whether the offset of an end (0 origin, 1 extremity) moves the flexible
  // part's end along the segment: a rigid zone between the node and it.
  bool rigid_zone(int end) const {
    return end == 0 ? !(std::abs(t0) <= 1e-12) : !(std::abs(t1 - 1.0) <= 1e-12);
  }
  // Where the flexible part's end stands on the segment: its node's own
  // place when the offset moves it only beside the segment.
  double end_at(int end) const {
    if (!rigid_zone(end)) return end == 0 ? 0.0 : 1.0;
    return end == 0 ? t0 : t1;
  }
  // Whether a load on the flexible part's end acts otherwise than one on its
  // node: a rigid zone lies between them, or the offset gives the unit
  // force along `load_comp` a moment about the node in a rotation the model
  // carries (a girder hung beside its deck nodes, or below them under a
  // lateral load: the line jumps at the node, a rigid zone of no length).
  bool arm(int end, size_t load_comp, vlx_model::AnalysisOption option) const {
    if (rigid_zone(end)) return true;
    const vlx_model::Vec3& r = off[static_cast<size_t>(end)];
    const double f[3] = {load_comp == 0 ? 1.0 : 0.0, load_comp == 1 ? 1.0 : 0.0, load_comp == 2 ? 1.0 : 0.0};
    const double moment[3] = {r.y * f[2] - r.z * f[1], r.z * f[0] - r.x * f[2], r.x * f[1] - r.y * f[0]};
    for (int j = 0; j < 3; ++j)
      if (vlx_model::dof_active(option, 3 + j) && std::abs(moment[j]) > 1e-12 * length) return true;
    return false;
  }
  // Whether the flexible part lies inside the segment, in its order: each
  // rigid zone then runs from its node inwards, and a load on the segment
  // stands on a rigid zone or on the flexible part, each point of one.
  // Offsets reaching past a node or past each other are not read inside.
  bool inward() const { return along || (t0 >= -1e-12 && t1 <= 1.0 + 1e-12 && t1 - t0 > 1e-12); }
};

BarOnSegment bar_on_segment(const Prepared& p, const vlx_assembly::BarKinematics& bk) {
  if (!bk.ecc_transform) return {};
  const vlx_model::Bar& bar = p.work.bars[bk.bar];
  const vlx_model::Vec3 a = p.work.nodes[bk.n1].pos, b = p.work.nodes[bk.n2].pos;
  const vlx_model::Vec3 e1 = vlx_model::bar_end(a, bar.ecc_or), e2 = vlx_model::bar_end(b, bar.ecc_ex);
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double uu = ux * ux + uy * uy + uz * uz;
  if (!(uu > 0.0)) return {};
  // The components that place a point along the segment: the horizontal
  // ones (all three on a segment that is itself vertical).
  const size_t vertical = p.work.option == vlx_model::AnalysisOption::Plane ? 1 : 2;
  double keep[3] = {1.0, 1.0, 1.0};
  keep[vertical] = 0.0;
  double square = keep[0] * ux * ux + keep[1] * uy * uy + keep[2] * uz * uz;
  if (!(square > 1e-12 * uu)) {
    keep[0] = keep[1] = keep[2] = 1.0;
    square = uu;
  }
  auto fraction = [&](const vlx_model::Vec3& q) {
    return (keep[0] * (q.x - a.x) * ux + keep[1] * (q.y - a.y) * uy + keep[2] * (q.z - a.z) * uz) / square;
  };
  BarOnSegment on{false, fraction(e1), fraction(e2)};
  on.along = std::abs(on.t0) <= 1e-12 && std::abs(on.t1 - 1.0) <= 1e-12;
  on.off = {vlx_model::Vec3{e1.x - a.x, e1.y - a.y, e1.z - a.z}, vlx_model::Vec3{e2.x - b.x, e2.y - b.y, e2.z - b.z}};
  on.length = std::sqrt(uu);
  return on;
}

// A load path that runs along the section's bar without its end nodes
// following each other: two consecutive load nodes between which the path
// runs over the bar (see path_over_bar.hpp), an end node or both left out.
// The loads that stand on the bar there would be read as loads on the
// nodes, the section's own point left out.
std::optional<std::string> path_along_bar(const Prepared& p, const vlx_assembly::BarKinematics& bk,
                                          const std::vector<int64_t>& ids) {
  std::vector<std::array<double, 3>> at;
  at.reserve(p.work.nodes.size());
  for (const auto& n : p.work.nodes) at.push_back({n.pos.x, n.pos.y, n.pos.z});
  std::vector<std::pair<size_t, size_t>> ends;
  ends.reserve(p.pipe.bars().size());
  for (const auto& b : p.pipe.bars()) ends.emplace_back(b.n1, b.n2);
  std::vector<size_t> path;
  path.reserve(ids.size());
  for (int64_t id : ids) path.push_back(vlx_model::lookup(p.pipe.index().nodes, id).value_or(kNoNode));
  const auto k = segment_over_bar(at, ends, path, bk.n1, bk.n2);
  if (!k) return std::nullopt;
  return vlx_text::format(
      "the load path runs along bar {} (the section's bar) from load node {} to load node {} without its end "
      "nodes {} and {} following each other: list them one after the other, so that the line reads the load "
      "standing on the bar",
      p.work.bars[bk.bar].id, ids[*k], ids[*k + 1], p.work.nodes[bk.n1].id, p.work.nodes[bk.n2].id);
}

// The section's own point of a bar-force line (see influence_line_with_section).
// Between the load nodes the line is read linearly, so without it the peak
// under the section itself, where a force on the bar acts straight on the
// cut, would be cut off.  The ordinate is that of a direct solve with the
// unit load on the bar at the section; as the load crosses the section from
// the origin side to the extremity side a force component rises by the
// load's own local component (it leaves the free body of the origin part),
// a moment is continuous.  At a bar end the end node's ordinate is the load
// on the node, outside the bar: the section gets the side inside the bar,
// beside it.
vlx_base::Status<AnalysisError> add_section_point(const Prepared& p, size_t load_comp, InfluenceLine& line,
                                                  const std::optional<Eigen::VectorXd>& adjoint,
                                                  vlx_base::StopCheck& stop) {
  const Target& t = p.target;
  if (t.kind != Target::Kind::BarForce || load_comp >= 3) return vlx_base::Unit{};
  const auto& bk = p.pipe.bars()[t.bar];
  const double jump = t.component < 3 ? bk.frame(static_cast<Eigen::Index>(t.component),
                                                 static_cast<Eigen::Index>(load_comp))
                                      : 0.0;
  const bool offset = bk.ecc_transform != nullptr;
  const double ts = bar_on_segment(p, bk).at(t.xi);
  const bool at_origin = !(ts > 0.0), at_end = !(ts < 1.0);
  const int64_t id1 = p.work.nodes[bk.n1].id, id2 = p.work.nodes[bk.n2].id;
  const auto& ids = line.load_nodes;
  size_t i = 0;
  while (i + 1 < ids.size() && !((ids[i] == id1 && ids[i + 1] == id2) || (ids[i] == id2 && ids[i + 1] == id1))) ++i;
  if (i + 1 >= ids.size()) {
    // A list out of order is refused where it is read, with its own text.
    // A path along the bar without its end nodes is refused for every
    // component, a force continuous at the section included: the loads on
    // the bar would be read straight across the missing node.
    if (line.path_fault.empty())
      if (auto e = path_along_bar(p, bk, ids)) return Err{AnalysisError::invalid_input(*e)};
    return vlx_base::Unit{};
  }
  // A force continuous at a bar end of a bar without offsets: the end node's
  // ordinate is the section's.
  if (!offset && (at_origin || at_end) && jump == 0.0) return vlx_base::Unit{};
  const bool forward = ids[i] == id1;  // the line meets the origin first

  vlx_model::BarConcentrated unit;
  unit.bar = p.work.bars[bk.bar].id;
  unit.at = t.xi;
  double* comps[3] = {&unit.fx, &unit.fy, &unit.fz};
  *comps[load_comp] = 1.0;
  vlx_model::LoadCase lc;
  lc.id = -1;
  lc.name = vlx_text::format("the unit load at the section of bar {}", unit.bar);
  lc.loads.push_back(unit);
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  double after = 0.0, before = 0.0;
  if (!offset && (t.xi == 0.0 || t.xi == 1.0)) {
    // The load on the end node stands on the node's side of the jump: the
    // origin side at the origin, the extremity side at the extremity.
    const double node = line.values[(t.xi == 0.0) == forward ? i : i + 1];
    before = t.xi == 0.0 ? node : node - jump;
    after = t.xi == 0.0 ? node + jump : node;
  } else {
    double read = 0.0;
    if (adjoint) {
      auto r = bar_load_ordinate(p, standing_span_bars(p.work, p.pipe.bars()), t.bar, t.xi, load_comp, *adjoint);
      if (!r) return Err{std::move(r).error()};
      read = *r;
    } else {
      // The line came from the sweep: a direct solve of the section's case.
      auto solved = p.pipe.solve_case(lc);
      if (!solved) return Err{std::move(solved).error()};
      auto result = p.pipe.recover_case_result(p.work, lc, std::move(solved).value());
      if (!result) return Err{std::move(result).error()};
      auto r = case_force_at(*result, t.bar, t.component, t.xi);
      if (!r) return Err{AnalysisError::invalid_input(r.error().message())};
      read = *r;
    }
    // Both read the load into the origin part of the bar: the section's
    // value with the load on its extremity side, except at the extremity
    // itself, where the load on the bar can stand only on the origin side.
    after = t.xi == 1.0 ? read + jump : read;
    before = t.xi == 1.0 ? read : read - jump;
  }
  if (!std::isfinite(before) || !std::isfinite(after))
    return Err{AnalysisError(vlx_solver::SolveError::non_finite_solution(lc.name.value()))};

  const double x1 = line.x[i], x2 = line.x[i + 1];
  const double xo = forward ? x1 : x2, xe = forward ? x2 : x1;  // the origin's and the extremity's abscissae
  const double xs = at_origin ? xo : at_end ? xe : forward ? x1 + ts * (x2 - x1) : x2 + ts * (x1 - x2);
  // In the order of the line: from the origin side to the extremity side
  // when it meets the origin first.  At an end, the side inside the bar.
  std::vector<double> values;
  if (at_origin) {
    values.push_back(after);
  } else if (at_end) {
    values.push_back(before);
  } else {
    values.push_back(forward ? before : after);
    if (after != before) values.push_back(forward ? after : before);
  }
  const auto at = static_cast<std::ptrdiff_t>(i + 1);
  line.values.insert(line.values.begin() + at, values.begin(), values.end());
  line.x.insert(line.x.begin() + at, values.size(), xs);
  line.load_nodes.insert(line.load_nodes.begin() + at, values.size(), ids[i + 1]);
  for (size_t k = 0; k < values.size(); ++k) line.section_points.push_back(i + 1 + k);
  return vlx_base::Unit{};
}

// Where a point of the line that is no load node stands: on a bar, at a
// relative abscissa of its flexible part (the section's own point, the end
// of a rigid zone).  None for a load node.
using Places = std::vector<std::optional<OnBar>>;

// The bar joining each unordered pair of nodes, when exactly one does.
using Joining = std::map<std::pair<size_t, size_t>, std::optional<size_t>>;
Joining joining_bars(const Prepared& p) {
  Joining joining;
  for (size_t b = 0; b < p.pipe.bars().size(); ++b) {
    const auto& bk = p.pipe.bars()[b];
    auto [it, fresh] = joining.emplace(std::minmax(bk.n1, bk.n2), b);
    if (!fresh) it->second.reset();
  }
  return joining;
}

// The points of the line at the ends of rigid zones along the deck: on a bar
// whose offsets move its flexible part along the segment between its nodes
// (a pier diaphragm, a joint zone), a load standing between a node and the
// offset's end stands on the rigid arm, which hands the node the force and
// its moment about the node: the effect is straight in the load's position
// there, from the node's ordinate to that of the load on the flexible part's
// end.  An offset beside the segment that gives the load a moment about the
// node (a girder hung beside its deck nodes) is a rigid zone of no length:
// its end's point stands at the node's abscissa, the line jumping there
// from the load on the node to the load on the bar.  Each such end between
// two load nodes the bar joins (or between an end node and the section's
// own point, unless the section is the end itself) gets its point, listed
// with the id of the later load node and
// among `section_points`; the bar's own shape then runs between the ends
// (add_thirds).  Read like the section's own point (bar_load_ordinates).
vlx_base::Status<AnalysisError> add_offset_ends(const Prepared& p, size_t load_comp, const Joining& joining,
                                                InfluenceLine& line, Places& places,
                                                const std::optional<Eigen::VectorXd>& adjoint,
                                                vlx_base::StopCheck& stop) {
  if (load_comp >= 3 || line.x.size() < 2) return vlx_base::Unit{};
  const auto& bars = p.pipe.bars();
  if (std::none_of(bars.begin(), bars.end(), [](const auto& bk) { return bk.ecc_transform != nullptr; }))
    return vlx_base::Unit{};
  const Target& t = p.target;
  // One new point: its place in the line (inserted before position `before`),
  // its abscissa, the bar and the flexible end.
  struct End {
    size_t before;
    double x;
    size_t bar;
    double at;
  };
  std::vector<End> ends;
  const size_t n = line.x.size();
  for (size_t lo = 0; lo + 1 < n;) {
    // The next load node after lo, past the section's own points.
    size_t hi = lo + 1;
    while (hi < n && places[hi]) ++hi;
    if (hi >= n || places[lo]) break;
    const bool section = hi > lo + 1;
    const auto n0 = vlx_model::lookup(p.pipe.index().nodes, line.load_nodes[lo]);
    const auto n1 = vlx_model::lookup(p.pipe.index().nodes, line.load_nodes[hi]);
    std::optional<size_t> bar;
    if (section) {
      bar = t.bar;
    } else if (n0 && n1) {
      const auto it = joining.find(std::minmax(*n0, *n1));
      if (it != joining.end()) bar = it->second;
    }
    const size_t from = lo;
    lo = hi;
    if (!bar || !n0 || !n1) continue;
    const auto& bk = p.pipe.bars()[*bar];
    const BarOnSegment on = bar_on_segment(p, bk);
    if (!on.inward()) continue;
    const bool forward = *n0 == bk.n1 && *n1 == bk.n2;
    if (!forward && !(*n0 == bk.n2 && *n1 == bk.n1)) continue;
    const double xo = forward ? line.x[from] : line.x[hi], xe = forward ? line.x[hi] : line.x[from];
    // In the order of the line (the origin's end first when it meets the
    // origin first); a section at the end itself is that end's point already.
    for (int e : forward ? std::array<int, 2>{0, 1} : std::array<int, 2>{1, 0}) {
      if (!on.arm(e, load_comp, p.work.option)) continue;
      if (section && t.xi == static_cast<double>(e)) continue;
      const double te = on.end_at(e);
      const bool first = (e == 0) == forward;  // right after the earlier load node
      ends.push_back({first ? from + 1 : hi, xo + te * (xe - xo), *bar, static_cast<double>(e)});
    }
  }
  if (ends.empty()) return vlx_base::Unit{};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  const std::vector<SpanBar> standing = standing_span_bars(p.work, p.pipe.bars());
  std::vector<OnBar> loads;
  loads.reserve(ends.size());
  for (const End& e : ends) loads.push_back(OnBar{e.bar, e.at});
  auto read = bar_load_ordinates(p, standing, loads, load_comp, adjoint, stop);
  if (!read) return Err{std::move(read).error()};
  const std::vector<double>& values = *read;
  // The lists rewritten in one pass, each end before its place (the ends
  // are found in the order of the line, two before one place in theirs),
  // listed with the id of the load node there or after it.
  InfluenceLine out;
  Places at;
  const size_t m = n + ends.size();
  out.x.reserve(m);
  out.values.reserve(m);
  out.load_nodes.reserve(m);
  at.reserve(m);
  size_t next = 0;
  for (size_t k = 0; k < n; ++k) {
    for (; next < ends.size() && ends[next].before == k; ++next) {
      out.x.push_back(ends[next].x);
      out.values.push_back(values[next]);
      out.load_nodes.push_back(line.load_nodes[k]);
      at.push_back(OnBar{ends[next].bar, ends[next].at});
    }
    out.x.push_back(line.x[k]);
    out.values.push_back(line.values[k]);
    out.load_nodes.push_back(line.load_nodes[k]);
    at.push_back(places[k]);
  }
  line.x = std::move(out.x);
  line.values = std::move(out.values);
  line.load_nodes = std::move(out.load_nodes);
  places = std::move(at);
  line.section_points.clear();
  for (size_t k = 0; k < places.size(); ++k)
    if (places[k]) line.section_points.push_back(k);
  return vlx_base::Unit{};
}

// The line's shape inside each segment that a bar spans (see
// InfluenceLine::thirds): the ordinates at its thirds, read like the
// section's own point from the one solve.  Across a bar without span loads
// the line is the effect of the bar's equivalent nodal loads, cubic in the
// load's abscissa on a prismatic bar, plus for the loaded bar of a force its
// clamped-bar reading, cubic on each side of the section: so a segment is a
// bar between two load nodes, or a stretch of a bar's flexible part between
// an end node, the section and the ends of its rigid zones.  A rigid zone is
// straight, as are a bar holding the section inside it without its own
// point, bars whose offsets reach past their nodes, pairs of load nodes no
// bar joins and unit moments.
vlx_base::Status<AnalysisError> add_thirds(const Prepared& p, size_t load_comp, const Joining& joining,
                                           InfluenceLine& line, const Places& places,
                                           const std::optional<Eigen::VectorXd>& adjoint,
                                           vlx_base::StopCheck& stop) {
  const size_t n = line.x.size();
  if (load_comp >= 3 || n < 2) return vlx_base::Unit{};
  const Target& t = p.target;
  const bool inner_section = t.kind == Target::Kind::BarForce && t.xi > 0.0 && t.xi < 1.0;
  // (bar, relative abscissa at the segment's start and end) per segment.
  struct Span {
    size_t k, bar;
    double a0, a1;
  };
  std::vector<Span> spans;
  for (size_t k = 0; k + 1 < n; ++k) {
    if (!(std::abs(line.x[k + 1] - line.x[k]) > 0.0)) continue;
    const std::optional<OnBar>& s0 = places[k];
    const std::optional<OnBar>& s1 = places[k + 1];
    std::optional<size_t> n0, n1;
    if (!s0) n0 = vlx_model::lookup(p.pipe.index().nodes, line.load_nodes[k]);
    if (!s1) n1 = vlx_model::lookup(p.pipe.index().nodes, line.load_nodes[k + 1]);
    if ((!s0 && !n0) || (!s1 && !n1)) continue;
    size_t bar = 0;
    if (s0 || s1) {
      bar = s0 ? s0->bar : s1->bar;
      if (s0 && s1 && s0->bar != s1->bar) continue;
    } else {
      const auto it = joining.find(std::minmax(*n0, *n1));
      if (it == joining.end() || !it->second) continue;
      bar = *it->second;
    }
    const auto& bk = p.pipe.bars()[bar];
    const BarOnSegment on = bar_on_segment(p, bk);
    if (!on.inward()) continue;
    // A load node stands on the flexible part's end unless a rigid arm
    // lies between them (then the segment is that zone: straight, or none
    // where the arm only gives the load a moment about the node).
    auto end_of = [&](size_t node) -> std::optional<double> {
      const int e = node == bk.n1 ? 0 : node == bk.n2 ? 1 : -1;
      if (e < 0 || on.arm(e, load_comp, p.work.option)) return std::nullopt;
      return static_cast<double>(e);
    };
    const std::optional<double> a0 = s0 ? std::optional<double>(s0->at) : end_of(*n0);
    const std::optional<double> a1 = s1 ? std::optional<double>(s1->at) : end_of(*n1);
    if (!a0 || !a1 || *a0 == *a1) continue;
    // Across the section the line has no single shape.
    if (inner_section && bar == t.bar && std::min(*a0, *a1) < t.xi && t.xi < std::max(*a0, *a1)) continue;
    spans.push_back({k, bar, *a0, *a1});
  }
  if (spans.empty()) return vlx_base::Unit{};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  const std::vector<SpanBar> standing = standing_span_bars(p.work, p.pipe.bars());
  using Pair = std::array<double, 2>;
  std::vector<OnBar> loads;
  loads.reserve(2 * spans.size());
  for (const Span& s : spans)
    for (int j = 0; j < 2; ++j) loads.push_back(OnBar{s.bar, s.a0 + (s.a1 - s.a0) * (j + 1) / 3.0});
  auto read = bar_load_ordinates(p, standing, loads, load_comp, adjoint, stop);
  if (!read) return Err{std::move(read).error()};
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  // A segment whose thirds lie on its chord to rounding of the line's
  // ordinates is read straight: a statically determinate force line keeps
  // the bits of its straight reading.
  double scale = 0.0;
  for (double v : line.values) scale = std::max(scale, std::abs(v));
  const double tol = 1e-11 * scale;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  line.thirds.assign(n - 1, Pair{nan, nan});
  bool any = false;
  for (size_t i = 0; i < spans.size(); ++i) {
    const Pair th{(*read)[2 * i], (*read)[2 * i + 1]};
    const size_t k = spans[i].k;
    const double v0 = line.values[k], v1 = line.values[k + 1];
    const double c0 = v0 + (v1 - v0) / 3.0, c1 = v0 + 2.0 * (v1 - v0) / 3.0;
    if (std::abs(th[0] - c0) <= tol && std::abs(th[1] - c1) <= tol) continue;
    line.thirds[k] = th;
    any = true;
  }
  if (!any) line.thirds.clear();
  return vlx_base::Unit{};
}

}  // namespace

namespace {
// Steps shorter than this fraction of their coordinates' magnitude (512
// units in the last place) are rounding, not a direction.
constexpr double kCoordinateRounding = 512.0 * std::numeric_limits<double>::epsilon();
}  // namespace

LoadPath load_path(const std::vector<vlx_model::Vec3>& points, const std::vector<int64_t>& ids) {
  LoadPath out;
  out.x.reserve(points.size());
  // The abscissa is X plus what the path has gained on X so far: nothing on
  // a stretch along +X (the length of a step along X is its X difference to
  // the bit), so such a deck reads its X unchanged.
  double gain = 0.0;
  std::optional<size_t> came;  // the point the last step of non-zero length started from
  for (size_t k = 0; k < points.size(); ++k) {
    const vlx_model::Vec3& p = points[k];
    if (k == 0) {
      out.x.push_back(p.x);
      continue;
    }
    const vlx_model::Vec3& q = points[k - 1];
    const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    const double len = std::hypot(dx, dy, dz);
    gain += len - dx;
    const double x = gain == 0.0 ? p.x : p.x + gain;
    out.x.push_back(x < out.x.back() ? out.x.back() : x);
    // A step within the rounding of the coordinates is two nodes meant at
    // one point (a joint placed by two routes far from the origin): it has
    // no direction to turn back along.
    const double size = std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z), std::abs(q.x), std::abs(q.y),
                                  std::abs(q.z)});
    if (!(len > kCoordinateRounding * size)) continue;
    if (came && out.fault.empty()) {
      const vlx_model::Vec3& a = points[*came];
      const double ex = q.x - a.x, ey = q.y - a.y, ez = q.z - a.z;
      const double dot = ex * dx + ey * dy + ez * dz;
      // A turn of more than a right angle, beyond rounding: back the way it came.
      if (dot < -1e-9 * std::hypot(ex, ey, ez) * len)
        out.fault = vlx_text::format(
            "influence line load nodes must follow each other along the deck: the path turns back at load node {} "
            "(position {}) towards load node {} (position {})",
            ids[k - 1], k - 1, ids[k], k);
    }
    came = k - 1;
  }
  return out;
}

vlx_base::Result<InfluenceLine, AnalysisError> influence_line(const vlx_model::Model& model,
                                                              const InfluenceEffect& effect,
                                                              const std::vector<int64_t>& load_nodes,
                                                              size_t load_comp, vlx_base::StopCheck& stop) {
  auto prepared = prepare(model, effect, load_nodes, load_comp, stop);
  if (!prepared) return Err{std::move(prepared).error()};
  return node_line(*prepared, load_nodes, load_comp, stop);
}

vlx_base::Result<InfluenceLine, AnalysisError> influence_line_with_section(const vlx_model::Model& model,
                                                                           const InfluenceEffect& effect,
                                                                           const std::vector<int64_t>& load_nodes,
                                                                           size_t load_comp,
                                                                           vlx_base::StopCheck& stop) {
  auto prepared = prepare(model, effect, load_nodes, load_comp, stop);
  if (!prepared) return Err{std::move(prepared).error()};
  std::optional<Eigen::VectorXd> adjoint;
  auto line = node_line(*prepared, load_nodes, load_comp, stop, &adjoint);
  if (!line) return line;
  auto added = add_section_point(*prepared, load_comp, *line, adjoint, stop);
  if (!added.ok()) return Err{std::move(added).error()};
  // Where each point stands: the section's own points on its bar, the rest load nodes so far.
  Places places(line->x.size());
  for (size_t k : line->section_points) places[k] = OnBar{prepared->target.bar, prepared->target.xi};
  const Joining joining = load_comp < 3 ? joining_bars(*prepared) : Joining{};
  auto zones = add_offset_ends(*prepared, load_comp, joining, *line, places, adjoint, stop);
  if (!zones.ok()) return Err{std::move(zones).error()};
  auto shaped = add_thirds(*prepared, load_comp, joining, *line, places, adjoint, stop);
  if (!shaped.ok()) return Err{std::move(shaped).error()};
  return line;
}

vlx_base::Result<SurfaceLine, AnalysisError> influence_surface_line(const vlx_model::Model& model,
                                                                   const InfluenceEffect& effect,
                                                                   const std::vector<int64_t>& load_nodes,
                                                                   size_t load_comp, vlx_base::StopCheck& stop) {
  auto prepared = prepare(model, effect, load_nodes, load_comp, stop);
  if (!prepared) return Err{std::move(prepared).error()};
  const Prepared& p = *prepared;
  std::optional<Eigen::VectorXd> adjoint;
  auto line = node_line(p, load_nodes, load_comp, stop, &adjoint);
  if (!line) return Err{std::move(line).error()};
  SurfaceLine out;
  out.line = std::move(line).value();
  if (load_comp >= 3) return out;
  // The position of each load node's first listing.
  std::unordered_map<size_t, size_t> listed;
  for (size_t k = 0; k < load_nodes.size(); ++k)
    if (auto q = vlx_model::lookup(p.pipe.index().nodes, load_nodes[k])) listed.emplace(*q, k);
  const Target& t = p.target;
  // Per shaped bar: its position, where it stands on the segment, the
  // section's split (on the flexible part's relative abscissa) and where its
  // loads' ordinates are read.
  struct Plan {
    size_t bar;
    BarOnSegment on;
    double split;
    double v0, v1;      // the ends' ordinates as the flexible part starts and stops
    double n0, n1;      // the nodes' ordinates
    bool zone0, zone1;  // a rigid zone between the node and the flexible part
    size_t first;       // its first load in `loads`
  };
  std::vector<Plan> plans;
  std::vector<OnBar> loads;
  for (size_t b = 0; b < p.pipe.bars().size(); ++b) {
    const auto& bk = p.pipe.bars()[b];
    const auto i0 = listed.find(bk.n1), i1 = listed.find(bk.n2);
    if (i0 == listed.end() || i1 == listed.end() || bk.n1 == bk.n2) continue;
    const BarOnSegment on = bar_on_segment(p, bk);
    // A rigid zone along the segment is read as the lines read it, straight
    // from the node to the flexible part's end.  An offset that gives the
    // load a moment about its node with no rigid zone to run it along (a
    // girder hung beside its nodes) makes the load on the bar another value
    // than the load on the node at the node itself, which one ordinate per
    // node cannot hold; offsets reaching past a node or past each other
    // leave points of the segment on no part of the bar.  Both are refused
    // rather than read as if the load stood on the node.
    const bool zone0 = on.rigid_zone(0), zone1 = on.rigid_zone(1);
    if (!on.inward() || (!zone0 && on.arm(0, load_comp, p.work.option)) ||
        (!zone1 && on.arm(1, load_comp, p.work.option)))
      return Err{AnalysisError::invalid_input(vlx_text::format(
          "bar {} joins the surface's nodes {} and {} on rigid offsets that give the load a moment about its "
          "node without a rigid zone along the deck to carry it there, or that reach past a node: a surface "
          "cannot read the load standing on it; read that bar with an influence line along it, or leave one "
          "of its nodes out of the surface",
          p.work.bars[bk.bar].id, p.work.nodes[bk.n1].id, p.work.nodes[bk.n2].id))};
    const double n0 = out.line.values[i0->second], n1 = out.line.values[i1->second];
    Plan plan{b, on, 1.0, n0, n1, n0, n1, zone0, zone1, loads.size()};
    double jump = 0.0;
    if (t.kind == Target::Kind::BarForce && t.bar == b) {
      // A force jumps where the load crosses the section by the load's own
      // local component; a section at an end leaves the inside of the bar
      // off the node's ordinate by that jump.
      jump = t.component < 3 ? bk.frame(static_cast<Eigen::Index>(t.component), static_cast<Eigen::Index>(load_comp))
                             : 0.0;
      if (t.xi > 0.0 && t.xi < 1.0) {
        plan.split = t.xi;
      } else if (t.xi == 0.0) {
        plan.v0 += jump;
      } else {
        plan.v1 -= jump;
      }
    }
    plans.push_back(plan);
    const double s = plan.split;
    loads.push_back(OnBar{b, s / 3.0});
    loads.push_back(OnBar{b, 2.0 * s / 3.0});
    if (s < 1.0) {
      loads.push_back(OnBar{b, s});
      loads.push_back(OnBar{b, s + (1.0 - s) / 3.0});
      loads.push_back(OnBar{b, s + 2.0 * (1.0 - s) / 3.0});
    }
    // The flexible part's ends behind rigid zones, read like the lines'
    // points there (add_offset_ends): the load on the bar at its end.
    if (zone0) loads.push_back(OnBar{b, 0.0});
    if (zone1) loads.push_back(OnBar{b, 1.0});
  }
  if (plans.empty()) return out;
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  const std::vector<SpanBar> standing = standing_span_bars(p.work, p.pipe.bars());
  auto read = bar_load_ordinates(p, standing, loads, load_comp, adjoint, stop);
  if (!read) return Err{std::move(read).error()};
  const auto& r = *read;
  // A rigid zone's piece: straight in the load's place, from the node's
  // ordinate to the load at the flexible part's end on the arm.
  auto straight = [](double a, double b) -> std::array<double, 4> {
    return {a, a + (b - a) / 3.0, a + 2.0 * (b - a) / 3.0, b};
  };
  for (const Plan& plan : plans) {
    const auto& bk = p.pipe.bars()[plan.bar];
    BarShape shape;
    shape.origin = p.work.nodes[bk.n1].id;
    shape.extremity = p.work.nodes[bk.n2].id;
    size_t k = plan.first;
    const bool split = plan.split < 1.0;
    const size_t flex = k + (split ? 5 : 2);
    // The load on the bar at a flexible end behind a zone reads the side
    // inside the bar; on the arm it stands outside, across a section there.
    const double jump = t.kind == Target::Kind::BarForce && t.bar == plan.bar && t.component < 3
                            ? bk.frame(static_cast<Eigen::Index>(t.component), static_cast<Eigen::Index>(load_comp))
                            : 0.0;
    double v0 = plan.v0, v1 = plan.v1;
    size_t z = flex;
    if (plan.zone0) {
      v0 = r[z++];
      const double arm = t.kind == Target::Kind::BarForce && t.bar == plan.bar && t.xi == 0.0 ? v0 - jump : v0;
      shape.starts.push_back(0.0);
      shape.pieces.push_back(straight(plan.n0, arm));
    }
    if (plan.zone1) v1 = r[z++];
    const double f0 = plan.on.end_at(0), f1 = plan.on.end_at(1);
    shape.starts.push_back(f0);
    if (split) {
      // The section read with the load on its extremity side; the origin
      // part ends on the other side of the jump.
      const double after = r[k + 2];
      shape.pieces.push_back({v0, r[k], r[k + 1], after - jump});
      shape.starts.push_back(plan.on.at(plan.split));
      shape.pieces.push_back({after, r[k + 3], r[k + 4], v1});
    } else {
      shape.pieces.push_back({v0, r[k], r[k + 1], v1});
    }
    if (plan.zone1) {
      const double arm = t.kind == Target::Kind::BarForce && t.bar == plan.bar && t.xi == 1.0 ? v1 + jump : v1;
      shape.starts.push_back(f1);
      shape.pieces.push_back(straight(arm, plan.n1));
    }
    out.bars.push_back(std::move(shape));
  }
  return out;
}

vlx_base::Result<InfluenceLine, AnalysisError> influence_line_sweep(const vlx_model::Model& model,
                                                                    const InfluenceEffect& effect,
                                                                    const std::vector<int64_t>& load_nodes,
                                                                    size_t load_comp, vlx_base::StopCheck& stop) {
  auto prepared = prepare(model, effect, load_nodes, load_comp, stop);
  if (!prepared) return Err{std::move(prepared).error()};
  auto swept = sweep_values(*prepared, load_nodes, stop);
  if (!swept) return Err{std::move(swept).error()};
  InfluenceLine line;
  line.load_nodes = load_nodes;
  line.values = std::move(swept).value();
  set_abscissae(*prepared, line);
  return line;
}

}  // namespace vlx_analysis::statics
