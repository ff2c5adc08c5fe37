// Message texts of CableError.
#include "cable/cable_error.hpp"

#include <utility>

#include "text/format.hpp"

namespace vlx_cable {

namespace {
// Fields that a kind does not use keep their defaults, which matters because the defaulted
// operator== compares them too. The numbers must arrive in the order in which message() prints
// them.
CableError make(CableError::Kind kind, double a = 0.0, double b = 0.0) {
  CableError e;
  e.kind = kind;
  e.a = a;
  e.b = b;
  return e;
}
}  // namespace

CableError CableError::non_finite(std::string name) {
  CableError e = make(Kind::NonFinite);
  e.name = std::move(name);
  return e;
}
CableError CableError::non_positive_ea(double ea) { return make(Kind::NonPositiveEa, ea); }
CableError CableError::non_positive_l0(double l0) { return make(Kind::NonPositiveL0, l0); }
CableError CableError::negative_weight(double w) { return make(Kind::NegativeWeight, w); }
// scale is the larger of chord length and l0 in both solvers, so the text shows how small the
// horizontal part is relative to the cable.
CableError CableError::vertical_chord(double horizontal, double scale) {
  return make(Kind::VerticalChord, horizontal, scale);
}
// cap_length is a length, not a strain: for l0 = 100 the planar solver passes 105, so a chord of
// 106 is stored as a = 106, b = 105.
CableError CableError::chord_beyond_cap(double chord, double cap_length) {
  return make(Kind::ChordBeyondCap, chord, cap_length);
}
// The text states chord <= L0, so swapped arguments would still compile but print a false
// inequality.
CableError CableError::weightless_slack(double chord, double l0) {
  return make(Kind::WeightlessSlack, chord, l0);
}
// Here name carries the solver rather than an input; message() tells the two uses apart by kind.
CableError CableError::not_converged(std::string solver, uint64_t iterations) {
  CableError e = make(Kind::NotConverged);
  e.name = std::move(solver);
  e.iterations = iterations;
  return e;
}
CableError CableError::bracket_failed(double l0_low, double l0_high) {
  return make(Kind::BracketFailed, l0_low, l0_high);
}
CableError CableError::non_positive_target(double value) {
  return make(Kind::NonPositiveTarget, value);
}

std::string CableError::message() const {
  using vlx_text::format;
  switch (kind) {
    case Kind::NonFinite:
      return format("non-finite cable input: {}", name);
    case Kind::NonPositiveEa:
      return format("cable EA must be > 0 (got {})", a);
    case Kind::NonPositiveL0:
      return format("cable L0 must be > 0 (got {})", a);
    case Kind::NegativeWeight:
      return format("cable weight per length must be >= 0 (got {})", a);
    case Kind::VerticalChord:
      return format(
          "vertical cable chord (horizontal projection {} vs scale {}): the (H,V) catenary "
          "parameterization degenerates; vertical hangers are not supported by this kernel",
          a, b);
    // The third placeholder takes the shared constant, not a field of the error.
    case Kind::ChordBeyondCap:
      return format(
          "chord length {} exceeds the stretched cable length admissible within the "
          "linear-elastic model ({} at {} mean strain)",
          a, b, kMeanStrainCap);
    case Kind::WeightlessSlack:
      return format("weightless cable with chord {} <= L0 {}: zero tension, indeterminate geometry",
                    a, b);
    case Kind::NotConverged:
      return format("{} did not converge within {} iterations", name, iterations);
    case Kind::BracketFailed:
      return format(
          "tension control could not bracket the taut-branch root on L0 in [{}, {}]: target "
          "tension above the elastic cap or below the self-weight floor",
          a, b);
    case Kind::NonPositiveTarget:
      return format("tension-control target must be > 0 (got {})", a);
  }
  // Reached only when kind is none of the enumerators, since each case returns; a new Kind left
  // without a case would yield an empty text.
  return {};
}

}  // namespace vlx_cable
