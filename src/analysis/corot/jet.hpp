// Second-order jets over the 12 velocity components of a member (end
// translations and end spins): a value, its 12 first derivatives and its
// 12x12 second derivatives h[c][e] = d_e(d_c v).  A spin derivative turns a
// rotation R into exp([dw x]) R, so these derivatives need not commute; the
// product and chain rules below hold all the same.  Used only inside the
// element evaluation.
#pragma once
#include <array>
#include <cstddef>

namespace vlx_analysis::corot::detail {

struct Jet {
  double v = 0.0;
  std::array<double, 12> g{};
  std::array<double, 144> h{};
};

struct Jet3 {
  Jet x[3];
};

// out += s * a * b.
inline void mul_add(Jet& out, const Jet& a, const Jet& b, double s) {
  out.v += s * (a.v * b.v);
  const double sa = s * a.v, sb = s * b.v;
  for (int c = 0; c < 12; ++c) out.g[c] += sa * b.g[c] + sb * a.g[c];
  for (int c = 0; c < 12; ++c) {
    const double ac = s * a.g[c], bc = s * b.g[c];
    double* o = &out.h[c * 12];
    const double* ha = &a.h[c * 12];
    const double* hb = &b.h[c * 12];
    for (int e = 0; e < 12; ++e) o[e] += sa * hb[e] + sb * ha[e] + a.g[e] * bc + b.g[e] * ac;
  }
}

// out += s * a * b for a b whose derivatives are confined to the three
// velocity components base..base+2 (a vector turning with one end): the
// same sums as mul_add with b's zero entries skipped.
inline void mul_add_turning(Jet& out, const Jet& a, const Jet& b, int base, double s) {
  out.v += s * (a.v * b.v);
  const double sa = s * a.v, sb = s * b.v;
  for (int c = 0; c < 12; ++c) out.g[c] += sb * a.g[c];
  for (int c = base; c < base + 3; ++c) out.g[c] += sa * b.g[c];
  for (int c = 0; c < 12; ++c) {
    const double ac = s * a.g[c];
    double* o = &out.h[c * 12];
    const double* ha = &a.h[c * 12];
    for (int e = 0; e < 12; ++e) o[e] += sb * ha[e];
    for (int e = base; e < base + 3; ++e) o[e] += b.g[e] * ac;
  }
  for (int c = base; c < base + 3; ++c) {
    const double bc = s * b.g[c];
    double* o = &out.h[c * 12];
    const double* hb = &b.h[c * 12];
    for (int e = base; e < base + 3; ++e) o[e] += sa * hb[e];
    for (int e = 0; e < 12; ++e) o[e] += a.g[e] * bc;
  }
}

// out += s * a * b for an a whose derivatives are confined to the velocity
// components ia (its g to ia, its h to ia x ia) and a b confined to ib: the
// same sums as mul_add with the zero entries skipped.
template <size_t NA, size_t NB>
inline void mul_add_on(Jet& out, const Jet& a, const std::array<int, NA>& ia, const Jet& b,
                       const std::array<int, NB>& ib, double s) {
  out.v += s * (a.v * b.v);
  const double sa = s * a.v, sb = s * b.v;
  for (int c : ib) out.g[c] += sa * b.g[c];
  for (int c : ia) out.g[c] += sb * a.g[c];
  for (int c : ia) {
    const double* ha = &a.h[c * 12];
    double* o = &out.h[c * 12];
    for (int e : ia) o[e] += sb * ha[e];
  }
  for (int c : ib) {
    const double* hb = &b.h[c * 12];
    double* o = &out.h[c * 12];
    for (int e : ib) o[e] += sa * hb[e];
  }
  for (int c : ib) {
    const double bc = s * b.g[c];
    double* o = &out.h[c * 12];
    for (int e : ia) o[e] += a.g[e] * bc;
  }
  for (int c : ia) {
    const double ac = s * a.g[c];
    double* o = &out.h[c * 12];
    for (int e : ib) o[e] += b.g[e] * ac;
  }
}

// The end translations (components 0..2 and 6..8) and the end spins (3..5,
// 9..11): the chord and its direction depend on the first only, a vector
// turning with an end on the second only.
inline constexpr std::array<int, 6> kTranslations{0, 1, 2, 6, 7, 8};
inline constexpr std::array<int, 6> kSpins{3, 4, 5, 9, 10, 11};
inline constexpr std::array<int, 12> kAll{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// out = a . b, both confined to the components ia.
template <size_t N>
inline void dot_on(Jet& out, const Jet3& a, const Jet3& b, const std::array<int, N>& ia) {
  out = Jet{};
  for (int k = 0; k < 3; ++k) mul_add_on(out, a.x[k], ia, b.x[k], ia, 1.0);
}

// out = a x b, a confined to ia and b to ib.
template <size_t NA, size_t NB>
inline void cross_on(Jet3& out, const Jet3& a, const std::array<int, NA>& ia, const Jet3& b,
                     const std::array<int, NB>& ib) {
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    out.x[k] = Jet{};
    mul_add_on(out.x[k], a.x[i], ia, b.x[j], ib, 1.0);
    mul_add_on(out.x[k], a.x[j], ia, b.x[i], ib, -1.0);
  }
}

// out = a * s, a and s confined to the components ia.
template <size_t N>
inline void scale_on(Jet3& out, const Jet3& a, const Jet& s, const std::array<int, N>& ia) {
  for (int k = 0; k < 3; ++k) {
    out.x[k] = Jet{};
    mul_add_on(out.x[k], a.x[k], ia, s, ia, 1.0);
  }
}

// out = a . b.
inline void dot(Jet& out, const Jet3& a, const Jet3& b) {
  out = Jet{};
  for (int k = 0; k < 3; ++k) mul_add(out, a.x[k], b.x[k], 1.0);
}

// out = a x b.
inline void cross(Jet3& out, const Jet3& a, const Jet3& b) {
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    out.x[k] = Jet{};
    mul_add(out.x[k], a.x[i], b.x[j], 1.0);
    mul_add(out.x[k], a.x[j], b.x[i], -1.0);
  }
}

// out = phi(a) from phi(a.v), phi' and phi''.
inline void chain(Jet& out, const Jet& a, double phi, double d1, double d2) {
  out.v = phi;
  for (int c = 0; c < 12; ++c) out.g[c] = d1 * a.g[c];
  for (int c = 0; c < 12; ++c)
    for (int e = 0; e < 12; ++e) out.h[c * 12 + e] = d1 * a.h[c * 12 + e] + d2 * a.g[c] * a.g[e];
}

// out = a * s, s a jet.
inline void scale(Jet3& out, const Jet3& a, const Jet& s) {
  for (int k = 0; k < 3; ++k) {
    out.x[k] = Jet{};
    mul_add(out.x[k], a.x[k], s, 1.0);
  }
}

}  // namespace vlx_analysis::corot::detail
