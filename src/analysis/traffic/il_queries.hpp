// Queries on an influence line read as the function through its points
// (x_k, v_k), straight between them or, on the segments where the line
// gives the ordinates at their thirds, the cubic through the four, zero
// outside [x_first, x_last]: the ordinate at an
// abscissa, sign-split areas of the whole line and outside a window, the
// signed integral between two abscissae, and the prefix index that answers
// zone areas in logarithmic time for the moving-load sweeps.  The queries
// take the abscissae to be non-decreasing; `abscissa_order_error` says when
// they are not, or when the load nodes behind them turn back on their path,
// and callers that read a line along its abscissa refuse it.
#pragma once
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/position_scan.hpp"
#include "analysis/statics/influence_line.hpp"

namespace vlx_analysis::traffic {

// (positive, negative): the area above zero and the area below it, the
// latter carrying its minus sign.
struct AreaPair {
  double positive = 0.0;
  double negative = 0.0;
};

// Segments shorter than this (an absolute length) are degenerate: an
// ordinate inside one is the segment's left ordinate.
inline constexpr double kTinySegment = 2.220446049250313e-16;

// The line's path fault (its load nodes turn back on their path), else
// "influence line abscissae must be non-decreasing: x[k+1] = .. follows
// x[k] = .." for the first decreasing (or unordered, NaN) pair; none when the
// line can be read along its abscissae.
std::optional<std::string> abscissa_order_error(const statics::InfluenceLine& line);

double il_at(const statics::InfluenceLine& line, double x);
AreaPair signed_integrals(const statics::InfluenceLine& line);
// The area of the half-lines s <= lo and s >= hi, each computed on its own:
// for lo > hi the stretch [hi, lo] is counted twice.
AreaPair signed_integrals_excluding(const statics::InfluenceLine& line, double lo, double hi);
// The signed integral of the line from a to b (0 when a >= b).
double il_integral_between(const statics::InfluenceLine& line, double a, double b);

// Whether any segment of the line is curved (holds the ordinates at its thirds).
bool has_curved_segments(const statics::InfluenceLine& line);
// The stationary points of the curved segments strictly inside them, as
// (segment, abscissa), in segment order.
std::vector<std::pair<size_t, double>> interior_stationary(const statics::InfluenceLine& line);
// The largest and smallest ordinate of the line: at its points and at the
// stationary points of its curved segments; NaN ordinates skipped, (-inf,
// +inf) for an empty line.
Extremes ordinate_extremes(const statics::InfluenceLine& line);

// Adds the area of one linear piece of length len with end ordinates
// (y0, y1) to `acc`, split at its zero crossing.
void add_sign_split(AreaPair& acc, double len, double y0, double y1);

// Reads of one line at abscissae that mostly move forward, as a sweep makes
// them: each read finds its segment from the last one in a few steps instead
// of a binary search, and gives the same bits as il_at.  On a line whose
// abscissae are not non-decreasing every read takes the binary search, so the
// result never depends on where a run of reads starts.  Borrows the line; one
// cursor per thread.
class IlCursor {
 public:
  explicit IlCursor(const statics::InfluenceLine& line, bool ordered) : line_(line), ordered_(ordered) {}
  double il_at(double x);
  // The number of abscissae strictly below x.
  size_t count_below(double x);

 private:
  const statics::InfluenceLine& line_;
  bool ordered_ = false;
  size_t count_ = 0;
  double last_ = -std::numeric_limits<double>::infinity();
};

// Prefix sums of the signed, positive and negative areas from x_first to each
// point.  Borrows the line, which must outlive it.
class IlPrefix {
 public:
  struct Prefix {
    double signed_area = 0.0;
    double positive = 0.0;
    double negative = 0.0;
  };
  explicit IlPrefix(const statics::InfluenceLine& line);
  const statics::InfluenceLine& line() const { return line_; }
  // The areas from x_first to x (totals beyond x_last, zeros before x_first).
  Prefix prefix_at(double x) const;
  Prefix prefix_at(double x, IlCursor& cursor) const;
  // The areas outside [a, b]; for a >= b nothing is removed (the totals).
  AreaPair signed_integrals_excluding(double a, double b) const;
  AreaPair signed_integrals_excluding(double a, double b, IlCursor& at_a, IlCursor& at_b) const;

 private:
  Prefix prefix_on(double x, size_t k) const;

  const statics::InfluenceLine& line_;
  std::vector<double> signed_;
  std::vector<double> positive_;
  std::vector<double> negative_;
};

}  // namespace vlx_analysis::traffic
