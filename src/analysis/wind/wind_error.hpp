// The error of every wind function: one kind per failure, each with its
// payload and its fixed display text beginning "wind: ".
#pragma once
#include <cstdint>
#include <string>

namespace vlx_analysis::wind {

struct WindError {
  enum class Kind : uint8_t {
    ProfileParameter,
    AirDensity,
    DegenerateDirection,
    TurbulenceModel,
    AeroSectionInvalid,
    BarWithoutSection,
    HeightOutsideProfile,
    MissingNode,
    ZeroLengthBar,
    LengthScale,
    FrequencyGridInvalid,
    CoherenceCoefficient,
    WindPointInconsistent,
    MatrixDimensions,
    NotSixDof,
    ModalBasisMismatch,
    NoAeroSection,
    BuffetingParameter,
    ModelNotValidated,
    MeanSolveFailed,
    SynthesisGrid,
    IntegrationFailed,
    AeroDampingNonPositive,
    DerivativeTable,
    SweepInvalid,
    NoFlutterCrossing,
    UnstableAtLowerBound,
    BranchesNotFollowed,
    FlutterParameter,
    StationsCannotMove,
    UnknownAeroBar,
    RoughnessRatio,
    RoughnessLengthUnit,
    MinHeightAboveRange,
  };
  Kind kind = Kind::ProfileParameter;
  std::string text;      // detail text, or the parameter name of ProfileParameter
  double x = 0.0;        // first float payload
  double y = 0.0;        // second float payload
  double z = 0.0;        // third float payload
  int64_t id = 0;        // bar or node id
  int64_t id2 = 0;       // second id (MissingNode: the node)
  uint64_t count = 0;    // DOFs per node, mode index
  // The analysis a text shared by several of them names ("flutter"); empty
  // for spectral buffeting, whose words those texts were first written in.
  std::string what;

  static WindError with_text(Kind k, std::string t) {
    WindError e;
    e.kind = k;
    e.text = std::move(t);
    return e;
  }
  static WindError profile_parameter(std::string name, double v) {
    WindError e = with_text(Kind::ProfileParameter, std::move(name));
    e.x = v;
    return e;
  }
  static WindError with_value(Kind k, double v) {
    WindError e;
    e.kind = k;
    e.x = v;
    return e;
  }
  static WindError bar(Kind k, int64_t bar_id) {
    WindError e;
    e.kind = k;
    e.id = bar_id;
    return e;
  }
  static WindError missing_node(int64_t bar_id, int64_t node) {
    WindError e = bar(Kind::MissingNode, bar_id);
    e.id2 = node;
    return e;
  }
  static WindError height_outside(int64_t node, double z, double bound) {
    WindError e;
    e.kind = Kind::HeightOutsideProfile;
    e.id = node;
    e.x = z;
    e.y = bound;
    return e;
  }

  std::string message() const;
};

}  // namespace vlx_analysis::wind
