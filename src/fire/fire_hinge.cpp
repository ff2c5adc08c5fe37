#include "fire/fire_hinge.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vlx_fire::newton::detail {

namespace sf = vlx_fiber::steel_fire;

namespace {

// The strain a concrete fibre's law reads from its mechanical strain m: a
// tensile strain within the dead band carries nothing.
double concrete_law_strain(double m, double eps_dead) { return m > eps_dead ? m : std::min(m, 0.0); }

// The stress of fibre j of a bar's hot section at its mechanical strain m.
double fiber_stress(const BarSetup& su, size_t j, double eps_dead, double m) {
  const size_t nc = su.concrete.size();
  return j < nc ? concrete_stress(su.concrete[j], concrete_law_strain(m, eps_dead))
                : sf::steel_stress_params(su.steel[j - nc], m);
}

}  // namespace

PlaneSums plane_sums(const BarSetup& su, double eps_dead, double eps0, double theta_y, double theta_z, double y0,
                     double z0, std::vector<double>* strain, std::vector<double>* stress, std::vector<double>* secant) {
  PlaneSums p;
  const size_t nc = su.concrete.size();
  for (size_t j = 0; j < su.fibers.size(); ++j) {
    const auto& fb = su.fibers[j];
    const double eps = eps0 + theta_z * (fb.y - y0) + theta_y * (fb.z - z0);
    const double m = eps - fb.eps_thermal;
    const double sigma = fiber_stress(su, j, eps_dead, m);
    const double sec = j < nc ? concrete_secant(su.concrete[j], concrete_law_strain(m, eps_dead))
                              : sf::steel_secant_params(su.steel[j - nc], m);
    const double f = fb.area * sigma, k = fb.area * sec;
    p.n += f;
    p.fy += f * fb.y;
    p.fz += f * fb.z;
    p.s += k;
    p.sy += k * fb.y;
    p.sz += k * fb.z;
    if (strain) (*strain)[j] = eps;
    if (stress) (*stress)[j] = sigma;
    if (secant) (*secant)[j] = sec;
  }
  return p;
}

namespace {

// The axial force of a plane alone: the sum of plane_sums' n, fibre by
// fibre in the same order, without the secants and moments the root search
// of a ray's plane does not read.
double plane_axial(const BarSetup& su, double eps_dead, double eps0, double theta_y, double theta_z, double y0,
                   double z0) {
  double n = 0.0;
  for (size_t j = 0; j < su.fibers.size(); ++j) {
    const auto& fb = su.fibers[j];
    const double eps = eps0 + theta_z * (fb.y - y0) + theta_y * (fb.z - z0);
    n += fb.area * fiber_stress(su, j, eps_dead, eps - fb.eps_thermal);
  }
  return n;
}

}  // namespace

// The plane of the ray at curvature s that carries the axial force: the
// largest strain at (y0, z0) that does (the plane nearest the unloaded one
// where crushing makes several), found from `guess` by widening steps and
// bisection.  Its moment along the ray, about the bar's axis.
std::optional<RayPoint> hinge_ray_point(const BarSetup& su, double eps_dead, double axial, const HingeRay& ray,
                                        double s, double guess) {
  auto sums = [&](double e0) { return plane_sums(su, eps_dead, e0, s * ray.cy, s * ray.cz, ray.y0, ray.z0); };
  auto excess = [&](double e0) {
    return plane_axial(su, eps_dead, e0, s * ray.cy, s * ray.cz, ray.y0, ray.z0) - axial;
  };
  double lo = guess, hi = guess, h = 1e-6;
  double f_lo = 0.0, f_hi = excess(guess);
  if (f_hi >= 0.0) {
    for (;;) {  // down to the first plane short of the force
      lo = hi - h;
      f_lo = excess(lo);
      if (f_lo < 0.0) break;
      hi = lo;
      f_hi = f_lo;
      h = std::min(1.6 * h, 2e-3);
      if (hi < guess - 1.0) return std::nullopt;
    }
  } else {
    f_lo = f_hi;
    for (;;) {
      hi = lo + h;
      f_hi = excess(hi);
      if (f_hi >= 0.0) break;
      lo = hi;
      f_lo = f_hi;
      h = std::min(1.6 * h, 2e-3);
      if (lo > guess + 1.0) return std::nullopt;
    }
  }
  // Down to two neighbouring doubles, the first plane that carries the
  // force the upper one: false position (Illinois: an end kept twice has
  // its excess halved), a halving wherever a step does not halve the
  // bracket.  Where the excess grows steadily through the bracket this is
  // the plane halvings alone would find.
  int kept = 0;  // +n: the upper end kept n times in a row, -n: the lower
  double width = hi - lo;
  bool halve = false;
  for (int k = 0; k < 400; ++k) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) break;
    double x = mid;
    if (!halve && f_hi > f_lo) {
      x = lo - f_lo * ((hi - lo) / (f_hi - f_lo));
      if (!(x > lo && x < hi)) x = mid;
    }
    const double f = excess(x);
    if (f >= 0.0) {
      hi = x;
      f_hi = f;
      kept = kept < 0 ? kept - 1 : -1;
      if (kept <= -2) f_lo *= 0.5;
    } else {
      lo = x;
      f_lo = f;
      kept = kept > 0 ? kept + 1 : 1;
      if (kept >= 2) f_hi *= 0.5;
    }
    halve = !halve && hi - lo > 0.5 * width;
    width = hi - lo;
  }
  const PlaneSums p = sums(hi);
  if (!(p.s > 0.0)) return std::nullopt;  // every fibre dead
  return RayPoint{hi, ray.my * p.fz + ray.mz * p.fy};  // about the bar's axis, where the bar moments lie
}

HingeCapacity hinge_capacity(const BarSetup& su, double eps_dead, double axial, const HingeRay& ray, double s_from,
                             double eps_hint) {
  double extent = 0.0;
  for (const auto& fb : su.fibers)
    extent = std::max(extent, std::fabs(ray.cz * (fb.y - ray.y0) + ray.cy * (fb.z - ray.z0)));
  extent = std::max(extent, 1e-9);
  // Up the ray in steps growing by a quarter, from a millionth of a strain
  // across the section, until the moment has fallen to half its largest.
  std::vector<double> ss, ms, es;
  double s = s_from, step = 1e-6 / extent, guess = eps_hint;
  size_t best = 0;
  bool any = false;
  for (int k = 0; k < 200 && s - s_from < 1e3 / extent; ++k, s += step, step *= 1.25) {
    const auto p = hinge_ray_point(su, eps_dead, axial, ray, s, guess);
    if (!p) {
      if (any) break;
      continue;
    }
    guess = p->eps0;
    ss.push_back(s);
    ms.push_back(p->moment);
    es.push_back(p->eps0);
    if (!any || p->moment > ms[best]) best = ms.size() - 1;
    any = true;
    if (ms[best] > 0.0 && p->moment < 0.5 * ms[best]) break;
  }
  HingeCapacity out;
  if (!any) return out;
  out.found = true;
  out.moment = ms[best];
  out.s = ss[best];
  out.eps0 = es[best];
  // Golden sections between the neighbours of the best sample.
  double a = best > 0 ? ss[best - 1] : ss[best], b = best + 1 < ss.size() ? ss[best + 1] : ss[best];
  const double r = 0.5 * (std::sqrt(5.0) - 1.0);
  auto at = [&](double x) { return hinge_ray_point(su, eps_dead, axial, ray, x, out.eps0); };
  for (int k = 0; k < 80 && b - a > 1e-13 * std::max(std::fabs(a), std::fabs(b)); ++k) {
    const double x1 = b - r * (b - a), x2 = a + r * (b - a);
    const auto p1 = at(x1), p2 = at(x2);
    const double m1 = p1 ? p1->moment : -INFINITY, m2 = p2 ? p2->moment : -INFINITY;
    if (p1 && m1 > out.moment) out = {true, m1, x1, p1->eps0};
    if (p2 && m2 > out.moment) out = {true, m2, x2, p2->eps0};
    if (m1 >= m2)
      b = x2;
    else
      a = x1;
  }
  return out;
}

std::vector<double> min_norm_solve(const std::vector<double>& a, const std::vector<double>& b, double tiny) {
  const auto k = static_cast<Eigen::Index>(b.size());
  Eigen::MatrixXd m(k, k);
  for (Eigen::Index i = 0; i < k; ++i)
    for (Eigen::Index j = 0; j < k; ++j) m(i, j) = a[static_cast<size_t>(i * k + j)];
  // Divide and conquer: the two-sided Jacobi sweeps it takes on small
  // blocks cost the cube of the hinges many times over on a finely cut
  // member's many zone stations.
  Eigen::BDCSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(b.data(), k);
  Eigen::VectorXd x = Eigen::VectorXd::Zero(k);
  const auto& sv = svd.singularValues();
  for (Eigen::Index j = 0; j < k; ++j)
    if (sv(j) > tiny) x += svd.matrixV().col(j) * (svd.matrixU().col(j).dot(rhs) / sv(j));
  return {x.data(), x.data() + k};
}

}  // namespace vlx_fire::newton::detail
