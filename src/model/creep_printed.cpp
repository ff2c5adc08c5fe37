// Printed form of a concrete law: the exact text the concrete-law
// fingerprint hashes, so every character is fixed.
#include <string>

#include "model/creep.hpp"
#include "model/printed.hpp"

namespace vlx_model::creep {

// Turns a concrete law into one text by appending its named fields in a fixed order. Codes and
// cement classes are written as literal names, so renumbering an enumeration leaves the text
// alone. The printed overload for a law runs write_printed on an empty string.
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
  // Reached only by a value without a case: a new code needs its own, or it would share this text
  // with others.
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

// Appends to the sink and keeps what it already holds. Moving, renaming or adding a field here
// changes the text of each law, and with it the fingerprint.
void write_printed(std::string& sink, const TimeDependentConcrete& law) {
  PrintedFields f(sink, "TimeDependentConcrete");
  f.field("code") += printed(law.code);
  f.f64("fck", law.fck);
  f.field("cement") += printed(law.cement);
  f.f64("rh", law.rh);
  f.f64("h0", law.h0);
  f.f64("rm", law.rm);
  f.f64("ts", law.ts);
  f.f64("km", law.km);
  f.f64("rho_s", law.rho_s);
  f.f64("n", law.n);
  f.f64("jb", law.jb);
  f.f64("jp", law.jp);
  f.f64("theta_max", law.theta_max);
  f.f64("tpa", law.tpa);
  f.f64("w", law.w);
  f.f64("c", law.c);
  f.f64("ag", law.ag);
  // The material is optional, so it goes through write_opt rather than a plain number field.
  write_opt(f.field("material"), law.material, write_i64);
  f.boolean("linear_creep", law.linear_creep);
  f.boolean("tensile_creep", law.tensile_creep);
}

std::string printed(const TimeDependentConcrete& law) {
  std::string s;
  write_printed(s, law);
  return s;
}

}  // namespace vlx_model::creep
