// What the searches for the capacity on an action's ray share (private to
// the capacity): the profile parameters of a neutral-axis direction, and a
// boundary point seen from the ray in scaled units.
#pragma once
#include <array>
#include <limits>
#include <numbers>
#include <vector>

#include "base/stop.hpp"
#include "rc/capacity.hpp"

namespace vlx_rc::ray {

// Off-ray distance (relative to the distance along the ray) at which the
// boundary point is taken as on the ray.
constexpr double kOnRay = 1e-12;
constexpr double kOnRayFallback = 1e-9;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The depths of the profile parameters for the neutral-axis direction
// theta: the first `nf` points are concrete fibres, the rest bars.
ProfileParams params_at(const std::vector<Point>& pts, size_t nf, const ProfileParams& base, double theta);

// A boundary point seen from the ray: its scaled coordinates (N / n_scale,
// My / m_scale, Mz / m_scale), its distance along the ray and its offset
// across it.
struct Seen {
  double x[3] = {0.0, 0.0, 0.0};
  double along = 0.0;
  double off = std::numeric_limits<double>::infinity();  // |across| / along, infinite behind the origin
  double across[2] = {0.0, 0.0};
  Action c{0.0, 0.0, 0.0};
};

struct RaySearch {
  const std::vector<Point>& pts;
  size_t nf;
  ProfileParams base;
  double n_scale, m_scale;
  std::array<double, 3> dir, e1, e2;  // the ray and two directions across it, scaled units

  Seen see(double theta, double t) const { return see_with(params_at(pts, nf, base, theta), t); }
  Seen see_with(const ProfileParams& p, double t) const;
};

// theta brought into [0, 2 pi).
double wrap(double theta);

// Moves the point `here` at (theta, t) to (th2, t2) when that is closer to
// the ray.
bool move_closer(const RaySearch& rs, double& theta, double& t, Seen& here, double th2, double t2);

// Newton steps on (theta, t) driving the two offsets across the ray to zero
// from the point `here` at (theta, t), each step halved until it brings the
// point closer to the ray; they stop on the ray, after `max_iterations`, or
// where no halved step comes closer.  False when stopped.
bool newton_steps(const RaySearch& rs, double& theta, double& t, Seen& here, int max_iterations,
                  vlx_base::StopCheck& stop);

// The fast search by nested root finds over theta and t (ray_nested.cpp).
// Keeps in `best` the point closest to the ray it saw (on the ray when it
// succeeds); false when stopped.
bool nested_search(const RaySearch& rs, vlx_base::StopCheck& stop, Seen& best);

}  // namespace vlx_rc::ray
