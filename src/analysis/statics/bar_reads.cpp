// Reading a case along a bar, with the end-only rule of envelope cases.
#include "analysis/statics/bar_reads.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "analysis/statics/span_recovery.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics {

std::string BarReadError::message() const {
  switch (kind) {
    case Kind::EnvelopeInterior:
      return vlx_text::format(
          "interior values of an envelope are not defined (bar {}, xi = {}): an envelope keeps the extremes at the "
          "bar ends only (xi = 0 or 1); inside a bar, combine each combination with Results.combine, read it at xi "
          "and take the extreme",
          bar, xi);
    case Kind::EnvelopeEndSlope:
      return vlx_text::format(
          "the end slope {} of an envelope is not defined on a bar with shear deformation (bar {}, xi = {}): it adds "
          "the shear strain to the end rotation and the envelope keeps the extreme of each apart; combine each "
          "combination with Results.combine, read it at the end and take the extreme",
          component == 4 ? "ry" : "rz", bar, xi);
    case Kind::EnvelopeMixed:
      return vlx_text::format(
          "a weighted sum of several internal forces of an envelope is not defined (bar {}, xi = {}): each force's "
          "extreme comes from its own combination; combine each combination with Results.combine, read it and "
          "take the extreme",
          bar, xi);
    case Kind::StateInterior:
      return vlx_text::format(
          "values inside bar {} are not known in this state (xi = {}): the state holds increments its span "
          "recovery cannot sum (loaded increments solved on different sections of the bar, or a second-order or "
          "co-rotational increment), or it was restored from a saved file that does not keep what acts along the "
          "bar; read the bar at its ends (xi = 0 or 1)",
          bar, xi);
    case Kind::StateEndSlope:
      return vlx_text::format(
          "the end slope {} of bar {} is not known in this state (xi = {}): the bar has shear deformation and its "
          "values along the bar are not known; read the rotation of the end node instead",
          component == 4 ? "ry" : "rz", bar, xi);
    case Kind::BedUnknown:
      return vlx_text::format(
          "the bed reaction of bar {} is not known in this case: an envelope keeps the extremes of the end values "
          "only, and a state summed or restored without the loads along the bar does not keep them; read it on "
          "each combination or load case",
          bar);
    case Kind::OutsideBar:
      return vlx_text::format("xi must be in [0, 1] on bar {} (got {}): 0 is its origin, 1 its extremity", bar, xi);
  }
  return "value along the bar not defined";
}

namespace {

// The record a bar read at its ends only is taken from (an envelope case, or
// a bar of a state that keeps its ends only): an envelope's span load is the
// first enveloped state's and belongs to no extreme; the end values do not
// depend on it.  `interior` is the refusal for a station inside the bar.
vlx_base::Result<BarForces, BarReadError> end_record(const BarForces& bf, double xi, BarReadError::Kind interior) {
  if (xi != 0.0 && xi != 1.0) return vlx_base::Err{BarReadError{interior, bf.bar, xi, 0}};
  BarForces end = bf;
  end.span_load = {};
  return end;
}

// The internal forces at an end of a bar read from its end record.  The
// record holds the bar's own end forces, so the extremity reads its own
// torque: a torsional bed makes it differ from the origin's.  An envelope
// folds every end force apart, so its extremity brackets that end's torque,
// as its tables and typed envelopes read it.
std::array<double, 6> end_forces(const BarForces& end, double xi) {
  std::array<double, 6> out = end.forces_at(xi);
  if (xi == 1.0) out[3] = end.f_local[9];
  return out;
}

vlx_base::Status<BarReadError> inside_bar(const CaseResult& c, size_t b, double xi) {
  if (xi >= 0.0 && xi <= 1.0) return vlx_base::Unit{};  // NaN fails both
  return vlx_base::Err{BarReadError{BarReadError::Kind::OutsideBar, c.bar_forces.bar(b), xi, 0}};
}

bool ends_only(const CaseResult& c, size_t b) {
  return !c.ends_only.empty() && std::binary_search(c.ends_only.begin(), c.ends_only.end(), b);
}

// An end slope adds the shear strain of the end shear to the end rotation;
// enveloped apart, their sum is no extreme.
bool slope_has_shear(const BarForces& bf, size_t component) {
  return (component == 4 && bf.gasz != 0.0) || (component == 5 && bf.gasy != 0.0);
}

// The refusals of a bar read at its ends only, by the reason it is: a state
// that keeps the bar's ends only comes first, then an envelope case.  Absent
// when the bar is read along its length.
struct EndsOnlyRead {
  BarReadError::Kind interior, end_slope;
};
std::optional<EndsOnlyRead> read_at_ends(const CaseResult& c, size_t b) {
  if (ends_only(c, b)) return EndsOnlyRead{BarReadError::Kind::StateInterior, BarReadError::Kind::StateEndSlope};
  if (c.envelope_extreme)
    return EndsOnlyRead{BarReadError::Kind::EnvelopeInterior, BarReadError::Kind::EnvelopeEndSlope};
  return std::nullopt;
}

}  // namespace

vlx_base::Result<double, BarReadError> case_force_at(const CaseResult& c, size_t b, size_t component, double xi) {
  if (auto in = inside_bar(c, b, xi); !in) return vlx_base::Err{in.error()};
  const BarForces bf = c.bar_forces[b];
  if (auto at = read_at_ends(c, b)) {
    VLX_TRY(end, end_record(bf, xi, at->interior));
    if (component == 3) return end_forces(end, xi)[3];
    return end.force_at(component, xi);
  }
  const SpanBar* span = c.spans.find(b);
  if (!span || (!span->has_loads() && span->bed.empty())) return bf.force_at(component, xi);
  return span_forces_at(bf, span, xi)[component];
}

vlx_base::Result<std::array<double, 6>, BarReadError> case_forces_at(const CaseResult& c, size_t b, double xi) {
  if (auto in = inside_bar(c, b, xi); !in) return vlx_base::Err{in.error()};
  const BarForces bf = c.bar_forces[b];
  if (auto at = read_at_ends(c, b)) {
    VLX_TRY(end, end_record(bf, xi, at->interior));
    return end_forces(end, xi);
  }
  return span_forces_at(bf, c.spans.find(b), xi);
}

vlx_base::Result<double, BarReadError> case_generalized_stress_at(const CaseResult& c, size_t b,
                                                                  const std::array<double, 6>& coeffs,
                                                                  double constant, double xi) {
  VLX_TRY(f, case_forces_at(c, b, xi));
  if (c.envelope_extreme) {
    size_t used = 0;
    for (double k : coeffs) used += k != 0.0 ? 1 : 0;  // a NaN weight counts as used
    if (used > 1) return vlx_base::Err{BarReadError{BarReadError::Kind::EnvelopeMixed, c.bar_forces.bar(b), xi, 0}};
  }
  double s = coeffs[0] * f[0] + coeffs[1] * f[1];
  for (size_t k = 2; k < 6; ++k) s = s + coeffs[k] * f[k];
  return constant + s;
}

vlx_base::Result<double, BarReadError> case_disp_at(const CaseResult& c, size_t b, size_t component, double xi) {
  if (auto in = inside_bar(c, b, xi); !in) return vlx_base::Err{in.error()};
  const BarForces bf = c.bar_forces[b];
  if (auto at = read_at_ends(c, b)) {
    VLX_TRY(end, end_record(bf, xi, at->interior));
    if (slope_has_shear(end, component)) return vlx_base::Err{BarReadError{at->end_slope, bf.bar, xi, component}};
    return end.local_disp_at(xi)[component];
  }
  return span_disp_at(bf, c.spans.find(b), xi)[component];
}

vlx_base::Result<std::array<double, 6>, BarReadError> case_disps_at(const CaseResult& c, size_t b, double xi) {
  if (auto in = inside_bar(c, b, xi); !in) return vlx_base::Err{in.error()};
  const BarForces bf = c.bar_forces[b];
  if (auto at = read_at_ends(c, b)) {
    VLX_TRY(end, end_record(bf, xi, at->interior));
    for (size_t k : {size_t{4}, size_t{5}})
      if (slope_has_shear(end, k)) return vlx_base::Err{BarReadError{at->end_slope, bf.bar, xi, k}};
    return end.local_disp_at(xi);
  }
  return span_disp_at(bf, c.spans.find(b), xi);
}

bool bar_record_finite(const CaseResult& c, size_t b) {
  const auto finite = [](const auto& values) {
    for (double v : values)
      if (!std::isfinite(v)) return false;
    return true;
  };
  const BarResults& bars = c.bar_forces;
  if (!finite(bars.f_local(b)) || !finite(bars.d_local(b)) || !finite(bars.span_load(b))) return false;
  if (const SpanBar* span = c.spans.find(b))
    for (const SpanAction& a : span->actions)
      if (!finite(a.c) || !std::isfinite(a.lo) || !std::isfinite(a.hi)) return false;
  return true;
}

vlx_base::Result<std::array<double, 3>, BarReadError> case_bed_force(const CaseResult& c, size_t b) {
  const BarForces bf = c.bar_forces[b];
  const SpanBar* span = c.spans.find(b);
  // An envelope's extremes come from different states, and a bar of a state
  // that keeps its ends only has no loads along it to balance.
  if (read_at_ends(c, b)) return vlx_base::Err{BarReadError{BarReadError::Kind::BedUnknown, bf.bar, 0.0, 0}};
  if (auto f = bed_force(bf, span)) return *f;
  return std::array<double, 3>{};
}

}  // namespace vlx_analysis::statics
