// How the seven weights of a generalized stress (CONTRG) vary along a bar.
#pragma once
#include <array>
#include <cstddef>
#include <variant>

namespace vlx_model {

// Weights of N, Ty, Tz, Mx, My, Mz and the constant term.
using ContrgStation = std::array<double, 7>;

struct ContrgCte {
  ContrgStation station{};
  bool operator==(const ContrgCte&) const = default;
};
struct ContrgLin {
  ContrgStation or_{};  // at xi = 0
  ContrgStation ex{};   // at xi = 1
  bool operator==(const ContrgLin&) const = default;
};
struct ContrgPara {
  ContrgStation or_{};  // at xi = 0
  ContrgStation mi{};   // at xi = 0.5
  ContrgStation ex{};   // at xi = 1
  bool operator==(const ContrgPara&) const = default;
};

struct ContrgVariation {
  // Variant order is the kind order: cte, lin, para.
  std::variant<ContrgCte, ContrgLin, ContrgPara> value;

  // Kind word: "cte", "lin" or "para".
  const char* kind_word() const;

  // The weights at xi, clamped to [0, 1] (a NaN stays NaN).
  ContrgStation at(double xi) const;

  bool operator==(const ContrgVariation&) const = default;
};

}  // namespace vlx_model
