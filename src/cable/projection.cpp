// Exact and small-sag series forms of the elastic catenary projections.
//
// The exact form subtracts two nearly equal asinh/hypot values when the sag is
// small and loses most of its digits; below w L0 = 0.005 H the fourth-order
// expansion about the chord-middle slope is both more accurate and defined for
// a weightless cable.
#include "cable/projection.hpp"

#include <cmath>

namespace vlx_cable::kernel {

namespace {

Projection exact_form(double h, double v, double l0, double ea, double w) {
  const double v2 = v + w * l0;
  const double t1 = std::hypot(h, v);
  const double t2 = std::hypot(h, v2);
  const double dasinh = std::asinh(v2 / h) - std::asinh(v / h);
  const double dslope = v2 / t2 - v / t1;
  Projection p;
  p.lx = h * l0 / ea + (h / w) * dasinh;
  p.lz = (v * l0 + w * l0 * l0 / 2.0) / ea + (t2 - t1) / w;
  p.f11 = l0 / ea + dasinh / w - dslope / w;
  p.f12 = (h / w) * (1.0 / t2 - 1.0 / t1);
  p.f22 = l0 / ea + dslope / w;
  p.dlx_dl0 = h / ea + h / t2;
  p.dlz_dl0 = v2 / ea + v2 / t2;
  p.taut_series = false;
  return p;
}

// Series in e = w L0 / H about the chord-middle slope s; G and Z are the
// bracketed geometric factors of lx / L0 and lz / L0, differentiated in e and
// s, and the chain rule through e(H, L0) and s(H, V, L0) gives the Jacobian.
Projection series_form(double h, double v, double l0, double ea, double w) {
  const double e = w * l0 / h;
  const double s = (v + w * l0 / 2.0) / h;
  const double s2 = s * s;
  const double q = 1.0 + s2;
  const double qm1 = 1.0 / std::sqrt(q);  // q^-1/2
  const double qm2 = qm1 * qm1;            // q^-1
  const double qm3 = qm2 * qm1;            // q^-3/2
  const double qm5 = qm3 * qm2;            // q^-5/2
  const double qm7 = qm5 * qm2;
  const double qm9 = qm7 * qm2;
  const double qm11 = qm9 * qm2;
  const double e2 = e * e;
  const double e4 = e2 * e2;

  const double a0 = qm1;
  const double a0s = -s * qm3;
  const double b0 = (2.0 * s2 - 1.0) * qm5;
  const double b0s = 4.0 * s * qm5 - 5.0 * s * (2.0 * s2 - 1.0) * qm7;
  const double cpoly = 24.0 * s2 * s2 - 72.0 * s2 + 9.0;
  const double c0 = cpoly * qm9;
  const double c0s = (96.0 * s2 * s - 144.0 * s) * qm9 - 9.0 * s * cpoly * qm11;

  const double p0 = s * qm1;
  const double p0s = qm3;
  const double r0q = -3.0 * s * qm5;
  const double r0qs = -3.0 * qm5 + 15.0 * s2 * qm7;
  const double rpoly = (45.0 - 60.0 * s2) * s;
  const double t0 = rpoly * qm9;
  const double t0s = (45.0 - 180.0 * s2) * qm9 - 9.0 * s * rpoly * qm11;

  const double g = a0 + (e2 / 24.0) * b0 + (e4 / 1920.0) * c0;
  const double g_e = (e / 12.0) * b0 + (e2 * e / 480.0) * c0;
  const double g_s = a0s + (e2 / 24.0) * b0s + (e4 / 1920.0) * c0s;
  const double z = p0 + (e2 / 24.0) * r0q + (e4 / 1920.0) * t0;
  const double z_e = (e / 12.0) * r0q + (e2 * e / 480.0) * t0;
  const double z_s = p0s + (e2 / 24.0) * r0qs + (e4 / 1920.0) * t0s;

  // de/dH = -e/H, ds/dH = -s/H, ds/dV = 1/H, de/dL0 = w/H, ds/dL0 = w/(2H).
  const double dg_dh = -(g_e * e + g_s * s) / h;
  const double dg_dl0 = (g_e * w + g_s * w / 2.0) / h;
  const double dz_dl0 = (z_e * w + z_s * w / 2.0) / h;

  Projection p;
  p.lx = h * l0 / ea + l0 * g;
  p.lz = s * h * l0 / ea + l0 * z;
  p.f11 = l0 / ea + l0 * dg_dh;
  // dlz/dH = -L0 (Z_e e + Z_s s) / H equals this term identically: the
  // truncated series keeps the flexibility symmetric.
  p.f12 = l0 * g_s / h;
  p.f22 = l0 / ea + l0 * z_s / h;
  p.dlx_dl0 = h / ea + g + l0 * dg_dl0;
  p.dlz_dl0 = (v + w * l0) / ea + z + l0 * dz_dl0;
  p.taut_series = true;
  return p;
}

}  // namespace

Projection projection(double h, double v, double l0, double ea, double w) {
  if (0.005 * h >= w * l0) return series_form(h, v, l0, ea, w);
  return exact_form(h, v, l0, ea, w);
}

}  // namespace vlx_cable::kernel
