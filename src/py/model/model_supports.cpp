// Support, soil and cable-element builders of the Python Model.  Ids of
// nodes and bars are not looked up (except where a bar record is edited in
// place) and spring values are not range-checked: the model check and the
// drivers that read the soil lists judge them.  The one exception is the
// soil-spring cap pair, which no later stage checks before clamping with it.
#include "py/model/model_supports.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/soil_records.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/model/model_options.hpp"
#include "py/model/parsers.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_model;
using vlx_py::Args;
using vlx_py::raise_value_error;
using vlx_text::format;

PyObject* model_bar_soil_zones(PyModel& self, Args& a) {
  Id bar = a.get<int64_t>(0);
  auto rows = a.get<std::vector<std::array<double, 5>>>(1);
  std::vector<SoilZone> zones;
  zones.reserve(rows.size());
  for (const auto& r : rows) zones.push_back(SoilZone{SoilProps{r[0], r[1], r[2], r[3]}, r[4]});
  bar_record(self, bar).soil_zones = std::move(zones);
  return vlx_py::py_none();
}

PyObject* model_add_cable_element(PyModel& self, Args& a) {
  CableElement c;
  c.n1 = a.get<int64_t>(0);
  c.n2 = a.get<int64_t>(1);
  c.l0 = a.get<double>(2);
  c.ea = a.get<double>(3);
  apply_given(a, c, model_options::cable_element);
  PyModel& m = self;
  c.id = m.next_cable++;
  m.model.cable_elements.push_back(c);
  return vlx_py::py_i64(c.id);
}

namespace {

// Appends a spring support (nothing blocked) after the one-frame-per-node check.
void add_spring_support(PyModel& m, Id node, SupportKind kind, std::optional<double> rot) {
  reject_conflicting_rot_alpha(m.model.supports, node, rot);
  Support s;
  s.node = node;
  s.kind = std::move(kind);
  s.rot_alpha = rot;
  m.model.supports.push_back(std::move(s));
}

}  // namespace

PyObject* model_elastic_support(PyModel& self, Args& a) {
  Id node = a.get<int64_t>(0);
  SupportElasticDiag k;
  for (size_t d = 0; d < 6; ++d) k.k[d] = a.get<std::optional<double>>(1 + d);
  add_spring_support(self, node, k, a.get<std::optional<double>>(7));
  return vlx_py::py_none();
}

PyObject* model_elastic_full_support(PyModel& self, Args& a) {
  Id node = a.get<int64_t>(0);
  SupportElasticFull k;
  k.k = a.get<std::array<double, 21>>(1);
  add_spring_support(self, node, k, a.get<std::optional<double>>(2));
  return vlx_py::py_none();
}

PyObject* model_unilateral_support(PyModel& self, Args& a) {
  Id node = a.get<int64_t>(0);
  std::string dofs = a.get<std::string>(1);
  double sign = options_from(a, model_options::unilateral_support).sign;
  // The sign says which side of the reaction the support carries; zero names
  // no side, and would be read as one in silence (a sign that is not a
  // number is named by the model's validation).
  if (sign == 0.0)
    raise_value_error(format("unilateral_support: sign = {} names no side of the reaction: give +1 (the support "
                             "carries R >= 0) or -1 (R <= 0)",
                             sign));
  Support s;
  s.node = node;
  SupportUnilateral u;
  for (const auto& w : split_whitespace(dofs)) {
    size_t d = dof_index(w);
    s.blocked[d] = true;
    u.sign[d] = sign;
  }
  s.kind = u;
  self.model.supports.push_back(std::move(s));
  return vlx_py::py_none();
}

PyObject* model_soil_spring(PyModel& self, Args& a) {
  Id node = a.get<int64_t>(0);
  const auto caps = options_from(a, model_options::soil_spring);
  const std::string& dof = caps.dof;
  double f_lo = caps.f_lo;
  double f_hi = caps.f_hi;
  size_t d = dof_index(dof);
  // The soil driver clamps the reaction into [f_lo, f_hi]: a NaN bound or a
  // crossed pair would clamp to a meaningless force and report it as a
  // converged soil state, so the pair is refused here.  Infinite bounds are
  // the "no cap" spelling and stay allowed.
  if (std::isnan(f_lo)) raise_value_error("f_lo must not be NaN");
  if (std::isnan(f_hi)) raise_value_error("f_hi must not be NaN");
  if (f_lo > f_hi) raise_value_error(format("f_lo must be <= f_hi (got f_lo = {}, f_hi = {})", f_lo, f_hi));
  // An infinite bound on the wrong side leaves no finite reaction inside the
  // caps: the clamp would push the reaction to infinity.
  if (f_lo == std::numeric_limits<double>::infinity() || f_hi == -std::numeric_limits<double>::infinity())
    raise_value_error(format("soil_spring: the caps [f_lo, f_hi] = [{}, {}] hold no finite reaction: f_lo may be "
                             "-inf (no lower cap) but not +inf, f_hi may be +inf (no upper cap) but not -inf",
                             f_lo, f_hi));
  self.model.soil_springs.push_back(vlx_model::SoilSpring{node, d, f_lo, f_hi});
  return vlx_py::py_none();
}

PyObject* model_bar_soil_plastic(PyModel& self, Args& a) {
  Id bar = a.get<int64_t>(0);
  const auto cap = options_from(a, model_options::bar_soil_plastic);
  std::string word = ascii_lower(cap.axis);
  double p_lim = cap.p_lim;
  bool pos = cap.pos;
  bool neg = cap.neg;
  using vlx_model::SoilAxis;
  SoilAxis axis;
  if (word == "fx") axis = SoilAxis::Fx;
  else if (word == "fy") axis = SoilAxis::Fy;
  else if (word == "fz") axis = SoilAxis::Fz;
  else if (word == "mx") axis = SoilAxis::Mx;
  else raise_value_error(format("unknown soil axis '{}' (expected fx/fy/fz/mx)", word));
  self.model.bar_soil_caps.push_back(vlx_model::BarSoilCap{bar, axis, p_lim, pos, neg});
  return vlx_py::py_none();
}

void cable_err(const vlx_cable::CableError& e) { vlx_py::verr(e); }

}  // namespace vantelorix
