// Errors of the thin-walled and polygon section properties, with their texts.
#pragma once
#include <cstddef>
#include <string>

namespace vlx_thinwall {

struct ThinWallError {
  enum class Kind {
    NonFinite,
    MissingNode,
    MissingBranch,
    Thickness,
    ZeroLength,
    NoBranches,
    OpenCell,
    CellArea,
    SingularTorsion,
    NonFiniteResal,
    FewVertices,
    NetArea,
    VoidOutside,
    Interrupted,
  };
  Kind kind = Kind::NoBranches;
  std::string text;
  size_t i = 0, j = 0;  // branch/cell/void index, node/branch index
  double value = 0.0;   // thickness or area

  static ThinWallError of(Kind k) { return ThinWallError{k, {}, 0, 0, 0.0}; }
  static ThinWallError non_finite(std::string t) { return ThinWallError{Kind::NonFinite, std::move(t), 0, 0, 0.0}; }
  static ThinWallError at(Kind k, size_t i, size_t j = 0, double v = 0.0) { return ThinWallError{k, {}, i, j, v}; }
  std::string message() const;
};

}  // namespace vlx_thinwall
