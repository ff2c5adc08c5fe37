/*
 * Checks the input of a fire analysis and turns it into the records its loop works from. Options,
 * then the model, then each fire bar are tested in turn, and the first fault ends the call with an
 * error naming the bar or item. Each bar that passes yields a setup holding its fibres, hot
 * constants and cold properties. A second step clones the model and appends a private section,
 * material and load per setup, recording their positions so the loop can overwrite them in place.
 * It relies on the checks having passed, above all on there being exactly one load case.
 */
#include "fire/fire_setup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "text/format.hpp"

namespace vlx_fire::newton::detail {

namespace vm = vlx_model;
using vlx_base::Err;
using K = FireError::Kind;

namespace {

// The count carries whatever number the kind needs: how many cables were found, or the index of
// the faulty fibre.
FireError error(K kind, int64_t bar = 0, size_t count = 0) {
  FireError e;
  e.kind = kind;
  e.bar = bar;
  e.count = count;
  return e;
}

FireError bad_options(const char* text) {
  FireError e = error(K::BadOptions);
  e.text = text;
  return e;
}

bool bad_temperature(double t) { return !std::isfinite(t) || t <= -273.0; }

// Whether a point lies inside a simple polygon or on its outline, within a
// rounding of its size: crossings of a ray along +y, then the distance to
// the nearest edge.
bool within_outline(const std::vector<vlx_fiber::mesh::Point>& poly, double y, double z) {
  const size_t n = poly.size();
  if (n < 3) return false;
  double size = 0.0;
  // The tolerance scales with the largest coordinate, not the width: a coordinate of 0.3 allows
  // 3e-10 outside the outline.
  for (const auto& [py, pz] : poly) size = std::max({size, std::fabs(py), std::fabs(pz)});
  bool inside = false;
  double nearest = INFINITY;
  for (size_t k = 0; k < n; ++k) {
    const auto [ay, az] = poly[k];
    const auto [by, bz] = poly[(k + 1) % n];
    // Only an edge with ends on opposite sides of z gets as far as the division, so bz - az is
    // never zero there. For the square (0,0), (2,0), (2,2), (0,2) and the point (1,1), the edge at
    // y = 2 toggles once and the one at y = 0 does not, so the point is inside.
    if ((az > z) != (bz > z) && y < ay + (z - az) * (by - ay) / (bz - az)) inside = !inside;
    const double ey = by - ay, ez = bz - az, len2 = ey * ey + ez * ez;
    // The projection is clamped to the edge's ends; a repeated vertex gives an edge of zero
    // length, measured as a point.
    const double t = len2 > 0.0 ? std::clamp(((y - ay) * ey + (z - az) * ez) / len2, 0.0, 1.0) : 0.0;
    nearest = std::min(nearest, std::hypot(y - (ay + t * ey), z - (az + t * ez)));
  }
  return inside || nearest <= 1e-9 * size;
}

// What is wrong with a steel fibre's own numbers, named as the section
// integration would only name its position among all fibres.
std::optional<std::string> rebar_fault(const RebarFiber& r) {
  if (!std::isfinite(r.y) || !std::isfinite(r.z))
    return vlx_text::format("a non-finite position ({}, {})", r.y, r.z);
  if (!std::isfinite(r.area) || r.area < 0.0)
    return vlx_text::format("an area of {} m2: it must be finite and >= 0", r.area);
  return std::nullopt;
}

const char* option_fault(const NewtonOptions& o) {
  if (o.periode == 0) return "periode must be >= 1";
  if (o.max_iterations == 0) return "max_iterations must be >= 1";
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(o.recovery_xi >= 0.0 && o.recovery_xi <= 1.0)) return "recovery_xi must lie in [0, 1]";
  if (!(std::isfinite(o.tol_modulus) && o.tol_modulus > 0.0)) return "tol_modulus must be finite and > 0";
  if (!(std::isfinite(o.tol_force) && o.tol_force > 0.0)) return "tol_force must be finite and > 0";
  if (!(std::isfinite(o.eps_dead) && o.eps_dead >= 0.0)) return "eps_dead must be finite and >= 0";
  return nullptr;
}

// Id -> first position in the list.
template <class T>
std::unordered_map<vm::Id, size_t> positions(const std::vector<T>& items) {
  std::unordered_map<vm::Id, size_t> out;
  out.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) out.emplace(items[i].id, i);
  return out;
}

// One past the largest id, 1 for an empty list (wrapping, never overflowing).
template <class T>
vm::Id next_id(const std::vector<T>& items) {
  if (items.empty()) return 1;
  // Starting from a real id rather than 0 keeps lists of negative ids right: -5 and -3 give -2.
  vm::Id top = items.front().id;
  for (const T& t : items) top = std::max(top, t.id);
  return static_cast<vm::Id>(static_cast<uint64_t>(top) + 1u);
}

}  // namespace

// Follows the order of the fibres, concrete then steel, so entry i is the modulus of fibre i.
std::vector<double> BarSetup::initial_moduli() const {
  std::vector<double> m;
  m.reserve(fibers.size());
  for (const HotConcrete& h : concrete) m.push_back(concrete_secant(h, 0.0));  // the modulus at the origin
  for (const auto& p : steel) m.push_back(p.e);
  return m;
}

vlx_base::Result<std::vector<BarSetup>, FireError> check_and_set_up(const vm::Model& model,
                                                                     const std::vector<FireBar>& bars,
                                                                     const NewtonOptions& options) {
  if (const char* fault = option_fault(options)) return Err{bad_options(fault)};
  if (!model.cable_elements.empty()) return Err{error(K::Cables, 0, model.cable_elements.size())};
  if (model.load_cases.size() != 1) return Err{error(K::CaseCount, 0, model.load_cases.size())};

  const auto bar_at = positions(model.bars);
  const auto section_at = positions(model.sections);
  const auto material_at = positions(model.materials);
  std::unordered_set<vm::Id> seen;
  std::vector<BarSetup> setups;
  setups.reserve(bars.size());
  for (const FireBar& fb : bars) {
    const vlx_fiber::mesh::FiberMesh& mesh = *fb.mesh;
    const vlx_fiber::material::FireMaterial& mat = *fb.material;
    const size_t n = mesh.germs.size();
    // The temperatures are indexed by germ below, so the lengths must agree first.
    if (fb.temps_c.size() != n) {
      FireError e = error(K::FieldLength, fb.bar, fb.temps_c.size());
      e.fibers = n;
      return Err{e};
    }
    for (size_t i = 0; i < n; ++i)
      if (bad_temperature(fb.temps_c[i])) return Err{error(K::FiberTemperature, fb.bar, i)};
    const auto b = bar_at.find(fb.bar);
    if (b == bar_at.end()) return Err{error(K::UnknownBar, fb.bar)};
    if (!seen.insert(fb.bar).second) return Err{error(K::DuplicateBar, fb.bar)};
    const vm::Bar& bar = model.bars[b->second];
    const auto s = section_at.find(bar.section);
    if (s == section_at.end()) return Err{error(K::UnknownBar, fb.bar)};
    // One set of fibres stands for the whole bar, so its section must be constant along the
    // length.
    const auto* constant = std::get_if<vm::SectionConstant>(&model.sections[s->second].kind);
    if (!constant) return Err{error(K::VariableSection, fb.bar)};
    const auto m = material_at.find(bar.material);
    if (m == material_at.end()) return Err{error(K::UnknownBar, fb.bar)};

    BarSetup su;
    su.bar = fb.bar;
    su.position = b->second;
    su.cold_props = constant->props;
    su.cold_material = model.materials[m->second];
    su.fibers.reserve(n + fb.rebar.size());
    su.concrete.reserve(n);
    // Starting from a tiny positive number keeps the reference above zero even if every initial
    // modulus is zero.
    double e_ref = std::numeric_limits<double>::min();  // 2^-1022
    // Concrete fibres go in first: solve_fire pairs fibre j with concrete[j], and steel j with
    // fibre concrete.size() + j.
    for (size_t i = 0; i < n; ++i) {
      const double t = fb.temps_c[i];
      const HotConcrete h = hot_concrete(mat, t);
      su.concrete.push_back(h);
      su.fibers.push_back({mesh.germs[i].first, mesh.germs[i].second, mesh.areas[i], 0.0,
                           vlx_fiber::material::thermal_strain(mat.calcareous, t)});
      e_ref = std::max(e_ref, concrete_secant(h, 0.0));
    }
    for (size_t i = 0; i < fb.rebar.size(); ++i)
      if (bad_temperature(fb.rebar[i].temp_c)) return Err{error(K::RebarTemperature, fb.bar, i)};
    // Positions are proved finite before the outline test, which would report a NaN position as
    // merely outside.
    for (size_t i = 0; i < fb.rebar.size(); ++i)
      if (auto what = rebar_fault(fb.rebar[i])) {
        FireError e = error(K::RebarInput, fb.bar, i);
        e.text = std::move(*what);
        return Err{e};
      }
    for (size_t i = 0; i < fb.rebar.size(); ++i)
      if (!within_outline(mesh.polygon, fb.rebar[i].y, fb.rebar[i].z)) {
        FireError e = error(K::RebarOutside, fb.bar, i);
        e.y = fb.rebar[i].y;
        e.z = fb.rebar[i].z;
        return Err{e};
      }
    su.steel.reserve(fb.rebar.size());
    for (const RebarFiber& r : fb.rebar) {
      const auto p = r.material.hot_params(r.temp_c);
      su.steel.push_back(p);
      su.fibers.push_back({r.y, r.z, r.area, 0.0,
                           vlx_fiber::steel_fire::thermal_strain(r.material.prestress_thermal, r.temp_c)});
      e_ref = std::max(e_ref, p.e);
    }
    su.e_ref = e_ref;
    setups.push_back(std::move(su));
  }

  // Runs after the loop, when the set holds every fire bar; the heating of these bars comes from
  // their fibre temperatures instead.
  if (!bars.empty())
    for (const vm::Load& load : model.load_cases.front().loads)
      if (const auto* t = std::get_if<vm::Thermal>(&load); t && seen.count(t->bar))
        return Err{error(K::ThermalLoadOnFireBar, t->bar)};
  return setups;
}

vm::Model working_model(const vm::Model& model, const std::vector<BarSetup>& setups, WorkSlots& slots) {
  vm::Model w = model.clone();
  // With section ids 1, 2 and 7, two fire bars get ids 8 and 9, at positions 3 and 4 of the list.
  const vm::Id s0 = next_id(model.sections), m0 = next_id(model.materials);
  vm::LoadCase& lc = w.load_cases.front();
  slots = {};
  for (size_t k = 0; k < setups.size(); ++k) {
    const BarSetup& su = setups[k];
    const auto kk = static_cast<uint64_t>(k);
    const auto sid = static_cast<vm::Id>(static_cast<uint64_t>(s0) + kk);
    const auto mid = static_cast<vm::Id>(static_cast<uint64_t>(m0) + kk);
    // The position is read before the push, so it is that of the new entry; nothing is inserted
    // earlier, so existing positions still hold.
    slots.section.push_back(w.sections.size());
    // The cold properties only fill the three places until solve_fire writes the hot ones, ahead
    // of its first solve.
    w.sections.push_back({sid, std::nullopt, vm::SectionVarPara{su.cold_props, su.cold_props, su.cold_props}});
    vm::Material mat = su.cold_material;
    mat.id = mid;
    mat.name.reset();
    mat.alpha_temp.reset();
    slots.material.push_back(w.materials.size());
    w.materials.push_back(std::move(mat));
    w.bars[su.position].section = sid;
    w.bars[su.position].material = mid;
    slots.load.push_back(lc.loads.size());
    lc.loads.push_back(vm::ImposedStrainLinear{su.bar, 0.0, 1.0, {}, {}, false});
  }
  return w;
}

}  // namespace vlx_fire::newton::detail
