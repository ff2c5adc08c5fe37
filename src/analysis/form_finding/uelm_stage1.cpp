// Stage 1 of the suspension-span driver: the funicular polygon of the hanger
// loads through the given sag and the catenary length of each segment.
#include <cmath>

#include "analysis/form_finding/uelm.hpp"
#include "cable/unstrained_length.hpp"

namespace vlx_analysis::form_finding {

using vlx_base::Err;
using vlx_base::Result;
using E = FormFindingError;

namespace {

// Turns the hanger loads and one known sag into a horizontal tension, the node elevations and the
// unstrained segment lengths. The layout is checked first; then the moment of a simple beam at the
// sag node gives the tension, moments over tension give the elevations, and these fix the ends
// between which each segment's catenary is solved. Each step reads the result of the one before,
// so the order cannot change. A correction alters the inputs but takes the same path.
bool inside(double x, const UelmSpan& s) { return x > s.x_left && x < s.x_right; }

std::optional<std::string> check_layout(const UelmSpan& s) {
  const size_t n = s.hanger_x.size();
  if (n == 0) return "no hanger points";
  if (s.hanger_load.size() != n) return "hanger_load length != hanger_x length";
  const double l = s.x_right - s.x_left;
  if (!std::isfinite(l) || !(l > 0.0)) return "x_right must exceed x_left";
  if (!inside(s.hanger_x[0], s)) return "hanger abscissa outside the open span";
  // Runs to n inclusive so that load i - 1 is checked for every hanger, while abscissa i is
  // checked only where it exists.
  for (size_t i = 1; i <= n; ++i) {
    if (!std::isfinite(s.hanger_load[i - 1])) return "non-finite hanger load";
    if (i < n) {
      if (!inside(s.hanger_x[i], s)) return "hanger abscissa outside the open span";
      if (!(s.hanger_x[i] > s.hanger_x[i - 1])) return "hanger abscissae must be strictly increasing";
    }
  }
  if (s.sag_node >= n) return "sag_node out of range";
  if (!std::isfinite(s.sag) || !(s.sag > 0.0)) return "sag must be finite and > 0";
  if (!(s.w == 0.0 || (std::isfinite(s.w) && s.w > 0.0))) return "w must be finite and >= 0";
  return std::nullopt;
}

}  // namespace

Result<UelmStage1, FormFindingError> stage1_with(const UelmSpan& s, const std::optional<UelmCorrection>& correction,
                                                 const vlx_cable::kernel::CableSolveOptions& catenary) {
  if (auto bad = check_layout(s)) return Err{E::bad_uelm_layout(std::move(*bad))};
  const size_t n = s.hanger_x.size();
  const double sag = correction ? correction->sag : s.sag;
  if (!std::isfinite(sag) || !(sag > 0.0))
    return Err{E::bad_uelm_layout("virtual sag became non-positive (outer fixed point diverged)")};
  std::vector<double> xs = s.hanger_x;
  if (correction) {
    // Only the sag node moves, so the moments and segment ends below must read xs and not
    // s.hanger_x.
    xs[s.sag_node] = correction->sag_x;
    if (correction->dz.size() != n) return Err{E::bad_uelm_layout("virtual profile correction length mismatch")};
  }

  const double l = s.x_right - s.x_left;
  double reaction = s.w * l / 2.0;
  // A span of 100 with w = 0 and one load of 10 at its middle gives a left reaction of 5.
  for (size_t i = 0; i < n; ++i) reaction += s.hanger_load[i] * (s.x_right - xs[i]) / l;
  // Simple-beam moment at distance a from the left anchor.
  const auto moment = [&](double a) {
    double m = -s.w * a * a / 2.0 + reaction * a;
    for (size_t i = 0; i < n; ++i) {
      const double ai = xs[i] - s.x_left;
      if (a > ai) m -= s.hanger_load[i] * (a - ai);
    }
    return m;
  };
  const double m_sag = moment(xs[s.sag_node] - s.x_left);
  if (!std::isfinite(m_sag) || !(m_sag > 0.0))
    return Err{E::bad_uelm_layout("simple-beam moment at the sag node must be > 0 (downward net load)")};

  UelmStage1 out;
  // In that example the moment at the middle is 5 * 50 = 250, so a sag of 5 gives h = 50.
  out.h = m_sag / sag;
  out.node_z.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double a = xs[i] - s.x_left;
    const double dz = correction ? correction->dz[i] : 0.0;
    // At the sag node moment / h is the sag itself, so without a correction that node lies exactly
    // the sag below the chord.
    out.node_z[i] = dz + s.z_left + a * (s.z_right - s.z_left) / l - moment(a) / out.h;
  }
  out.segment_l0.reserve(n + 1);
  // The anchors close the first and last segments and take no dz. All segments share one h because
  // the hanger loads are vertical.
  for (size_t j = 0; j <= n; ++j) {
    const double xa = j == 0 ? s.x_left : xs[j - 1];
    const double za = j == 0 ? s.z_left : out.node_z[j - 1];
    const double xb = j == n ? s.x_right : xs[j];
    const double zb = j == n ? s.z_right : out.node_z[j];
    auto seg = vlx_cable::kernel::solve_catenary_l0(catenary, xb - xa, zb - za, out.h, s.ea, s.w);
    if (!seg) return Err{E::uelm_stage1_segment(j, std::move(seg).error())};
    out.segment_l0.push_back(seg->l0);
  }
  return out;
}

}  // namespace vlx_analysis::form_finding
