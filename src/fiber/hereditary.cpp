/*
 * Turns one fibre's previous state and a new total strain into its stress, tangent and next state.
 * The makers check the numbers and pack them into p in an order that depends on kind; update
 * unpacks them in that same order, so the two must change together. update works on a copy and
 * returns it, so a caller can try several strains from one state and keep the one it accepts.
 */
#include "fiber/hereditary.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "fiber/ambient.hpp"
#include "text/format.hpp"

namespace vlx_fiber::hereditary {

using vlx_base::Err;
using K = HereditaryLawError::Kind;

std::string HereditaryLawError::message() const {
  switch (kind) {
    case K::NonFinite:
      return vlx_text::format("{} must be finite", name);
    case K::NotPositive:
      return vlx_text::format("{} must be > 0", name);
    case K::HardeningRatio:
      return "hardening ratio b = E_t/E must lie in [0, 1)";
    case K::EpsCu2BelowEpsC2:
      return "eps_cu2 must not be below eps_c2";
    case K::FckOutOfRange:
      return vlx_text::format("f_ck = {} is outside the EN 1992-1-1 Table 3.1 range (0, 90 MPa]", fck);
    case K::StateMismatch:
      return "the supplied fibre state does not match the law (steel state vs concrete law or vice-versa)";
  }
  return {};
}

namespace {
Err<HereditaryLawError> fail(K k, const char* name = "") { return Err{HereditaryLawError{k, name, 0.0}}; }
}  // namespace

HystereticFiberLaw::R HystereticFiberLaw::steel_kinematic(double e, double fy, double b) {
  if (!std::isfinite(e)) return fail(K::NonFinite, "e");
  if (!std::isfinite(fy)) return fail(K::NonFinite, "fy");
  if (!std::isfinite(b)) return fail(K::NonFinite, "b");
  if (!(e > 0.0)) return fail(K::NotPositive, "e");
  if (!(fy > 0.0)) return fail(K::NotPositive, "fy");
  // b = 1 must stay out: update divides by 1 - b to get the hardening modulus.
  if (!(b >= 0.0 && b < 1.0)) return fail(K::HardeningRatio);
  return HystereticFiberLaw{0, {e, fy, b, 0.0, 0.0}};
}

HystereticFiberLaw::R HystereticFiberLaw::concrete_no_tension(double fcd, double eps_c2, double eps_cu2, double n,
                                                              double e_unl) {
  const char* names[] = {"fcd", "eps_c2", "eps_cu2", "n", "e_unl"};
  const double vals[] = {fcd, eps_c2, eps_cu2, n, e_unl};
  for (int i = 0; i < 5; ++i) {
    if (!std::isfinite(vals[i])) return fail(K::NonFinite, names[i]);
    if (!(vals[i] > 0.0)) return fail(K::NotPositive, names[i]);
  }
  if (eps_c2 > eps_cu2) return fail(K::EpsCu2BelowEpsC2);
  return HystereticFiberLaw{1, {fcd, eps_c2, eps_cu2, n, e_unl}};
}

HystereticFiberLaw::R HystereticFiberLaw::ec2_concrete_no_tension(double fck, double fcd, double e_unl) {
  if (!std::isfinite(fck)) return fail(K::NonFinite, "fck");
  if (!std::isfinite(fcd)) return fail(K::NonFinite, "fcd");
  if (!std::isfinite(e_unl)) return fail(K::NonFinite, "e_unl");
  if (!(fcd > 0.0)) return fail(K::NotPositive, "fcd");
  if (!(e_unl > 0.0)) return fail(K::NotPositive, "e_unl");
  // The bound is in Pa (9.0e7 is 90 MPa), so fck must come in Pa.
  if (!(fck > 0.0 && fck <= 9.0e7)) return Err{HereditaryLawError{K::FckOutOfRange, "", fck}};
  const auto t = ambient::table31(fck);
  return HystereticFiberLaw{1, {fcd, t.eps_c2, t.eps_cu2, t.n, e_unl}};
}

HereditaryFiberState HystereticFiberLaw::initial_state() const {
  HereditaryFiberState s;
  s.kind = kind;
  s.tangent = kind == 0 ? p[0] : 0.0;
  return s;
}

// For concrete, the larger of the parabola's slope at zero strain, fcd n / eps_c2, and the
// unloading slope.
double HystereticFiberLaw::tangent_sup() const {
  if (kind == 0) return p[0];
  return std::max((p[0] * p[3]) / p[1], p[4]);
}

vlx_base::Result<HereditaryFiberState, HereditaryLawError> HystereticFiberLaw::update(
    const HereditaryFiberState& state, double eps) const {
  if (!std::isfinite(eps)) return fail(K::NonFinite, "eps");
  if (state.kind != kind) return fail(K::StateMismatch);
  HereditaryFiberState s = state;
  s.eps = eps;
  if (kind == 0) {
    const double e = p[0], fy = p[1], b = p[2];
    const double trial = (eps - state.a) * e;
    const double f = std::fabs(trial - state.b) - fy;
    if (f <= 0.0) {
      s.sigma = trial;
      s.tangent = e;
    } else {
      // h makes the yielding tangent e h / (e + h) equal to b e. With e = 200000, fy = 500, b =
      // 0.2 and a virgin fibre at 0.005: trial 1000, f 500, h 50000, dg 0.002, so sigma 600, a
      // 0.002, back stress 100 and tangent 40000.
      const double h = b > 0.0 ? e * b / (1.0 - b) : 0.0;
      const double sg = trial - state.b >= 0.0 ? 1.0 : -1.0;
      const double dg = f / (e + h);
      s.sigma = trial - e * dg * sg;
      s.a = state.a + dg * sg;
      s.b = state.b + h * dg * sg;
      s.tangent = e * h / (e + h);
    }
    return s;
  }
  const double fcd = p[0], eps_c2 = p[1], eps_cu2 = p[2], n = p[3], e_unl = p[4];
  // A strain at or beyond the most compressive one so far follows the envelope; a less compressed
  // one is on the straight line or in the open crack.
  if (eps <= state.b) {
    const double c = -eps;
    if (eps >= 0.0) {
      s.sigma = 0.0;
      s.tangent = 0.0;
    } else if (c <= eps_c2) {
      s.sigma = -fcd * (1.0 - std::pow(1.0 + eps / eps_c2, n));
      s.tangent = (fcd * n / eps_c2) * std::pow(1.0 + eps / eps_c2, n - 1.0);
    } else if (c <= eps_cu2) {
      s.sigma = -fcd;
      s.tangent = 0.0;
    } else {
      s.sigma = 0.0;
      s.tangent = 0.0;
    }
    s.b = eps;
    // The line of slope e_unl through the current point meets zero stress here. With sigma = -20
    // at -0.003 and e_unl = 20000, a is -0.002, and a return to -0.0025 gives -10. A crushed fibre
    // gets a = b and carries nothing on the way back.
    s.a = eps - s.sigma / e_unl;
  } else if (eps >= state.a) {
    s.sigma = 0.0;
    s.tangent = 0.0;
  } else {
    s.sigma = (eps - state.a) * e_unl;
    s.tangent = e_unl;
  }
  return s;
}

}  // namespace vlx_fiber::hereditary
