/*
 * Computes the force path of a bilinear bearing and the effective stiffness and damping of a
 * rubber bearing from a strain table. The make functions hold the parameter checks, and the later
 * calculations lean on them: the hysteresis needs k1 above k2 and a positive strength, the table
 * lookup needs a non-empty table in ascending strain. Calculators for the table device turn a
 * displacement into a strain and pass through one shared lookup, which reports strains outside the
 * table. Failures travel as IsolationError values, put into words only by message().
 */
#include "analysis/seismic/isolation.hpp"

#include "base/overload.hpp"
#include <cmath>
#include <limits>

#include "text/format.hpp"

namespace vlx_analysis::seismic {

using vlx_base::Err;

namespace {

bool finite(double x) { return std::isfinite(x); }
}  // namespace

std::string IsolationError::message() const {
  using vlx_text::format;
  return std::visit(
      vlx_base::Overload{
          [](const InvalidParameter& e) { return "seismic-isolation device: required parameter " + e.text; },
          [](const StrainOutsideTable& e) {
            return format(
                "HDR strain \xce\xb3={} is outside the supplied G(\xce\xb3)/\xce\xbe(\xce\xb3) table range [{}, {}]: "
                "supply a table covering the design strain (no silent extrapolation of a fitted rubber law)",
                e.gamma, e.first, e.last);
          },
          [](const FullCouplingUnavailable& e) {
            return "full nonlinear coupling of the " + e.device +
                   " device tangent into the Newmark/Newton corrector is not supported: the device stiffness "
                   "changing the system tangent at each yield event within a step needs the per-step Newton "
                   "corrector, which the time integration does not have. The module offers "
                   "the equivalent-linear (k_eff, \xce\xbe_eff) device for the LINEAR time_integrate path and the "
                   "standalone exact bilinear hysteresis evaluator (BilinearLrb::history); use those.";
          },
      },
      kind);
}

vlx_base::Result<BilinearLrb, IsolationError> BilinearLrb::make(double k1, double k2, double qd) {
  // Zero is allowed and gives a flat post-yield branch. This check comes before that of k1, which
  // is compared with k2.
  if (!finite(k2) || !(k2 >= 0.0))
    return Err{IsolationError::invalid("k2 (post-yield stiffness) must be finite and >= 0")};
  // Strict, so that k1 - k2 is positive and the hysteretic force in history() moves with the
  // displacement.
  if (!finite(k1) || !(k1 > k2)) return Err{IsolationError::invalid("k1 (elastic stiffness) must be finite and > k2")};
  if (!finite(qd) || !(qd > 0.0))
    return Err{IsolationError::invalid("Qd (characteristic strength) must be finite and > 0")};
  return BilinearLrb(k1, k2, qd);
}

// The strength is the yield force less the share of the k2 spring at yield. With fy = 100, dy =
// 0.01 and k2 = 1000, k1 is 10000 and qd is 100 - 10 = 90. A k2 at or above fy / dy is refused by
// make() as a fault of k1.
vlx_base::Result<BilinearLrb, IsolationError> BilinearLrb::from_yield(double k2, double fy, double dy) {
  if (!finite(dy) || !(dy > 0.0)) return Err{IsolationError::invalid("dy (yield displacement) must be finite and > 0")};
  if (!finite(fy) || !(fy > 0.0)) return Err{IsolationError::invalid("Fy (yield force) must be finite and > 0")};
  return make(fy / dy, k2, fy - dy * k2);
}

Hysteresis BilinearLrb::history(const std::vector<double>& disp, std::optional<double> q0) const {
  Hysteresis h;
  // An empty path gives empty vectors and zero area, and keeps disp[0] below from being read.
  if (disp.empty()) return h;
  const size_t n = disp.size();
  h.forces.resize(n);
  h.q.resize(n);
  auto clamp = [&](double q) { return q > qd_ ? qd_ : (q < -qd_ ? -qd_ : q); };
  h.q[0] = clamp(q0.value_or(0.0));
  h.forces[0] = k2_ * disp[0] + h.q[0];
  for (size_t i = 1; i < n; ++i) {
    const double dd = disp[i] - disp[i - 1];
    // Elastic trial, then a cut at the strength, so no search for the yield point is needed. With
    // k1 = 10, k2 = 1, qd = 9, moving 0 to 3 tries q = 27, keeps 9 and gives F = 12. Going back to
    // 2 gives q = 0 and F = 2, a drop at slope k1.
    h.q[i] = clamp((k1_ - k2_) * dd + h.q[i - 1]);
    h.forces[i] = k2_ * disp[i] + h.q[i];
    // Signed: steps against the force subtract, so a closed loop leaves the energy dissipated.
    h.area += dd * (0.5 * (h.forces[i - 1] + h.forces[i]));
  }
  return h;
}

vlx_base::Result<Hdr, IsolationError> Hdr::make(std::vector<HdrRow> table, double area, double tr) {
  if (!finite(area) || !(area > 0.0)) return Err{IsolationError::invalid("A (bonded plan area) must be finite and > 0")};
  if (!finite(tr) || !(tr > 0.0))
    return Err{IsolationError::invalid("Tr (total rubber thickness) must be finite and > 0")};
  if (table.empty())
    return Err{IsolationError::invalid(
        "G(\xce\xb3)/\xce\xbe(\xce\xb3) strain table is empty (supply manufacturer / EN 15129 points)")};
  // Lets the first row pass the ascending test whatever its finite strain.
  double prev = -std::numeric_limits<double>::infinity();
  for (const HdrRow& r : table) {
    const auto [g, gm, xi] = r;
    if (!finite(g) || !(g >= 0.0)) return Err{IsolationError::invalid("strain table \xce\xb3 must be finite and >= 0")};
    // Equal strains are refused too, as lookup() divides by the gap between neighbouring rows.
    if (!(g > prev)) return Err{IsolationError::invalid("strain table \xce\xb3 must be strictly ascending")};
    if (!finite(gm) || !(gm > 0.0))
      return Err{IsolationError::invalid("strain table G(\xce\xb3) must be finite and > 0")};
    if (!finite(xi) || !(xi >= 0.0) || !(xi < 1.0))
      return Err{IsolationError::invalid("strain table \xce\xbe(\xce\xb3) must be finite and in [0, 1)")};
    prev = g;
  }
  return Hdr(std::move(table), area, tr);
}

vlx_base::Result<double, IsolationError> Hdr::lookup(double gamma, size_t column) const {
  const double first = table_.front()[0];
  const double last = table_.back()[0];
  // The finite test is needed because NaN would pass both range comparisons.
  if (!finite(gamma) || gamma < first || gamma > last)
    return Err{IsolationError{IsolationError::StrainOutsideTable{gamma, first, last}}};
  // The range check has already forced gamma to equal the single strain.
  if (table_.size() == 1) return table_[0][column];
  // The first bracketing pair: at an interior table point the pair that ends there.
  for (size_t i = 0; i + 1 < table_.size(); ++i) {
    const HdrRow& a = table_[i];
    const HdrRow& b = table_[i + 1];
    if (a[0] <= gamma && gamma <= b[0]) {
      const double span = b[0] - a[0];
      // Rows may ascend by a subnormal gap; the lower row is then used instead of a division by
      // it.
      if (std::fabs(span) < std::numeric_limits<double>::min()) return a[column];
      // Between strains 0.5 and 1.0 with G of 0.8e6 and 0.6e6, a strain of 0.75 lies halfway and
      // gives 0.7e6.
      return a[column] + (b[column] - a[column]) * ((gamma - a[0]) / span);
    }
  }
  return table_.back()[column];  // unreachable: gamma lies within [first, last]
}

vlx_base::Result<double, IsolationError> Hdr::g_at(double gamma) const { return lookup(gamma, 1); }
vlx_base::Result<double, IsolationError> Hdr::xi_at(double gamma) const { return lookup(gamma, 2); }

vlx_base::Result<double, IsolationError> Hdr::k_eff(double d) const {
  if (!finite(d) || !(d > 0.0))
    return Err{IsolationError::invalid("D (design displacement) for HDR k_eff must be finite and > 0")};
  // Shear strain is displacement over rubber thickness. With d = 0.2, tr = 0.1, G(2) = 0.6e6 and
  // area 0.5, the stiffness is 0.6e6 * 0.5 / 0.1 = 3e6 N/m.
  auto g = lookup(d / tr_, 1);
  if (!g) return g;
  return g.value() * area_ / tr_;
}

vlx_base::Result<double, IsolationError> Hdr::xi_eff(double d) const {
  if (!finite(d) || !(d > 0.0))
    return Err{IsolationError::invalid("D (design displacement) for HDR xi_eff must be finite and > 0")};
  return lookup(d / tr_, 2);
}

}  // namespace vlx_analysis::seismic
