// High-strength concrete without (Bhp1, Ec2Bhp1) and with (Bhp2, Ec2Bhp2)
// silica fume: the BPEL form and the EN 1992-2 Annex B form, which differ in
// the strength law, the drying size and the high-strength threshold of K.
#include <algorithm>
#include <cmath>

#include "model/creep_detail.hpp"

namespace vlx_model::creep::detail {

namespace {

bool silica_fume(ConcreteCode c) { return c == ConcreteCode::Bhp2 || c == ConcreteCode::Ec2Bhp2; }
bool en_form(ConcreteCode c) { return c == ConcreteCode::Ec2Bhp1 || c == ConcreteCode::Ec2Bhp2; }

// Strength growth: fh of the BPEL form, the Ec2 law of the EN form.
double grown_strength(const TimeDependentConcrete& law, double t) {
  return en_form(law.code) ? law.strength(t) : hp_fh(law.fck, t);
}

// Drying shrinkage at age x.
double drying(const TimeDependentConcrete& law, double x) {
  bool en = en_form(law.code);
  bool sf = silica_fume(law.code);
  double k = law.fck < (en ? 55.0 : 57.0) ? 18.0 : 30.0 - 0.21 * law.fck;
  double size;
  if (en) {
    size = (sf ? 0.007 : 0.021) * law.h0 * law.h0;
  } else {
    double rm = mean_radius(law);
    size = (sf ? 2.8 : 8.4) * rm * rm;
  }
  double dx = std::max(x - law.ts, 0.0);
  double den = dx + size;
  if (den <= 0.0) return 0.0;
  return dx * k * (72.0 * std::exp(-0.046 * law.fck) + 75.0 - law.rh) * 1e-6 / den;
}

}  // namespace

double high_strength_creep(const TimeDependentConcrete& law, double t, double t0) {
  bool sf = silica_fume(law.code);
  double d = t - t0;
  double f0 = grown_strength(law, t0) / law.fck;
  double phi_b = 0.0;
  if (d > 0.0) {
    double phi_b0;
    double beta_bc;
    if (sf) {
      double fc = en_form(law.code) ? law.strength(std::max(t0 - law.jb, 1e-6)) : hp_fh(law.fck, t0);
      phi_b0 = 3.6 / std::pow(fc, 0.37);
      beta_bc = 0.37 * std::exp(2.8 * f0);
    } else {
      phi_b0 = 1.4;
      beta_bc = 0.4 * std::exp(3.1 * f0);
    }
    double sd = std::sqrt(d);
    phi_b = phi_b0 * sd / (beta_bc + sd);
  }
  double phi_d0 = sf ? 1000.0 : 3200.0;
  double phi_d = phi_d0 * std::max(drying(law, t) - drying(law, t0), 0.0);
  return reinforcement_factor(law) * (phi_d + phi_b);
}

double high_strength_shrinkage(const TimeDependentConcrete& law, double t) {
  double a = std::max(t - law.jb, 0.0);
  double autogenous;
  if (a < 28.0) {
    double f = grown_strength(law, a) / law.fck;
    autogenous = f < 0.1 ? 0.0 : (2.2 * f - 0.2) * (law.fck - 20.0) * 1e-6;
  } else {
    autogenous = (2.8 - 1.1 * std::exp(-a / 96.0)) * (law.fck - 20.0) * 1e-6;
  }
  return reinforcement_factor(law) * (autogenous + drying(law, t));
}

}  // namespace vlx_model::creep::detail
