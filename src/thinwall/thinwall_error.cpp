// Texts of the thin-walled section errors.
#include "thinwall/thinwall_error.hpp"

#include "text/format.hpp"

namespace vlx_thinwall {

// Which of text, i, j and value carry meaning depends on the kind, so each case reads only the
// fields its factory call filled in.
std::string ThinWallError::message() const {
  using vlx_text::format;
  switch (kind) {
    case Kind::NonFinite: return "non-finite input: " + text;
    // Here i is the branch and j the node; in the next case i is the cell and j the branch.
    case Kind::MissingNode: return format("branch {} references missing node {}", i, j);
    case Kind::MissingBranch: return format("cell {} references missing branch {}", i, j);
    case Kind::Thickness: return format("branch {} has non-positive thickness {}", i, value);
    case Kind::ZeroLength: return format("branch {} has zero length", i);
    case Kind::NoBranches: return "wall graph has no branches";
    case Kind::OpenCell: return format("cell {} does not close", i);
    // cell_area also reports a NaN or infinite area this way, so the number shown may be "NaN" or
    // "inf".
    case Kind::CellArea: return format("cell {} has non-positive enclosed area {}", i, value);
    case Kind::SingularTorsion: return "multi-cell torsion system is singular";
    case Kind::NonFiniteResal: return "non-finite Resal quantity: " + text;
    case Kind::FewVertices: return "polygon exterior has fewer than three vertices";
    case Kind::NetArea: return format("polygon encloses non-positive net area {}", value);
    case Kind::VoidOutside: return format("polygon void {} is not strictly inside the exterior", i);
    case Kind::Interrupted: return "interrupted";
  }
  // Reached only if kind holds a value outside the enumeration.
  return "thinwall: unknown error";
}

}  // namespace vlx_thinwall
