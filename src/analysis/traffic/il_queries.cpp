#include "analysis/traffic/il_queries.hpp"

#include <cmath>

#include "text/format.hpp"

namespace vlx_analysis::traffic {

namespace {

// Number of abscissae strictly below x (binary search over a non-decreasing x).
size_t count_below(const std::vector<double>& xs, double x) {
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
  const size_t k = (c > 1 ? c : 1) - 1;
  return k < xs.size() - 1 ? k : xs.size() - 2;
}

size_t segment_of(const std::vector<double>& xs, double x) { return segment_for_count(xs, count_below(xs, x)); }

// Ordinate at p on segment k by interpolation (the left ordinate on a
// degenerate segment).
double on_segment(const statics::InfluenceLine& l, size_t k, double p) {
  const double x0 = l.x[k], x1 = l.x[k + 1];
  const double v0 = l.values[k], v1 = l.values[k + 1];
  if (!(std::abs(x1 - x0) >= kTinySegment)) return v0;
  return v0 + (v1 - v0) * (p - x0) / (x1 - x0);
}

}  // namespace

std::optional<std::string> abscissa_order_error(const statics::InfluenceLine& line) {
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
  return t * line.values[k + 1] + (1.0 - t) * line.values[k];
}

}  // namespace

double il_at(const statics::InfluenceLine& line, double x) {
  const size_t n = line.x.size();
  if (n == 0) return 0.0;
  if (x < line.x[0] || x > line.x[n - 1]) return 0.0;
  if (n == 1) return line.values[0];
  return ordinate_on(line, segment_of(line.x, x), x);
}

size_t IlCursor::count_below(double x) {
  const std::vector<double>& xs = line_.x;
  // From the last count while the abscissa does not go back (a NaN fails
  // the test): a few steps forward, else the binary search.
  if (ordered_ && x >= last_) {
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
  last_ = x;
  return count_;
}

double IlCursor::il_at(double x) {
  const size_t n = line_.x.size();
  if (n == 0) return 0.0;
  if (x < line_.x[0] || x > line_.x[n - 1]) return 0.0;
  if (n == 1) return line_.values[0];
  return ordinate_on(line_, segment_for_count(line_.x, count_below(x)), x);
}

AreaPair signed_integrals(const statics::InfluenceLine& line) {
  AreaPair acc;
  for (size_t k = 0; k + 1 < line.x.size(); ++k)
    add_sign_split(acc, line.x[k + 1] - line.x[k], line.values[k], line.values[k + 1]);
  return acc;
}

AreaPair signed_integrals_excluding(const statics::InfluenceLine& line, double lo, double hi) {
  AreaPair acc;
  for (size_t k = 0; k + 1 < line.x.size(); ++k) {
    const double xk = line.x[k], xk1 = line.x[k + 1];
    const double e = xk1 < lo ? xk1 : lo;
    if (xk < e) add_sign_split(acc, e - xk, on_segment(line, k, xk), on_segment(line, k, e));
    const double s = xk > hi ? xk : hi;
    if (xk1 > s) add_sign_split(acc, xk1 - s, on_segment(line, k, s), on_segment(line, k, xk1));
  }
  return acc;
}

double il_integral_between(const statics::InfluenceLine& line, double a, double b) {
  if (!(a < b) || line.x.size() < 2) return 0.0;
  double sum = 0.0;
  for (size_t k = 0; k + 1 < line.x.size(); ++k) {
    const double lo = line.x[k] > a ? line.x[k] : a;
    const double hi = line.x[k + 1] < b ? line.x[k + 1] : b;
    if (!(hi > lo)) continue;
    if (!(std::abs(line.x[k + 1] - line.x[k]) >= kTinySegment))
      sum += (hi - lo) * line.values[k];
    else
      sum += (hi - lo) * (on_segment(line, k, lo) + on_segment(line, k, hi)) * 0.5;
  }
  return sum;
}

IlPrefix::IlPrefix(const statics::InfluenceLine& line) : line_(line) {
  const size_t n = line.x.size();
  if (n == 0) return;
  signed_.assign(n, 0.0);
  positive_.assign(n, 0.0);
  negative_.assign(n, 0.0);
  for (size_t k = 0; k + 1 < n; ++k) {
    const double len = line.x[k + 1] - line.x[k];
    AreaPair seg;
    add_sign_split(seg, len, line.values[k], line.values[k + 1]);
    signed_[k + 1] = signed_[k] + (line.values[k] + line.values[k + 1]) * len * 0.5;
    positive_[k + 1] = positive_[k] + seg.positive;
    negative_[k + 1] = negative_[k] + seg.negative;
  }
}

IlPrefix::Prefix IlPrefix::prefix_at(double x) const { return prefix_on(x, line_.x.size() < 2 ? 0 : segment_of(line_.x, x)); }

IlPrefix::Prefix IlPrefix::prefix_at(double x, IlCursor& cursor) const {
  const size_t n = signed_.size();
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
  add_sign_split(part, len, vk, y);
  return {signed_[k] + (vk + y) * len * 0.5, positive_[k] + part.positive, negative_[k] + part.negative};
}

AreaPair IlPrefix::signed_integrals_excluding(double a, double b) const {
  const size_t n = signed_.size();
  if (n == 0) return {};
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
    const Prefix pb = prefix_at(b, at_b), pa = prefix_at(a, at_a);
    acc.positive -= pb.positive - pa.positive;
    acc.negative -= pb.negative - pa.negative;
  }
  return acc;
}

}  // namespace vlx_analysis::traffic
