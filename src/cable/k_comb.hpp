// Ernst equivalent-modulus surrogate: the linear stiffness of a sagging
// cable chord, with a note when the surrogate is too coarse.
#pragma once
#include <optional>
#include <string>

#include "base/result.hpp"
#include "cable/cable_error.hpp"

namespace vlx_cable::surrogate {

// Sag parameter above which the surrogate's error bound chi^2 / 10 exceeds
// 1e-3.
inline constexpr double kSagParameterThreshold = 0.1;

struct KCombResult {
  double k_comb = 0.0;   // combined chord stiffness
  double chi = 0.0;      // sag parameter w Lc / H
  double k_axial = 0.0;  // EA / Lc
  double k_sag = 0.0;    // 12 H^3 / (w^2 Lc^3); +inf for a weightless cable
  double threshold = kSagParameterThreshold;
  std::optional<std::string> note;
};

vlx_base::Result<KCombResult, CableError> k_comb(double ea, double lc, double w, double h);

}  // namespace vlx_cable::surrogate
