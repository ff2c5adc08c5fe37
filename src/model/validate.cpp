// Model validation and the checks the phasing engine and the cable
// increment call on their own working models.
#include "model/validate.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "model/absent_directions.hpp"
#include "model/bar_chord.hpp"
#include "model/printed.hpp"
#include "model/validate_values.hpp"
#include "text/format.hpp"

namespace vlx_model {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;
using vlx_text::format;

namespace {

constexpr double kMinNormal = std::numeric_limits<double>::min();  // 2.2250738585072014e-308

Status<ModelError> check_material(const Material& m) {
  auto bad = [&](std::string why) { return Err{ModelError::material_invalid(m.id, std::move(why))}; };
  if (!(std::isfinite(m.e) && m.e > 0.0)) return bad(format("E must be finite and > 0 (got {})", m.e));
  if (!(std::isfinite(m.nu) && m.nu > -1.0 && m.nu < 0.5)) return bad(format("nu must be in (-1, 0.5) (got {})", m.nu));
  if (!(std::isfinite(m.g_dyn) && m.g_dyn > 0.0))
    return bad(format("g_dyn must be finite and > 0 (got {})", m.g_dyn));
  if (m.rho && !(std::isfinite(*m.rho) && *m.rho >= 0.0))
    return bad(format("rho must be finite and >= 0 (got {})", *m.rho));
  if (m.alpha_temp && !std::isfinite(*m.alpha_temp))
    return bad(format("alpha_temp must be finite (got {})", *m.alpha_temp));
  return Unit{};
}

Status<ModelError> check_section(const Section& s, AnalysisOption option) {
  const PropsRequired by_option = required_props(option);
  return std::visit(
      [&](const auto& k) -> Status<ModelError> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, SectionConstant>) {
          return check_props_station(s.id, "", k.props, by_option);
        } else if constexpr (std::is_same_v<K, SectionVarLin>) {
          char a = k.axis;
          if (a != 'y' && a != 'z' && a != 'Y' && a != 'Z')
            return Err{ModelError::unsupported(format("section {} VAR LIN axis {} (must be 'y' or 'z')", s.id,
                                                      printed_char(static_cast<unsigned char>(a))))};
          if (auto r = check_props_station(s.id, "or ", k.or_, by_option); !r) return r;
          return check_props_station(s.id, "ex ", k.ex, by_option);
        } else {
          // The parabolic interpolation divides by every rigidity, whatever the option.
          const PropsRequired all{true, true, true, true,
                                  "at each of the three stations of a parabolic section, under every option (it "
                                  "interpolates sx, ix, iy and iz alike)"};
          if (auto r = check_props_station(s.id, "or ", k.or_, all); !r) return r;
          if (auto r = check_props_station(s.id, "mi ", k.mi, all); !r) return r;
          return check_props_station(s.id, "ex ", k.ex, all);
        }
      },
      s.kind);
}

Status<ModelError> check_warping(const WarpingSection& w, const Index& index) {
  auto bad = [&](std::string why) { return Err{ModelError::section_invalid(w.section, std::move(why))}; };
  if (!index.sections.count(w.section)) return bad("warping_sections references an unknown section id");
  if (!(std::isfinite(w.iw) && w.iw > 0.0))
    return bad(format("warping constant iw must be finite and > 0 (got {})", w.iw));
  if (!std::isfinite(w.beta_x)) return bad(format("warping beta_x must be finite (got {})", w.beta_x));
  return Unit{};
}

bool has_shear_area(const Props& p) { return p.sy.has_value() || p.sz.has_value(); }

bool section_has_shear_area(const SectionKind& kind) {
  return std::visit(
      [](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, SectionConstant>) return has_shear_area(k.props);
        else if constexpr (std::is_same_v<K, SectionVarLin>) return has_shear_area(k.or_) || has_shear_area(k.ex);
        else return has_shear_area(k.or_) || has_shear_area(k.mi) || has_shear_area(k.ex);
      },
      kind);
}

bool has_foundation(const Bar& b) { return b.soil.has_value() || !b.soil_zones.empty(); }

// A bar load on a direction the option does not have (absent_directions.hpp),
// judged on the axes of the bar's flexible part.
std::optional<std::string> bar_load_direction_fault(const Model& model, const Index& index, const Load& load,
                                                    std::string_view who) {
  if (model.option == AnalysisOption::Spatiale) return std::nullopt;
  const std::optional<Id> bar_id = loaded_bar(load);
  if (!bar_id) return std::nullopt;
  const LoadBarAxes axes_of = [&]() -> std::optional<BarAxes> {
    auto bar_pos = lookup(index.bars, *bar_id);
    if (!bar_pos) return std::nullopt;
    const Bar& b = model.bars[*bar_pos];
    auto n1 = lookup(index.nodes, b.n1), n2 = lookup(index.nodes, b.n2);
    if (!n1 || !n2) return std::nullopt;
    return flexible_axes(model.option, model.nodes[*n1].pos, model.nodes[*n2].pos, b);
  };
  return load_direction_fault(model.option, axes_of, load, who);
}

Status<ModelError> check_bar(const Model& model, const Index& index, const Bar& b, double len_tol) {
  auto n1 = lookup(index.nodes, b.n1);
  if (!n1) return Err{ModelError::bar_missing_node(b.id, b.n1)};
  auto n2 = lookup(index.nodes, b.n2);
  if (!n2) return Err{ModelError::bar_missing_node(b.id, b.n2)};
  auto sec = lookup(index.sections, b.section);
  if (!sec) return Err{ModelError::bar_missing_section(b.id, b.section)};
  if (!index.materials.count(b.material)) return Err{ModelError::bar_missing_material(b.id, b.material)};

  const Vec3& p1 = model.nodes[*n1].pos;
  const Vec3& p2 = model.nodes[*n2].pos;
  double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z;
  double len = std::sqrt((dx * dx + dy * dy) + dz * dz);
  // Ends some 1e-160 apart or less: their squares leave the range of
  // doubles, not their distance.
  if (len < 0x1p-500) len = std::hypot(std::hypot(dx, dy), dz);
  if (len_tol >= len) return Err{ModelError::zero_length_bar(b.id)};  // a NaN length passes
  // Not two ends that meet within the model's size, but a bar too short for
  // its axes and stiffness (a length cubed) to be formed: a model given in
  // units far too large.
  if (len <= 0x1p-52)
    return Err{ModelError::bar_invalid(
        b.id, format("it is {} long, shorter than 2.2e-16: its local axes and stiffness cannot be formed in "
                     "double-precision numbers; give the coordinates in smaller units",
                     len))};
  if (offsets_differ(b)) {
    // The flexible part runs between the offset ends, which may meet.
    const double chord = flexible_length(p1, p2, b);
    if (len_tol >= chord)
      return Err{ModelError::unsupported(
          format("bar {}: its rigid offsets bring its two ends together (length {} between them)", b.id, chord))};
    // Offsets along the bar that take up more than all of it turn the
    // flexible part back from the extremity towards the origin (a slip of a
    // typed-in offset, never a model); offsets across the bar only move it
    // off its nodes and stay, whatever their length.
    const Vec3 a = b.ecc_or.value_or(Vec3{}), c = b.ecc_ex.value_or(Vec3{});
    const double along = ((a.x - c.x) * dx + (a.y - c.y) * dy + (a.z - c.z) * dz) / len;
    if (along - len > len_tol)
      return Err{ModelError::unsupported(
          format("bar {}: its rigid offsets reverse its flexible part (they take up {} along the bar, which is {} "
                 "long between its nodes)",
                 b.id, along, len))};
  }

  if (model.option == AnalysisOption::Grill) {
    // A grillage carries dz, rx and ry only: a rigid arm with a vertical
    // part turns the node rotations into motions in the deck's plane (ry
    // moves the bar end along X by ry z, rx along Y by -rx z), which the
    // model has no DOFs for and so holds fixed: a girder hung below its
    // nodes becomes a tied arch, and so does one on arms across the deck
    // that rise with a crossfall or along a gradient, however short the
    // rise is beside the arm.  The vertical part is judged by itself; arms
    // in the deck's plane only move the bar end up and down, and stay.
    for (const auto* e : {&b.ecc_or, &b.ecc_ex})
      if (*e && std::fabs((*e)->z) > len_tol)
        return Err{ModelError::bar_invalid(
            b.id, format("its rigid offset at the {} has a vertical part (z = {}), which a grillage cannot carry: "
                         "it has no DOFs in the deck's plane, so the node rotations would push the bar end along "
                         "against nodes held fixed in plan and make the girder a tied arch; "
                         "draw the arm in the deck's plane (z = 0, the grillage drawn flat) or use the spatial model",
                         e == &b.ecc_or ? "origin" : "extremity", (*e)->z))};
    // A bar that rises between its nodes does the same: its axial
    // stiffness, against nodes held fixed in plan, props the deck as an
    // arch (a girder on a 2 % gradient reads its span moment 2 % low).
    if (std::fabs(dz) > len_tol)
      return Err{ModelError::bar_invalid(
          b.id, format("its ends lie {} apart in z, out of the grillage's plane: a grillage has no DOFs in that "
                       "plane, so its nodes are held fixed in plan and a bar that rises between them acts as a tied "
                       "arch; draw the grid in its plane, or use the spatial model",
                       dz))};
  }

  if (!b.soil_zones.empty()) {
    double prev = 0.0;
    for (size_t k = 0; k < b.soil_zones.size(); ++k) {
      double x_end = b.soil_zones[k].x_end;
      if (!std::isfinite(x_end) || x_end <= prev)
        return Err{ModelError::unsupported(
            format("bar {} soil_zones must be strictly ascending within (0, L]; zone {} ends at {} (after {})", b.id,
                   k, x_end, prev))};
      prev = x_end;
    }
    if (std::fabs(prev - len) > 1e-6 * len)
      return Err{ModelError::unsupported(
          format("bar {} soil_zones last zone ends at {} but must reach the bar length {}", b.id, prev, len))};
  }

  if (has_foundation(b)) {
    if (section_has_shear_area(model.sections[*sec].kind))
      return Err{ModelError::unsupported(format(
          "bar {} combines a Winkler foundation with reduced shear sections (sy/sz), which is not allowed", b.id))};
    if (b.ecc_or || b.ecc_ex)
      return Err{ModelError::unsupported(
          format("bar {} combines an eccentric rigid link (EXC) with a Winkler foundation, which is not supported "
                 "(the foundation would attach at bar-end, not node, DOFs)",
                 b.id))};
  }
  if (auto r = check_bar_values(b); !r) return r;
  if (has_foundation(b) && model.option != AnalysisOption::Spatiale)
    if (auto axes = flexible_axes(model.option, p1, p2, b))
      if (auto fault = bed_direction_fault(model.option, *axes, b)) return Err{ModelError::unsupported(*fault)};
  return Unit{};
}

Status<ModelError> check_cable(const Model& model, const Index& index, const CableElement& c, double len_tol) {
  auto bad = [&](std::string why) { return Err{ModelError::cable_invalid(c.id, std::move(why))}; };
  const std::pair<const char*, double> fields[] = {{"l0", c.l0}, {"ea", c.ea}, {"w", c.w}};
  for (const auto& [name, v] : fields)
    if (!std::isfinite(v)) return bad(format("{} must be finite (got {})", name, v));
  if (!(c.ea > 0.0)) return bad(format("ea must be > 0 (got {})", c.ea));
  if (!(c.l0 > 0.0)) return bad(format("l0 must be > 0 (got {})", c.l0));
  if (!(c.w >= 0.0)) return bad(format("w must be >= 0 (got {})", c.w));

  auto n1 = lookup(index.nodes, c.n1);
  if (!n1) return Err{ModelError::cable_missing_node(c.id, c.n1)};
  auto n2 = lookup(index.nodes, c.n2);
  if (!n2) return Err{ModelError::cable_missing_node(c.id, c.n2)};

  const Vec3& p1 = model.nodes[*n1].pos;
  const Vec3& p2 = model.nodes[*n2].pos;
  double h = std::hypot(p2.x - p1.x, p2.y - p1.y);
  double chord = std::hypot(h, p2.z - p1.z);
  if (chord <= len_tol)
    return bad(format("anchor nodes {} and {} coincide (chord {} <= len_tol {})", c.n1, c.n2, chord, len_tol));
  double scale = std::max(chord, c.l0);
  if (h <= 1e-12 * scale)
    return bad(format("vertical chord (horizontal projection {} vs scale {}): the (H,V) catenary parameterization "
                      "degenerates; a vertical hanger is not supported: model it as a bar",
                      h, scale));
  double stretched = 1.05 * c.l0;
  if (chord >= stretched)
    return bad(format("chord {} exceeds the stretched length {} the linear-elastic catenary admits (l0 = {}, max "
                      "mean strain {})",
                      chord, stretched, c.l0, 0.05));
  if (c.w == 0.0 && chord <= c.l0)
    return bad(format("weightless (w = 0) and slack (chord {} <= l0 {}): zero tension, indeterminate geometry — a "
                      "cable cannot push",
                      chord, c.l0));
  return Unit{};
}

bool range_ok(double x1, double x2) { return 0.0 <= x1 && x1 <= 1.0 && x1 <= x2 && 0.0 <= x2 && x2 <= 1.0; }
bool at_ok(double at) { return 0.0 <= at && at <= 1.0; }

}  // namespace

PropsRequired required_props(AnalysisOption option) {
  switch (option) {
    case AnalysisOption::Plane: return {true, false, false, true};
    case AnalysisOption::Grill: return {false, true, true, false};
    case AnalysisOption::Spatiale: return {true, true, true, true};
  }
  return {true, true, true, true};
}

Status<ModelError> check_props_station(Id section, std::string_view prefix, const Props& p, PropsRequired required) {
  auto bad = [&](const std::string& why) {
    return Err{ModelError::section_invalid(section, std::string(prefix) + why)};
  };
  const std::tuple<const char*, double, bool> main[] = {
      {"sx", p.sx, required.sx}, {"ix", p.ix, required.ix}, {"iy", p.iy, required.iy}, {"iz", p.iz, required.iz}};
  for (const auto& [name, v, req] : main) {
    if (!std::isfinite(v)) return bad(format("{} must be finite (got {})", name, v));
    if (req && v <= 0.0)
      return bad(format("{} must be > 0 {} (got {})", name, required.reason ? required.reason : "for this option", v));
  }
  const std::pair<const char*, const std::optional<double>*> positive[] = {
      {"sy", &p.sy}, {"sz", &p.sz}, {"ipol", &p.ipol}};
  for (const auto& [name, v] : positive)
    if (*v && !(std::isfinite(**v) && **v > 0.0)) return bad(format("{} must be finite and > 0 (got {})", name, **v));
  const std::pair<const char*, const std::optional<double>*> finite[] = {
      {"vy", &p.vy}, {"wy", &p.wy}, {"vz", &p.vz}, {"wz", &p.wz}, {"exty", &p.exty}, {"extz", &p.extz}};
  for (const auto& [name, v] : finite)
    if (*v && !std::isfinite(**v)) return bad(format("{} must be finite (got {})", name, **v));
  return Unit{};
}

namespace {

// Coordinates so far apart that a bar's length cubed (its bending
// stiffness divides by it) leaves the range of doubles: every bar would
// read as zero length or without stiffness.  The node farthest out on the
// widest axis is named.
Status<ModelError> check_extent(const Model& model) {
  if (model.nodes.empty()) return Unit{};
  double widest = 0.0;
  int axis = 0;
  for (int a = 0; a < 3; ++a) {
    double lo = INFINITY, hi = -INFINITY;
    for (const Node& n : model.nodes) {
      const double v = a == 0 ? n.pos.x : a == 1 ? n.pos.y : n.pos.z;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (!(hi - lo <= widest)) {
      widest = hi - lo;
      axis = a;
    }
  }
  // sqrt(3)^3: the diagonal of a cube of that width.
  if (std::isfinite(5.2 * widest * widest * widest)) return Unit{};
  const Node* far = &model.nodes.front();
  const auto coord = [axis](const Node& n) { return axis == 0 ? n.pos.x : axis == 1 ? n.pos.y : n.pos.z; };
  for (const Node& n : model.nodes)
    if (std::fabs(coord(n)) > std::fabs(coord(*far))) far = &n;
  return Err{ModelError::node_invalid(
      far->id, format("{} = {} overflows: the model spans {} along {}, and a length that long cubed leaves the range "
                      "of double-precision numbers; give the coordinates in larger units",
                      "xyz"[axis], coord(*far), widest, "xyz"[axis]))};
}

}  // namespace

double length_tolerance(const Model& model) {
  // Per axis, the extent of the coordinates that are not NaN; an axis with
  // none of them contributes nothing.
  double sum = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    bool seen = false;
    double lo = 0.0, hi = 0.0;
    for (const Node& n : model.nodes) {
      double v = axis == 0 ? n.pos.x : axis == 1 ? n.pos.y : n.pos.z;
      if (std::isnan(v)) continue;
      if (!seen) {
        lo = hi = v;
        seen = true;
      } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    double ext = seen ? hi - lo : 0.0;
    sum += ext * ext;
  }
  // An axis whose coordinates are all +inf (or all -inf) has a NaN extent;
  // the floor then wins, as for any NaN, so the tolerance is never NaN.
  const double scaled = 1e-9 * std::sqrt(sum);
  return scaled > kMinNormal ? scaled : kMinNormal;
}

Status<ModelError> check_translational_restraint(const Model& model) {
  if (model.bars.empty()) return Unit{};
  for (const Bar& b : model.bars)
    if (has_foundation(b)) return Unit{};
  for (const Support& s : model.supports) {
    // A blocked translation restrains whatever spring sits beside it.
    if (s.blocked[0] || s.blocked[1] || s.blocked[2]) return Unit{};
    bool restrains = std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, SupportElasticDiag>) {
            for (int c = 0; c < 3; ++c)
              if (k.k[c] && *k.k[c] != 0.0) return true;  // NaN counts as a spring
            return false;
          } else if constexpr (std::is_same_v<K, SupportElasticFull>) {
            return k.k[packed_index(0, 0)] != 0.0 || k.k[packed_index(1, 1)] != 0.0 ||
                   k.k[packed_index(2, 2)] != 0.0;
          } else {
            return false;
          }
        },
        s.kind);
    if (restrains) return Unit{};
  }
  return Err{ModelError::no_translational_restraint()};
}

Status<ModelError> validate_load_case(const Model& model, const Index& index, const LoadCase& lc,
                                      std::string_view owner) {
  auto missing = [&](const char* what, Id id) {
    if (!owner.empty()) return Err{ModelError::loads_missing(format("{} reference missing {} {}", owner, what, id))};
    return Err{ModelError::load_case_missing(lc.id, format("{} {}", what, id))};
  };
  const std::string who = !owner.empty() ? std::string(owner)
                          : lc.name      ? format("case {} '{}'", lc.id, *lc.name)
                                         : format("case {}", lc.id);
  // A case of the model is named with its index too, the position its
  // results have; a case made by an analysis for its own use by what it is.
  std::string values_owner = !owner.empty() ? std::string(owner) : "load " + who;
  const std::less<const LoadCase*> before;
  const LoadCase* first = model.load_cases.data();
  if (owner.empty() && !model.load_cases.empty() && !before(&lc, first) &&
      before(&lc, first + model.load_cases.size()))
    values_owner += format(" (index {})", static_cast<size_t>(&lc - first));
  for (size_t position = 0; position < lc.loads.size(); ++position) {
    const Load& load = lc.loads[position];
    Status<ModelError> r = std::visit(
        [&](const auto& l) -> Status<ModelError> {
          using L = std::decay_t<decltype(l)>;
          if constexpr (std::is_same_v<L, NodalForce>) {
            if (!index.nodes.count(l.node)) return missing("node", l.node);
            const double comp[6] = {l.fx, l.fy, l.fz, l.mx, l.my, l.mz};
            for (int c = 0; c < 6; ++c) {
              if (dof_active(model.option, c) || comp[c] == 0.0) continue;  // NaN is non-zero
              return Err{ModelError::unsupported(
                  format("nodal force on node {} ({}) has a non-zero {} component ({}), which is inactive under {}",
                         l.node, who, kDofNames[c], comp[c], option_name(model.option)))};
            }
            return Unit{};
          } else if constexpr (std::is_same_v<L, SupportDisp>) {
            if (!index.nodes.count(l.node)) return missing("node", l.node);
            // A settlement along a component the option leaves out would move
            // nothing and answer every reaction as zero.
            for (int c = 0; c < 6; ++c) {
              if (dof_active(model.option, c) || !l.d[c] || *l.d[c] == 0.0) continue;  // NaN is non-zero
              return Err{ModelError::unsupported(format(
                  "support displacement on node {} ({}) has a non-zero {} component ({}), which is inactive under {}",
                  l.node, who, kDofNames[c], *l.d[c], option_name(model.option)))};
            }
            return Unit{};
          } else if constexpr (std::is_same_v<L, SelfWeight>) {
            return Unit{};
          } else {
            auto bar_pos = lookup(index.bars, l.bar);
            if (!bar_pos) return missing("bar", l.bar);
            if constexpr (std::is_same_v<L, BarLinear>) {
              if (!range_ok(l.x1, l.x2))
                return Err{ModelError::unsupported(format(
                    "bar_linear on bar {} needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1={}, x2={})", l.bar, l.x1, l.x2))};
            } else if constexpr (std::is_same_v<L, ImposedStrainLinear>) {
              if (!range_ok(l.x1, l.x2))
                return Err{ModelError::unsupported(format(
                    "imposed_strain_linear on bar {} needs 0 ≤ x1 ≤ x2 ≤ 1 (got x1={}, x2={})", l.bar, l.x1, l.x2))};
            } else if constexpr (std::is_same_v<L, Dislocation> || std::is_same_v<L, ShearDislocation>) {
              if (!at_ok(l.at))
                return Err{ModelError::unsupported(
                    format("dislocation 'at'={} on bar {} must be in [0,1]", l.at, l.bar))};
            } else if constexpr (std::is_same_v<L, BarConcentrated>) {
              if (!at_ok(l.at))
                return Err{ModelError::unsupported(
                    format("bar_concentrated 'at'={} on bar {} must be in [0,1]", l.at, l.bar))};
            } else if constexpr (std::is_same_v<L, Thermal>) {
              if (l.dt != 0.0 || l.gy != 0.0 || l.gz != 0.0) {
                Id mat = model.bars[*bar_pos].material;
                auto mpos = lookup(index.materials, mat);
                if (!mpos) return Err{ModelError::bar_missing_material(l.bar, mat)};
                if (!model.materials[*mpos].alpha_temp)
                  return Err{ModelError::unsupported(
                      format("thermal load on bar {} but material {} has no alpha_temp", l.bar, mat))};
              }
            }
            return Unit{};
          }
        },
        load);
    if (!r) return r;
    if (auto v = check_load_values(load, values_owner, position); !v) return v;
    if (auto fault = bar_load_direction_fault(model, index, load, who)) return Err{ModelError::unsupported(*fault)};
  }
  return Unit{};
}

vlx_base::Result<Index, ModelError> validate(const Model& model) {
  VLX_TRY(index, build_index(model));

  // A node away at infinity would make the model's length scale infinite
  // and every bar would read as zero length: it is named first.
  for (const Node& n : model.nodes) {
    const std::pair<const char*, double> coords[] = {{"x", n.pos.x}, {"y", n.pos.y}, {"z", n.pos.z}};
    for (const auto& [name, v] : coords)
      if (!std::isfinite(v)) return Err{ModelError::node_invalid(n.id, format("{} must be finite (got {})", name, v))};
  }

  if (auto r = check_extent(model); !r) return Err{r.error()};

  for (const Material& m : model.materials)
    if (auto r = check_material(m); !r) return Err{r.error()};
  for (const Section& s : model.sections)
    if (auto r = check_section(s, model.option); !r) return Err{r.error()};
  for (const WarpingSection& w : model.warping_sections)
    if (auto r = check_warping(w, index); !r) return Err{r.error()};

  const double len_tol = length_tolerance(model);

  for (const Bar& b : model.bars)
    if (auto r = check_bar(model, index, b, len_tol); !r) return Err{r.error()};
  for (const Support& s : model.supports) {
    if (!index.nodes.count(s.node)) return Err{ModelError::support_missing_node(s.node)};
    if (auto r = check_support_values(s); !r) return Err{r.error()};
  }

  if (!model.cable_elements.empty() && model.option != AnalysisOption::Spatiale)
    return Err{ModelError::unsupported(
        format("cable elements require the SPATIALE option (a catenary needs dx, dy, dz and the global -Z weight; "
               "{} auto-blocks some of them)",
               option_name(model.option)))};
  for (const CableElement& c : model.cable_elements)
    if (auto r = check_cable(model, index, c, len_tol); !r) return Err{r.error()};

  if (!model.cable_elements.empty())
    for (const Support& s : model.supports)
      if (std::holds_alternative<SupportUnilateral>(s.kind))
        return Err{ModelError::unsupported(
            "cable elements combined with DECOL unilateral supports: no driver couples the uplift active-set with "
            "the cable Newton")};

  if (auto r = check_translational_restraint(model); !r) return Err{r.error()};
  for (const LoadCase& lc : model.load_cases)
    if (auto r = validate_load_case(model, index, lc); !r) return Err{r.error()};
  return index;
}

}  // namespace vlx_model
