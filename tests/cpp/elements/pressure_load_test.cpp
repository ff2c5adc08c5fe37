// Integrals of the wind's velocity pressure along a bar against the closed
// forms of the profiles over height: a power law from the ground (its branch
// point at the bar's end, the bar drawn up and down), a logarithmic law just
// above its roughness length, and the EN peak pressure whose profile and
// intensity are held below z_min (a kink inside the bar); whole bars and
// partial ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "elements/pressure_load.hpp"

using namespace vlx_elements;

namespace {

constexpr long double kRho = 1.225L;

// The antiderivatives over height of q and of z q.
struct Closed {
  std::function<long double(long double)> q0, q1;
};

Closed power_law(long double u_ref, long double z_ref, long double alpha) {
  const long double p = 2.0L * alpha, k = 0.5L * kRho * u_ref * u_ref / std::pow(z_ref, p);
  return {[=](long double z) { return k * std::pow(z, p + 1.0L) / (p + 1.0L); },
          [=](long double z) { return k * std::pow(z, p + 2.0L) / (p + 2.0L); }};
}

Closed log_law(long double u_star, long double z0) {
  const long double k = 0.5L * kRho * (u_star / 0.40L) * (u_star / 0.40L);
  return {[=](long double z) {
            const long double l = std::log(z / z0);
            return k * z * (l * l - 2.0L * l + 2.0L);
          },
          [=](long double z) {
            const long double l = std::log(z / z0);
            return k * z * z / 2.0L * (l * l - l + 0.5L);
          }};
}

// rho/2 (k_r v_b)^2 (l^2 + 7 k_i l), l = ln(max(z, z_min) / z0): the EN mean
// wind and intensity (c_o = 1) on the same z0 and z_min.
Closed en_peak(long double v_b, long double z0, long double z_min, long double k_i) {
  const long double kr = 0.19L * std::pow(z0 / 0.05L, 0.07L);
  const long double k = 0.5L * kRho * (kr * v_b) * (kr * v_b), a = 7.0L * k_i;
  const long double lm = std::log(z_min / z0), qm = k * (lm * lm + a * lm);
  auto g0 = [=](long double z) {
    const long double l = std::log(z / z0);
    return k * (z * (l * l - 2.0L * l + 2.0L) + a * z * (l - 1.0L));
  };
  auto g1 = [=](long double z) {
    const long double l = std::log(z / z0);
    return k * (z * z / 2.0L * (l * l - l + 0.5L) + a * z * z / 2.0L * (l - 0.5L));
  };
  return {[=](long double z) { return z <= z_min ? qm * z : qm * z_min + g0(z) - g0(z_min); },
          [=](long double z) { return z <= z_min ? qm * z * z / 2.0L : qm * z_min * z_min / 2.0L + g1(z) - g1(z_min); }};
}

vlx_model::WindPressure law(vlx_model::WindProfile p, std::optional<vlx_model::Turbulence> t = std::nullopt) {
  vlx_model::WindPressure w;
  w.profile = p;
  w.turbulence = t;
  w.rho = static_cast<double>(kRho);
  return w;
}

}  // namespace

TEST(PressureLoad, IntegralsAlongTheBarAreExactToRounding) {
  struct Case {
    const char* name;
    vlx_model::WindPressure pressure;
    double z1, z2;
    Closed closed;
  };
  const Case cases[] = {
      {"power law up from the ground", law(vlx_model::PowerProfile{30.0, 10.0, 0.16}), 0.0, 10.0,
       power_law(30.0L, 10.0L, 0.16L)},
      {"power law down to the ground", law(vlx_model::PowerProfile{30.0, 10.0, 0.16}), 40.0, 0.0,
       power_law(30.0L, 10.0L, 0.16L)},
      {"log law just above z0", law(vlx_model::LogProfile{2.0, 0.05, 0.40}), 0.051, 3.0, log_law(2.0L, 0.05L)},
      {"EN peak across z_min", law(vlx_model::En1991Profile{26.0, 0.3, 0.05, 1.0, 5.0},
                                   vlx_model::En1991Turbulence{1.0, 1.0, 0.3, 5.0}),
       1.0, 21.0, en_peak(26.0L, 0.3L, 5.0L, 1.0L)},
  };
  const double ranges[][2] = {{0.0, 1.0}, {0.0, 1e-3}, {0.0, 0.25}, {0.2, 0.7}, {0.61, 1.0}};
  for (const Case& c : cases) {
    const PressureShape shape(vlx_model::PressureAlong{c.pressure, c.z1, c.z2});
    const long double dz = static_cast<long double>(c.z2) - c.z1;
    for (const auto& r : ranges) {
      SCOPED_TRACE(testing::Message() << c.name << " on [" << r[0] << ", " << r[1] << "]");
      // Over xi: dz times the integral over height, and for xi q the same of (z - z1) / dz.
      const long double za = c.z1 + dz * r[0], zb = c.z1 + dz * r[1];
      const long double i0 = (c.closed.q0(zb) - c.closed.q0(za)) / dz;
      const long double i1 = ((c.closed.q1(zb) - c.closed.q1(za)) - c.z1 * (c.closed.q0(zb) - c.closed.q0(za))) /
                             (dz * dz);
      const std::array<double, 2> got = shape.over(r[0], r[1]);
      EXPECT_NEAR(got[0], static_cast<double>(i0), 1e-13 * std::fabs(static_cast<double>(i0)));
      EXPECT_NEAR(got[1], static_cast<double>(i1), 1e-13 * std::fabs(static_cast<double>(i1)));
    }
  }
}
