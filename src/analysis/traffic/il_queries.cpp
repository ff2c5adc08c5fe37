/*
 * Reads ordinates and sign-split areas off a piecewise line by locating a segment, asking
 * bubble_of whether it is curved, then working on its chord or on a cubic in t from 0 to 1. Curved
 * areas go through add_cubic_split and straight ones through add_sign_split. IlPrefix accumulates
 * these areas once in its constructor, so a later window query only computes the partial segments
 * at its two ends. IlCursor shortens the segment search for reads that move forward and serves
 * both ordinates and prefixes. The searches rely on ordered abscissae, which abscissa_order_error
 * checks separately.
 */
#include "analysis/traffic/il_queries.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "text/format.hpp"

namespace vlx_analysis::traffic {

namespace {

// Number of abscissae strictly below x (binary search over a non-decreasing x).
size_t count_below(const std::vector<double>& xs, double x) {
  // Needs a non-empty xs, since xs[base] is read even when the loop does not run. For {0, 1, 1, 3}
  // and x = 1 the base stays at 0 and the result is 1, so repeated abscissae equal to x are not
  // counted. A NaN x fails each comparison and gives 0.
  size_t base = 0, span = xs.size();
  while (span > 1) {
    const size_t half = span / 2;
    if (x > xs[base + half]) base += half;
    span -= half;
  }
  return x > xs[base] ? base + 1 : base;
}

// The segment [x_k, x_k+1] holding an abscissa with c abscissae strictly
// below it (an interior knot falls in the segment that ends there).  Needs
// n >= 2.
size_t segment_for_count(const std::vector<double>& xs, size_t c) {
  // Raising c to at least 1 before subtracting avoids unsigned wrap-around. With four abscissae,
  // counts 0 and 1 give segment 0, count 3 gives segment 2, and count 4 is held at segment 2.
  const size_t k = (c > 1 ? c : 1) - 1;
  return k < xs.size() - 1 ? k : xs.size() - 2;
}

size_t segment_of(const std::vector<double>& xs, double x) { return segment_for_count(xs, count_below(xs, x)); }

using statics::Bubble;

// The shape of segment k beyond its chord; straight where it has no thirds.
Bubble bubble_of(const statics::InfluenceLine& l, size_t k) {
  if (k >= l.thirds.size()) return {};
  const auto& th = l.thirds[k];
  // One non-finite third is enough to make the segment straight, which keeps NaN out of the cubic.
  if (!std::isfinite(th[0]) || !std::isfinite(th[1])) return {};
  return Bubble::through(l.values[k], l.values[k + 1], th[0], th[1]);
}

// The segment's cubic in t as power coefficients (curved segments).
struct Cubic {
  double c[4] = {0.0, 0.0, 0.0, 0.0};
  double at(double t) const { return ((c[3] * t + c[2]) * t + c[1]) * t + c[0]; }
  // The antiderivative from 0.
  double area_to(double t) const { return (((c[3] / 4.0 * t + c[2] / 3.0) * t + c[1] / 2.0) * t + c[0]) * t; }
};

Cubic cubic_of(const statics::InfluenceLine& l, size_t k, const Bubble& b) {
  const double v0 = l.values[k], v1 = l.values[k + 1];
  // The bubble's coefficients alpha, beta - alpha and -beta sum to zero, so the cubic still passes
  // through v0 at t = 0 and v1 at t = 1.
  return {{v0, v1 - v0 + b.alpha, b.beta - b.alpha, -b.beta}};
}

double bubble_at(const Bubble& b, double t) { return b.at(t); }

// Ordinate at p on segment k (the left ordinate on a degenerate segment).
double on_segment(const statics::InfluenceLine& l, size_t k, double p) {
  const double x0 = l.x[k], x1 = l.x[k + 1];
  const double v0 = l.values[k], v1 = l.values[k + 1];
  // The negated comparison also catches a NaN length, and it keeps the division below away from a
  // zero one.
  if (!(std::abs(x1 - x0) >= kTinySegment)) return v0;
  const double t = (p - x0) / (x1 - x0);
  return v0 + (v1 - v0) * t + bubble_at(bubble_of(l, k), t);
}

// The stationary points of the cubic strictly inside (t0, t1), ascending.
std::vector<double> stationary_points(const Cubic& p, double t0, double t1) {
  // p' = c1 + 2 c2 t + 3 c3 t^2
  const double a = 3.0 * p.c[3], b = 2.0 * p.c[2], c = p.c[1];
  std::vector<double> roots;
  // Without a cubic term the derivative is linear, with one root, or constant, with none worth
  // cutting at.
  if (a == 0.0) {
    if (b != 0.0) roots.push_back(-c / b);
  } else {
    const double disc = b * b - 4.0 * a * c;
    if (disc >= 0.0) {
      // The root without cancellation, the other from the product.
      const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
      // q is zero only when b and the discriminant both vanish, which leaves a double root at 0
      // and would make c / q undefined.
      if (q != 0.0) {
        roots.push_back(q / a);
        roots.push_back(c / q);
      } else {
        roots.push_back(0.0);
      }
    }
  }
  std::vector<double> in;
  for (double r : roots)
    if (r > t0 && r < t1) in.push_back(r);
  // The two roots come out in either order: a = 3, b = -3, c = 0.5 gives q of about 2.366, hence
  // 0.789 first and 0.211 second. A double root may appear twice; add_cubic_split skips the empty
  // piece it creates.
  if (in.size() == 2 && in[1] < in[0]) std::swap(in[0], in[1]);
  return in;
}

// The zero of p between u and v, where p changes sign strictly, by
// bisection to the last representable split.
double zero_between(const Cubic& p, double u, double v) {
  double pu = p.at(u);
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (u + v);
    // Once no double lies strictly between u and v, the midpoint rounds onto one of them and the
    // search stops; the iteration count is only a backstop.
    if (!(m > u && m < v)) break;
    const double pm = p.at(m);
    if (pm == 0.0) return m;
    // The half whose ends differ in sign is kept, so the zero stays bracketed between u and v.
    if ((pm > 0.0) == (pu > 0.0)) {
      u = m;
      pu = pm;
    } else {
      v = m;
    }
  }
  return 0.5 * (u + v);
}

// Adds the area of the curved segment between relative abscissae t0 < t1
// (len the segment's length) to `acc`, split at the cubic's zeros.
void add_cubic_split(AreaPair& acc, double len, const Cubic& p, double t0, double t1) {
  if (!(t1 > t0)) return;
  // Between consecutive stationary points the cubic is monotone, so each piece holds at most one
  // crossing and a single bisection finds it. Without these cuts, two crossings in one piece would
  // leave equal signs at its ends and go unnoticed.
  std::vector<double> cuts{t0};
  for (double s : stationary_points(p, t0, t1)) cuts.push_back(s);
  cuts.push_back(t1);
  std::vector<double> knots{t0};
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double pu = p.at(cuts[i]), pv = p.at(cuts[i + 1]);
    // Only a strict sign change needs a new knot; a zero at a cut is already a knot.
    if ((pu > 0.0 && pv < 0.0) || (pu < 0.0 && pv > 0.0)) knots.push_back(zero_between(p, cuts[i], cuts[i + 1]));
    knots.push_back(cuts[i + 1]);
  }
  for (size_t i = 0; i + 1 < knots.size(); ++i) {
    const double a = knots[i], b = knots[i + 1];
    if (!(b > a)) continue;
    const double part = len * (p.area_to(b) - p.area_to(a));
    // No sign change remains inside a piece, so the ordinate at its middle decides which side
    // takes the whole area. The ends cannot decide, as they are often the zeros themselves.
    if (p.at(0.5 * (a + b)) >= 0.0)
      acc.positive += part;
    else
      acc.negative += part;
  }
}

// The area of segment k between abscissae a <= b inside it, sign-split.
void add_segment_split(AreaPair& acc, const statics::InfluenceLine& l, size_t k, double a, double b) {
  const double len = l.x[k + 1] - l.x[k];
  const Bubble bb = bubble_of(l, k);
  // A degenerate segment cannot be mapped to t by dividing by len, so it takes the straight route
  // even when it carries thirds.
  if (!bb.curved || !(std::abs(len) >= kTinySegment)) {
    add_sign_split(acc, b - a, on_segment(l, k, a), on_segment(l, k, b));
    return;
  }
  add_cubic_split(acc, len, cubic_of(l, k, bb), (a - l.x[k]) / len, (b - l.x[k]) / len);
}

}  // namespace

std::optional<std::string> abscissa_order_error(const statics::InfluenceLine& line) {
  // A path fault is reported ahead of any abscissa fault, even if the abscissae themselves are in
  // order.
  if (!line.path_fault.empty()) return line.path_fault;
  for (size_t k = 0; k + 1 < line.x.size(); ++k)
    if (!(line.x[k] <= line.x[k + 1]))
      return vlx_text::format("influence line abscissae must be non-decreasing: x[{}] = {} follows x[{}] = {}", k + 1,
                              line.x[k + 1], k, line.x[k]);
  return std::nullopt;
}

void add_sign_split(AreaPair& acc, double len, double y0, double y1) {
  if (y0 >= 0.0 && y1 >= 0.0) {
    acc.positive += len * (y0 + y1) * 0.5;
  } else if (y0 <= 0.0 && y1 <= 0.0) {
    acc.negative += len * (y0 + y1) * 0.5;
  } else {
    // Similar triangles place the zero: y0 = 2, y1 = -1 and len = 3 give z = 2, a first area of 2
    // and a second of -0.5. The signs are strictly opposite here, so the divisor is not zero.
    const double z = y0 / (y0 - y1) * len;
    const double first = z * 0.5 * y0;
    const double second = (len - z) * 0.5 * y1;
    if (y0 > 0.0) {
      acc.positive += first;
      acc.negative += second;
    } else {
      acc.negative += first;
      acc.positive += second;
    }
  }
}

namespace {

// The ordinate at x on segment k, as il_at reads it.
double ordinate_on(const statics::InfluenceLine& line, size_t k, double x) {
  const double d = line.x[k + 1] - line.x[k];
  if (!(std::abs(d) >= kTinySegment)) return line.values[k];
  const double t = (x - line.x[k]) / d;
  // This weighting can round differently from the form in on_segment. The free il_at and the
  // cursor's il_at both end here, which is what keeps their results identical to the bit.
  return t * line.values[k + 1] + (1.0 - t) * line.values[k] + bubble_at(bubble_of(line, k), t);
}

}  // namespace

double il_at(const statics::InfluenceLine& line, double x) {
  const size_t n = line.x.size();
  if (n == 0) return 0.0;
  if (x < line.x[0] || x > line.x[n - 1]) return 0.0;
  if (n == 1) return line.values[0];
  // At a repeated abscissa the read takes the segment ending at its first copy: for x = {0, 1, 1,
  // 3}, reading at 1 gives values[1], the left side of a jump.
  return ordinate_on(line, segment_of(line.x, x), x);
}

size_t IlCursor::count_below(double x) {
  const std::vector<double>& xs = line_.x;
  // From the last count while the abscissa does not go back (a NaN fails
  // the test): a few steps forward, else the binary search.
  if (ordered_ && x >= last_) {
    // The stored count remains a valid lower bound, because the abscissae below last_ are also
    // below x. The initial state, count 0 at minus infinity, satisfies this too.
    size_t c = count_;
    for (int step = 0; c < xs.size() && xs[c] < x; ++c)
      if (++step == 8) {
        c = traffic::count_below(xs, x);
        break;
      }
    count_ = c;
  } else {
    count_ = traffic::count_below(xs, x);
  }
  // Storing a NaN here makes the next comparison fail, so the following read goes through the
  // binary search and restores a usable count.
  last_ = x;
  return count_;
}

double IlCursor::il_at(double x) {
  const size_t n = line_.x.size();
  if (n == 0) return 0.0;
  // Reads outside the line return before the cursor moves, so its count and last_ still belong
  // together.
  if (x < line_.x[0] || x > line_.x[n - 1]) return 0.0;
  if (n == 1) return line_.values[0];
  return ordinate_on(line_, segment_for_count(line_.x, count_below(x)), x);
}

AreaPair signed_integrals(const statics::InfluenceLine& line) {
  AreaPair acc;
  for (size_t k = 0; k + 1 < line.x.size(); ++k) {
    if (bubble_of(line, k).curved)
      add_segment_split(acc, line, k, line.x[k], line.x[k + 1]);
    else
      add_sign_split(acc, line.x[k + 1] - line.x[k], line.values[k], line.values[k + 1]);
  }
  return acc;
}

AreaPair signed_integrals_excluding(const statics::InfluenceLine& line, double lo, double hi) {
  AreaPair acc;
  for (size_t k = 0; k + 1 < line.x.size(); ++k) {
    const double xk = line.x[k], xk1 = line.x[k + 1];
    // Each segment is clipped against both half-lines: for a segment from 0 to 10 with lo = 4 and
    // hi = 6, the pieces 0 to 4 and 6 to 10 are added.
    const double e = xk1 < lo ? xk1 : lo;
    if (xk < e) add_segment_split(acc, line, k, xk, e);
    const double s = xk > hi ? xk : hi;
    if (xk1 > s) add_segment_split(acc, line, k, s, xk1);
  }
  return acc;
}

double il_integral_between(const statics::InfluenceLine& line, double a, double b) {
  if (!(a < b) || line.x.size() < 2) return 0.0;
  double sum = 0.0;
  for (size_t k = 0; k + 1 < line.x.size(); ++k) {
    const double lo = line.x[k] > a ? line.x[k] : a;
    const double hi = line.x[k + 1] < b ? line.x[k + 1] : b;
    // Segments that miss the window, or only touch it, clip to nothing and are skipped.
    if (!(hi > lo)) continue;
    const Bubble bb = bubble_of(line, k);
    if (!(std::abs(line.x[k + 1] - line.x[k]) >= kTinySegment)) {
      sum += (hi - lo) * line.values[k];
    } else if (bb.curved) {
      const double len = line.x[k + 1] - line.x[k];
      const Cubic p = cubic_of(line, k, bb);
      // The antiderivative is taken in t, so the difference is scaled by len to give an area along
      // x.
      sum += len * (p.area_to((hi - line.x[k]) / len) - p.area_to((lo - line.x[k]) / len));
    } else
      sum += (hi - lo) * (on_segment(line, k, lo) + on_segment(line, k, hi)) * 0.5;
  }
  return sum;
}

std::vector<std::pair<size_t, double>> interior_stationary(const statics::InfluenceLine& line) {
  std::vector<std::pair<size_t, double>> out;
  for (size_t k = 0; k + 1 < line.x.size(); ++k) {
    const Bubble bb = bubble_of(line, k);
    if (!bb.curved || !(std::abs(line.x[k + 1] - line.x[k]) >= kTinySegment)) continue;
    for (double t : stationary_points(cubic_of(line, k, bb), 0.0, 1.0))
      out.emplace_back(k, line.x[k] + t * (line.x[k + 1] - line.x[k]));
  }
  return out;
}

bool has_curved_segments(const statics::InfluenceLine& line) {
  for (size_t k = 0; k + 1 < line.x.size(); ++k)
    if (bubble_of(line, k).curved) return true;
  return false;
}

Extremes ordinate_extremes(const statics::InfluenceLine& line) {
  // The bounds start reversed so that the first usable ordinate replaces both.
  Extremes e{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  auto take = [&](double y) {
    if (std::isnan(y)) return;
    if (y > e.max) e.max = y;
    if (y < e.min) e.min = y;
  };
  for (double y : line.values) take(y);
  // A cubic can rise above or dip below both its end ordinates, so its interior turning points
  // must be read as well as the stored values.
  for (const auto& [k, x] : interior_stationary(line)) take(on_segment(line, k, x));
  return e;
}

IlPrefix::IlPrefix(const statics::InfluenceLine& line) : line_(line) {
  const size_t n = line.x.size();
  // The arrays stay empty for an empty line, and the query methods test that size before indexing.
  if (n == 0) return;
  signed_.assign(n, 0.0);
  positive_.assign(n, 0.0);
  negative_.assign(n, 0.0);
  for (size_t k = 0; k + 1 < n; ++k) {
    const double len = line.x[k + 1] - line.x[k];
    AreaPair seg;
    const Bubble bb = bubble_of(line, k);
    if (bb.curved && std::abs(len) >= kTinySegment) {
      const Cubic p = cubic_of(line, k, bb);
      add_cubic_split(seg, len, p, 0.0, 1.0);
      signed_[k + 1] = signed_[k] + len * p.area_to(1.0);
    } else {
      add_sign_split(seg, len, line.values[k], line.values[k + 1]);
      signed_[k + 1] = signed_[k] + (line.values[k] + line.values[k + 1]) * len * 0.5;
    }
    // Entry k + 1 holds the areas of segments 0 to k, and entry 0 stays zero, so the last entry is
    // the total.
    positive_[k + 1] = positive_[k] + seg.positive;
    negative_[k + 1] = negative_[k] + seg.negative;
  }
}

IlPrefix::Prefix IlPrefix::prefix_at(double x) const { return prefix_on(x, line_.x.size() < 2 ? 0 : segment_of(line_.x, x)); }

IlPrefix::Prefix IlPrefix::prefix_at(double x, IlCursor& cursor) const {
  const size_t n = signed_.size();
  // At or beyond the ends prefix_on ignores the segment, so 0 is passed and the cursor is left
  // untouched.
  if (n == 0 || x <= line_.x[0] || x >= line_.x[n - 1]) return prefix_on(x, 0);
  return prefix_on(x, segment_for_count(line_.x, cursor.count_below(x)));
}

IlPrefix::Prefix IlPrefix::prefix_on(double x, size_t k) const {
  const size_t n = signed_.size();
  if (n == 0 || x <= line_.x[0]) return {};
  if (x >= line_.x[n - 1]) return {signed_[n - 1], positive_[n - 1], negative_[n - 1]};
  const double y = on_segment(line_, k, x);
  const double vk = line_.values[k];
  const double len = x - line_.x[k];
  AreaPair part;
  const Bubble bb = bubble_of(line_, k);
  const double whole = line_.x[k + 1] - line_.x[k];
  if (bb.curved && std::abs(whole) >= kTinySegment) {
    const Cubic p = cubic_of(line_, k, bb);
    // The limit len / whole is relative to the full segment, while the scale stays the full
    // length, because the cubic is defined over the whole segment.
    add_cubic_split(part, whole, p, 0.0, len / whole);
    return {signed_[k] + whole * p.area_to(len / whole), positive_[k] + part.positive, negative_[k] + part.negative};
  }
  add_sign_split(part, len, vk, y);
  return {signed_[k] + (vk + y) * len * 0.5, positive_[k] + part.positive, negative_[k] + part.negative};
}

AreaPair IlPrefix::signed_integrals_excluding(double a, double b) const {
  const size_t n = signed_.size();
  if (n == 0) return {};
  // Starts from the totals and takes the window away. Since prefix_at clamps at both ends of the
  // line, a window reaching past them removes only what lies on the line.
  AreaPair acc{positive_[n - 1], negative_[n - 1]};
  if (a < b) {
    const Prefix pb = prefix_at(b), pa = prefix_at(a);
    acc.positive -= pb.positive - pa.positive;
    acc.negative -= pb.negative - pa.negative;
  }
  return acc;
}

AreaPair IlPrefix::signed_integrals_excluding(double a, double b, IlCursor& at_a, IlCursor& at_b) const {
  const size_t n = signed_.size();
  if (n == 0) return {};
  AreaPair acc{positive_[n - 1], negative_[n - 1]};
  if (a < b) {
    // Each bound has its own cursor because both move forward in a sweep; a shared one would step
    // back from b to a at each position and fall back to the binary search.
    const Prefix pb = prefix_at(b, at_b), pa = prefix_at(a, at_a);
    acc.positive -= pb.positive - pa.positive;
    acc.negative -= pb.negative - pa.negative;
  }
  return acc;
}

}  // namespace vlx_analysis::traffic
