// Time-dependent concrete: the law record (code, strength, environment,
// reinforcement, B3 mix data) and its creep, shrinkage, modulus and strength
// laws.  Units: ages in days, stresses in MPa, h0 in mm, rm in cm, rh in %.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vlx_model::creep {

// Variant order is part of the persisted form of a law; do not reorder.
enum class ConcreteCode : uint8_t {
  Ec2,
  Bpel91,
  Ceb90,
  BpelBl,
  Fib2010,
  AciB3,
  Bhp1,
  Bhp2,
  Ec2Bhp1,
  Ec2Bhp2,
};

enum class CementClass : uint8_t { Slow, Normal, Rapid };

struct TimeDependentConcrete {
  ConcreteCode code = ConcreteCode::Ec2;
  double fck = 0.0;  // characteristic strength; fc28 for the BPEL and Bhp laws
  CementClass cement = CementClass::Normal;
  double rh = 80.0;    // ambient relative humidity, %
  double h0 = 200.0;   // notional size 2A/u, mm
  double rm = 0.0;     // mean radius A/u, cm; <= 0 means h0 / 20
  double ts = 7.0;     // age at the start of drying
  double km = 1.0;     // multiplies every modulus
  double rho_s = 0.0;  // reinforcement ratio
  double n = 0.0;      // modular ratio; <= 0 picks the default
  double jb = 0.0;     // start of autogenous shrinkage (high-strength laws)
  double jp = 0.0;     // start of drying of the B3 law; <= 0 means max(ts, 1)
  double theta_max = 20.0;
  double tpa = 0.0;
  double w = 0.0;   // B3 water content, kg/m3
  double c = 0.0;   // B3 cement content, kg/m3
  double ag = 0.0;  // B3 aggregate content, kg/m3
  std::optional<int64_t> material;
  bool linear_creep = true;
  bool tensile_creep = true;

  bool operator==(const TimeDependentConcrete&) const = default;

  // phi(t, t0); exactly 0 when t <= t0.
  double creep_coefficient(double t, double t0) const;
  // Free shrinkage strain (shortening positive); the age is floored at 0.
  double shrinkage(double t) const;
  // E(t) in MPa; the age is floored at 1e-6.
  double modulus(double t) const;
  // Mean strength fc(t) in MPa; the age is floored at 1e-6.
  double strength(double t) const;
  // Ecm / Ec of the law: 1/1.05 for the EN 1992 family, 1 otherwise.
  double creep_strain_ratio() const;
  // Creep strain gained between t1 and t2 under a stress sigma_c held since
  // t0 (compression positive), with the nonlinear and tension rules.
  double creep_strain_tension_aware(double t1, double t2, double t0, double sigma_c) const;
};

// The strengths a law is written for (MPa, both ends included) and what
// its text calls the law.
struct FckDomain {
  double min = 0.0, max = 0.0;
  const char* law = "";
};
FckDomain fck_domain(ConcreteCode code);

// The smallest notional size (mm) and relative humidity (%) the laws take:
// below them a value can only be in metres or a fraction, or lies outside
// the 40 to 100 % the laws are written for.
inline constexpr double kMinNotionalSize = 10.0;
inline constexpr double kMinHumidity = 40.0;
// The range of the aggregate factor `km` on the moduli.
inline constexpr double kMinModulusFactor = 0.1;
inline constexpr double kMaxModulusFactor = 10.0;

// What is wrong with the law's parameters, or nothing: a non-finite one, fck
// outside its law's domain, km not above 0, h0 below 10 mm, rh outside 40 to
// 100 %, or a 28-day modulus that is not positive and finite.  The text
// opens with "concrete law: " and names the parameter, its value and the
// range it must lie in.
std::optional<std::string> parameter_defect(const TimeDependentConcrete& law);

// The modulus that turns a creep coefficient into a creep strain (MPa):
// 1.05 Ecm for the EN 1992 family, the B3 asymptotic modulus, E(28) otherwise.
double creep_reference_modulus(const TimeDependentConcrete& law);

// EN 1992-1-1 3.3.2 relaxation loss of prestressing steel after `hours`:
//   (t/1000)^(0.75 (1 - mu)) * B e^(A mu) * 1e-5 * sigma_pi,  mu = min(sigma_pi/fpk, 1)
// (a NaN ratio counts as 1), B the class factor times its 1000-hour loss.
// `relaxation_class` is 0, 1 or 2 as below.  No argument is tested: callers
// decide what a zero or negative time or stress means.
double relaxation_law(std::size_t relaxation_class, double hours, double sigma_pi, double fpk);

// Age (hours) at which the EN 1992-1-1 relaxation loss of a tendon reaches
// `loss_incurred`.  `relaxation_class` is 0, 1 or 2 (ordinary wire, low
// relaxation, bars); any other value is a broken invariant.
double equivalent_time_relaxation(std::size_t relaxation_class, std::optional<double> horizon_hours,
                                  double sigma_pi, double fpk, double loss_incurred);

// The one-line printed form hashed by the concrete-law fingerprint.
std::string printed(ConcreteCode code);
std::string printed(CementClass cement);
std::string printed(const TimeDependentConcrete& law);
void write_printed(std::string& sink, const TimeDependentConcrete& law);

}  // namespace vlx_model::creep

namespace vlx_model {
using creep::CementClass;
using creep::ConcreteCode;
using creep::TimeDependentConcrete;
}  // namespace vlx_model
