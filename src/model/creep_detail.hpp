// Shared pieces of the concrete laws: cement-class constants, the strength
// growth functions and the per-code creep and shrinkage entry points.
// Private to the creep sources.
#pragma once
#include <algorithm>
#include <cmath>

#include "model/creep.hpp"

namespace vlx_model::creep::detail {

struct CementConstants {
  double alpha;         // loading-age adjustment exponent (Ec2, Fib2010)
  double s;             // strength growth
  double ec2_ds2;       // alpha_ds2 of the Ec2 drying shrinkage
  double ec2_ds1_term;  // 0.85 (220 + 110 alpha_ds1)
  double ceb_beta_sc10; // 10 beta_sc
  double fib_bs;        // alpha_bs
  double fib_ds2;       // alpha_ds2 of the Fib2010 drying shrinkage
  double fib_ds1_term;  // 220 + 110 alpha_ds1
  double b3_alpha1;     // alpha_1 of the B3 ultimate shrinkage
};

inline const CementConstants& cement_constants(CementClass c) {
  static const CementConstants slow{-1.0, 0.38, 0.13, 467.5, 40.0, 800.0, 0.13, 550.0, 0.85};
  static const CementConstants normal{0.0, 0.25, 0.12, 561.0, 50.0, 700.0, 0.12, 660.0, 1.0};
  static const CementConstants rapid{1.0, 0.20, 0.11, 748.0, 80.0, 600.0, 0.12, 880.0, 1.1};
  switch (c) {
    case CementClass::Slow: return slow;
    case CementClass::Rapid: return rapid;
    case CementClass::Normal: break;
  }
  return normal;
}

// Mean strength of the EN 1992, CEB and fib laws.
inline double fcm(const TimeDependentConcrete& law) { return law.fck + 8.0; }

inline double beta_cc(double s, double t) { return std::exp(s * (1.0 - std::sqrt(28.0 / t))); }

inline double beta_rh(double rh) { return 1.55 * (1.0 - std::pow(rh / 100.0, 3.0)); }

inline double t0_adjusted(double t0, double alpha) {
  return std::max(t0 * std::pow(9.0 / (2.0 + std::pow(t0, 1.2)) + 1.0, alpha), 0.5);
}

// BPEL strength growth fcj(t).
inline double bpel_fcj(double fck, double t) {
  double r = fck <= 40.0 ? t / (4.76 + 0.83 * t) : t / (1.40 + 0.95 * t);
  return std::min(r * fck, fck);
}

// High-performance strength growth fh(t).
inline double hp_fh(double fck, double t) { return std::min(t / (1.4 + 0.95 * t) * fck, fck); }

// Fib2010 strength-growth exponent: the rapid value above fcm 60.
inline double fib_s(const TimeDependentConcrete& law) {
  return fcm(law) > 60.0 ? 0.2 : cement_constants(law.cement).s;
}

// k_r = 1 / (1 + n rho_s) with the default modular ratio.
inline double reinforcement_factor(const TimeDependentConcrete& law) {
  double n = law.n;
  if (n <= 0.0) n = (law.fck >= 60.0 && law.fck < 80.0) ? 9.0 : 15.0;
  return 1.0 / (1.0 + n * law.rho_s);
}

// Mean radius (cm) of the BPEL and Bhp laws.
inline double mean_radius(const TimeDependentConcrete& law) {
  return law.rm <= 0.0 ? law.h0 / 20.0 : law.rm;
}

inline bool is_ec2_family(ConcreteCode c) {
  return c == ConcreteCode::Ec2 || c == ConcreteCode::Ec2Bhp1 || c == ConcreteCode::Ec2Bhp2;
}

// Per-code laws; creep functions are called only for t > t0.
double ec2_creep(const TimeDependentConcrete& law, double t, double t0);
double ec2_shrinkage(const TimeDependentConcrete& law, double t);
double ceb90_creep(const TimeDependentConcrete& law, double t, double t0);
double ceb90_shrinkage(const TimeDependentConcrete& law, double t);
double fib2010_creep(const TimeDependentConcrete& law, double t, double t0);
double fib2010_shrinkage(const TimeDependentConcrete& law, double t);
double b3_creep(const TimeDependentConcrete& law, double t, double t0);
double b3_shrinkage(const TimeDependentConcrete& law, double t);
double high_strength_creep(const TimeDependentConcrete& law, double t, double t0);
double high_strength_shrinkage(const TimeDependentConcrete& law, double t);
double bpel_creep(const TimeDependentConcrete& law, double t, double t0);
double bpel_shrinkage(const TimeDependentConcrete& law, double t);

}  // namespace vlx_model::creep::detail
