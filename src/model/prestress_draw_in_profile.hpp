// The anchorage draw-in of one post-tensioned tendon read on its whole
// friction profile: the steel stress sigma0 exp(-f(x)) with f = mu theta(x) +
// k x piecewise linear along the tendon, and the draw-in by reversed friction
// from the jack, the slip ep delta equal to the area between the two
// profiles.  Exact for a piecewise linear f: every integral is closed form.
#pragma once
#include <vector>

namespace vlx_model::prestress {

// f at strictly ascending abscissae from the jack: x[0] = 0 with f[0] = 0
// (or more, a deviation at the anchor itself), the dead end last, f never
// decreasing.  Linear in between.
struct FrictionProfile {
  std::vector<double> x;
  std::vector<double> f;
};

// The profile through the points (s_i, mu |alpha_i| + k s_i) given at
// strictly ascending s_i >= 0, from f = 0 at the jack (unless s_0 = 0), the
// deviation carried on to the dead end l at the rate of the last interval
// (of the jack's interval for one point).
FrictionProfile friction_profile(const std::vector<double>& s, const std::vector<double>& alpha, double mu, double k,
                                 double l);

// After the draw-in the stress is c exp(f(x)) up to omega and unchanged
// beyond.  `full_length`: the slip reaches the dead end (omega = l).
struct ProfileDrawIn {
  bool full_length = false;
  double omega = 0.0;
  double c = 0.0;
};

// The draw-in of the slip ep_delta > 0 on the profile for the jacking stress
// sigma0 > 0.
ProfileDrawIn profile_draw_in(const FrictionProfile& p, double sigma0, double ep_delta);

// Stress lost to the draw-in at the point where the friction exponent is
// f_s (mu |alpha| + k s as the caller computes it): sigma0 exp(-f_s) - c
// exp(f_s), never negative (0 beyond omega).
double profile_draw_in_loss(const ProfileDrawIn& d, double sigma0, double f_s);

}  // namespace vlx_model::prestress
