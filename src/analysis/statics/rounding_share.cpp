// Per-kind rounding shares of a static solution.
#include "analysis/statics/rounding_share.hpp"

#include <cmath>
#include <limits>

namespace vlx_analysis::statics {

double KindRounding::share() const {
  if (noise == 0.0) return 0.0;
  if (std::isnan(noise) || std::isnan(scale)) return std::numeric_limits<double>::quiet_NaN();
  if (scale == 0.0) return std::numeric_limits<double>::infinity();
  return noise / scale;
}

const KindRounding& RoundingShares::worst() const {
  const double f = force.share(), m = moment.share();
  return std::isnan(m) || m > f ? moment : force;
}

void RoundingTally::load(bool moment, double value) {
  KindRounding& k = moment ? moment_ : force_;
  k.scale = keep_max(k.scale, std::fabs(value));
}

void RoundingTally::value(bool moment, double value, double noise, size_t bar, size_t node) {
  KindRounding& k = moment ? moment_ : force_;
  k.scale = keep_max(k.scale, std::fabs(value));
  if (noise > k.noise || (std::isnan(noise) && !std::isnan(k.noise))) {
    k.noise = noise;
    k.bar = bar;
    k.node = node;
  }
}

void RoundingTally::solve_error(bool moment, double noise) {
  double& k = moment ? solve_moment_ : solve_force_;
  k = keep_max(k, noise);
}

RoundingShares RoundingTally::shares(double total_length, double shortest) const {
  RoundingShares out{force_, moment_};
  out.force.noise += solve_force_;
  out.moment.noise += solve_moment_;
  // A moment stands for at least the force it makes over every bar end to
  // end, a force for at least the moment it makes over the shortest bar:
  // the smallest values of the other kind, so the floors hold a kind that
  // carries nothing without loosening one that carries something.
  if (total_length > 0.0) out.force.scale = keep_max(out.force.scale, moment_.scale / total_length);
  out.moment.scale = keep_max(out.moment.scale, force_.scale * shortest);
  return out;
}

}  // namespace vlx_analysis::statics
