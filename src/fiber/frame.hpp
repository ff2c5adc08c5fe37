// The force-based fibre beam-column: six basic forces (N, T, Mz1, Mz2, My1,
// My2) and their work-conjugate deformations, fibre sections at stations
// along the bar, the moment diagram linear between the end moments.  The
// state determination iterates on the basic forces until the deformations
// integrated from the sections match the imposed ones.  Element-side section
// forces are (N, Mz, My) with Mz = -(sum of y sigma A); the fibre engine's
// convention is turned by S = diag(1, -1, 1).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "fiber/engine.hpp"

namespace vlx_fiber::frame {

using Mat3 = std::array<double, 9>;
using Mat6 = std::array<double, 36>;
using Mat12 = std::array<double, 144>;
using Vec6 = std::array<double, 6>;

struct StationRule {
  enum class Kind { GaussLobatto, Concentrated };
  Kind kind = Kind::GaussLobatto;
  uint64_t points = 5;        // GaussLobatto (checked by the element: 1..7)
  double xi = 0.0;            // Concentrated
  double hinge_length = 0.0;  // Concentrated
};

struct FrameEvalOptions {
  engine::EngineOptions section{400, 1e-12, 30, 1e-3};
  engine::EngineOptions element{100, 1e-12, 40, 1e-3};
};

struct FrameEval {
  std::vector<engine::PlaneSolution> stations;
  Vec6 q{};
  Mat6 k{};
  uint64_t iterations = 0;
};

struct FrameElemError {
  enum class Kind { BadInput, Section, SingularFlexibility, NotConverged };
  Kind kind = Kind::BadInput;
  std::string text;                  // BadInput
  engine::FiberEngineError section;  // Section
  uint64_t iterations = 0;           // NotConverged
  std::string message() const;
};

template <class T>
using R = vlx_base::Result<T, FrameElemError>;

// Adds w b(xi)^T fs b(xi) to the 6x6 flexibility F.
void accumulate_station_flex(Mat6& f, const Mat3& fs, double xi, double w);
// Gamma^T kb Gamma: the 12x12 local stiffness of a 6x6 basic stiffness.
Mat12 local_stiffness_from_basic(const Mat6& kb, double l);
// The stations (xi, weight) of a rule on a bar of length l, ascending xi.
std::vector<std::pair<double, double>> rule_stations(const StationRule& rule, double l);

class FiberFrameElement {
 public:
  static R<FiberFrameElement> create(double l, engine::Fibers fibers, engine::Laws laws, const StationRule& rule,
                                     double gj, std::optional<double> gasy, std::optional<double> gasz);
  std::vector<double> station_xis() const;
  Mat6 flexibility_with(const Mat3& fs) const;
  R<FrameEval> eval(const Vec6& v, const FrameEval* previous, const FrameEvalOptions& options) const;
  double length() const { return l_; }

 private:
  // The element-side flexibility of a station with engine tangent k.
  Mat3 station_flexibility(const engine::Tangent& k) const;
  std::vector<std::pair<double, double>> stations_;
  engine::Fibers fibers_;
  engine::Laws laws_;
  engine::SectionConstants section_;  // of fibers_ and laws_, for every station solve
  double l_ = 0.0;
  Mat6 f0_{};
  Mat3 fs0_{};
};

}  // namespace vlx_fiber::frame
