// Stationary buffeting response in the frequency domain over a modal basis:
// stations along each bar with an aerodynamic section (`wind_stations`), the
// turbulence cross-spectrum mapped to modal forces, each mode a damped
// oscillator of unit generalized mass, the response spectrum recombined at
// every DOF, variance and crossing rate integrated over the grid, a
// Davenport peak factor over the gust period, and the static mean-wind
// response as the level about which the fluctuation occurs.  Optionally the
// quasi-steady aerodynamic damping of each mode adds to the structural one.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "analysis/dynamics/modal.hpp"
#include "analysis/wind/node_dofs.hpp"
#include "analysis/wind/spectra.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::wind {

// One buffeting station and its generalized-force weights per mode:
// (L drag_dir.t, L lift_dir.t, L axis.r), L the length the station stands
// for, t and r the translation and twist the mode's shape has there.
struct StationPlacement {
  std::vector<std::array<double, 3>> modal_proj;
  BuffetingStation station;
  double length = 0.0;
  // cos of the wind's yaw off the bar's normal plane: the bar feels the
  // cross-flow part of the wind, as the mean-wind case does (q cos^2), so
  // the along-wind fluctuation's forces take cos^2 and the vertical one's,
  // like the aerodynamic damping, cos.
  double yaw = 1.0;
};

struct WindSpectralResult : NodeDofs {
  std::vector<double> frequencies;
  std::vector<std::vector<double>> psd;  // one full-DOF row per frequency
  std::vector<double> rms, peak, peak_factor, nu, mean, max, min;  // per full DOF

  // The response spectrum of one DOF over the grid; absent for an unknown
  // node or a component not below dofs_per_node.
  std::optional<std::vector<double>> psd_at(int64_t node, size_t component) const;
};

// The quasi-steady modal aerodynamic damping ratio of each mode (0 for a mode
// with omega <= 1e-9): only the coefficient slopes enter.
std::vector<double> aero_damping_diag(const std::vector<StationPlacement>& placements,
                                      const std::vector<double>& omegas);

// The points added to the grid about each mode's resonance (omega > 1e-9,
// damping ratio zeta) where the grid steps over it: steps of half the
// peak's half width (zeta f) at the peak, growing with the distance from it
// (a tenth of it), until the grid's own step is as fine.  One ascending
// list per mode, strictly inside the grid, apart from the grid's points and
// each other's.
// The response spectrum's entry of modes a and b is integrated over the
// grid with the points of a and b.
std::vector<std::vector<double>> resonance_points(const std::vector<double>& grid, const std::vector<double>& omegas,
                                                  const std::vector<double>& zetas);

// The band below the grid's first frequency n0, where the response is
// integrated too: the points f (ascending) and weights w of Gauss-Legendre
// in ln n over each decade below n0 (16 points on the two next to it, 8
// further down), over finer panels about each mode (its circular frequency
// and damping ratio) whose resonance peak reaches the band, down to where the
// spectra of every station point have flattened (a millionth of the
// lowest U / L), and the band from zero to the last decade (`tail`, its
// width), taken at the lowest point's value.  So the gusts slower than the
// grid, the quasi-static part of the response, are kept whatever the grid's
// lowest frequency.
struct BelowGrid {
  std::vector<double> f, w;
  double tail = 0.0;
};
BelowGrid below_grid(const std::vector<double>& grid, const std::vector<WindPoint>& points,
                     const std::vector<double>& omegas, const std::vector<double>& zetas);

// The model, modes and fields are only read.  A stop request between
// frequencies ends the call with a BuffetingParameter error whose text is
// "interrupted".
vlx_base::Result<WindSpectralResult, WindError> spectral_buffeting_impl(
    const vlx_model::Model& model, const std::vector<dynamics::VibrationMode>& modes, const TurbulenceField& field,
    const WindField& aero, double zeta, double gust_period, bool aeroelastic,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::wind
