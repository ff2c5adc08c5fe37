// Bond laws and pretension bond profiles.
#include "model/prestress_pretension_bond.hpp"

#include <cmath>
#include <limits>

namespace vlx_model::prestress {

// Gives the share of the strand force developed at a point and its rate of change along the bar.
// The PretensionBond functions turn x into a distance from each free end, offset included, and ask
// the BondLaw for the fraction; the smaller one governs. ramp_slope has no range guard, so its
// callers test the distance first.
double BondLaw::developed_fraction(double s, double l_bt) const {
  if (s <= 0.0 || l_bt <= 0.0) return 0.0;
  // fmin ignores a NaN ratio, which then counts as the plateau.
  const double u = std::fmin(s / l_bt, 1.0);
  switch (kind) {
    case Kind::Lineaire: return u;
    case Kind::Parabol: return 2.0 * u - u * u;
    case Kind::Bilineaire:
      // This branch works on s itself, not on the capped u. With lg1 = 0.2, alpha = 0.6 and l_bt =
      // 1, s = 0.6 gives 0.6 + 0.4 * 0.4 / 0.8 = 0.8.
      if (s <= lg1) return alpha * s / lg1;
      if (s >= l_bt) return 1.0;
      return alpha + (s - lg1) * (1.0 - alpha) / (l_bt - lg1);
  }
  return 0.0;
}

double BondLaw::ramp_slope(double s, double l_bt) const {
  switch (kind) {
    case Kind::Lineaire: return 1.0 / l_bt;
    case Kind::Parabol: return (1.0 - s / l_bt) * (2.0 / l_bt);
    // At s = lg1 exactly the slope is that of the second segment.
    case Kind::Bilineaire: return s < lg1 ? alpha / lg1 : (1.0 - alpha) / (l_bt - lg1);
  }
  return 0.0;
}

double BondLaw::shear_density(double s, double l_bt) const {
  if (!(s > 0.0 && s < l_bt && l_bt > 0.0)) return 0.0;
  return ramp_slope(s, l_bt);
}

double PretensionBond::fraction_at(double x, double length) const {
  const double f_or = origin_transfer ? law.developed_fraction(origin_offset + x, l_bt) : 1.0;
  if (!extremity_transfer) return f_or;
  const double f_ex = law.developed_fraction((length - x) + extremity_offset, l_bt);
  return std::fmin(f_or, f_ex);
}

double PretensionBond::shear_density_at(double x, double length) const {
  const double s_or = origin_offset + x;
  // Infinity, not 1, stands for a missing origin ramp, so that an extremity fraction of 1 still
  // compares smaller and takes the extremity branch.
  const double f_or =
      origin_transfer ? law.developed_fraction(s_or, l_bt) : std::numeric_limits<double>::infinity();

  if (extremity_transfer) {
    const double s_ex = (length - x) + extremity_offset;
    const double f_ex = law.developed_fraction(s_ex, l_bt);
    // Equal fractions leave the origin ramp in charge, so where symmetric ramps meet the result is
    // the positive slope.
    const bool extremity_governs = f_ex < f_or || std::isnan(f_ex) || std::isnan(f_or);
    if (extremity_governs) {
      // The shedding ramp: its slope along x is minus the law's, and -0.0
      // outside it keeps the side it came from visible.
      if (s_ex <= 0.0 || l_bt <= 0.0 || s_ex >= l_bt) return -0.0;
      return -law.ramp_slope(s_ex, l_bt);
    }
  } else if (!origin_transfer || std::isnan(f_or)) {
    return 0.0;
  }

  if (!origin_transfer) return 0.0;
  // Here the origin ramp governs; outside its open interval the fraction is constant and the slope
  // is zero.
  if (s_or >= l_bt || s_or <= 0.0 || l_bt <= 0.0) return 0.0;
  return law.ramp_slope(s_or, l_bt);
}

}  // namespace vlx_model::prestress
