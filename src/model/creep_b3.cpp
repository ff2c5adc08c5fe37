// The B3 model of Bazant and Baweja (code AciB3): basic and drying creep
// compliance turned into a creep coefficient, and drying shrinkage.
#include <algorithm>
#include <cmath>

#include "model/creep_detail.hpp"

namespace vlx_model::creep::detail {

namespace {

// The drying clock shared by the B3 creep and shrinkage.
struct B3Drying {
  double t0p;     // age at the start of drying
  double tau_sh;  // shrinkage half-time
  double eps_inf; // ultimate shrinkage

  B3Drying(const TimeDependentConcrete& law, double fc) {
    t0p = law.jp > 0.0 ? law.jp : std::max(law.ts, 1.0);
    tau_sh = 0.085 * std::pow(t0p, -0.08) * std::pow(fc, -0.25) * law.h0 * law.h0;
    // The last factor is E(607) / E(t0' + tau_sh) of the B3 modulus law.
    double age = tau_sh + t0p;
    eps_inf = cement_constants(law.cement).b3_alpha1 *
              (0.019 * std::pow(law.w, 2.1) * std::pow(fc, -0.28) + 270.0) * 1e-6 *
              1.0804720932191663 / std::sqrt(age / (0.85 * age + 4.0));
  }

  double s(double x) const { return std::tanh(std::sqrt(std::max(x - t0p, 0.0) / tau_sh)); }
};

}  // namespace

double b3_creep(const TimeDependentConcrete& law, double t, double t0) {
  double fc = law.fck + 8.3;
  double d = t - t0;
  double q2 = 1.854e-4 * std::sqrt(law.c) * std::pow(fc, -0.9);
  double q3 = 0.0;
  double q4 = 0.0;
  if (law.c > 0.0) {
    q3 = 0.29 * std::pow(law.w / law.c, 4.0) * q2;
    q4 = 2.03e-5 * std::pow(law.ag / law.c, -0.7);
  }
  double log_d = std::log(1.0 + std::pow(d, 0.1));
  double z = std::pow(t0, -0.5) * log_d;
  double q = 0.0;
  if (z > 0.0) {
    double qf = 1.0 / (0.086 * std::pow(t0, 2.0 / 9.0) + 1.21 * std::pow(t0, 4.0 / 9.0));
    double r = 1.7 * std::pow(t0, 0.12) + 8.0;
    q = qf * std::pow(1.0 + std::pow(qf / z, r), -1.0 / r);
  }
  double c0 = q2 * q + q3 * log_d + q4 * std::log(t / t0);

  B3Drying dry(law, fc);
  double rh = law.rh / 100.0;
  double h_t = 1.0 - (1.0 - rh) * dry.s(t);
  double h_t0 = 1.0 - (1.0 - rh) * dry.s(t0);
  double q5 = 0.757 / fc * std::pow(std::fabs(dry.eps_inf * 1e6), -0.6);
  double diff = std::exp(-8.0 * h_t) - std::exp(-8.0 * h_t0);
  double cd = diff > 0.0 ? q5 * std::sqrt(diff) : 0.0;

  // The compliance 0.01 day after loading is the elastic part, not creep.
  static const double log_elastic = std::log(1.0 + std::pow(0.01, 0.1));
  double elastic = (q2 / std::sqrt(t0) + q3) * log_elastic;
  return reinforcement_factor(law) * 4734.0 * law.km * std::sqrt(fc) * (c0 - elastic + cd);
}

double b3_shrinkage(const TimeDependentConcrete& law, double t) {
  double fc = law.fck + 8.3;
  B3Drying dry(law, fc);
  double rh = law.rh / 100.0;
  double kh = rh <= 0.98 ? 1.0 - std::pow(rh, 3.0) : 12.7404 - 12.9404 * rh;
  return reinforcement_factor(law) * dry.eps_inf * kh * dry.s(t);
}

}  // namespace vlx_model::creep::detail
