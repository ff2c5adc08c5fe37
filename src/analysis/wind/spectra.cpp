// Turbulence spectra, coherence and buffeting force spectra.  Checks run in
// their documented order and the first failure is returned.
#include "analysis/wind/spectra.hpp"

#include <cmath>

#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using vlx_text::format;

namespace {

// The Err built here converts both to WindStatus and to the Result types, so the checks and the
// computing functions share this one helper.
vlx_base::Err<WindError> fail(K k, std::string text) { return {WindError::with_text(k, std::move(text))}; }
WindStatus ok() { return vlx_base::Unit{}; }

// Normalising integrals: the Kaimal u form 200 f/(1 + 50 f)^(5/3) integrates
// (over df/f) to 6, the w form 3.36 f/(1 + 10 f^(5/3)) to
// 3.36 10^(-3/5) (3 pi/5)/sin(3 pi/5).
constexpr double kKaimalU = 200.0 / 6.0;
constexpr double kWNorm = 1.6727616950773991;

// Zero is accepted: separations in that direction then cause no loss of coherence.
WindStatus check_coherence(double c_y, double c_z) {
  if (!finite_nonneg(c_y)) return fail(K::CoherenceCoefficient, format("C_y must be finite and >= 0 (got {})", c_y));
  if (!finite_nonneg(c_z)) return fail(K::CoherenceCoefficient, format("C_z must be finite and >= 0 (got {})", c_z));
  return ok();
}

// Zero is refused because auto_spectrum divides by n. davenport_coherence, where n = 0 simply
// gives 1, makes its own looser check.
WindStatus check_frequency(double n) {
  if (!finite_pos(n))
    return fail(K::WindPointInconsistent, format("frequency n must be finite and > 0 (got {})", n));
  return ok();
}

}  // namespace

// n_max must exceed n_min even when n_points is 1, though frequencies() then reads only n_min.
WindStatus FrequencyGrid::validate() const {
  if (!finite_pos(n_min)) return fail(K::FrequencyGridInvalid, format("n_min must be finite and > 0 (got {})", n_min));
  // Written as a negated comparison so that a NaN n_min or n_max could not slip through as valid.
  if (!std::isfinite(n_max) || !(n_max > n_min))
    return fail(K::FrequencyGridInvalid, format("n_max must be finite and > n_min (got {})", n_max));
  if (n_points < 1) return fail(K::FrequencyGridInvalid, "n_points must be >= 1");
  // frequencies() sizes a vector with this count, and std::vector throws when asked for more than
  // max_size().
  if (n_points > std::vector<double>().max_size())
    return fail(K::FrequencyGridInvalid, format("n_points {} is more frequencies than can be held", n_points));
  return ok();
}

// Expects a grid that passed validate(): the logarithm of the ratio needs a positive n_min.
// Neighbouring frequencies keep a constant ratio: n_min = 0.01, n_max = 1 and 3 points give 0.01,
// 0.1 and 1.
std::vector<double> FrequencyGrid::frequencies() const {
  if (n_points <= 1) return {n_min};
  const double c = std::log(n_max / n_min);
  const double last = static_cast<double>(n_points - 1);
  std::vector<double> f(n_points);
  // The last exponent is c itself, so the last frequency equals n_max only up to rounding.
  for (uint64_t i = 0; i < n_points; ++i) f[i] = std::exp(c * (static_cast<double>(i) / last)) * n_min;
  return f;
}

// Each interval gives half its width to both of its ends. For f = {0.01, 0.1, 1} the weights are
// 0.045, 0.495 and 0.45, which add up to the span 0.99. The frequencies must ascend, or weights
// turn negative.
std::vector<double> trapezoid_weights(const std::vector<double>& f) {
  const size_t n = f.size();
  if (n == 0) return {};
  // One frequency spans no interval, so an integral taken over a one-point grid is zero.
  if (n == 1) return {0.0};
  std::vector<double> w(n);
  w[0] = (f[1] - f[0]) / 2.0;
  w[n - 1] = (f[n - 1] - f[n - 2]) / 2.0;
  for (size_t i = 1; i + 1 < n; ++i) w[i] = (f[i + 1] - f[i - 1]) / 2.0;
  return w;
}

// Evaluates the normalised form nS/sigma^2 at the reduced frequency f = l n / u, then scales it
// back to S. With l = 100, n = 0.1 and u = 20, f is 0.5; von Karman gives r = 2 / 18.7^(5/6),
// about 0.174, and sigma = 2 makes S about 6.97.
vlx_base::Result<double, WindError> auto_spectrum(TurbulenceSpectrum spectrum, VelocityComponent c, double n,
                                                  double u, double sigma, double l) {
  if (auto s = check_frequency(n); !s) return vlx_base::Err{s.error()};
  // The lateral component has no spectrum here. It returns before u, sigma and l are checked, so
  // only a bad frequency is reported for it.
  if (c == VelocityComponent::V) return 0.0;
  if (!finite_pos(u)) return fail(K::WindPointInconsistent, format("mean velocity u must be finite and > 0 (got {})", u));
  if (!finite_nonneg(sigma))
    return fail(K::WindPointInconsistent, format("turbulence std-dev sigma must be finite and >= 0 (got {})", sigma));
  if (!finite_pos(l))
    return fail(K::LengthScale, format("along-wind integral length scale must be finite and > 0 (got {})", l));
  const double f = (l * n) / u;
  double r = 0.0;
  // The vertical component uses this one form whichever spectrum is selected; the choice matters
  // for the along-wind component only.
  if (c == VelocityComponent::W) {
    r = 3.36 * f / (1.0 + 10.0 * std::pow(f, 1.6666666666666667)) / kWNorm;
  } else if (spectrum == TurbulenceSpectrum::VonKarman) {
    r = 4.0 * f / std::pow(1.0 + 70.8 * (f * f), 0.8333333333333334);
  } else {
    r = kKaimalU * f / std::pow(1.0 + 50.0 * f, 1.6666666666666667);
  }
  return sigma * sigma * r / n;
}

// The separations are weighted by their own coefficients and combined as a root of squares, so
// their signs do not matter and swapping the two points changes nothing. They are not checked for
// being finite.
vlx_base::Result<double, WindError> davenport_coherence(double n, double dy, double dz, double u_j, double u_k,
                                                        double c_y, double c_z) {
  if (auto s = check_coherence(c_y, c_z); !s) return vlx_base::Err{s.error()};
  if (!finite_nonneg(n))
    return fail(K::WindPointInconsistent, format("frequency n must be finite and >= 0 (got {})", n));
  if (!finite_pos(u_j) || !finite_pos(u_k))
    return fail(K::WindPointInconsistent,
                format("mean velocities must be finite and > 0 (got U_j={}, U_k={})", u_j, u_k));
  const double a = c_y * dy, b = c_z * dz;
  // The factor 2 over the sum of speeds divides by the pair's mean speed. With n = 0.1, c_y = 10,
  // dy = 20, dz = 0 and both speeds 20, the exponent is -2 * 0.1 * 200 / 40 = -1 and the coherence
  // about 0.37.
  return std::exp(-2.0 * n * std::sqrt(a * a + b * b) / (u_j + u_k));
}

// The direction may have any length, since it is normalised first; `up` is expected to be a unit
// vector along Y or Z.
AcrossWind across_wind(const Vec3& dir, const Vec3& up) {
  const double nd = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // The negated test also catches a NaN length, so a zero or non-finite direction takes the
  // default axes instead of dividing by it.
  if (!(nd > 0.0) || !std::isfinite(nd)) return across_wind_default(up);
  const Vec3 d{dir[0] / nd, dir[1] / nd, dir[2] / nd};
  AcrossWind a = across_wind_default(up);
  // up x d; with up = Z, (-d_y, d_x, 0).
  const Vec3 c{up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
  const double nh = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  // For a unit `up`, nh is the sine of the angle between wind and vertical. When it vanishes, the
  // default h set above stays in place, which avoids normalising a vector made of rounding.
  if (!(nh < 1e-12)) a.h = {c[0] / nh, c[1] / nh, c[2] / nh};
  const Vec3& h = a.h;
  // Computed from whichever h was kept, so the axes also stay perpendicular to a vertical wind: d
  // = Z with h = Y gives v = -X, not the default v.
  a.v = {d[1] * h[2] - d[2] * h[1], d[2] * h[0] - d[0] * h[2], d[0] * h[1] - d[1] * h[0]};
  return a;
}

// Any non-zero Y component selects the plane-model axes. Otherwise the initial values of
// AcrossWind, h = Y and v = Z, are returned.
AcrossWind across_wind_default(const Vec3& up) {
  AcrossWind a;
  if (up[1] != 0.0) {
    // Up Y: the horizontal plane is X-Z, a vertical wind's h taken along Z.
    a.h = {0.0, 0.0, 1.0};
    a.v = {0.0, 1.0, 0.0};
  }
  return a;
}

// The results keep their sign. For a wind along X, points (5, 3, 12) and (1, 1, 10) give {2, 2};
// the 4 m along the wind has no effect.
std::array<double, 2> across_separation(const AcrossWind& a, const Vec3& pj, const Vec3& pk) {
  std::array<double, 2> out{0.0, 0.0};
  for (size_t c = 0; c < 3; ++c) {
    const double s = pj[c] - pk[c];
    if (a.h[c] != 0.0) out[0] += s * a.h[c];
    if (a.v[c] != 0.0) out[1] += s * a.v[c];
  }
  return out;
}

namespace {

// (1 - exp(-t)) / t, 1 at t = 0.
double coherence_rise(double t) { return t < 1e-8 ? 1.0 - 0.5 * t : -std::expm1(-t) / t; }

// 2 (t - 1 + exp(-t)) / t^2: the mean of exp(-a |x - x'|) over a cell of
// length h with itself, t = a h.
double coherence_self_mean(double t) {
  // For small t the closed form divides a difference near t^2/2 by t^2 and loses digits. The
  // series stops before t^4/360, which is below 3e-15 in this range.
  if (t < 1e-3) return 1.0 - t / 3.0 + t * t / 12.0 - t * t * t / 60.0;
  // expm1 supplies exp(-t) - 1 without cancellation. At t = 1 the mean is 2 exp(-1), about 0.736.
  return 2.0 * (t + std::expm1(-t)) / (t * t);
}

}  // namespace

// Both cells must belong to the same line, since only cj's axis is read and the `line` members are
// not compared. Inputs are not checked here: the speeds must have a positive sum. A line parallel
// to the wind has no separation across it, so the decay rate is zero and the result is 1.
double line_cell_coherence(const CoherenceCell& cj, const CoherenceCell& ck, bool same, double u_j, double u_k,
                           const AcrossWind& across, double c_y, double c_z, double n) {
  // The across-wind separations of two points of the line per metre along it.
  const auto [ah, av] = across_separation(across, cj.axis, Vec3{0.0, 0.0, 0.0});
  const double per_m = std::sqrt((c_y * ah) * (c_y * ah) + (c_z * av) * (c_z * av));
  const double a = 2.0 * n * per_m / (u_j + u_k);
  // The separate-cell formula below assumes that one cell ends before the other starts; within a
  // single cell the distance |x - x'| changes sign, which needs its own average.
  if (same) return coherence_self_mean(a * (cj.hi - cj.lo));
  const CoherenceCell& first = cj.lo <= ck.lo ? cj : ck;
  const CoherenceCell& second = cj.lo <= ck.lo ? ck : cj;
  // Between ordered cells the distance splits into the gap and one part inside each cell, so the
  // average is a product of three factors. Cells [0, 2] and [2, 4] with a = 0.5 have no gap and
  // give 0.632^2, about 0.40, against 0.37 from their centres alone.
  return std::exp(-a * (second.lo - first.hi)) * coherence_rise(a * (first.hi - first.lo)) *
         coherence_rise(a * (second.hi - second.lo));
}

WindStatus CoherenceCoeffs::validate() const { return check_coherence(c_y, c_z); }

// All nine length scales must be finite, but only the two that wind_point reads must be positive;
// the rest may be zero.
WindStatus TurbulenceField::validate() const {
  if (auto s = wind::validate(i_u); !s) return s;
  if (auto s = wind::validate(i_w); !s) return s;
  for (const auto& row : length_scales)
    for (double v : row)
      if (!std::isfinite(v)) return fail(K::LengthScale, format("length scale entry must be finite (got {})", v));
  if (!(length_scales[0][0] > 0.0))
    return fail(K::LengthScale, format("L_u^x = length_scales[0][0] must be > 0 (got {})", length_scales[0][0]));
  if (!(length_scales[2][0] > 0.0))
    return fail(K::LengthScale, format("L_w^x = length_scales[2][0] must be > 0 (got {})", length_scales[2][0]));
  if (auto s = check_coherence(c_y, c_z); !s) return s;
  return grid.validate();
}

vlx_base::Result<WindPoint, WindError> TurbulenceField::wind_point(const WindProfile& profile, const Vec3& pos,
                                                                     double z) const {
  const auto u = mean_velocity(profile, z);
  if (!u || !std::isfinite(*u) || !(*u > 0.0))
    return fail(K::WindPointInconsistent, format("mean-velocity profile cannot be evaluated (or is <= 0) at z = {}", z));
  const auto iu = intensity(i_u, z);
  if (!iu) return fail(K::TurbulenceModel, format("I_u cannot be evaluated at z = {}", z));
  const auto iw = intensity(i_w, z);
  if (!iw) return fail(K::TurbulenceModel, format("I_w cannot be evaluated at z = {}", z));
  WindPoint p{pos, *u, *u * *iu, *u * *iw, length_scales[0][0], length_scales[2][0]};
  if (auto s = p.validate(); !s) return vlx_base::Err{s.error()};
  return p;
}

// The coefficients and slopes may have either sign, and only need to be finite; width and air
// density must be positive, as they scale the whole force block.
WindStatus BuffetingStation::validate() const {
  if (auto s = point.validate(); !s) return s;
  if (!finite_pos(b_ref)) return fail(K::AeroSectionInvalid, format("b_ref must be finite and > 0 (got {})", b_ref));
  if (!finite_pos(rho)) return vlx_base::Err{WindError::with_value(K::AirDensity, rho)};
  const double c[6] = {coeffs.cd, coeffs.cl, coeffs.cm, coeffs.cd_slope, coeffs.cl_slope, coeffs.cm_slope};
  for (double v : c)
    if (!std::isfinite(v)) return fail(K::AeroSectionInvalid, "aerodynamic coefficients must be finite");
  return ok();
}

// Linearises the quasi-steady forces about the mean wind. A gust u changes the pressure by 2u/U,
// hence the factor 2. A gust w turns the flow by w/U, which brings in the slopes and also tilts
// the mean forces: lift takes from drag, drag adds to lift. The moment has no tilt term but an
// extra width. With rho = 1.25, U = 20, b = 10 and cd = 1, q is 2500 and the first entry 250.
std::array<double, 9> BuffetingStation::force_block() const {
  const double u = point.u, b = b_ref;
  const double q = rho * 0.5 * u * u * b;
  const AeroCoeffs& c = coeffs;
  return {2.0 * q * c.cd / u,     0.0, q * (c.cd_slope - c.cl) / u,
          2.0 * q * c.cl / u,     0.0, q * (c.cl_slope + c.cd) / u,
          2.0 * q * b * c.cm / u, 0.0, q * b * c.cm_slope / u};
}

// Builds a real symmetric matrix with three rows per point in the order u, v, w. Entries coupling
// u with w stay zero as well, so the two components are treated as uncorrelated.
vlx_base::Result<Dense, WindError> cross_spectral_velocity(const std::vector<WindPoint>& points,
                                                           TurbulenceSpectrum spectrum, double c_y, double c_z,
                                                           double n, const Vec3& wind_dir) {
  if (auto s = check_coherence(c_y, c_z); !s) return vlx_base::Err{s.error()};
  if (auto s = check_frequency(n); !s) return vlx_base::Err{s.error()};
  for (const WindPoint& p : points)
    if (auto s = p.validate(); !s) return vlx_base::Err{s.error()};
  const size_t np = points.size();
  // The spectra depend on one point each, so they are computed once here and not again for every
  // pair.
  std::vector<double> su(np), sw(np);
  for (size_t j = 0; j < np; ++j) {
    const WindPoint& p = points[j];
    VLX_TRY(a, auto_spectrum(spectrum, VelocityComponent::U, n, p.u, p.sigma_u, p.l_u_x));
    VLX_TRY(b, auto_spectrum(spectrum, VelocityComponent::W, n, p.u, p.sigma_w, p.l_w_x));
    su[j] = a;
    sw[j] = b;
  }
  // No vertical is passed, so the across-wind axes are those for up = Z.
  const AcrossWind across = across_wind(wind_dir);
  Dense s(3 * np, 3 * np);  // v rows and columns stay zero: no lateral spectrum
  for (size_t j = 0; j < np; ++j) {
    for (size_t k = 0; k < np; ++k) {
      const auto [dy, dz] = across_separation(across, points[j].pos, points[k].pos);
      VLX_TRY(coh, davenport_coherence(n, dy, dz, points[j].u, points[k].u, c_y, c_z));
      // The diagonal needs no special case: zero separation gives a coherence of 1, leaving the
      // point's own spectrum.
      s(3 * j, 3 * k) = std::sqrt(su[j] * su[k]) * coh;
      s(3 * j + 2, 3 * k + 2) = std::sqrt(sw[j] * sw[k]) * coh;
    }
  }
  return s;
}

// The matrix is block-diagonal because a station's forces depend only on the turbulence at that
// station. The frequency is checked but does not enter the blocks, which are the same at every n.
vlx_base::Result<Dense, WindError> buffeting_force_map(const std::vector<BuffetingStation>& stations, double n) {
  if (auto s = check_frequency(n); !s) return vlx_base::Err{s.error()};
  for (const BuffetingStation& st : stations)
    if (auto s = st.validate(); !s) return vlx_base::Err{s.error()};
  const size_t ns = stations.size();
  Dense b(3 * ns, 3 * ns);
  for (size_t j = 0; j < ns; ++j) {
    const auto blk = stations[j].force_block();
    for (size_t r = 0; r < 3; ++r)
      for (size_t c = 0; c < 3; ++c) b(3 * j + r, 3 * j + c) = blk[3 * r + c];
  }
  return b;
}

// The sizes are checked here because the dense helpers take only `rows` of their first operand and
// would index wrongly on other shapes.
vlx_base::Result<Dense, WindError> force_cross_psd(const Dense& b_a, const Dense& s_vv) {
  if (b_a.rows != b_a.cols)
    return fail(K::MatrixDimensions, format("B_a must be square (got {}x{})", b_a.rows, b_a.cols));
  if (s_vv.rows != s_vv.cols)
    return fail(K::MatrixDimensions, format("S_vv must be square (got {}x{})", s_vv.rows, s_vv.cols));
  if (b_a.rows != s_vv.rows)
    return fail(K::MatrixDimensions, format("B_a ({}x{}) and S_vv ({}x{}) must match", b_a.rows, b_a.cols,
                                            s_vv.rows, s_vv.cols));
  return dense_mul(dense_mul(b_a, s_vv), dense_transpose(b_a));
}

// Both matrices follow the station order, so their blocks line up and their sizes agree. Errors in
// the coherence coefficients, frequency or wind points are reported before those in a station's
// width, density or coefficients.
vlx_base::Result<Dense, WindError> buffeting_force_psd(const std::vector<BuffetingStation>& stations,
                                                       TurbulenceSpectrum spectrum, double c_y, double c_z,
                                                       double n, const Vec3& wind_dir) {
  std::vector<WindPoint> points;
  points.reserve(stations.size());
  for (const auto& s : stations) points.push_back(s.point);
  VLX_TRY(s_vv, cross_spectral_velocity(points, spectrum, c_y, c_z, n, wind_dir));
  VLX_TRY(b_a, buffeting_force_map(stations, n));
  return force_cross_psd(b_a, s_vv);
}

Dense dense_transpose(const Dense& a) {
  const size_t n = a.rows;
  Dense t(n, n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) t(i, j) = a(j, i);
  return t;
}

Dense dense_mul(const Dense& a, const Dense& b) {
  const size_t n = a.rows;
  Dense c(n, n);
  // i, k, j order: every C_ij still accumulates its terms in ascending k from 0.0.
  for (size_t i = 0; i < n; ++i) {
    // Row pointers keep the inner loop on contiguous storage; the row starts at zero from the
    // Dense constructor, which the accumulation relies on.
    double* ci = &c.a[i * n];
    for (size_t k = 0; k < n; ++k) {
      const double aik = a.a[i * n + k];
      const double* bk = &b.a[k * n];
      for (size_t j = 0; j < n; ++j) ci[j] += aik * bk[j];
    }
  }
  return c;
}

// The length of x sets the size and the row stride, so m must be packed with exactly that stride.
// For m = {2, 1, 1, 3} and x = {1, 2} the sum is 2 + 2 + 2 + 12 = 18.
double quad_form(const std::vector<double>& m, const std::vector<double>& x) {
  const size_t n = x.size();
  double s = 0.0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) s += (m[i * n + j] * x[i]) * x[j];
  return s;
}

}  // namespace vlx_analysis::wind
