// Transient heating of a fibre mesh: each fibre is a thermal node exchanging
// heat with its neighbours over the mesh links and with the surroundings over
// its boundary facets (adiabatic, a wall temperature, or gas by convection
// and radiation, each behind a protection resistance).  Explicit finite
// volumes with the EN 1992-1-2 concrete properties at the current
// temperatures; every outer step is cut into sub-steps within the stable
// step of the current field.  Temperatures in degC, steps in s, flows per
// metre of member.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "fiber/material.hpp"
#include "fiber/mesh.hpp"

namespace vlx_fire::thermal {

struct EdgeBc {
  enum class Kind { Adiabatic, Wall, Gas };
  Kind kind = Kind::Adiabatic;
  double t_c = 0.0;         // Wall: surface temperature; Gas: gas temperature
  double alpha_conv = 0.0;  // Gas, W/(m2 K)
  double emissivity = 0.0;  // Gas, resultant
  double resistance = 0.0;  // m2 K/W, 0 for an unprotected face

  static EdgeBc adiabatic() { return {}; }
  static EdgeBc wall(double t_surface_c, double resistance) { return {Kind::Wall, t_surface_c, 0.0, 0.0, resistance}; }
  static EdgeBc gas(double t_gas_c, double alpha_conv, double emissivity, double resistance) {
    return {Kind::Gas, t_gas_c, alpha_conv, emissivity, resistance};
  }
};

struct ThermalError {
  enum class Kind { EdgeCount, InvalidEdge, FieldLength, Temperature, TimeStep, TooManySubsteps, Duration };
  Kind kind = Kind::EdgeCount;
  size_t first = 0, second = 0;  // EdgeCount: expected, got; InvalidEdge/Temperature: index;
                                 // FieldLength: got, fibres; TooManySubsteps: max
  std::string text;              // InvalidEdge; Duration: the duration as given
  std::string message() const;
};

struct StepOutcome {
  size_t substeps = 0;
  double shortest = 0.0;  // s
};

// Scratch vectors of a step, which a caller marching many steps can keep.
struct StepWork {
  std::vector<double> lambda, q, g, inv_cap;
};

class ThermalSolver {
 public:
  // One condition per polygon edge, checked edge by edge.
  static vlx_base::Result<ThermalSolver, ThermalError> make(const vlx_fiber::mesh::FiberMesh& mesh,
                                                           const vlx_fiber::material::FireMaterial& material,
                                                           std::vector<EdgeBc> edge_bcs);

  // The stable sub-step of this field (cfl_safety times the smallest
  // rho c_p A / G over the fibres; +inf when no fibre conducts).
  vlx_base::Result<double, ThermalError> stable_dt(const std::vector<double>& temps) const;
  double stable_dt_unchecked(const std::vector<double>& temps, const std::vector<double>& conductivities) const;
  // Advances `temps` in place by dt seconds.  Every check precedes any
  // change, except TooManySubsteps, which leaves the sub-steps taken.
  vlx_base::Result<StepOutcome, ThermalError> step(std::vector<double>& temps, double dt) const;
  vlx_base::Result<StepOutcome, ThermalError> step(std::vector<double>& temps, double dt, StepWork& work) const;

  const std::vector<EdgeBc>& edge_bcs() const { return edge_bcs_; }
  double cfl_safety = 0.9;
  size_t max_substeps = 1000000;

 private:
  ThermalSolver(const vlx_fiber::mesh::FiberMesh& mesh, const vlx_fiber::material::FireMaterial& material,
                std::vector<EdgeBc> bcs)
      : edge_bcs_(std::move(bcs)), mesh_(&mesh), material_(&material) {}
  std::vector<EdgeBc> edge_bcs_;
  const vlx_fiber::mesh::FiberMesh* mesh_;
  const vlx_fiber::material::FireMaterial* material_;
};

}  // namespace vlx_fire::thermal
