// The structural fire analysis of a frame: every heated bar ("fire bar")
// gets, iteration after iteration, a stiffness and a free thermal
// deformation integrated along it over its integration stations (Simpson's
// rule on each of eight equal pieces), each station a hot section whose
// rigidities are the E-weighted integrals of its fibres at their own current
// moduli; the whole model is then solved linearly.  Each fire bar is also
// checked at the recovery abscissa (its reported state), both ends and,
// under loads along the bar, the abscissae of its extreme moments.  At every
// station the fibres are strained by plane sections under the forces there,
// and their moduli are updated by the secant of the hot laws or by the laws
// linearised at that strain (a Newton step; a fibre without tangent
// stiffness then carries its stress as a constant) until the station is
// close to balance, on secants after that.  The loop ends when, in one
// iteration, every station of every fire bar has stable moduli and fibre
// stresses that balance its forces; a station whose forces no fibre state
// can carry stops the loop with the failure it meets (a singular rigidity, a
// dead section, no convergence).
//
// The bar forces of the linear solve and the section's resultants are taken
// about one line, the bar's axis (the origin of the section frame):
// sum sigma A = N, sum sigma A y = -Mz and sum sigma A z = +My.  The hot
// centroid (yc, zc) moves off the axis as fibres heat, crack and yield; the
// couple of the axial force about it and the axis strain of the hot plane
// enter each bar's free strain at the forces of the previous solve.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "fiber/material.hpp"
#include "fiber/mesh.hpp"
#include "fiber/section.hpp"
#include "fiber/steel_fire.hpp"
#include "model/model.hpp"

namespace vlx_fire {

struct NewtonOptions {
  size_t periode = 5;  // every periode-th update takes the secant, the others the linearised law
  size_t max_iterations = 200;
  double tol_modulus = 1e-10;
  double tol_force = 1e-9;
  double recovery_xi = 0.5;  // where each fire bar's reported state is taken
  double eps_dead = 1e-14;   // tensile dead band of the concrete
};

}  // namespace vlx_fire

namespace vlx_fire::newton {

// A steel point fibre: reinforcement or tendon.  It carries tension.
struct RebarFiber {
  double y = 0.0, z = 0.0;  // local section frame, m
  double area = 0.0;
  vlx_fiber::steel_fire::SteelFireMaterial material;
  double temp_c = 0.0;
};

// One heated bar; mesh and material are borrowed for the call.  The mesh
// plane is the bar's local section frame.
struct FireBar {
  int64_t bar = 0;
  const vlx_fiber::mesh::FiberMesh* mesh = nullptr;
  const vlx_fiber::material::FireMaterial* material = nullptr;
  std::vector<double> temps_c;  // one per mesh fibre, degC
  std::vector<RebarFiber> rebar;
};

// The converged state of one fire bar, tension-positive.
struct FireBarState {
  int64_t bar = 0;
  vlx_fiber::section::CompositeSection section;  // of the converged iteration
  double eps_xx = 0.0;                           // total strain at the bar's axis (y = z = 0)
  double theta_z = 0.0;                          // d eps / dy
  double theta_y = 0.0;                          // d eps / dz
  std::vector<double> fiber_strain, fiber_stress, fiber_modulus;
  std::vector<double> steel_strain, steel_stress, steel_modulus;
  double n = 0.0, mz = 0.0, my = 0.0;  // sum sigma A, sum sigma A y, sum sigma A z (about the axis)
};

struct FireSolution {
  vlx_analysis::statics::CaseResult case_result;  // non-superposable
  std::vector<FireBarState> bar_states;  // in the order of the fire bars
  size_t iterations = 0;                 // linear solves performed
};

struct FireError {
  enum class Kind {
    CaseCount,
    Cables,
    UnknownBar,
    DuplicateBar,
    VariableSection,
    FieldLength,
    FiberTemperature,
    RebarTemperature,
    ThermalLoadOnFireBar,
    BadOptions,
    Section,
    SingularRigidity,
    Kernel,
    NotConverged,
    NoForces,
    RebarOutside,
    Mechanism,
    AxialCapacity,
    RebarInput,
    Slender,
    PlainConcrete,
  };
  Kind kind = Kind::CaseCount;
  int64_t bar = 0;
  size_t count = 0;  // CaseCount, Cables, NotConverged; FieldLength: entries; temperatures: fibre index
  size_t fibers = 0;  // FieldLength
  std::string text;   // BadOptions; RebarInput: what is wrong
  double y = 0.0, z = 0.0;  // RebarOutside: where the fibre lies
  double at = 0.0;          // Mechanism, AxialCapacity: distance along the bar, m
  double value = 0.0;       // Mechanism: the moment the loads need; AxialCapacity, Slender: the axial force
  double capacity = 0.0;    // Mechanism: the moment the section carries at most; AxialCapacity: the squash load;
                            // Slender: the critical load
  double tension = 0.0;     // AxialCapacity: the axial force the section's steel carries at most in tension
  std::variant<std::monostate, vlx_fiber::section::SectionError, vlx_analysis::AnalysisError> inner;

  std::string message() const;
};

// The model is read, never changed.  A stop asked between two iterations (or
// inside a linear solve) ends the call with the kernel's interruption error.
vlx_base::Result<FireSolution, FireError> solve_fire(const vlx_model::Model& model, const std::vector<FireBar>& bars,
                                                     const NewtonOptions& options,
                                                     vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_fire::newton
