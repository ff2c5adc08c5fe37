// Why a co-rotational element cannot be evaluated at a state.
#pragma once
#include <cstdint>
#include <string>

namespace vlx_analysis::corot {

struct CorotInvalid {
  // Kind order is part of the interface.
  enum class Kind : uint8_t {
    ChordCollapsed,         // ln / l0
    AuxiliaryParallel,      // |e1 x p|
    LocalRotationTooLarge,  // max |s| over both ends
    ChartLimit,             // |theta| of the offending node
  };
  Kind kind = Kind::ChordCollapsed;
  double value = 0.0;

  std::string message() const;
  bool operator==(const CorotInvalid&) const = default;
};

}  // namespace vlx_analysis::corot
