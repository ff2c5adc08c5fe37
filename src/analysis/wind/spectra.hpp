// Frequency-domain building blocks of the stochastic wind: the frequency
// grid and its trapezoid weights, single-point turbulence spectra, Davenport
// coherence, the turbulence field that turns a profile into spectral wind
// points, buffeting stations with their quasi-steady force block, and the
// cross-spectral matrices S_vv and S_FF = B_A S_vv B_A^T with the small
// fixed-order dense helpers they use.  Spectra are one-sided, (m/s)^2/Hz.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "analysis/wind/wind_field.hpp"

namespace vlx_analysis::wind {

enum class TurbulenceSpectrum : uint8_t { Kaimal, VonKarman };
enum class VelocityComponent : uint8_t { U, V, W };

struct FrequencyGrid {
  double n_min = 0.0, n_max = 0.0;
  uint64_t n_points = 0;

  WindStatus validate() const;
  // Log-spaced from n_min to n_max; [n_min] for fewer than two points.
  std::vector<double> frequencies() const;
};

// Weights w_k such that sum w_k g(f_k) is the trapezoid rule over [f_0, f_last].
std::vector<double> trapezoid_weights(const std::vector<double>& f);

// S(n).  Each normalised spectrum nS/sigma^2 integrates to one over (0, inf)
// (von Karman to 0.99986), so a history built from it carries sigma^2.
vlx_base::Result<double, WindError> auto_spectrum(TurbulenceSpectrum spectrum, VelocityComponent c, double n,
                                                  double u, double sigma, double l);

vlx_base::Result<double, WindError> davenport_coherence(double n, double dy, double dz, double u_j, double u_k,
                                                        double c_y, double c_z);

// The two axes across a mean wind of direction d along which coherence
// decays: h horizontal and across the wind (up x d normalised, up the
// model's vertical: Z, or Y in a plane model), v = d x h, vertical for a
// horizontal wind.  A wind along X gives h = Y and v = Z under up = Z.  A
// vertical wind, which has no horizontal across axis, takes h = Y (Z under
// up = Y).
struct AcrossWind {
  Vec3 h{0.0, 1.0, 0.0};
  Vec3 v{0.0, 0.0, 1.0};
};
AcrossWind across_wind(const Vec3& d, const Vec3& up = {0.0, 0.0, 1.0});
// The axes taken where the wind gives none (a degenerate or vertical one).
AcrossWind across_wind_default(const Vec3& up);
// The separation of pj from pk along h and along v: the separation vector
// less its component along the wind.  Zero axis components are skipped, so a
// wind along X reads exactly the Y and Z differences.
std::array<double, 2> across_separation(const AcrossWind& a, const Vec3& pj, const Vec3& pk);

// A point that stands for a cell of a straight line of points (the
// stations along one bar): the cell [lo, hi], m along the line's unit
// `axis` from its origin.  Cells of one line lie in order along it and
// do not overlap.
struct CoherenceCell {
  size_t line = 0;
  double lo = 0.0, hi = 0.0;
  Vec3 axis{};
};
// The Davenport coherence of two cells of one line averaged over both, at
// frequency n, u_j and u_k the points' mean speeds: along a straight line
// the coherence decays as exp(-a |x - x'|), a the decay rate across the
// wind per metre along the line, with the pair's mean speed; a cusp where
// two points meet that no rule on points integrates (a point with itself
// would count as fully coherent over its whole cell).  Over two cells the
// average is closed.  The same cell (j == k) gives its mean with itself.
double line_cell_coherence(const CoherenceCell& cj, const CoherenceCell& ck, bool same, double u_j, double u_k,
                           const AcrossWind& across, double c_y, double c_z, double n);

struct CoherenceCoeffs {
  double c_y = 0.0, c_z = 0.0;
  WindStatus validate() const;
};

struct TurbulenceField {
  Turbulence i_u = ConstantTurbulence{};
  Turbulence i_w = ConstantTurbulence{};
  std::array<std::array<double, 3>, 3> length_scales{};  // [u,v,w][x,y,z]; L_u^x = [0][0], L_w^x = [2][0]
  TurbulenceSpectrum spectrum = TurbulenceSpectrum::VonKarman;
  double c_y = 0.0, c_z = 0.0;
  FrequencyGrid grid;

  WindStatus validate() const;
  // The field itself is not checked here; the point is.
  // The height is pos's Z; the analyses give the model's own (`Vertical`).
  vlx_base::Result<WindPoint, WindError> wind_point(const WindProfile& profile, const Vec3& pos) const {
    return wind_point(profile, pos, pos[2]);
  }
  vlx_base::Result<WindPoint, WindError> wind_point(const WindProfile& profile, const Vec3& pos, double z) const;
};

struct BuffetingStation {
  WindPoint point;
  AeroCoeffs coeffs;
  double b_ref = 0.0;
  double rho = 1.225;

  WindStatus validate() const;
  // Rows drag, lift, moment; columns u, v, w; row-major; no check.
  std::array<double, 9> force_block() const;
};

// A dense row-major matrix.
struct Dense {
  size_t rows = 0, cols = 0;
  std::vector<double> a;
  Dense() = default;
  Dense(size_t r, size_t c) : rows(r), cols(c), a(r * c, 0.0) {}
  double& operator()(size_t i, size_t j) { return a[i * cols + j]; }
  double operator()(size_t i, size_t j) const { return a[i * cols + j]; }
};

// The wind blows along `wind_dir` (global X unless given): coherence decays
// with the separations across it.
vlx_base::Result<Dense, WindError> cross_spectral_velocity(const std::vector<WindPoint>& points,
                                                           TurbulenceSpectrum spectrum, double c_y, double c_z,
                                                           double n, const Vec3& wind_dir = {1.0, 0.0, 0.0});
vlx_base::Result<Dense, WindError> buffeting_force_map(const std::vector<BuffetingStation>& stations, double n);
vlx_base::Result<Dense, WindError> force_cross_psd(const Dense& b_a, const Dense& s_vv);
vlx_base::Result<Dense, WindError> buffeting_force_psd(const std::vector<BuffetingStation>& stations,
                                                       TurbulenceSpectrum spectrum, double c_y, double c_z,
                                                       double n, const Vec3& wind_dir = {1.0, 0.0, 0.0});

// Square operands of one size; sums in ascending index from 0.0.
Dense dense_transpose(const Dense& a);
Dense dense_mul(const Dense& a, const Dense& b);
// x^T M x, M flat row-major of at least n^2 values, i outer, j inner.
double quad_form(const std::vector<double>& m, const std::vector<double>& x);

}  // namespace vlx_analysis::wind
