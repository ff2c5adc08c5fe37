/*
 * Turns the reason an element could not be evaluated into a line of text. The kind picks the
 * sentence and the stored number is printed as what that kind measured, a ratio, a norm or an
 * angle, so the two have to be set together.
 */
#include "analysis/corot/corot_invalid.hpp"

#include "text/format.hpp"

namespace vlx_analysis::corot {

std::string CorotInvalid::message() const {
  switch (kind) {
    case Kind::ChordCollapsed:
      return vlx_text::format("deformed chord collapsed (ln/l0 = {:.3e})", value);
    case Kind::AuxiliaryParallel:
      return vlx_text::format("auxiliary vector parallel to the chord (|e1 x p| = {:.3e})", value);
    case Kind::LocalRotationTooLarge:
      return vlx_text::format(
          "local deformational rotation |s| = {:.3} exceeds the EICR small-local-rotation guard 0.7 (refine the "
          "mesh or add substeps)",
          value);
    case Kind::ChartLimit:
      return vlx_text::format(
          "nodal rotation |theta| = {:.3} rad reaches the rotation-vector chart limit of the element (3 pi / 2) "
          "within one step; the Newton drivers switch a node past pi to its complement vector between steps",
          value);
  }
  // Reached only when kind holds a value outside the enumeration.
  return {};
}

}  // namespace vlx_analysis::corot
