// Profiles, turbulence intensities, aerodynamic tables, the wind field and
// the wind frame: evaluation and the checks, each in its documented order.
#include "analysis/wind/wind_field.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "model/model.hpp"
#include "text/format.hpp"

namespace vlx_analysis::wind {

using K = WindError::Kind;
using vlx_text::format;

bool finite_nonneg(double x) { return std::isfinite(x) && !(x < 0.0); }

namespace {

WindStatus field_ok() { return vlx_base::Unit{}; }
vlx_base::Err<WindError> fail(WindError e) { return {std::move(e)}; }

}  // namespace

WindStatus validate(const WindProfile& p) {
  auto check = [](const char* name, double v) -> std::optional<WindError> {
    if (!finite_pos(v)) return WindError::profile_parameter(name, v);
    return std::nullopt;
  };
  std::optional<WindError> e;
  if (auto* l = std::get_if<LogProfile>(&p)) {
    if ((e = check("u_star", l->u_star)) || (e = check("z0", l->z0)) || (e = check("kappa", l->kappa))) return fail(*e);
  } else if (auto* w = std::get_if<PowerProfile>(&p)) {
    if ((e = check("u_ref", w->u_ref)) || (e = check("z_ref", w->z_ref))) return fail(*e);
    // A negative exponent makes the speed grow without bound towards the ground.
    if (!std::isfinite(w->alpha)) return fail(WindError::profile_parameter("alpha", w->alpha));
    if (w->alpha < 0.0) return fail(WindError::profile_parameter("alpha (must be >= 0)", w->alpha));
  } else {
    const auto& n = std::get<En1991Profile>(p);
    if ((e = check("v_b", n.v_b)) || (e = check("z0", n.z0)) || (e = check("z0_ii", n.z0_ii)) ||
        (e = check("c_o", n.c_o)) || (e = check("z_min", n.z_min)))
      return fail(*e);
    // The roughness factor k_r = 0.19 (z0/z0_ii)^0.07 holds for the code's
    // terrain categories, 0.003 m to 1.0 m against 0.05 m; the ratio is
    // the same in every length unit, so one outside them is a z0 and a z0_ii
    // written in two units (a 1000-fold ratio gives 2.6 times the pressure).
    // z_min tells which: within the code's 1 m to z_max = 200 m in z0_ii's
    // unit, it reads as z0_ii does, and z0 is the length in another unit.
    const double z_max = 4000.0 * n.z0_ii;  // 200 m in the unit of z0_ii (0.05 m)
    if (!(n.z0 >= 0.06 * n.z0_ii * (1.0 - 1e-12) && n.z0 <= 20.0 * n.z0_ii * (1.0 + 1e-12))) {
      const bool z0_odd = n.z_min >= 20.0 * n.z0_ii * (1.0 - 1e-12) && n.z_min <= z_max * (1.0 + 1e-12);
      WindError r = WindError::with_value(z0_odd ? K::RoughnessLengthUnit : K::RoughnessRatio, n.z0);
      r.y = n.z0_ii;
      r.z = n.z_min;
      return fail(std::move(r));
    }
    if (!(n.z0 < n.z_min)) return fail(WindError::profile_parameter("z_min (must exceed z0)", n.z_min));
    // The profile holds from z_min to z_max = 200 m: a z_min above it, which
    // would hold the whole profile at a height beyond its reach, is a length
    // in another unit (5 m in mm reads 5000 m).
    if (n.z_min > z_max * (1.0 + 1e-12)) {
      WindError r = WindError::with_value(K::MinHeightAboveRange, n.z_min);
      r.y = n.z0_ii;
      return fail(std::move(r));
    }
  }
  return field_ok();
}

WindStatus validate(const Turbulence& t) {
  auto bad = [](std::string s) { return fail(WindError::with_text(K::TurbulenceModel, std::move(s))); };
  if (auto* c = std::get_if<ConstantTurbulence>(&t)) {
    if (!finite_nonneg(c->iv)) return bad(format("constant intensity must be finite and >= 0 (got {})", c->iv));
    // An intensity is sigma / U, a fraction: 12 typed for 12 % gives a
    // gust a hundred times too strong.
    if (c->iv > 1.0)
      return bad(format("constant intensity {} is above 1: the intensity sigma_v / v_m is a fraction, not a percent "
                        "({} % is {})",
                        c->iv, c->iv, c->iv / 100.0));
    return field_ok();
  }
  const auto& n = std::get<En1991Turbulence>(t);
  if (!finite_nonneg(n.k_i)) return bad(format("k_I must be finite and >= 0 (got {})", n.k_i));
  if (!finite_pos(n.c_o)) return bad(format("c_o must be finite and > 0 (got {})", n.c_o));
  if (!finite_pos(n.z0)) return bad(format("z0 must be finite and > 0 (got {})", n.z0));
  if (!std::isfinite(n.z_min) || !(n.z_min > n.z0))
    return bad(format("z_min must be finite and exceed z0 (got {})", n.z_min));
  return field_ok();
}

WindStatus validate_en1991_intensity(const En1991Turbulence& n, double z0_ii) {
  if (auto s = validate(Turbulence{n}); !s) return s;
  auto bad = [](std::string s) { return fail(WindError::with_text(K::TurbulenceModel, std::move(s))); };
  if (!finite_pos(z0_ii)) return bad(format("z0_ii must be finite and > 0 (got {})", z0_ii));
  // As the profile: the law holds up to z_max = 200 m, 4000 z0_ii; a z_min
  // above it is a length in another unit (5 m in mm reads 5000 m).
  if (n.z_min > 4000.0 * z0_ii * (1.0 + 1e-12))
    return bad(format("z_min = {} lies above the range of the code's intensity: it holds up to z_max = 200 m, 4000 "
                      "times z0_ii = 0.05 m, here {} with z0_ii = {}; give z_min in the model's length unit, that "
                      "of z0 and z0_ii (5 m is 5000 in mm)",
                      n.z_min, 4000.0 * z0_ii, z0_ii));
  return field_ok();
}

namespace {

bool same_length(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

WindStatus check_terrain(const WindProfile& p, const Turbulence& t, const char* which) {
  const auto* n = std::get_if<En1991Turbulence>(&t);
  if (!n) return field_ok();
  auto bad = [&](const char* name, double own, double profile) {
    return fail(WindError::with_text(
        K::TurbulenceModel,
        format("{}{} = {} differs from the profile's {} = {}: the intensity and the profile describe one terrain "
               "in one length unit; give both the same {}",
               which, name, own, name, profile, name)));
  };
  if (const auto* l = std::get_if<LogProfile>(&p)) {
    if (!same_length(n->z0, l->z0)) return bad("z0", n->z0, l->z0);
  } else if (const auto* e = std::get_if<En1991Profile>(&p)) {
    if (!same_length(n->z0, e->z0)) return bad("z0", n->z0, e->z0);
    if (!same_length(n->z_min, e->z_min)) return bad("z_min", n->z_min, e->z_min);
  }
  return field_ok();
}

WindStatus AeroSection::validate() const {
  auto bad = [](std::string s) { return fail(WindError::with_text(K::AeroSectionInvalid, std::move(s))); };
  if (!finite_pos(b_ref)) return bad(format("b_ref must be finite and > 0 (got {})", b_ref));
  if (rows.empty()) return bad("coefficient table is empty");
  double prev = -std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < rows.size(); ++i) {
    for (double v : rows[i])
      if (!std::isfinite(v)) return bad(format("row {} has a non-finite value", i));
    if (!(rows[i][0] > prev))
      return bad(format("incidence column must be strictly ascending (row {} alpha {} <= previous {})", i,
                        rows[i][0], prev));
    prev = rows[i][0];
  }
  return field_ok();
}

AeroCoeffs AeroSection::coeffs_at(double alpha) const {
  auto of = [](const AeroRow& r) { return AeroCoeffs{r[1], r[2], r[3], r[4], r[5], r[6]}; };
  if (rows.empty()) return {};
  if (rows.size() == 1 || alpha <= rows.front()[0]) return of(rows.front());
  if (alpha >= rows.back()[0]) return of(rows.back());
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const AeroRow& a = rows[i];
    const AeroRow& b = rows[i + 1];
    if (a[0] <= alpha && alpha <= b[0]) {
      const double t = (alpha - a[0]) / (b[0] - a[0]);
      AeroRow r{};
      for (size_t c = 1; c < 7; ++c) r[c] = a[c] + t * (b[c] - a[c]);
      return of(r);
    }
  }
  return of(rows.back());
}

namespace {
double norm3(const Vec3& d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }
}  // namespace

WindStatus WindField::validate() const {
  if (auto s = wind::validate(profile); !s) return s;
  if (!finite_pos(rho)) return fail(WindError::with_value(K::AirDensity, rho));
  const double n = norm3(direction);
  if (!std::isfinite(n) || !(n >= 1e-12)) return fail(WindError::with_value(K::DegenerateDirection, n));
  if (turbulence) {
    if (auto s = wind::validate(*turbulence); !s) return s;
    if (auto s = check_terrain(profile, *turbulence, ""); !s) return s;
  }
  if (default_aero)
    if (auto s = default_aero->validate(); !s) return s;
  for (const auto& [id, sec] : bar_aero) {
    if (auto s = sec.validate(); !s)
      return fail(WindError::with_text(K::AeroSectionInvalid, format("bar {}: {}", id, s.error().text)));
  }
  return field_ok();
}

WindStatus WindField::check_bars(const vlx_model::Model& model) const {
  if (bar_aero.empty()) return field_ok();
  std::unordered_set<int64_t> ids;
  ids.reserve(model.bars.size());
  for (const auto& b : model.bars) ids.insert(b.id);
  for (const auto& [id, sec] : bar_aero)
    if (!ids.count(id)) return fail(WindError::bar(K::UnknownAeroBar, id));
  return field_ok();
}

std::optional<Vec3> WindField::direction_unit() const {
  const double n = norm3(direction);
  if (!std::isfinite(n) || n < 1e-12) return std::nullopt;
  return Vec3{direction[0] / n, direction[1] / n, direction[2] / n};
}

const AeroSection* WindField::aero_for(int64_t bar) const {
  if (auto it = bar_aero.find(bar); it != bar_aero.end()) return &it->second;
  if (default_aero) return &*default_aero;
  return nullptr;
}

WindStatus WindPoint::validate() const {
  auto bad = [](K k, std::string s) { return fail(WindError::with_text(k, std::move(s))); };
  if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2]))
    return bad(K::WindPointInconsistent,
               format("position must be finite (got {:?})", std::vector<double>{pos[0], pos[1], pos[2]}));
  if (!finite_pos(u)) return bad(K::WindPointInconsistent, format("mean velocity u must be finite and > 0 (got {})", u));
  if (!finite_nonneg(sigma_u))
    return bad(K::WindPointInconsistent, format("{} must be finite and >= 0 (got {})", "sigma_u", sigma_u));
  if (!finite_nonneg(sigma_w))
    return bad(K::WindPointInconsistent, format("{} must be finite and >= 0 (got {})", "sigma_w", sigma_w));
  if (!finite_pos(l_u_x)) return bad(K::LengthScale, format("{} must be finite and > 0 (got {})", "l_u_x", l_u_x));
  if (!finite_pos(l_w_x)) return bad(K::LengthScale, format("{} must be finite and > 0 (got {})", "l_w_x", l_w_x));
  return field_ok();
}

namespace {
double field_dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

std::optional<WindFrame> wind_frame(const Vec3& ex_in, const Vec3& oy, const Vec3& oz_in, const Vec3& d) {
  // A vertical bar's local axes follow the order of its nodes (local y is
  // global Y, local z = x × Y flips with x): its section is read with its axis
  // pointing up, the frame turned by π about local y when it points down, so
  // that a pier drawn either way takes the same lift and torque.
  // Vertical as the bar's local frame judges it: global Z has no usable
  // projection across the axis.
  const double c = ex_in[2];
  const double t0 = 0.0 - c * ex_in[0], t1 = 0.0 - c * ex_in[1], t2 = 1.0 - c * ex_in[2];
  const bool down = std::sqrt(t0 * t0 + t1 * t1 + t2 * t2) < 1e-9 && c < 0.0;
  const double flip = down ? -1.0 : 1.0;
  const Vec3 ex{flip * ex_in[0], flip * ex_in[1], flip * ex_in[2]};
  const Vec3 oz{flip * oz_in[0], flip * oz_in[1], flip * oz_in[2]};
  const double dy0 = field_dot3(d, oy);
  const double dz = field_dot3(d, oz);
  const double yaw = std::sqrt(dy0 * dy0 + dz * dz);
  if (yaw < 1e-12) return std::nullopt;
  // The section is read from the side the wind comes from: when the wind
  // blows towards -oy, the axis and oy are reversed (oz kept), the frame the
  // same bar drawn the other way has.  So the incidence, the lift (towards oz
  // for cl > 0) and the pitching moment depend on the wind and the section,
  // not on the order of the bar's nodes.
  // A wind across the bar along oz alone (an inclined member in the plane
  // of the wind) comes from neither side: the side is then taken from the
  // axis itself (its largest component made positive), not from oy, whose
  // sign is the node order's.
  double s = dy0 < 0.0 ? -1.0 : 1.0;
  double dy = s * dy0;
  if (std::fabs(dy0) <= 1e-12 * yaw) {
    size_t big = 0;
    for (size_t c = 1; c < 3; ++c)
      if (std::fabs(ex[c]) > std::fabs(ex[big])) big = c;
    s = ex[big] < 0.0 ? -1.0 : 1.0;
    dy = 0.0;
  }
  const Vec3 y{s * oy[0], s * oy[1], s * oy[2]};
  const Vec3 ax{s * ex[0], s * ex[1], s * ex[2]};
  WindFrame f;
  f.alpha = std::atan2(dz, dy);
  f.yaw_factor = yaw;
  for (size_t c = 0; c < 3; ++c) f.drag_dir[c] = (dy * y[c] + dz * oz[c]) / yaw;
  const Vec3& D = f.drag_dir;
  f.lift_dir = {ax[1] * D[2] - ax[2] * D[1], ax[2] * D[0] - ax[0] * D[2], ax[0] * D[1] - ax[1] * D[0]};
  f.axis = ax;
  return f;
}

}  // namespace vlx_analysis::wind
