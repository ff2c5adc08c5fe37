// The parameters a concrete law cannot be built with.  Every law of the
// family reads them, so one check serves the constructor, the Kelvin-chain
// fits and the runs, with one text.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "model/creep.hpp"
#include "text/format.hpp"

namespace vlx_model::creep {

FckDomain fck_domain(ConcreteCode code) {
  switch (code) {
    case ConcreteCode::Ec2: return {12.0, 90.0, "the EN 1992 law (strength classes C12/15 to C90/105)"};
    // The high-strength laws' autogenous shrinkage is (fck - 20) times a
    // growth: below 20 MPa it would swell.
    case ConcreteCode::Ec2Bhp1:
    case ConcreteCode::Ec2Bhp2:
      return {20.0, 90.0, "the EN 1992 high-strength laws (their autogenous shrinkage is (fck - 20) times a growth)"};
    case ConcreteCode::Ceb90: return {12.0, 80.0, "the CEB-FIP Model Code 1990 law (C12 to C80)"};
    case ConcreteCode::Fib2010: return {12.0, 120.0, "the fib Model Code 2010 law (C12 to C120)"};
    case ConcreteCode::AciB3:
      return {8.7, 61.7, "the B3 law (a mean strength fck + 8.3 from 17 to 70 MPa)"};
    case ConcreteCode::Bpel91:
    case ConcreteCode::BpelBl: return {12.0, 80.0, "the BPEL laws (fc28 up to 80 MPa)"};
    case ConcreteCode::Bhp1:
    case ConcreteCode::Bhp2:
      return {20.0, 80.0, "the BPEL high-strength laws (fc28 up to 80 MPa; their autogenous shrinkage is "
                          "(fck - 20) times a growth)"};
  }
  return {12.0, 90.0, "the law"};
}

std::optional<std::string> parameter_defect(const TimeDependentConcrete& law) {
  const std::string where = "concrete law";
  for (const auto& [name, v] : std::initializer_list<std::pair<const char*, double>>{
           {"fck", law.fck}, {"rh", law.rh}, {"h0", law.h0}, {"rm", law.rm}, {"ts", law.ts},
           {"km", law.km}, {"rho_s", law.rho_s}, {"n", law.n}, {"jb", law.jb}, {"jp", law.jp},
           {"theta_max", law.theta_max}, {"tpa", law.tpa}, {"w", law.w}, {"c", law.c}, {"ag", law.ag}})
    if (!std::isfinite(v)) return vlx_text::format("{}: {} = {} is not finite", where, name, v);
  auto positive = [&](const char* name, double v) -> std::optional<std::string> {
    if (v > 0.0) return std::nullopt;
    return vlx_text::format("{}: {} = {} must be > 0", where, name, v);
  };
  // Strengths, sizes and humidities are read in MPa, mm and percent: a value
  // in Pa, metres or as a fraction lies far outside what the laws are
  // written for, and so does a strength beyond their own range.
  if (const FckDomain d = fck_domain(law.code); !(law.fck >= d.min && law.fck <= d.max))
    return vlx_text::format("{}: fck = {} is outside {} to {} MPa, the range of {}; fck is in MPa", where, law.fck,
                            d.min, d.max, d.law);
  if (auto d = positive("km", law.km)) return d;
  // A multiplier of the moduli for the aggregate (0.7 for sandstone to 1.2
  // for basalt); a factor beyond ten either way can only be a slip.
  if (!(law.km >= kMinModulusFactor && law.km <= kMaxModulusFactor))
    return vlx_text::format("{}: km = {} must be a multiplier of the law's moduli for the aggregate (about 0.7 to "
                            "1.2), within {} to {}",
                            where, law.km, kMinModulusFactor, kMaxModulusFactor);
  // Drying starts at an age: before casting there is no concrete to dry.
  if (!(law.ts >= 0.0))
    return vlx_text::format("{}: ts = {} must be the age at the onset of drying, in days >= 0", where, law.ts);
  if (!(law.h0 >= kMinNotionalSize))
    return vlx_text::format("{}: h0 = {} must be the notional size 2A/u in mm, at least {} mm", where, law.h0,
                            kMinNotionalSize);
  if (!(law.rh >= kMinHumidity && law.rh <= 100.0))
    return vlx_text::format("{}: rh = {} must be a relative humidity in percent, from {} to 100 (the laws' range)",
                            where, law.rh, kMinHumidity);
  // What the parameters give together: a modulus the creep strains divide by.
  const double e28 = law.modulus(28.0);
  if (!(std::isfinite(e28) && e28 > 0.0))
    return vlx_text::format("{}: the modulus at 28 days is {} (check fck = {} and km = {})", where, e28, law.fck, law.km);
  return std::nullopt;
}

}  // namespace vlx_model::creep
