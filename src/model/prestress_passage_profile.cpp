// Construction and evaluation of passage-point profiles.
#include "model/prestress_passage_profile.hpp"

#include <cmath>

#include "base/panic.hpp"
#include "text/format.hpp"

namespace vlx_model::prestress {

using vlx_base::Err;
using vlx_base::Result;

// Builds a chain of parabolas from passage points and evaluates it. from_points hands the points
// to piecewise, which checks their order, fits the first parabola, extends the chain one point at
// a time from the previous end slope, and tests steepness last. The evaluators then read the
// stored pieces, relying on them being contiguous and in ascending order. Failures travel back as
// a PassageProfileError, whereas asking an empty profile for a piece or its range panics.
std::string PassageProfileError::message() const {
  switch (kind) {
    case Kind::TooFewPoints:
      return "a passage-point profile needs at least 3 points (a parabola)";
    case Kind::NotIncreasing:
      return "passage-point abscissae must be strictly increasing along the bar";
    case Kind::TooSteep:
      return vlx_text::format(
          "passage-point profile slope |e'| = {} exceeds the small-slope limit ({}); use a full "
          "curvilinear CableTrace for a steep duct",
          slope, kPassageSlopeLimit);
  }
  return {};
}

Result<std::vector<ProfilePiece>, PassageProfileError> PassageProfile::piecewise(const PassagePoints& pts) {
  using K = PassageProfileError::Kind;
  const size_t n = pts.size();
  if (n < 3) return Err{PassageProfileError{K::TooFewPoints, 0.0}};
  for (size_t i = 0; i + 1 < n; ++i) {
    // Equal abscissae are refused too, since they would make the denominators of the fits below
    // zero.
    if (pts[i].first >= pts[i + 1].first) return Err{PassageProfileError{K::NotIncreasing, 0.0}};
  }

  std::vector<ProfilePiece> pieces;
  pieces.reserve(n - 2);
  {
    // Lagrange form through the first three points.
    const auto [x0, e0] = pts[0];
    const auto [x1, e1] = pts[1];
    const auto [x2, e2] = pts[2];
    // m, o and t are the Lagrange denominators belonging to e2, e1 and e0. For (0, 0), (5, -0.2),
    // (10, 0) they are 50, -25 and 50, giving a = 0.008, b = -0.08, c = 0.
    const double m = (x2 - x1) * (x2 - x0);
    const double o = (x1 - x2) * (x1 - x0);
    const double t = (x0 - x2) * (x0 - x1);
    ProfilePiece p;
    p.x_start = x0;
    p.x_end = x2;
    p.a = e2 / m + (e1 / o + e0 / t);
    p.b = -((x0 + x1) * e2 / m + ((x0 + x2) * e1 / o + (x1 + x2) * e0 / t));
    p.c = x0 * x1 * e2 / m + (x0 * x2 * e1 / o + x1 * x2 * e0 / t);
    pieces.push_back(p);
  }
  for (size_t k = 1; k + 2 < n; ++k) {
    // Starts where the previous piece ends, with its slope, and reaches the
    // next point: the profile stays C1.
    const auto [xa, ea] = pts[k + 1];
    const auto [xb, eb] = pts[k + 2];
    const ProfilePiece& prev = pieces.back();
    // With u = x - xa the new piece is ea + s u + a u^2; requiring eb at u = h gives a, and
    // expanding in x gives b and c. Continuing that example to (20, 0.3): s = 0.08, h = 10, a =
    // -0.005, b = 0.18, c = -1.3.
    const double s = 2.0 * prev.a * xa + prev.b;
    const double h = xb - xa;
    ProfilePiece p;
    p.x_start = xa;
    p.x_end = xb;
    p.a = (eb - ea - h * s) / (h * h);
    p.b = s - 2.0 * p.a * xa;
    p.c = xa * p.a * xa - xa * s + ea;
    pieces.push_back(p);
  }

  for (const ProfilePiece& p : pieces) {
    // A parabola's slope is linear in x, so its steepest value lies at an end and two tests cover
    // the whole piece. The first end over the limit, in chain order, is the one reported.
    const double s0 = std::fabs(2.0 * p.a * p.x_start + p.b);
    if (s0 > kPassageSlopeLimit) return Err{PassageProfileError{K::TooSteep, s0}};
    const double s1 = std::fabs(p.b + 2.0 * p.a * p.x_end);
    if (s1 > kPassageSlopeLimit) return Err{PassageProfileError{K::TooSteep, s1}};
  }
  return pieces;
}

Result<PassageProfile, PassageProfileError> PassageProfile::from_points(const PassagePoints& points) {
  VLX_TRY(pieces, piecewise(points));
  return PassageProfile{std::move(pieces)};
}

const ProfilePiece& PassageProfile::piece_at(double x) const {
  if (pieces.empty()) vlx_base::panic("passage profile without pieces");
  for (const ProfilePiece& p : pieces) {
    // At a joint the earlier piece is taken; both sides share value and slope there, so the choice
    // matters only to rounding.
    if (p.x_end >= x) return p;
  }
  return pieces.back();
}

double PassageProfile::alpha(double x) const {
  double total = 0.0;
  for (const ProfilePiece& p : pieces) {
    // Slope is monotone within a piece, so the absolute difference of slopes is the full deviation
    // there, and summing by piece stops opposite curvatures from cancelling. End slopes -0.08,
    // 0.08 and -0.02 add up to 0.16 + 0.10 = 0.26.
    const double s0 = p.slope(p.x_start);
    // A NaN abscissa stops at the first piece, like one inside it.
    if (!(x >= p.x_end)) {
      total += std::fabs(p.slope(x) - s0);
      return total;
    }
    total += std::fabs(p.slope(p.x_end) - s0);
  }
  return total;
}

std::pair<double, double> PassageProfile::x_range() const {
  if (pieces.empty()) vlx_base::panic("passage profile without pieces");
  return {pieces.front().x_start, pieces.back().x_end};
}

Tendon PassageProfile::to_tendon(Id bar, double force) const {
  const auto [xs, xe] = x_range();
  // Only three samples survive: with several pieces the tendon's single parabola matches this
  // profile at the start, middle and end but may differ between them.
  const double xm = (xs + xe) * 0.5;
  Tendon t;
  t.bar = bar;
  t.e_start = e(xs);
  t.e_mid = e(xm);
  t.e_end = e(xe);
  t.force = force;
  return t;
}

}  // namespace vlx_model::prestress
