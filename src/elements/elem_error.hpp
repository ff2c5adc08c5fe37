// The error of the element kernels.
#pragma once
#include <string>

namespace vlx_elements {

struct ElemError {
  enum class Kind { ZeroLength };
  Kind kind = Kind::ZeroLength;

  // Text shown in error chains.
  std::string message() const { return "bar has zero length"; }
  // Printed (debug) form, the kind's name.
  std::string printed() const { return "ZeroLength"; }
  bool operator==(const ElemError&) const = default;
};

}  // namespace vlx_elements
