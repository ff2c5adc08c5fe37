// Interpolation of CONTRG weights along a bar.
#include "model/contrg_variation.hpp"

namespace vlx_model {

const char* ContrgVariation::kind_word() const {
  switch (value.index()) {
    case 0: return "cte";
    case 1: return "lin";
    default: return "para";
  }
}

ContrgStation ContrgVariation::at(double xi) const {
  if (value.index() == 0) return std::get<ContrgCte>(value).station;
  // Comparisons are false for NaN, so a NaN abscissa passes through.
  const double x = xi < 0.0 ? 0.0 : (xi > 1.0 ? 1.0 : xi);
  ContrgStation w{};
  if (value.index() == 1) {
    const auto& c = std::get<ContrgLin>(value);
    for (std::size_t k = 0; k < 7; ++k) w[k] = (c.ex[k] - c.or_[k]) * x + c.or_[k];
  } else {
    const auto& c = std::get<ContrgPara>(value);
    for (std::size_t k = 0; k < 7; ++k) {
      const double o = c.or_[k], m = c.mi[k], e = c.ex[k];
      w[k] = (2.0 * e + 2.0 * o - 4.0 * m) * x * x + ((4.0 * m - e - 3.0 * o) * x + o);
    }
  }
  return w;
}

}  // namespace vlx_model
