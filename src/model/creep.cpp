// Code dispatch of the concrete laws, with strength, modulus and the creep
// strain of a sustained stress, which every code shares.
#include "model/creep.hpp"

#include <algorithm>
#include <cmath>

#include "model/creep_detail.hpp"

namespace vlx_model::creep {

using namespace detail;

double TimeDependentConcrete::creep_coefficient(double t, double t0) const {
  // Besides fixing the value at loading, this keeps the code laws from being called with a load
  // duration of zero or less.
  if (t <= t0) return 0.0;
  switch (code) {
    case ConcreteCode::Ec2: return ec2_creep(*this, t, t0);
    case ConcreteCode::Ceb90: return ceb90_creep(*this, t, t0);
    case ConcreteCode::Fib2010: return fib2010_creep(*this, t, t0);
    case ConcreteCode::AciB3: return b3_creep(*this, t, t0);
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2: return high_strength_creep(*this, t, t0);
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl: return bpel_creep(*this, t, t0);
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new code is not handled.
  return 0.0;
}

double TimeDependentConcrete::shrinkage(double t) const {
  t = std::max(t, 0.0);
  switch (code) {
    case ConcreteCode::Ec2: return ec2_shrinkage(*this, t);
    case ConcreteCode::Ceb90: return ceb90_shrinkage(*this, t);
    case ConcreteCode::Fib2010: return fib2010_shrinkage(*this, t);
    case ConcreteCode::AciB3: return b3_shrinkage(*this, t);
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2: return high_strength_shrinkage(*this, t);
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl: return bpel_shrinkage(*this, t);
  }
  return 0.0;
}

double TimeDependentConcrete::strength(double t) const {
  t = std::max(t, 1e-6);
  switch (code) {
    case ConcreteCode::Ec2:
    case ConcreteCode::Ceb90:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2: return fcm(*this) * beta_cc(cement_constants(cement).s, t);
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl: return bpel_fcj(fck, t);
    case ConcreteCode::Fib2010: return fcm(*this) * beta_cc(fib_s(*this), t);
    // This hyperbola gives about 1.007 (fck + 8.3) at 28 days and levels off at (fck + 8.3) / 0.85
    // for great ages.
    case ConcreteCode::AciB3: return (fck + 8.3) * t / (4.0 + 0.85 * t);
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2: return hp_fh(fck, t);
  }
  return 0.0;
}

double TimeDependentConcrete::modulus(double t) const {
  // Without the floor, a slightly negative age would put a negative number under the square root
  // of the B3 branch.
  t = std::max(t, 1e-6);
  const double third = 1.0 / 3.0;
  switch (code) {
    case ConcreteCode::Ec2:
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2:
      // With fcm = 38 and km = 1 the part before the age factor is 22000 * 3.8^0.3, about 32800
      // MPa.
      return km * 22000.0 * std::pow(fcm(*this) / 10.0, 0.3) *
             std::pow(beta_cc(cement_constants(cement).s, t), 0.3);
    case ConcreteCode::Ceb90:
      return km * 21500.0 * std::pow(fcm(*this) / 10.0, third) *
             std::sqrt(beta_cc(cement_constants(cement).s, t));
    case ConcreteCode::Fib2010:
      return km * 21500.0 * std::pow(fcm(*this) / 10.0, third) * std::sqrt(beta_cc(fib_s(*this), t));
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl: return km * 11000.0 * std::pow(bpel_fcj(fck, t), third);
    case ConcreteCode::AciB3:
      return km * 4734.0 * std::sqrt(fck + 8.3) * std::sqrt(t / (0.85 * t + 4.0));
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2: return km * 11000.0 * std::pow(hp_fh(fck, t), third);
  }
  return 0.0;
}

// Modulus that converts a creep coefficient into a creep strain: the tangent
// modulus 1.05 Ecm for the EN 1992 family, the B3 asymptotic modulus, E(28)
// otherwise.
double creep_reference_modulus(const TimeDependentConcrete& law) {
  // The constants repeat those in modulus() without the age factor, so a change to either the EN
  // 1992 or the B3 formula must be made in both places, or creep strains and elastic strains will
  // no longer match.
  if (is_ec2_family(law.code)) return 1.05 * law.km * 22000.0 * std::pow(fcm(law) / 10.0, 0.3);
  if (law.code == ConcreteCode::AciB3) return 4734.0 * law.km * std::sqrt(law.fck + 8.3);
  return law.modulus(28.0);
}

// The other codes divide a modulus by itself rather than return 1, so a law
// whose modulus is zero or not finite yields NaN instead of hiding it.
double TimeDependentConcrete::creep_strain_ratio() const {
  // Both moduli carry km and the same power of fcm, which cancel and leave 1/1.05, about 0.952, at
  // 28 days.
  if (is_ec2_family(code)) return modulus(28.0) / creep_reference_modulus(*this);
  if (code == ConcreteCode::AciB3) {
    double e = creep_reference_modulus(*this);
    return e / e;
  }
  return modulus(28.0) / modulus(28.0);
}

double TimeDependentConcrete::creep_strain_tension_aware(double t1, double t2, double t0,
                                                         double sigma_c) const {
  // Tension is negative here, and a law without tensile creep gives it no strain whatever the
  // ages.
  if (sigma_c < 0.0 && !tensile_creep) return 0.0;
  double p2 = creep_coefficient(t2, t0);
  // When t1 is not after t0 this is 0, so the result is the whole creep strain from loading up to
  // t2.
  double p1 = creep_coefficient(t1, t0);
  double fc0 = strength(t0);
  // The stress is compared with the strength at loading, not at t1 or t2, so one factor serves
  // both coefficients. A strength that is zero, negative or NaN skips the correction and leaves
  // creep linear.
  if (!linear_creep && fc0 > 0.0) {
    // EN 1992-1-1 3.1.4(4): creep grows faster than the stress above 0.45 fc.
    double k = std::max(sigma_c / fc0, 0.45);
    // The lower bound of 0.45 on k makes the factor exactly 1 for low stresses and for tension; at
    // sigma_c / fc0 = 0.6 it is exp(0.225), about 1.25.
    double factor = std::exp(1.5 * (k - 0.45));
    p1 *= factor;
    p2 *= factor;
  }
  // The strain keeps the sign of the stress. For 10 MPa, coefficients rising from 0.5 to 1.5 and a
  // reference modulus of 34000 MPa, it is 10 * 1.0 / 34000, about 2.9e-4.
  return sigma_c * (p2 - p1) / creep_reference_modulus(*this);
}

}  // namespace vlx_model::creep
