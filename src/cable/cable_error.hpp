// CableError: the failures of the catenary cable kernel, with their texts.
#pragma once
#include <cstdint>
#include <string>

namespace vlx_cable {

struct CableError {
  enum class Kind : uint8_t {
    NonFinite,
    NonPositiveEa,
    NonPositiveL0,
    NegativeWeight,
    VerticalChord,
    ChordBeyondCap,
    WeightlessSlack,
    NotConverged,
    BracketFailed,
    NonPositiveTarget,
  };

  Kind kind = Kind::NonFinite;
  // Input name (NonFinite) or solver name (NotConverged).
  std::string name;
  // The numbers the text shows, in text order (the strain cap of
  // ChordBeyondCap is a constant and is not stored).
  double a = 0.0;
  double b = 0.0;
  uint64_t iterations = 0;

  static CableError non_finite(std::string name);
  static CableError non_positive_ea(double ea);
  static CableError non_positive_l0(double l0);
  static CableError negative_weight(double w);
  static CableError vertical_chord(double horizontal, double scale);
  static CableError chord_beyond_cap(double chord, double cap_length);
  static CableError weightless_slack(double chord, double l0);
  static CableError not_converged(std::string solver, uint64_t iterations);
  static CableError bracket_failed(double l0_low, double l0_high);
  static CableError non_positive_target(double value);

  std::string message() const;
  bool operator==(const CableError&) const = default;
};

// Mean strain above which a stretched cable leaves the linear-elastic model.
inline constexpr double kMeanStrainCap = 0.05;

}  // namespace vlx_cable
