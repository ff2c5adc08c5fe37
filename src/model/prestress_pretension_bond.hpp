// Bond of a pretensioned strand near its free (cut) ends: the bond law, the
// strand's bond profile on one bar, the developed fraction of the strand
// force along the bar and its derivative (the bond shear flow).
#pragma once

namespace vlx_model::prestress {

// On the bench the strand gives the member nothing; the callers of the
// profile functions apply this, the functions themselves ignore it.
enum class BenchState { OnBench, Transferred };

// How the developed fraction f(s) grows with the distance s from a free end,
// reaching 1 at the transmission length.  Values are not checked here.
struct BondLaw {
  enum class Kind { Lineaire, Parabol, Bilineaire };
  Kind kind = Kind::Lineaire;
  double lg1 = 0.0;    // Bilineaire: breakpoint distance from the free end
  double alpha = 0.0;  // Bilineaire: developed fraction reached at lg1
  bool operator==(const BondLaw&) const = default;

  static BondLaw lineaire() { return BondLaw{Kind::Lineaire, 0.0, 0.0}; }
  static BondLaw parabol() { return BondLaw{Kind::Parabol, 0.0, 0.0}; }
  static BondLaw bilineaire(double lg1, double alpha) { return BondLaw{Kind::Bilineaire, lg1, alpha}; }

  // f(s); 0 when s <= 0 or l_bt <= 0.  The bilinear values are not clamped.
  double developed_fraction(double s, double l_bt) const;
  // df/ds inside the ramp; 0 unless 0 < s < l_bt.
  double shear_density(double s, double l_bt) const;
  // df/ds of the ramp formula at s, without the range guard.
  double ramp_slope(double s, double l_bt) const;
};

struct PretensionBond {
  BenchState state = BenchState::Transferred;
  BondLaw law;
  double l_bt = 0.0;               // transmission length
  bool origin_transfer = false;    // the origin side ramps from a free end
  double origin_offset = 0.0;      // distance of the origin node from that end
  bool extremity_transfer = false;
  double extremity_offset = 0.0;
  bool operator==(const PretensionBond&) const = default;

  // Effective developed fraction at x (distance from the origin node) on a bar
  // of length L: the smaller of the two end ramps; 1 with no free end.
  double fraction_at(double x, double length) const;
  // d(fraction_at)/dx on the governing ramp: positive where the origin ramp
  // develops, negative where the extremity ramp sheds, zero on the plateau.
  double shear_density_at(double x, double length) const;
};

}  // namespace vlx_model::prestress
