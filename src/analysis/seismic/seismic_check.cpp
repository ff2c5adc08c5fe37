#include "analysis/seismic/seismic_check.hpp"

#include "analysis/output/fmt_f64.hpp"
#include "text/format.hpp"

namespace vlx_analysis::seismic_check {

const std::string_view kJraNote =
    "NOTE: JRA Part V capacity (ductility mu_a = delta_ls2/(alpha*delta_y); residual allowable delta_Ra) - primary "
    "datum not held (docs/24 s7.4); user-supplied per the D-7 no-default rule. Demand is computed from the F4 "
    "time-history response.";

namespace {
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

output::ReportRow check_row(std::string_view quantity, double value, std::string_view unit, std::string_view entity,
                            output::Verdict verdict, double margin) {
  output::ReportRow r = output::ReportRow::quantity_row(quantity, value, unit, entity);
  r.citation = std::string(kJraNote);
  r.verdict = verdict;
  r.margin = margin;
  return r;
}
}  // namespace

std::array<output::ReportRow, 2> ductility_check_rows(const DuctilityCheck& c, std::string_view entity) {
  const std::string demand_entity =
      vlx_text::format("{}, peak |delta| = {} @ step {}", entity, output::fmt_f64(c.peak_abs), c.peak_step);
  return {output::ReportRow::quantity_row("mu (ductility demand)", c.mu, "", demand_entity),
          check_row("mu_a (capacity)", c.mu_capacity, "", entity, c.verdict, c.margin)};
}

std::array<output::ReportRow, 2> residual_check_rows(const ResidualCheck& c, std::string_view entity,
                                                     std::string_view unit) {
  return {output::ReportRow::quantity_row("delta_R (residual displacement)", c.residual, unit, entity),
          check_row("delta_Ra (allowable)", c.allowable, unit, entity, c.verdict, c.margin)};
}

std::string SeismicCheckError::message() const {
  using vlx_text::format;
  return std::visit(
      Overload{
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
                "primary datum is not held (docs/24 s7.4); supply it explicitly (the D-7 no-default rule)",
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

}  // namespace vlx_analysis::seismic_check
