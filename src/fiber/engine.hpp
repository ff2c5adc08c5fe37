// The fibre section engine: resultants and tangent of a list of point fibres
// under a plane strain field eps = (eps0 + theta_z*y) + theta_y*z, the strain
// plane that carries given (N, Mz, My), axial equilibrium at fixed
// curvatures, moment-curvature traces and the N-My-Mz interaction curve at a
// constant axial force.  Resultants are ordered (N, Mz, My) about the
// section origin, tension positive; the tangent's columns are (eps0,
// theta_z, theta_y).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/stop.hpp"
#include "fiber/ambient.hpp"
#include "base/small_lu.hpp"

namespace vlx_fiber::engine {

using ambient::AmbientLaw;

struct SectionFiber {
  double y = 0.0, z = 0.0, area = 0.0;
  uint64_t law = 0;
};

struct StrainPlane {
  double eps0 = 0.0, theta_y = 0.0, theta_z = 0.0;
};

struct SectionResultants {
  double n = 0.0, mz = 0.0, my = 0.0;
};

using Tangent = std::array<double, 9>;  // rows (N, Mz, My), columns (eps0, theta_z, theta_y)

struct EngineOptions {
  uint64_t max_iterations = 400;
  double tol_rel = 1e-12;
  uint64_t max_backtracks = 30;
  double eps_ref = 1e-3;
};

struct AxialOptions {
  uint64_t max_iterations = 200;
  double bracket_half_width0 = 1e-6;
  double bracket_half_width_max = 1.0;
};

struct PlaneSolution {
  StrainPlane plane;
  SectionResultants s;
  Tangent k{};
  uint64_t iterations = 0;
};

struct AxialSolution {
  StrainPlane plane;
  SectionResultants s;
  uint64_t iterations = 0;
};

struct InteractionPoint {
  double alpha = 0.0, kappa = 0.0;
  AxialSolution at;
};

struct FiberEngineError {
  enum class Kind {
    NoFiber,
    NonFiniteFiber,
    NegativeArea,
    LawIndex,
    NonFinite,
    BadOptions,
    NotConverged,
    NoStrainLimitedLaw,
    SingularSupTangent,
    Interrupted,
    NoArea,
    NoAxialRoot
  };
  Kind kind = Kind::NoFiber;
  size_t fiber = 0;
  uint64_t law = 0, count = 0;  // LawIndex: law index, number of laws; NotConverged: iterations in count
  std::string text;             // NonFinite: input name; BadOptions: option text; NotConverged: what;
                                // NoAxialRoot: why
  // NoAxialRoot: the curvature (theta_y, theta_z) and n_target.
  double theta_y = 0.0, theta_z = 0.0, n_target = 0.0;
  std::string message() const;
};

using Laws = std::vector<AmbientLaw>;
using Fibers = std::vector<SectionFiber>;
template <class T>
using R = vlx_base::Result<T, FiberEngineError>;

// The checks every checked operation starts with (also used by the bindings).
std::optional<FiberEngineError> validate_fibers(const Fibers& fibers, const Laws& laws);

inline double strain(const StrainPlane& p, double y, double z) { return (p.eps0 + p.theta_z * y) + p.theta_y * z; }

R<SectionResultants> resultants(const Fibers& fibers, const Laws& laws, const StrainPlane& plane);
// Unchecked: at least one fibre and valid law indices.
SectionResultants integrate(const Fibers& fibers, const Laws& laws, const StrainPlane& plane);
// Unchecked; zeros for an empty list.
void tangent_resultants_raw(const Fibers& fibers, const Laws& laws, const StrainPlane& plane, SectionResultants& s,
                            Tangent& k);
Tangent k0_matrix(const Fibers& fibers, const Laws& laws);
// Unchecked: the fibres' strain energy at a plane (the sum of each law's
// energy density times the area).
double strain_energy(const Fibers& fibers, const Laws& laws, const StrainPlane& plane);

// `stop` is asked between iterations (a stopped solve fails with the
// Interrupted kind).
R<PlaneSolution> solve_resultants(const Fibers& fibers, const Laws& laws, const std::array<double, 3>& targets,
                                  const std::optional<StrainPlane>& warm, const EngineOptions& options,
                                  vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// What solve_resultants derives from the fibres and laws alone: the tangent
// at the laws' upper tangents, its factors (none when singular) and the
// residual scales' section sums.  For a section solved many times over.
struct SectionConstants {
  Tangent k0{};
  std::optional<vlx_base::small_lu::LuFactors<3>> k0f;
  double ea = 0.0, eay = 0.0, eaz = 0.0;
  // Bounds no strain plane can pass: each of (N, Mz, My) with every fibre at
  // the stress of its law that drives that resultant lowest, or highest.
  std::array<double, 3> lowest{}, highest{};
};
// Whether the targets (N, Mz, My) lie outside the bounds of the constants by
// more than the solve's tolerance: no strain plane meets them.
bool beyond_capacity(const SectionConstants& constants, const std::array<double, 3>& targets,
                     const EngineOptions& options);
// Unchecked: at least one fibre and valid law indices.
SectionConstants section_constants(const Fibers& fibers, const Laws& laws);
// solve_resultants of fibres that validate_fibers accepted, with their
// constants: the same result, bit for bit, and the same errors.  With a
// stall limit it gives up, as not converged, once that many iterations in a
// row brought the residual no new low.
R<PlaneSolution> solve_resultants_prepared(const Fibers& fibers, const Laws& laws, const SectionConstants& constants,
                                           const std::array<double, 3>& targets,
                                           const std::optional<StrainPlane>& warm, const EngineOptions& options,
                                           uint64_t stall_limit = 0,
                                           vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
// The eps0 carrying n_target at fixed curvatures: the root of the symmetric
// bracket search from zero, unless its plane breaks a fibre's strain limit
// while another root keeps every fibre within its limits (a crushing law
// makes N rise again past its limit); then that admissible root.  Where no
// root is admissible and every law rises between crushing drops, the
// rising crossing of greatest eps0 (the one nearest the unloaded plane).
R<AxialSolution> solve_axial(const Fibers& fibers, const Laws& laws, const AxialOptions& options, double theta_y,
                             double theta_z, double n_target);
// The curves ask `stop` between points (and between the probes of one
// interaction point); a stopped call returns the points found so far, which
// the caller drops.  A moment-curvature trace ends before the first
// curvature at which no plane carries n_target, keeping the points before it
// (crushed planes included: they still carry it); when that is the first
// curvature, it fails with NoAxialRoot naming the curvature and why.
R<std::vector<AxialSolution>> m_kappa(const Fibers& fibers, const Laws& laws,
                                      const std::vector<std::array<double, 2>>& curvatures, double n_target,
                                      const AxialOptions& options,
                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
R<std::vector<InteractionPoint>> interaction_curve(const Fibers& fibers, const Laws& laws,
                                                   const std::vector<double>& alphas, double n_target,
                                                   const AxialOptions& options,
                                                   vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_fiber::engine
