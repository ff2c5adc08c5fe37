/*
 * Judges a computed response history against limits the caller supplies, along two paths: peak
 * response over yield, and displacement left at the end. In both, a plain function extracts the
 * demand, a check function adds the limit, margin and verdict, and a rows function turns that
 * result into a demand row and a capacity row for the report. The settled variant also reads the
 * velocities, to refuse a history that ends while still moving. Bad input comes back as a
 * SeismicCheckError before any verdict is formed.
 */
#include "analysis/seismic/seismic_check.hpp"

#include "base/overload.hpp"
#include <algorithm>
#include <cmath>

#include "analysis/fmt_f64.hpp"
#include "text/format.hpp"

namespace vlx_analysis::seismic {

const std::string_view kJraNote =
    "NOTE: JRA Part V capacity (ductility mu_a = delta_ls2/(alpha*delta_y); residual allowable delta_Ra) - the "
    "module holds no value for it; user-supplied, with no default. Demand is computed from the time-history "
    "response.";

namespace {

// Used for the capacity rows alone: they carry the note, verdict and margin, while the demand rows
// stay plain quantities.
ReportRow check_row(std::string_view quantity, double value, std::string_view unit, std::string_view entity,
                            Verdict verdict, double margin) {
  ReportRow r = ReportRow::quantity_row(quantity, value, unit, entity);
  r.citation = std::string(kJraNote);
  r.verdict = verdict;
  r.margin = margin;
  return r;
}
}  // namespace

std::array<ReportRow, 2> ductility_check_rows(const DuctilityCheck& c, std::string_view entity) {
  // The peak and its step go into the demand row's entity text, so a reader can find the governing
  // sample in the history.
  const std::string demand_entity =
      vlx_text::format("{}, peak |delta| = {} @ step {}", entity, fmt_f64(c.peak_abs), c.peak_step);
  return {ReportRow::quantity_row("mu (ductility demand)", c.mu, "", demand_entity),
          check_row("mu_a (capacity)", c.mu_capacity, "", entity, c.verdict, c.margin)};
}

std::array<ReportRow, 2> residual_check_rows(const ResidualCheck& c, std::string_view entity,
                                                     std::string_view unit) {
  return {ReportRow::quantity_row("delta_R (residual displacement)", c.residual, unit, entity),
          check_row("delta_Ra (allowable)", c.allowable, unit, entity, c.verdict, c.margin)};
}

std::string SeismicCheckError::message() const {
  using vlx_text::format;
  return std::visit(
      vlx_base::Overload{
          [](const EmptyHistory& e) {
            return format(
                "seismic check: empty {} history - not a time-history result (a per-step check needs at least one "
                "response step)",
                e.quantity);
          },
          [](const NonPositiveYield& e) {
            return format(
                "seismic check: {} yield datum must be > 0 (got {}); mu = response/yield is undefined for a "
                "non-positive yield",
                e.quantity, e.value);
          },
          [](const CapacityNotGiven& e) {
            return format(
                "seismic check: capacity '{}' must be a finite positive value (got {}) - the JRA Part V capacity "
                "value is not held by the module; supply it explicitly (there is no default)",
                e.name, e.value);
          },
          [](const NonFiniteSample& e) {
            return format("seismic check: non-finite {} sample at step {} - a poisoned response cannot be checked",
                          e.quantity, e.step);
          },
          [](const ResidualNotSettled& e) {
            return format(
                "seismic check: residual displacement not settled - final speed is {:.3} of the peak (> tol {}); the "
                "history was truncated mid-oscillation, so the final offset is not the permanent residual (extend the "
                "history or relax tol)",
                e.ratio, e.tol);
          },
          [](const HistoryLengthMismatch& e) {
            return format(
                "seismic check: displacement history ({}) and velocity history ({}) differ in length - they must be "
                "the paired output of one time integration",
                e.disp_len, e.vel_len);
          },
      },
      kind);
}

// Anything other than Curvature reads as displacement, so a new enumerator needs its own branch
// here. The name ends up in error texts.
std::string_view quantity_name(Quantity q) {
  return q == Quantity::Curvature ? "curvature" : "displacement";
}

namespace {

constexpr std::string_view kDisplacement = "displacement";

// The finite test is what rejects positive infinity; NaN would already fail the comparison.
bool positive_finite(double x) { return std::isfinite(x) && x > 0.0; }

}  // namespace

CheckResult<Demand> ductility_demand(std::span<const double> history, double yield_value, Quantity quantity) {
  using E = SeismicCheckError;
  const std::string name(quantity_name(quantity));
  // Checked before the history, so a bad yield value is reported even when the history is empty
  // too.
  if (!positive_finite(yield_value)) return vlx_base::Err{E{E::NonPositiveYield{name, yield_value}}};
  if (history.empty()) return vlx_base::Err{E{E::EmptyHistory{name}}};
  Demand d;
  for (size_t i = 0; i < history.size(); ++i) {
    const double v = std::fabs(history[i]);
    // Stops at the first bad sample. Without this a NaN would lose every comparison below and
    // vanish from the peak unnoticed.
    if (!std::isfinite(v)) return vlx_base::Err{E{E::NonFiniteSample{name, i}}};
    // Strict comparison keeps the earliest of equal peaks: 1, -3, 3 gives a peak of 3 at step 1,
    // and with a yield of 1.5 a mu of 2.
    if (v > d.peak_abs) {
      d.peak_abs = v;
      d.peak_step = i;
    }
  }
  d.mu = d.peak_abs / yield_value;
  return d;
}

CheckResult<DuctilityCheck> ductility_check(std::span<const double> history, double yield_value, double mu_capacity,
                                            Quantity quantity) {
  using E = SeismicCheckError;
  // Refused before the demand is computed, which also keeps the margin's divisor positive.
  if (!positive_finite(mu_capacity)) return vlx_base::Err{E{E::CapacityNotGiven{"mu_a", mu_capacity}}};
  VLX_TRY(d, ductility_demand(history, yield_value, quantity));
  DuctilityCheck c;
  c.peak_abs = d.peak_abs;
  c.peak_step = d.peak_step;
  c.yield_value = yield_value;
  c.mu = d.mu;
  c.mu_capacity = mu_capacity;
  // The unused share of the capacity: a demand of 2 against 4 gives 0.5, and 5 against 4 gives
  // -0.25.
  c.margin = 1.0 - d.mu / mu_capacity;
  // Compares the two values directly, so rounding in the margin cannot decide the verdict. Demand
  // equal to capacity passes.
  c.verdict = mu_capacity >= d.mu ? Verdict::Pass : Verdict::Fail;
  return c;
}

CheckResult<double> residual_displacement(std::span<const double> history) {
  using E = SeismicCheckError;
  if (history.empty()) return vlx_base::Err{E{E::EmptyHistory{std::string(kDisplacement)}}};
  // The sign is kept and only this last sample is examined; whether the motion has died out is the
  // concern of residual_displacement_settled().
  const double last = history.back();
  if (!std::isfinite(last)) return vlx_base::Err{E{E::NonFiniteSample{std::string(kDisplacement), history.size() - 1}}};
  return last;
}

CheckResult<ResidualCheck> residual_displacement_check(std::span<const double> history, double delta_ra) {
  using E = SeismicCheckError;
  if (!positive_finite(delta_ra)) return vlx_base::Err{E{E::CapacityNotGiven{"delta_Ra", delta_ra}}};
  VLX_TRY(residual, residual_displacement(history));
  ResidualCheck c;
  c.residual = residual;
  c.allowable = delta_ra;
  // The residual may be negative, so margin and verdict use its magnitude while the stored value
  // keeps its direction.
  c.margin = 1.0 - std::fabs(residual) / delta_ra;
  c.verdict = delta_ra >= std::fabs(residual) ? Verdict::Pass : Verdict::Fail;
  return c;
}

CheckResult<double> residual_displacement_settled(std::span<const double> disp, std::span<const double> vel,
                                                  double tol) {
  using E = SeismicCheckError;
  if (disp.empty()) return vlx_base::Err{E{E::EmptyHistory{std::string(kDisplacement)}}};
  // With disp known to be non-empty, equal lengths also guarantee that vel.back() exists below.
  if (disp.size() != vel.size()) return vlx_base::Err{E{E::HistoryLengthMismatch{disp.size(), vel.size()}}};
  // Zero is a valid tolerance and demands a final speed of exactly zero. Negative, infinite and
  // NaN values are refused.
  if (!(tol == 0.0 || positive_finite(tol))) return vlx_base::Err{E{E::CapacityNotGiven{"tol", tol}}};
  double v_max = 0.0;
  for (size_t i = 0; i < vel.size(); ++i) {
    const double v = std::fabs(vel[i]);
    if (!std::isfinite(v)) return vlx_base::Err{E{E::NonFiniteSample{"velocity", i}}};
    v_max = std::max(v_max, v);
  }
  VLX_TRY(last, residual_displacement(disp));
  // A history with no motion at all counts as settled, and skipping it avoids dividing zero by
  // zero.
  if (v_max != 0.0) {
    // Relative to the peak speed, so the tolerance has no unit. A peak of 2.0 and a final speed of
    // 0.01 give 0.005, which passes a tolerance of 0.01 and fails one of 0.001.
    const double ratio = std::fabs(vel.back()) / v_max;
    if (!(tol >= ratio)) return vlx_base::Err{E{E::ResidualNotSettled{ratio, tol}}};
  }
  return last;
}

}  // namespace vlx_analysis::seismic
