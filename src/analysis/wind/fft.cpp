// The mixed-radix, Bluestein and real transforms behind dft_forward and
// dft_real_forward.
//
// Passes are self-sorting (Stockham form, decimation in frequency): pass
// (ip, l1) reads its input as CC(i, m, k) = in[i + ido (m + ip k)] and
// writes CH(i, k, q) = out[i + ido (k + l1 q)], the ip-point DFT over m
// times the twiddle W_n^(q l1 i), ido = n / (l1 ip).  After the last pass the
// result is in natural order.  Complex values are handled as interleaved
// doubles with products written out in real arithmetic: the library's
// complex product checks every result for NaN and is several times slower.
#include "analysis/wind/fft.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vlx_analysis::wind {

namespace {

using cplx = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;
constexpr size_t kLargestOddRadix = 97;  // larger prime factors go to Bluestein

// exp(-2 pi i j / n) for j in [0, n): the product of two directly evaluated
// roots, hi[j >> s] lo[j & (2^s - 1)], 2^s >= sqrt(n).
class Roots {
 public:
  explicit Roots(uint64_t n) {
    while ((uint64_t{1} << (2 * shift_)) < n) ++shift_;
    mask_ = (uint64_t{1} << shift_) - 1;
    lo_.resize(2 * (mask_ + 1));
    hi_.resize(2 * ((n >> shift_) + 1));
    for (uint64_t j = 0; j <= mask_; ++j) direct(j, n, &lo_[2 * j]);
    for (uint64_t j = 0; 2 * j < hi_.size(); ++j) direct(j << shift_, n, &hi_[2 * j]);
  }
  void at(uint64_t j, double* out) const {
    const double* h = &hi_[2 * (j >> shift_)];
    const double* l = &lo_[2 * (j & mask_)];
    out[0] = h[0] * l[0] - h[1] * l[1];
    out[1] = h[0] * l[1] + h[1] * l[0];
  }

 private:
  static void direct(uint64_t j, uint64_t n, double* out) {
    const double a = -kTwoPi * (static_cast<double>(j) / static_cast<double>(n));
    out[0] = std::cos(a);
    out[1] = std::sin(a);
  }
  unsigned shift_ = 0;
  uint64_t mask_ = 0;
  std::vector<double> lo_, hi_;
};

// y * w stored at out.
inline void put(double* out, double yr, double yi, const double* w) {
  out[0] = yr * w[0] - yi * w[1];
  out[1] = yr * w[1] + yi * w[0];
}

struct Pass {
  size_t ido, l1;
  const double* cc;
  double* ch;
  const double* tw;  // W_n^(q l1 i) at 2 ((q - 1) ido + i)
  const double* in(size_t i, size_t m, size_t k, size_t ip) const { return cc + 2 * (i + ido * (m + ip * k)); }
  double* out(size_t i, size_t k, size_t q) const { return ch + 2 * (i + ido * (k + l1 * q)); }
  const double* w(size_t q, size_t i) const { return tw + 2 * ((q - 1) * ido + i); }
};

void pass2(const Pass& p) {
  for (size_t k = 0; k < p.l1; ++k)
    for (size_t i = 0; i < p.ido; ++i) {
      const double* a0 = p.in(i, 0, k, 2);
      const double* a1 = p.in(i, 1, k, 2);
      double* y0 = p.out(i, k, 0);
      y0[0] = a0[0] + a1[0];
      y0[1] = a0[1] + a1[1];
      put(p.out(i, k, 1), a0[0] - a1[0], a0[1] - a1[1], p.w(1, i));
    }
}

void pass3(const Pass& p) {
  constexpr double s3 = 0.8660254037844386;  // sin(2 pi / 3)
  for (size_t k = 0; k < p.l1; ++k)
    for (size_t i = 0; i < p.ido; ++i) {
      const double* a0 = p.in(i, 0, k, 3);
      const double* a1 = p.in(i, 1, k, 3);
      const double* a2 = p.in(i, 2, k, 3);
      const double tr = a1[0] + a2[0], ti = a1[1] + a2[1];
      const double dr = a1[0] - a2[0], di = a1[1] - a2[1];
      double* y0 = p.out(i, k, 0);
      y0[0] = a0[0] + tr;
      y0[1] = a0[1] + ti;
      const double cr = a0[0] - 0.5 * tr, ci = a0[1] - 0.5 * ti;
      // y1 = c - i s3 d, y2 = c + i s3 d
      put(p.out(i, k, 1), cr + s3 * di, ci - s3 * dr, p.w(1, i));
      put(p.out(i, k, 2), cr - s3 * di, ci + s3 * dr, p.w(2, i));
    }
}

void pass4(const Pass& p) {
  for (size_t k = 0; k < p.l1; ++k)
    for (size_t i = 0; i < p.ido; ++i) {
      const double* a0 = p.in(i, 0, k, 4);
      const double* a1 = p.in(i, 1, k, 4);
      const double* a2 = p.in(i, 2, k, 4);
      const double* a3 = p.in(i, 3, k, 4);
      const double t1r = a0[0] + a2[0], t1i = a0[1] + a2[1];
      const double t2r = a0[0] - a2[0], t2i = a0[1] - a2[1];
      const double t3r = a1[0] + a3[0], t3i = a1[1] + a3[1];
      const double t4r = a1[0] - a3[0], t4i = a1[1] - a3[1];
      double* y0 = p.out(i, k, 0);
      y0[0] = t1r + t3r;
      y0[1] = t1i + t3i;
      // y1 = t2 - i t4, y2 = t1 - t3, y3 = t2 + i t4
      put(p.out(i, k, 1), t2r + t4i, t2i - t4r, p.w(1, i));
      put(p.out(i, k, 2), t1r - t3r, t1i - t3i, p.w(2, i));
      put(p.out(i, k, 3), t2r - t4i, t2i + t4r, p.w(3, i));
    }
}

void pass5(const Pass& p) {
  constexpr double c1 = 0.30901699437494745, s1 = 0.9510565162951535;   // 2 pi / 5
  constexpr double c2 = -0.8090169943749473, s2 = 0.5877852522924732;   // 4 pi / 5
  for (size_t k = 0; k < p.l1; ++k)
    for (size_t i = 0; i < p.ido; ++i) {
      const double* a0 = p.in(i, 0, k, 5);
      const double* a1 = p.in(i, 1, k, 5);
      const double* a2 = p.in(i, 2, k, 5);
      const double* a3 = p.in(i, 3, k, 5);
      const double* a4 = p.in(i, 4, k, 5);
      const double t1r = a1[0] + a4[0], t1i = a1[1] + a4[1];
      const double t2r = a2[0] + a3[0], t2i = a2[1] + a3[1];
      const double t3r = a1[0] - a4[0], t3i = a1[1] - a4[1];
      const double t4r = a2[0] - a3[0], t4i = a2[1] - a3[1];
      double* y0 = p.out(i, k, 0);
      y0[0] = a0[0] + t1r + t2r;
      y0[1] = a0[1] + t1i + t2i;
      // y1,4 = a0 + c1 t1 + c2 t2 -/+ i (s1 t3 + s2 t4)
      const double ar = a0[0] + c1 * t1r + c2 * t2r, ai = a0[1] + c1 * t1i + c2 * t2i;
      const double br = s1 * t3r + s2 * t4r, bi = s1 * t3i + s2 * t4i;
      put(p.out(i, k, 1), ar + bi, ai - br, p.w(1, i));
      put(p.out(i, k, 4), ar - bi, ai + br, p.w(4, i));
      // y2,3 = a0 + c2 t1 + c1 t2 -/+ i (s2 t3 - s1 t4)
      const double cr = a0[0] + c2 * t1r + c1 * t2r, ci = a0[1] + c2 * t1i + c1 * t2i;
      const double dr = s2 * t3r - s1 * t4r, di = s2 * t3i - s1 * t4i;
      put(p.out(i, k, 2), cr + di, ci - dr, p.w(2, i));
      put(p.out(i, k, 3), cr - di, ci + dr, p.w(3, i));
    }
}

// Any odd ip: the pairs m, ip - m share their cosines and sines.
void pass_odd(const Pass& p, size_t ip) {
  const size_t h = (ip - 1) / 2;
  std::vector<double> cs(2 * ip);  // cos, sin of 2 pi j / ip
  for (size_t j = 0; j < ip; ++j) {
    const double a = kTwoPi * (static_cast<double>(j) / static_cast<double>(ip));
    cs[2 * j] = std::cos(a);
    cs[2 * j + 1] = std::sin(a);
  }
  std::vector<double> sp(2 * (h + 1)), sm(2 * (h + 1));
  for (size_t k = 0; k < p.l1; ++k)
    for (size_t i = 0; i < p.ido; ++i) {
      const double* a0 = p.in(i, 0, k, ip);
      double y0r = a0[0], y0i = a0[1];
      for (size_t m = 1; m <= h; ++m) {
        const double* am = p.in(i, m, k, ip);
        const double* an = p.in(i, ip - m, k, ip);
        sp[2 * m] = am[0] + an[0];
        sp[2 * m + 1] = am[1] + an[1];
        sm[2 * m] = am[0] - an[0];
        sm[2 * m + 1] = am[1] - an[1];
        y0r += sp[2 * m];
        y0i += sp[2 * m + 1];
      }
      double* y0 = p.out(i, k, 0);
      y0[0] = y0r;
      y0[1] = y0i;
      for (size_t q = 1; q <= h; ++q) {
        double cr = a0[0], ci = a0[1], sr = 0.0, si = 0.0;
        size_t j = 0;
        for (size_t m = 1; m <= h; ++m) {
          j += q;
          if (j >= ip) j -= ip;
          const double c = cs[2 * j], s = cs[2 * j + 1];
          cr += c * sp[2 * m];
          ci += c * sp[2 * m + 1];
          sr += s * sm[2 * m];
          si += s * sm[2 * m + 1];
        }
        // y_q = C - i S, y_(ip - q) = C + i S
        put(p.out(i, k, q), cr + si, ci - sr, p.w(q, i));
        put(p.out(i, k, ip - q), cr - si, ci + sr, p.w(ip - q, i));
      }
    }
}

std::vector<size_t> factors_of(size_t n) {
  std::vector<size_t> f;
  while (n % 4 == 0) f.push_back(4), n /= 4;
  while (n % 2 == 0) f.push_back(2), n /= 2;
  for (size_t p = 3; p * p <= n; p += 2)
    while (n % p == 0) f.push_back(p), n /= p;
  if (n > 1) f.push_back(n);
  return f;
}

// The smallest 2^a 3^b 5^c at least n.
size_t smooth_at_least(size_t n) {
  size_t best = 1;
  while (best < n) best <<= 1;
  for (size_t p5 = 1; p5 < best; p5 *= 5)
    for (size_t p35 = p5; p35 < best; p35 *= 3) {
      size_t v = p35;
      while (v < n) v <<= 1;
      best = std::min(best, v);
    }
  return best;
}

bool complex_transform(double* x, size_t n, vlx_base::StopCheck& stop);

// Bluestein: X_k = c_k sum_i (x_i c_i) conj(c_(k - i)), c_k = exp(-i pi k^2 / n),
// the convolution done by transforms of a smooth length m >= 2n - 1.
bool bluestein(double* x, size_t n, vlx_base::StopCheck& stop) {
  const size_t m = smooth_at_least(2 * n - 1);
  const Roots r(2 * static_cast<uint64_t>(n));
  std::vector<double> c(2 * n);
  for (size_t k = 0; k < n; ++k) {
    const uint64_t kk = static_cast<uint64_t>((static_cast<unsigned __int128>(k) * k) % (2 * static_cast<uint64_t>(n)));
    r.at(kk, &c[2 * k]);
  }
  std::vector<double> a(2 * m, 0.0), b(2 * m, 0.0);
  for (size_t k = 0; k < n; ++k) {
    a[2 * k] = x[2 * k] * c[2 * k] - x[2 * k + 1] * c[2 * k + 1];
    a[2 * k + 1] = x[2 * k] * c[2 * k + 1] + x[2 * k + 1] * c[2 * k];
  }
  b[0] = c[0];
  b[1] = -c[1];
  for (size_t k = 1; k < n; ++k) {
    b[2 * k] = b[2 * (m - k)] = c[2 * k];
    b[2 * k + 1] = b[2 * (m - k) + 1] = -c[2 * k + 1];
  }
  if (!complex_transform(a.data(), m, stop) || !complex_transform(b.data(), m, stop)) return false;
  // The inverse transform of a b as the conjugate of the forward transform
  // of its conjugate.
  for (size_t k = 0; k < m; ++k) {
    const double re = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
    const double im = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
    a[2 * k] = re;
    a[2 * k + 1] = -im;
  }
  if (!complex_transform(a.data(), m, stop)) return false;
  const double scale = 1.0 / static_cast<double>(m);
  for (size_t k = 0; k < n; ++k) {
    const double re = a[2 * k] * scale, im = -a[2 * k + 1] * scale;
    x[2 * k] = re * c[2 * k] - im * c[2 * k + 1];
    x[2 * k + 1] = re * c[2 * k + 1] + im * c[2 * k];
  }
  return true;
}

bool complex_transform(double* x, size_t n, vlx_base::StopCheck& stop) {
  if (n <= 1) return true;
  const std::vector<size_t> f = factors_of(n);
  if (*std::max_element(f.begin(), f.end()) > kLargestOddRadix) return bluestein(x, n, stop);
  const Roots roots(n);
  std::vector<double> scratch(2 * n), tw;
  double* p1 = x;
  double* p2 = scratch.data();
  size_t l1 = 1;
  for (size_t ip : f) {
    if (stop.requested()) return false;
    const size_t ido = n / (l1 * ip);
    tw.resize(2 * (ip - 1) * ido);
    for (size_t q = 1; q < ip; ++q)
      for (size_t i = 0; i < ido; ++i) roots.at(static_cast<uint64_t>(q) * l1 * i, &tw[2 * ((q - 1) * ido + i)]);
    const Pass p{ido, l1, p1, p2, tw.data()};
    switch (ip) {
      case 2:
        pass2(p);
        break;
      case 3:
        pass3(p);
        break;
      case 4:
        pass4(p);
        break;
      case 5:
        pass5(p);
        break;
      default:
        pass_odd(p, ip);
        break;
    }
    std::swap(p1, p2);
    l1 *= ip;
  }
  if (p1 != x) std::copy(p1, p1 + 2 * n, x);
  return true;
}

}  // namespace

bool dft_forward(std::vector<cplx>& x, vlx_base::StopCheck& stop) {
  return complex_transform(reinterpret_cast<double*>(x.data()), x.size(), stop);
}

bool dft_real_forward(const std::vector<double>& x, std::vector<cplx>& out, vlx_base::StopCheck& stop) {
  const size_t n = x.size();
  out.clear();
  if (n == 0) return true;
  if (n % 2 != 0) {
    std::vector<cplx> z(x.begin(), x.end());
    if (!dft_forward(z, stop)) return false;
    out.assign(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n / 2 + 1));
    return true;
  }
  // Even n: the half-length transform Z of z_j = x_2j + i x_(2j+1) holds the
  // transforms E and O of the even and odd samples, E_k = (Z_k + conj
  // Z_(h-k)) / 2 and O_k = (Z_k - conj Z_(h-k)) / 2i, and X_k = E_k + W_n^k O_k.
  const size_t h = n / 2;
  out.resize(h + 1);
  double* z = reinterpret_cast<double*>(out.data());
  std::copy(x.begin(), x.end(), z);
  if (!complex_transform(z, h, stop)) return false;
  if (stop.requested()) return false;
  const Roots roots(n);
  // Pairs (k, h - k) are rewritten together from their old values.
  const double z0r = z[0], z0i = z[1];
  z[0] = z0r + z0i;
  z[1] = 0.0;
  z[2 * h] = z0r - z0i;
  z[2 * h + 1] = 0.0;
  for (size_t k = 1; k <= h / 2; ++k) {
    const size_t j = h - k;
    const double ar = z[2 * k], ai = z[2 * k + 1], br = z[2 * j], bi = z[2 * j + 1];
    double wk[2], wj[2];
    roots.at(k, wk);
    roots.at(j, wj);
    // k: E = (a + conj b) / 2, O = (a - conj b) / 2i
    const double ekr = 0.5 * (ar + br), eki = 0.5 * (ai - bi);
    const double okr = 0.5 * (ai + bi), oki = -0.5 * (ar - br);
    // j: E = (b + conj a) / 2, O = (b - conj a) / 2i
    const double ejr = 0.5 * (br + ar), eji = 0.5 * (bi - ai);
    const double ojr = 0.5 * (bi + ai), oji = -0.5 * (br - ar);
    z[2 * k] = ekr + (wk[0] * okr - wk[1] * oki);
    z[2 * k + 1] = eki + (wk[0] * oki + wk[1] * okr);
    if (j != k) {
      z[2 * j] = ejr + (wj[0] * ojr - wj[1] * oji);
      z[2 * j + 1] = eji + (wj[0] * oji + wj[1] * ojr);
    }
  }
  return true;
}

}  // namespace vlx_analysis::wind
