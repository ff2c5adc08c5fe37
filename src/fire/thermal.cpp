/*
 * Marches a fibre temperature field explicitly in time. ThermalSolver::make checks the edge
 * conditions, and step then repeats one pass until dt is used up: properties at the current
 * temperatures, heat flows over links and facets, a sub-step length from the summed conductances,
 * and the update. The solver keeps only pointers to the mesh and material, so both must outlive
 * it. The scratch vectors live in StepWork, outside the solver, which lets step stay const.
 */
#include "fire/thermal.hpp"

#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>

#include "base/panic.hpp"
#include "fire/concrete_thermal.hpp"
#include "text/format.hpp"

namespace vlx_fire::thermal {

using vlx_base::Err;

std::string ThermalError::message() const {
  switch (kind) {
    case Kind::EdgeCount:
      return vlx_text::format("expected one boundary condition per polygon edge ({}), got {}", first, second);
    case Kind::InvalidEdge:
      return vlx_text::format("invalid boundary condition on edge {}: {}", first, text);
    case Kind::FieldLength:
      return vlx_text::format("temperature field has {} entries for a mesh of {} fibers", first, second);
    case Kind::Temperature:
      return vlx_text::format("temperature of fiber {} is non-finite or below absolute zero", first);
    case Kind::TimeStep:
      return "time step must be finite and > 0";
    case Kind::TooManySubsteps:
      return vlx_text::format("CFL sub-stepping exceeded max_substeps = {}", first);
    case Kind::Duration:
      return vlx_text::format("heating duration_min = {} must be finite and >= 0", text);
  }
  return {};
}

namespace {

// The strict bound matches the 273 offset in gas_surface, so an accepted temperature is a positive
// absolute one there.
bool above_zero_k(double t) { return std::isfinite(t) && t > -273.0; }
bool non_negative(double v) { return std::isfinite(v) && v >= 0.0; }

ThermalError invalid(size_t edge, const char* text) {
  return ThermalError{ThermalError::Kind::InvalidEdge, edge, 0, text};
}

}  // namespace

vlx_base::Result<ThermalSolver, ThermalError> ThermalSolver::make(const vlx_fiber::mesh::FiberMesh& mesh,
                                                                 const vlx_fiber::material::FireMaterial& material,
                                                                 std::vector<EdgeBc> edge_bcs) {
  const size_t edges = mesh.polygon.size();
  // Facets look up their condition by edge number, so a shorter list would be read past its end.
  if (edge_bcs.size() != edges) return Err(ThermalError{ThermalError::Kind::EdgeCount, edges, edge_bcs.size(), {}});
  for (size_t k = 0; k < edge_bcs.size(); ++k) {
    const EdgeBc& b = edge_bcs[k];
    // An adiabatic edge is not checked, because its other fields are never read.
    if (b.kind == EdgeBc::Kind::Wall) {
      if (!above_zero_k(b.t_c)) return Err(invalid(k, "wall temperature must be finite and above absolute zero"));
      if (!non_negative(b.resistance)) return Err(invalid(k, "protection resistance must be finite and >= 0"));
    } else if (b.kind == EdgeBc::Kind::Gas) {
      if (!above_zero_k(b.t_c)) return Err(invalid(k, "gas temperature must be finite and above absolute zero"));
      if (!non_negative(b.alpha_conv)) return Err(invalid(k, "convection coefficient must be finite and >= 0"));
      if (!(std::isfinite(b.emissivity) && b.emissivity >= 0.0 && b.emissivity <= 1.0))
        return Err(invalid(k, "resultant emissivity must be in [0, 1]"));
      if (!non_negative(b.resistance)) return Err(invalid(k, "protection resistance must be finite and >= 0"));
    }
  }
  // The constructor is private, so building a solver from a list of conditions has to pass the
  // checks above.
  return ThermalSolver(mesh, material, std::move(edge_bcs));
}

namespace {

// The conductance of a link: its two half-distances in series,
// facet / (d/2 (1/lambda_i + 1/lambda_j)), written with one division.
double link_conductance(const vlx_fiber::mesh::MeshLink& l, const std::vector<double>& lambda) {
  const double a = lambda[l.i], b = lambda[l.j];
  // With equal conductivities this reduces to facet * lambda / distance: facet 0.01, distance 0.02
  // and both lambdas 2 give 0.04 / 0.04 = 1.
  return l.facet * a * b / (0.5 * l.distance * (a + b));
}

// rho c_p A of a fibre, J/K per metre of bar.
double heat_capacity(const vlx_fiber::material::FireMaterial& mat, double t, double area) {
  return concrete_density(mat.rho_20, t) * concrete_specific_heat(mat.moisture_pct, t) * area;
}

// The surface temperature (K) of a gas facet behind P = d / lambda + R:
// alpha (Tg - Ts) + es (Tg^4 - Ts^4) = (Ts - Tf) / P, by Newton unless es = 0.
double gas_surface(const EdgeBc& b, double t_fibre, double p) {
  const double tg = b.t_c + 273.0, tf = t_fibre + 273.0, es = b.emissivity * 5.67e-8;
  // Collecting the known terms in r and the linear factors in s turns the balance into s ts + es
  // ts^4 = r.
  const double r = b.alpha_conv * tg + es * tg * tg * tg * tg + tf / p;
  const double s = b.alpha_conv + 1.0 / p;
  // Exact when es = 0. Otherwise it lies above the root, since the radiation term is left out, and
  // the left side is convex for positive ts, so Newton comes down to the root from one side.
  double ts = r / s;
  if (es != 0.0) {
    for (int it = 0; it < 200; ++it) {
      const double fval = s * ts + es * ts * ts * ts * ts - r;
      const double corr = fval / (4.0 * es * ts * ts * ts + s);
      ts -= corr;
      if (std::abs(corr) <= 1e-15 * std::max(std::abs(ts), 1e-300)) break;
    }
  }
  return ts;
}

// The stable sub-step: cfl over the largest G / (rho c_p A); +inf when no
// fibre conducts, NaN ratios never win.
double stable_from(const std::vector<double>& g, const std::vector<double>& inv_cap, double cfl) {
  double fastest = 0.0;
  for (size_t i = 0; i < g.size(); ++i) {
    if (!(g[i] > 0.0)) continue;
    const double r = g[i] * inv_cap[i];
    if (r > fastest) fastest = r;
  }
  // The fastest fibre sets the step for the whole field: G = 2 W/K against a capacity of 1000 J/K
  // gives 0.9 * 500 = 450 s at a cfl of 0.9.
  return fastest > 0.0 ? cfl / fastest : std::numeric_limits<double>::infinity();
}

}  // namespace

double ThermalSolver::stable_dt_unchecked(const std::vector<double>& temps,
                                          const std::vector<double>& lambda) const {
  const auto& m = *mesh_;
  const size_t n = m.areas.size();
  std::vector<double> inv_cap(n), g(n, 0.0);
  for (size_t i = 0; i < n; ++i) inv_cap[i] = 1.0 / heat_capacity(*material_, temps[i], m.areas[i]);
  for (const auto& l : m.links) {
    const double c = link_conductance(l, lambda);
    g[l.i] += c;
    g[l.j] += c;
  }
  for (const auto& f : m.boundary_facets) {
    const EdgeBc& b = edge_bcs_[f.edge];
    if (b.kind == EdgeBc::Kind::Adiabatic) continue;
    // For a gas edge this leaves out the surface exchange in series, which could only lower the
    // conductance, so the resulting step errs on the short side.
    g[f.fibre] += f.facet / (f.distance / lambda[f.fibre] + b.resistance);
  }
  return stable_from(g, inv_cap, cfl_safety);
}

namespace {

std::optional<ThermalError> check_field(const std::vector<double>& temps, size_t fibres) {
  // The length comes first because the later loops index temps by fibre number.
  if (temps.size() != fibres) return ThermalError{ThermalError::Kind::FieldLength, temps.size(), fibres, {}};
  for (size_t i = 0; i < temps.size(); ++i)
    if (!above_zero_k(temps[i])) return ThermalError{ThermalError::Kind::Temperature, i, 0, {}};
  return std::nullopt;
}

}  // namespace

vlx_base::Result<double, ThermalError> ThermalSolver::stable_dt(const std::vector<double>& temps) const {
  // The unchecked variant indexes the field and divides by capacities taken from it, so the check
  // has to come before it.
  if (auto e = check_field(temps, mesh_->areas.size())) return Err(*e);
  std::vector<double> lambda(temps.size());
  for (size_t i = 0; i < temps.size(); ++i)
    lambda[i] = concrete_conductivity(material_->upper_conductivity, temps[i]);
  return stable_dt_unchecked(temps, lambda);
}

vlx_base::Result<StepOutcome, ThermalError> ThermalSolver::step(std::vector<double>& temps, double dt) const {
  StepWork work;
  return step(temps, dt, work);
}

vlx_base::Result<StepOutcome, ThermalError> ThermalSolver::step(std::vector<double>& temps, double dt,
                                                                StepWork& work) const {
  if (!(std::isfinite(dt) && dt > 0.0)) return Err(ThermalError{ThermalError::Kind::TimeStep, 0, 0, {}});
  // cfl_safety is a public field that can change after make, so it is tested on each call. A bad
  // value panics instead of returning an error.
  if (!(cfl_safety > 0.0 && cfl_safety <= 1.0))
    vlx_base::panic(vlx_text::format("cfl_safety must be in (0, 1], got {}", cfl_safety));
  const auto& m = *mesh_;
  const size_t n = m.areas.size();
  if (auto e = check_field(temps, n)) return Err(*e);

  // One pass per sub-step gives each fibre its heat flow q and its total
  // conductance g, with the arithmetic of stable_dt_unchecked, so the first
  // sub-step of a field is exactly its stable step.
  std::vector<double>&lambda = work.lambda, &q = work.q, &g = work.g, &inv_cap = work.inv_cap;
  lambda.resize(n);
  q.resize(n);
  g.resize(n);
  inv_cap.resize(n);
  // The stable step of the field as given already tells how many sub-steps
  // dt needs: a dt beyond max_substeps of them is refused before any is taken.
  for (size_t i = 0; i < n; ++i) lambda[i] = concrete_conductivity(material_->upper_conductivity, temps[i]);
  if (dt > stable_dt_unchecked(temps, lambda) * static_cast<double>(max_substeps))
    return Err(ThermalError{ThermalError::Kind::TooManySubsteps, max_substeps, 0, {}});
  double remaining = dt, shortest = std::numeric_limits<double>::infinity();
  size_t k = 0;
  while (true) {
    // Still needed after the estimate above: the properties follow the temperatures, so the stable
    // step can shrink during the march.
    if (k == max_substeps) return Err(ThermalError{ThermalError::Kind::TooManySubsteps, max_substeps, 0, {}});
    for (size_t i = 0; i < n; ++i) {
      lambda[i] = concrete_conductivity(material_->upper_conductivity, temps[i]);
      inv_cap[i] = 1.0 / heat_capacity(*material_, temps[i], m.areas[i]);
      // q and g are sums, and work may still hold those of an earlier sub-step or call, so they
      // restart from zero.
      q[i] = 0.0;
      g[i] = 0.0;
    }
    for (const auto& l : m.links) {
      const double c = link_conductance(l, lambda);
      // Positive when j is the hotter fibre. The same flow is added to one fibre and taken from
      // the other, so links move heat without creating any.
      const double flow = (temps[l.j] - temps[l.i]) * c;
      q[l.i] += flow;
      q[l.j] -= flow;
      g[l.i] += c;
      g[l.j] += c;
    }
    for (const auto& f : m.boundary_facets) {
      const EdgeBc& b = edge_bcs_[f.edge];
      if (b.kind == EdgeBc::Kind::Adiabatic) continue;
      const size_t i = f.fibre;
      // Resistance from the fibre centre to the exposed side, per unit of facet: the concrete in
      // between plus the protection layer.
      const double p = f.distance / lambda[i] + b.resistance;
      g[i] += f.facet / p;
      // Both flows cross the same p. A wall gives its temperature directly; a gas edge has its
      // surface temperature solved first, and the 273 brings that back to degC.
      if (b.kind == EdgeBc::Kind::Wall)
        q[i] += (b.t_c - temps[i]) * f.facet / p;
      else
        q[i] += (gas_surface(b, temps[i], p) - 273.0 - temps[i]) * f.facet / p;
    }
    const double dts = stable_from(g, inv_cap, cfl_safety);
    // The last sub-step takes exactly what is left, so remaining reaches 0 without a rounding
    // residue. With dt = 10 and a stable step staying at 4, the sub-steps are 4, 4 and 2: k ends
    // at 3 and shortest at 2. An infinite stable step gives a single sub-step.
    const double h = remaining <= dts ? remaining : dts;
    // Temperatures change only after every flow is summed, so all flows of a sub-step come from
    // the same field.
    for (size_t i = 0; i < n; ++i)
      if (q[i] != 0.0) temps[i] += q[i] * h * inv_cap[i];
    shortest = std::min(shortest, h);
    remaining -= h;
    ++k;
    if (remaining <= 0.0) break;
  }
  return StepOutcome{k, shortest};
}

}  // namespace vlx_fire::thermal
