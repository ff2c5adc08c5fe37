// Draw-in on a piecewise exponential friction profile.
#include "model/prestress_draw_in_profile.hpp"

#include <cmath>

namespace vlx_model::prestress {

namespace {

// The integrals of exp(-f) and exp(f) over a piece of length h that starts
// at f0 and rises at the rate m; expm1 keeps the short and the flat pieces
// exact.
double integral_down(double f0, double m, double h) {
  if (m == 0.0) return std::exp(-f0) * h;
  return std::exp(-f0) * (-std::expm1(-m * h) / m);
}
double integral_up(double f0, double m, double h) {
  if (m == 0.0) return std::exp(f0) * h;
  return std::exp(f0) * (std::expm1(m * h) / m);
}

// The profile with its running integrals at the nodes.
struct Running {
  const FrictionProfile& p;
  std::vector<double> down, up;

  explicit Running(const FrictionProfile& prof) : p(prof), down(prof.x.size(), 0.0), up(prof.x.size(), 0.0) {
    for (size_t j = 1; j < p.x.size(); ++j) {
      const double h = p.x[j] - p.x[j - 1];
      const double m = (p.f[j] - p.f[j - 1]) / h;
      down[j] = down[j - 1] + integral_down(p.f[j - 1], m, h);
      up[j] = up[j - 1] + integral_up(p.f[j - 1], m, h);
    }
  }

  // f and the two integrals up to the abscissa x of the piece ending at node j.
  void at(size_t j, double x, double& f, double& i_down, double& i_up) const {
    const double h = p.x[j] - p.x[j - 1];
    const double m = (p.f[j] - p.f[j - 1]) / h;
    const double d = x - p.x[j - 1];
    f = p.f[j - 1] + m * d;
    i_down = down[j - 1] + integral_down(p.f[j - 1], m, d);
    i_up = up[j - 1] + integral_up(p.f[j - 1], m, d);
  }

  // The slip a draw-in dying out at x (on the piece ending at node j) takes
  // up: the area between sigma0 exp(-f) and its mirror sigma0 exp(f - 2 f(x)).
  double slip(size_t j, double x, double sigma0) const {
    double f, i_down, i_up;
    at(j, x, f, i_down, i_up);
    return sigma0 * (i_down - std::exp(-2.0 * f) * i_up);
  }
};

}  // namespace

FrictionProfile friction_profile(const std::vector<double>& s, const std::vector<double>& alpha, double mu, double k,
                                 double l) {
  FrictionProfile p;
  if (s.empty() || s.front() > 0.0) {
    p.x.push_back(0.0);
    p.f.push_back(0.0);
  }
  for (size_t i = 0; i < s.size(); ++i) {
    p.x.push_back(s[i]);
    p.f.push_back(mu * std::abs(alpha[i]) + k * s[i]);
  }
  if (l > p.x.back()) {
    const size_t n = p.x.size();
    double rate = k;
    if (n >= 2) rate = (p.f[n - 1] - p.f[n - 2]) / (p.x[n - 1] - p.x[n - 2]);
    p.x.push_back(l);
    p.f.push_back(p.f[n - 1] + rate * (l - p.x[n - 1]));
  }
  return p;
}

ProfileDrawIn profile_draw_in(const FrictionProfile& p, double sigma0, double ep_delta) {
  const Running r(p);
  const size_t n = p.x.size();
  const double l = p.x[n - 1];
  // The slip taken up grows with the length of the slipped zone; where even
  // the whole tendon does not take it up, the tendon slips back everywhere.
  if (n < 2 || !(r.slip(n - 1, l, sigma0) > ep_delta))
    return ProfileDrawIn{true, l, (sigma0 * r.down[n - 1] - ep_delta) / r.up[n - 1]};
  size_t j = 1;
  while (!(r.slip(j, p.x[j], sigma0) > ep_delta)) ++j;
  double lo = p.x[j - 1], hi = p.x[j];
  for (;;) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) break;
    (r.slip(j, mid, sigma0) > ep_delta ? hi : lo) = mid;
  }
  const double omega = 0.5 * (lo + hi);
  double f, i_down, i_up;
  r.at(j, omega, f, i_down, i_up);
  return ProfileDrawIn{false, omega, sigma0 * std::exp(-2.0 * f)};
}

double profile_draw_in_loss(const ProfileDrawIn& d, double sigma0, double f_s) {
  const double loss = sigma0 * std::exp(-f_s) - d.c * std::exp(f_s);
  return loss > 0.0 ? loss : 0.0;
}

}  // namespace vlx_model::prestress
