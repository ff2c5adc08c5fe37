// The cable path: the response is nonlinear in the factors (catenary cables
// coupled with the frame), so every pass is linearised about a freshly
// re-analysed equilibrium.  One base case carries the loads that are not
// unknowns; each measurement is a cold start of the cable statics; the
// sensitivities come from one factorisation of the coupled tangent per pass
// (its ordering analysed at the first) and one back-substitution per unknown.
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include <Eigen/Core>

#include "analysis/cable_static/cable_state.hpp"
#include "analysis/reglage/cable_work.hpp"
#include "analysis/residual_check.hpp"
#include "analysis/statics/recovery.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/sparse_build.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "cable/projection.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::reglage {

using vlx_base::Err;
using vlx_base::Result;
using E = ReglageError;
namespace cs = cable_static;
using OK = RegObservable::Kind;

namespace {

E analysis_failure(AnalysisError e) { return E::linear_analysis(std::move(e)); }

// Gathers the bar's 12 entries from the full layout, first the six of node n1 and then those of
// n2, in the order recover_bar_forces expects.
vlx_elements::Vec12 bar_disp(const std::vector<double>& du, const vlx_assembly::BarKinematics& b) {
  vlx_elements::Vec12 d{};
  for (int c = 0; c < 6; ++c) {
    d[c] = du[6 * b.n1 + c];
    d[6 + c] = du[6 * b.n2 + c];
  }
  return d;
}

}  // namespace

// Writes the factors into a model that already holds the base case. The two kinds of unknown
// differ: for a cable x is an increment, so a base of 50 and x = 0.2 give 50.2, while for a case x
// is a multiplier, so a force of 2 with x = 3 becomes 6.
void CableWork::apply(vlx_model::Model& m, const std::vector<double>& x) const {
  auto& loads = m.load_cases.front().loads;
  // Cuts the case back to the base loads, so that forces from an earlier call cannot pile up.
  loads.resize(base_loads);
  const auto& units = in.compiled_unknowns;
  for (size_t k = 0; k < units.size(); ++k) {
    const auto& u = units[k];
    if (u.kind == RegUnknown::Kind::CableL0) {
      m.cable_elements[u.position].l0 = u.base + x[k];
      continue;
    }
    for (const auto& l : in.model.load_cases[u.position].loads) {
      const auto* f = std::get_if<vlx_model::NodalForce>(&l);
      if (!f) continue;
      vlx_model::NodalForce s = *f;
      s.fx *= x[k];
      s.fy *= x[k];
      s.fz *= x[k];
      s.mx *= x[k];
      s.my *= x[k];
      s.mz *= x[k];
      loads.push_back(s);
    }
  }
}

// Works on a copy, so the working model keeps its base values. On success both state and observed
// are replaced, and sensitivities reads them later; on failure both keep their former content.
Result<std::vector<double>, E> CableWork::measure(const std::vector<double>& x) {
  vlx_model::Model m = working;
  apply(m, x);
  auto st = cs::solve_cable_static_impl(m, in.options.cable_statics, nullptr, *in.stop);
  if (!st) {
    // An interruption is kept apart from a failed equilibrium, so a caller can tell a requested
    // stop from a cable problem.
    if (st.error().kind() == cs::CableStaticError::Kind::Interrupted) return Err{E::interrupted()};
    return Err{E::cable_equilibrium(std::move(st).error())};
  }
  state = std::move(st).value();
  const auto& c = state.results.cases.front();
  std::vector<double> y;
  y.reserve(in.compiled_targets.size());
  // The values follow the order of the compiled targets, as do the rows and floors of
  // sensitivities.
  for (const auto& t : in.compiled_targets) {
    switch (t.observable) {
      case OK::Displacement: y.push_back(c.u_full[t.slot]); break;
      case OK::Reaction: y.push_back(c.reactions[t.slot]); break;
      case OK::BarForce: y.push_back(c.bar_forces.f_local(t.slot)[t.component]); break;
      case OK::CableTension: y.push_back(state.cable_forces[t.slot].h); break;
    }
  }
  observed = y;
  return y;
}

// Linearises about the state left by the last successful measure, which must therefore have been
// called with the same x. Each column of b holds the load rate of one unknown, the tangent turns
// it into displacement rates, and these are then turned into the rate of each target.
Result<Linearised, E> CableWork::sensitivities(const std::vector<double>& x) {
  vlx_model::Model m = working;
  apply(m, x);
  const auto& u_state = state.results.cases.front().u_full;
  auto cables = cs::eval_cables_at_state(m.cable_elements, index, cs::node_coords(m), u_state,
                                         in.options.cable_statics.catenary);
  if (!cables) return Err{E::cable_equilibrium(cs::CableStaticError::cable(cables.error().id, cables.error().error))};
  const auto triplets = cs::cable_state_tangent_triplets(k, *cables, rotations, map);
  auto kt = vlx_assembly::build_square(map.n_free, triplets);
  if (!kt) return Err{analysis_failure(AnalysisError(std::move(kt).error()))};
  if (auto st = tangent.update(*kt); !st.ok()) return Err{analysis_failure(AnalysisError(std::move(st).error()))};

  const auto& units = in.compiled_unknowns;
  const size_t nu = units.size(), nf = map.n_free;
  // One column per unknown, then the two probes of the state's rounding.
  const size_t nc = nu + 2;
  // With three unknowns, columns 0 to 2 belong to them and columns 3 and 4 to the probes. Starting
  // from zero matters because the loops below leave out some entries.
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(nf), static_cast<Eigen::Index>(nc));
  {
    const auto probes = cs::floor_probes(state.residual_floor);
    for (size_t p = 0; p < 2; ++p)
      for (size_t e = 0; e < nf && e < probes[p].size(); ++e)
        b(static_cast<Eigen::Index>(e), static_cast<Eigen::Index>(nu + p)) = probes[p][e];
  }
  std::vector<double> full(map.n_full());
  for (size_t j = 0; j < nu; ++j) {
    const auto col = static_cast<Eigen::Index>(j);
    if (units[j].kind == RegUnknown::Kind::CaseFactor) {
      // The applied load is linear in a case factor, so its rate is the unscaled load vector of
      // the case, whatever x is.
      const auto& rhs = templates[j].rhs;
      for (size_t e = 0; e < nf; ++e) b(static_cast<Eigen::Index>(e), col) = rhs[e];
      continue;
    }
    const auto& c = (*cables)[units[j].position];
    cs::cable_l0_rhs_full(full, c.n1, c.n2, c.forces, rotations, m.cable_elements[units[j].position].w);
    for (size_t i = 0; i < full.size(); ++i) {
      if (full[i] == 0.0) continue;
      // Entries at DOFs without an equation cannot move the structure and are dropped here; the
      // reaction part below brings in their direct effect.
      if (auto e = map.equation(i)) b(static_cast<Eigen::Index>(*e), col) = full[i];
    }
  }
  // Eigen stores b column by column, so its data is nc right-hand sides of length nf in a row; the
  // solutions overwrite them.
  tangent.solve_in_place(std::span<double>(b.data(), static_cast<size_t>(b.size())), nc);

  bool any_reaction = false;
  // Reaction rates need a sweep over all bars and cables for each column, so it is done only when
  // some target asks for one.
  for (const auto& t : in.compiled_targets) any_reaction |= t.observable == OK::Reaction;

  const auto& targets = in.compiled_targets;
  Linearised out{Rows(targets.size(), std::vector<double>(nu, 0.0)), std::vector<double>(targets.size(), 0.0)};
  for (size_t j = 0; j < nc; ++j) {
    const Eigen::VectorXd sol = b.col(static_cast<Eigen::Index>(j));
    // The imposed list is empty because imposed displacements do not vary with the unknowns, so
    // their rate is zero.
    const auto du = statics::scatter_full_displacements(map, rotations, sol, {});
    // A probe is a load at the free equations alone, of no unknown.
    const bool probe = j >= nu;
    // These values are placeholders for a probe, which has no entry in units or templates. The
    // probe flag must be tested before either is indexed with j.
    const RegUnknown::Kind kind = probe ? RegUnknown::Kind::CaseFactor : units[j].kind;
    const size_t position = probe ? 0 : units[j].position;
    std::vector<double> dr;
    // A reaction rate is the rate of the internal forces at the node less that of the load applied
    // there. The bars and cables supply the first part, the unknown itself the second.
    if (any_reaction) {
      dr.assign(map.n_full(), 0.0);
      for (const auto& bar : bars) {
        const auto rec = statics::recover_bar_forces(bar, bar_disp(du, bar));
        for (int c = 0; c < 6; ++c) {
          dr[6 * bar.n1 + c] += rec.g[c];
          dr[6 * bar.n2 + c] += rec.g[6 + c];
        }
      }
      for (const auto& c : *cables) {
        const auto kn = c.forces.k_node();
        for (int r = 0; r < 3; ++r) {
          double f = 0.0;
          // Only the relative movement of the two ends strains the cable, and the resulting force
          // enters the ends with opposite signs, so this part sums to zero over the cable.
          for (int s = 0; s < 3; ++s) f += kn[r][s] * (du[6 * c.n1 + s] - du[6 * c.n2 + s]);
          dr[6 * c.n1 + r] += f;
          dr[6 * c.n2 + r] -= f;
        }
      }
      if (kind == RegUnknown::Kind::CableL0) {
        const auto& c = (*cables)[position];
        const auto rates = c.forces.planar.d_dl0();
        const auto& e = c.forces.e_h;
        const double w = m.cable_elements[position].w;
        // Adds the change of the end forces at fixed node positions, which the displacement term
        // cannot contain. The two ends do not cancel vertically: with f1 = (1, 0, 5) and w = 2 the
        // first node gets (-1, 0, -5) and the second (1, 0, 7), a net 2, equal to w.
        const double f1[3] = {rates.dh * e[0], rates.dh * e[1], rates.dh * e[2] + rates.dv1};
        for (int r = 0; r < 3; ++r) dr[6 * c.n1 + r] -= f1[r];
        for (int r = 0; r < 3; ++r) dr[6 * c.n2 + r] += f1[r] + (r == 2 ? w : 0.0);
      } else if (!probe) {
        const auto& f = templates[j].full;
        for (size_t i = 0; i < dr.size(); ++i) dr[i] -= f[i];
      }
    }
    for (size_t i = 0; i < targets.size(); ++i) {
      const auto& t = targets[i];
      double v = 0.0;
      switch (t.observable) {
        case OK::Displacement: v = du[t.slot]; break;
        case OK::Reaction: v = dr[t.slot]; break;
        case OK::BarForce:
          // The unknowns change only nodal forces and cables in apply, so the bar's end loads stay
          // constant and the elastic end forces carry the whole rate.
          v = statics::recover_bar_forces(bars[t.slot], bar_disp(du, bars[t.slot])).f_e[t.component];
          break;
        case OK::CableTension: {
          const auto& c = (*cables)[t.slot];
          const auto& pl = c.forces.planar;
          const auto p = vlx_cable::kernel::projection(pl.h, pl.v1, pl.l0, pl.ea, pl.w);
          // Solves the symmetric 2x2 system that links the end force rates to the span changes dlx
          // and dlz, keeping only the first unknown. For f11 = 2, f12 = 1, f22 = 3, dlx = 4 and
          // dlz = 2, det is 5 and the rate is (12 - 2) / 5 = 2.
          const double det = p.f11 * p.f22 - p.f12 * p.f12;
          const auto& e = c.forces.e_h;
          const double dlx = (du[6 * c.n2] - du[6 * c.n1]) * e[0] + (du[6 * c.n2 + 1] - du[6 * c.n1 + 1]) * e[1];
          const double dlz = du[6 * c.n2 + 2] - du[6 * c.n1 + 2];
          v = (p.f22 * dlx - p.f12 * dlz) / det;
          // When the unknown belongs to this very cable, part of the span change comes straight
          // from l0 and not from force, so that part is subtracted. Other cables feel the unknown
          // through the displacements alone.
          if (kind == RegUnknown::Kind::CableL0 && position == t.slot)
            v += -(p.f22 * p.dlx_dl0 - p.f12 * p.dlz_dl0) / det;
          break;
        }
      }
      // Probe columns never enter the rows; each target keeps the larger magnitude of the two as
      // its floor.
      if (probe)
        out.floors[i] = std::max(out.floors[i], std::fabs(v));
      else
        out.rows[i][j] = v;
    }
  }
  constexpr double eps = std::numeric_limits<double>::epsilon();
  // Adds the rounding of the measured value itself, so a target that hardly reacts to the probes
  // still gets a floor in proportion to its size.
  for (size_t i = 0; i < targets.size() && i < observed.size(); ++i)
    out.floors[i] += kRoundingUlps * eps * std::fabs(observed[i]);
  return out;
}


// Builds once what stays the same over all passes: index, DOF map, rotations, bars, elastic
// stiffness and unit loads. The first failing step ends it with that step's error.
Result<CableWork, ReglageError> CableWork::prepare(const PathInput& in) {
  const auto& model = in.model;
  std::vector<bool> is_template(model.load_cases.size(), false);
  for (const auto& u : in.compiled_unknowns)
    if (u.kind == RegUnknown::Kind::CaseFactor) is_template[u.position] = true;
  std::optional<size_t> base;
  uint64_t base_count = 0;
  for (size_t c = 0; c < is_template.size(); ++c) {
    if (is_template[c]) continue;
    ++base_count;
    if (!base) base = c;
  }
  // Every case that is not scaled by an unknown counts as a base case, and one at most is allowed.
  // Four cases with two factors leave two and are refused; three cases with two factors leave one.
  if (base_count >= 2) return Err{E::cases_left(base_count)};

  CableWork w{in, model.clone_without_cases(), 0, {}, {}, {}, {}, {}, {}, {}, {}};
  auto index = vlx_model::validate(model);
  if (!index) return Err{analysis_failure(AnalysisError(std::move(index).error()))};
  w.index = std::move(index).value();
  auto map = vlx_assembly::DofMap::build(model, w.index);
  if (!map) return Err{analysis_failure(AnalysisError(std::move(map).error()))};
  w.map = std::move(map).value();
  w.rotations = vlx_assembly::node_rotations(model, w.index);
  auto bars = vlx_assembly::bar_kinematics(model, w.index, w.rotations);
  if (!bars) return Err{analysis_failure(AnalysisError(std::move(bars).error()))};
  w.bars = std::move(bars).value();
  auto springs = vlx_assembly::elastic_springs(model, w.index);
  if (!springs) return Err{analysis_failure(AnalysisError(std::move(springs).error()))};
  auto k = vlx_assembly::assemble_stiffness(w.bars, w.map, *springs);
  if (!k) return Err{analysis_failure(AnalysisError(std::move(k).error()))};
  w.k = std::move(k).value();
  // Sized by unknowns so that templates[j] matches unknown j. Slots of cable unknowns stay empty
  // and must not be read.
  w.templates.resize(in.compiled_unknowns.size());
  for (size_t j = 0; j < in.compiled_unknowns.size(); ++j) {
    const auto& u = in.compiled_unknowns[j];
    if (u.kind != RegUnknown::Kind::CaseFactor) continue;
    auto lv = vlx_assembly::assemble_loads(model.load_cases[u.position], w.index, w.bars, w.map, w.rotations);
    if (!lv) return Err{analysis_failure(AnalysisError(std::move(lv).error()))};
    w.templates[j] = std::move(lv).value();
  }
  if (base) {
    const auto& bc = model.load_cases[*base];
    w.working.load_cases.push_back({bc.id, bc.name, bc.loads});
  } else {
    // An empty case stands in when no base is left, because apply and measure both use the front
    // case.
    w.working.load_cases.push_back({1, std::nullopt, {}});
  }
  // Taken before apply has appended anything, as this is the length it cuts back to.
  w.base_loads = w.working.load_cases.front().loads.size();
  return w;
}

Result<ReglageResults, ReglageError> solve_cable_path(const PathInput& in) {
  auto prepared = CableWork::prepare(in);
  if (!prepared) return Err{std::move(prepared).error()};
  CableWork& w = *prepared;
  // The measurement at zero factors must come first: it gives the loop its starting values and
  // fills the state that the first sensitivities call needs.
  auto y0 = w.measure(std::vector<double>(in.compiled_unknowns.size(), 0.0));
  if (!y0) return Err{std::move(y0).error()};
  PassSteps steps;
  // Both steps refer to the same w, so a measurement made by the loop is the state the next
  // linearisation uses.
  steps.sensitivities = [&](const std::vector<double>& x) { return w.sensitivities(x); };
  steps.measure = [&](const std::vector<double>& x) { return w.measure(x); };
  auto out = outer_loop(in, std::move(y0).value(), steps);
  if (!out) return out;
  // Moved out only after the loop has finished, since the steps still read it until then.
  out->state = std::move(w.state);
  return out;
}

}  // namespace vlx_analysis::reglage
