// How much of the forces a script reads the rounding of a solution leaves
// uncertain, judged per kind of value: the noise of every end force of a bar
// or a spring against the largest force, of every end moment against the
// largest moment.  Forces and moments are never compared with each other,
// so the share is the same in N·m, kN·m or N·mm, and a kind that carries
// nothing is judged against what the other kind stands for: the moments
// over the whole length of the bars, the forces over the shortest bar.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vlx_analysis::statics {

// The larger of two values, a NaN in either kept: a bound that met a NaN
// stays NaN.
inline double keep_max(double have, double v) { return v > have || std::isnan(v) ? v : have; }

// The noise and the scale of one kind of value.
struct KindRounding {
  double noise = 0.0;  // the largest uncertainty of one value
  double scale = 0.0;  // the largest value, its floor from the other kind included
  // The bar whose value holds that noise; kNoBar for a spring's.
  size_t bar = kNoBar;
  // The node position of the spring whose force holds it; kNoBar for a bar's.
  size_t node = kNoBar;

  static constexpr size_t kNoBar = SIZE_MAX;
  // noise / scale: 0 when nothing is uncertain, inf when only the scale is
  // 0, NaN when either is.
  double share() const;
};

struct RoundingShares {
  KindRounding force, moment;
  // The kind with the larger share (a NaN share counts as the larger).
  const KindRounding& worst() const;
  bool worst_is_moment() const { return &worst() == &moment; }
  double share() const { return worst().share(); }
};

// Gathers the values of one solution, one at a time, then gives the shares.
class RoundingTally {
 public:
  // An entry of the load vector.
  void load(bool moment, double value);
  // A value read from the solution (a bar end force or moment, a spring
  // force), with its noise and the bar it belongs to (kNoBar for a spring,
  // then `node` is the spring's node position).
  void value(bool moment, double value, double noise, size_t bar, size_t node = KindRounding::kNoBar);
  // What the solve may have left in every value of a kind, beyond the
  // rounding of the displacements.
  void solve_error(bool moment, double noise);
  // `total_length` is the summed length of the bars, `shortest` the length
  // of the shortest one: the floors of the two scales.
  RoundingShares shares(double total_length, double shortest) const;

 private:
  KindRounding force_, moment_;
  double solve_force_ = 0.0, solve_moment_ = 0.0;
};

}  // namespace vlx_analysis::statics
