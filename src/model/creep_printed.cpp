// Printed form of a concrete law: the exact text the concrete-law
// fingerprint hashes, so every character is fixed.
#include <string>

#include "model/creep.hpp"
#include "text/format.hpp"

namespace vlx_model::creep {

std::string printed(ConcreteCode code) {
  switch (code) {
    case ConcreteCode::Ec2: return "Ec2";
    case ConcreteCode::Bpel91: return "Bpel91";
    case ConcreteCode::Ceb90: return "Ceb90";
    case ConcreteCode::BpelBl: return "BpelBl";
    case ConcreteCode::Fib2010: return "Fib2010";
    case ConcreteCode::AciB3: return "AciB3";
    case ConcreteCode::Bhp1: return "Bhp1";
    case ConcreteCode::Bhp2: return "Bhp2";
    case ConcreteCode::Ec2Bhp1: return "Ec2Bhp1";
    case ConcreteCode::Ec2Bhp2: return "Ec2Bhp2";
  }
  return "?";
}

std::string printed(CementClass cement) {
  switch (cement) {
    case CementClass::Slow: return "Slow";
    case CementClass::Normal: return "Normal";
    case CementClass::Rapid: return "Rapid";
  }
  return "?";
}

void write_printed(std::string& sink, const TimeDependentConcrete& law) {
  auto field = [&sink](const char* name, const std::string& value, bool first = false) {
    if (!first) sink += ", ";
    sink += name;
    sink += ": ";
    sink += value;
  };
  auto num = [](double v) { return vlx_text::f64_debug(v); };
  sink += "TimeDependentConcrete { ";
  field("code", printed(law.code), true);
  field("fck", num(law.fck));
  field("cement", printed(law.cement));
  field("rh", num(law.rh));
  field("h0", num(law.h0));
  field("rm", num(law.rm));
  field("ts", num(law.ts));
  field("km", num(law.km));
  field("rho_s", num(law.rho_s));
  field("n", num(law.n));
  field("jb", num(law.jb));
  field("jp", num(law.jp));
  field("theta_max", num(law.theta_max));
  field("tpa", num(law.tpa));
  field("w", num(law.w));
  field("c", num(law.c));
  field("ag", num(law.ag));
  field("material", law.material ? "Some(" + std::to_string(*law.material) + ")" : "None");
  field("linear_creep", law.linear_creep ? "true" : "false");
  field("tensile_creep", law.tensile_creep ? "true" : "false");
  sink += " }";
}

std::string printed(const TimeDependentConcrete& law) {
  std::string s;
  write_printed(s, law);
  return s;
}

}  // namespace vlx_model::creep
