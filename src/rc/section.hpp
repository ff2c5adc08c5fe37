// A reinforced-concrete cross-section for ULS justification: the concrete
// law and fibres, the passive rebars and the reinforcement modulus.
// Convention (not the fibre engine's): tension positive, eps = eps0 + ky z -
// kz y, resultants in the order (N, My, Mz) with My = sum z sigma A and
// Mz = -sum y sigma A.
#pragma once
#include <array>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "rc/rc_error.hpp"

namespace vlx_rc {

struct ParabolaRectangle {
  double fcd = 0, eps_c2 = 0, eps_cu2 = 0, n = 0;
};
struct Bilinear {
  double e = 0, fy = 0;
};
struct LinearElastic {
  double e = 0;
};
using RcConcreteLaw = std::variant<ParabolaRectangle, Bilinear, LinearElastic>;

struct ConcreteFibre {
  double y = 0, z = 0, area = 0;
};

struct ConcreteSection {
  RcConcreteLaw law = LinearElastic{};
  std::vector<ConcreteFibre> fibres;
  double steel_e = 0.0;
};

struct Rebar {
  double y = 0, z = 0, area = 0, fyk = 0;
};

struct RebarLayout {
  std::vector<Rebar> bars;
  // Appends the mirror of every bar: y negated with flip_y, else z negated.
  void mirror(bool flip_y);
};

using Action = std::array<double, 3>;  // N, My, Mz

// Stress and tangent of a law at a strain.
double stress(const RcConcreteLaw& law, double eps);
double tangent(const RcConcreteLaw& law, double eps);
// The sup-tangent: fcd n / eps_c2, or e.
double sup_tangent(const RcConcreteLaw& law);

// One point of the section: concrete fibres first, then bars (bilinear steel).
struct Point {
  double y, z, area;
  RcConcreteLaw law;
};

// The checks shared by the state solve and the capacity search (the action
// first, the law, steel_e, fibres, bars), then the points in order.
vlx_base::Result<std::vector<Point>, RcError> checked_points(const ConcreteSection& s, const RebarLayout& l,
                                                             const Action& a, bool need_ultimate);

}  // namespace vlx_rc
