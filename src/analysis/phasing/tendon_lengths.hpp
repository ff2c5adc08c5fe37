// Lengths along a tendon compared as the model compares lengths: a tendon's
// length against its bars', an anchor at a bar's end or inside it, a call's
// s against its bar's ends, a knot of its force against a bar's end.  Two
// lengths closer than the model's length tolerance (vlx_model::
// length_tolerance, 1e-9 of the extent of its nodes) are one, so that the
// rounding of a deck placed at site coordinates and turned in plan never
// decides which way a tendon is read.  The one home of these comparisons:
// the grouping of a tendon's calls, its force along its bars, its
// tensioning and where the pieces of a strand meet at a node read them here.
#pragma once
#include <cmath>

namespace vlx_analysis::phasing {

struct AlongTol {
  double tol = 0.0;
  // The model's tolerance, or where the bars are not known (no model to
  // read it from) 1e-9 of the tendon's length.
  static AlongTol of(double model_tol, double tendon_length) {
    return AlongTol{model_tol > 0.0 ? model_tol : 1e-9 * std::abs(tendon_length)};
  }
  // a falls short of b.
  bool shorter(double a, double b) const { return a < b - tol; }
  // a reaches past b.
  bool longer(double a, double b) const { return a > b + tol; }
  bool same(double a, double b) const { return std::abs(a - b) <= tol; }
};

}  // namespace vlx_analysis::phasing
