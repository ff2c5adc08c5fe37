// The script of a converted deck, top to bottom: header, NOTES, model,
// concretes, materials, sections, nodes, bars, tendons, soil, supports, load
// cases, the static solve, then the analysis and output sections.
#include "rk5/emit_script.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"
#include "rk5/emit_sections.hpp"
#include "rk5/emit_tendons.hpp"

namespace vlx_rk5 {

namespace {

using vlx_model::Model;

// Fills `wanted` (ids mapped to null) with the first record of each id, in
// list order; ids without a record stay null.
template <class T>
void pick_first(const std::vector<T>& list, std::unordered_map<int64_t, const T*>& wanted) {
  // Counts the ids still without a record, so the scan stops once each is found; with two ids
  // wanted, both among the first ten records, the rest of a long list is never read. The count is
  // right only if every entry is null on entry. The stored pointers refer into `list`, which must
  // stay alive and unmoved while `wanted` is used.
  size_t left = wanted.size();
  for (const T& r : list) {
    if (left == 0) break;
    auto it = wanted.find(r.id);
    if (it != wanted.end() && !it->second) it->second = &r, --left;
  }
}

std::string vec3_list(const vlx_model::Vec3& v) {
  const double a[3] = {v.x, v.y, v.z};
  return py_list(a);
}

// Opens the script with its docstring, the import and the empty `__vlx_solves__` list. That list
// has to exist before the static solve section, which appends its result to it.
void write_header(std::string& s, const Deck& deck) {
  s += "\"\"\"Auto-generated from a legacy deck by vlx-rk5::emit. Title: ";
  s += deck.title ? py_string_body(*deck.title) : std::string("(untitled)");
  s += "\nRun: PYTHONPATH=<dir-with-vantelorix.so> python3 model.py\"\"\"\n";
  s += "import vantelorix\n\n";
  s += "__vlx_solves__ = []  # (analysis_type, result_object) per analysis run\n\n";
  if (!deck.notes.empty()) {
    s += "# ===== legacy-deck -> vantelorix converter NOTES (deferred / not auto-converted) =====\n";
    for (const auto& n : deck.notes) {
      s += "# NOTE: ";
      // A note has to stay on one line here: a line break inside it would end the Python comment
      // and leave the rest to be run as code.
      s += py_comment_text(n);
      s += '\n';
    }
    s += '\n';
  }
}

// Must be written before the materials, whose lines call `concretes[id].modulus(28)`. A deck
// without such records gets no `concretes` dictionary at all, and then write_materials finds no id
// in `defs` and refers to none.
void write_concretes(std::string& s, const Deck& deck) {
  if (deck.materials.empty()) return;
  s += "concretes = {}\n";
  for (const auto& d : deck.materials) {
    const std::string id = id_text(d.id);
    s += "concretes[" + id + "] = vantelorix.Concrete(\"" + py_string_body(d.code) + "\", " + py_float(d.fck) +
         ", cement=\"" + py_string_body(d.cement) + "\"";
    // An absent value leaves its argument out, so the Concrete constructor falls back on its own
    // default.
    if (d.rh) s += ", rh=" + py_float(*d.rh);
    if (d.h0) s += ", h0=" + py_float(*d.h0);
    s += ", material=" + id + ")\n";
  }
  s += '\n';
}

// Works in two passes: first the model's own materials, then each id that a bar names but no model
// material carries. Without the second pass a bar's `mats[id]` would raise a KeyError when the
// script runs.
void write_materials(std::string& s, const Model& model, const std::unordered_map<int64_t, const MaterialDef*>& defs) {
  s += "mats = {}\n";
  std::unordered_set<int64_t> present;
  present.reserve(model.materials.size());
  // A concrete's modulus is in MPa, as its FCK: the model's units must be
  // those of the deck's MATERIAU block.  Said once, before its first use.
  bool units_noted = false;
  auto note_units = [&] {
    if (units_noted) return;
    units_noted = true;
    s += "# NOTE: E of a MATERIAU concrete, concretes[k].modulus(28), is in MPa (N/mm2) like its FCK, as the deck "
         "took it: the deck's forces and lengths must be in N and mm (or MN and m); for N and m multiply E by 1e6.\n";
  };
  for (const auto& mat : model.materials) {
    present.insert(mat.id);
    const std::string id = id_text(mat.id);
    // Has to come before the `mats[` text is begun, because the note is a whole line appended to
    // the same string and would otherwise land in the middle of the statement.
    if (find_in(defs, mat.id)) note_units();
    s += "mats[" + id + "] = m.add_material(";
    if (find_in(defs, mat.id))
      s += "E=concretes[" + id + "].modulus(28), nu=" + py_float(mat.nu);
    else
      s += "E=" + py_float(mat.e) + ", nu=" + py_float(mat.nu);
    // The model's density is divided by the material's own g_dyn before it is written: 24525 with
    // g_dyn 9.81 gives rho=2500.
    if (mat.rho) s += ", rho=" + py_float(*mat.rho / mat.g_dyn);
    // A g_dyn within 1e-12 of 9.81 is not written and is left to the default of add_material.
    if (std::abs(mat.g_dyn - 9.81) > 1e-12) s += ", g_dyn=" + py_float(mat.g_dyn);
    if (mat.alpha_temp) s += ", alpha_temp=" + py_float(*mat.alpha_temp);
    s += ")\n";
  }
  std::vector<int64_t> missing;
  for (const auto& b : model.bars)
    if (!present.count(b.material)) missing.push_back(b.material);
  // Bars share materials, so the same id can be collected many times. Sorting first lets unique
  // drop all repeats and fixes the order of the lines: 7, 3, 7 becomes 3, 7.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  for (int64_t mid : missing) {
    const std::string id = id_text(mid);
    // With a MATERIAU block the modulus still comes from the concrete. With no record of either
    // kind a fixed placeholder is written, so that the bars can be built, and the NOTE flags it as
    // no value of the deck.
    if (find_in(defs, mid)) {
      note_units();
      s += "# NOTE: material " + id + " is carried only by a time-dependent MATERIAU block; its static stiffness uses "
           "concretes[" + id + "].modulus(28), nu=0.2 (concrete).\n";
      s += "mats[" + id + "] = m.add_material(E=concretes[" + id + "].modulus(28), nu=0.2)\n";
    } else {
      s += "# NOTE: the deck defines no elastic material for bar material id " + id +
           " (a traffic/forfaitaire deck needs none). A flagged default is emitted so the model CONSTRUCTS; set a "
           "real E via m.add_material before any stiffness analysis.\n";
      s += "mats[" + id + "] = m.add_material(E=35000000.0, nu=0.2)  # placeholder: deck states no modulus\n";
    }
  }
  s += '\n';
}

void write_sections(std::string& s, const Model& model) {
  s += "secs = {}\n";
  for (const auto& sec : model.sections) {
    const std::string id = id_text(sec.id);
    if (const auto* c = std::get_if<vlx_model::SectionConstant>(&sec.kind)) {
      const auto& p = c->props;
      s += "secs[" + id + "] = m.add_section(sx=" + py_float(p.sx) + ", iy=" + py_float(p.iy) +
           ", iz=" + py_float(p.iz) + ", ix=" + py_float(p.ix);
      if (p.ipol) s += ", ipol=" + py_float(*p.ipol);
      if (p.sy) s += ", sy=" + py_float(*p.sy);
      if (p.sz) s += ", sz=" + py_float(*p.sz);
      s += ")\n";
    } else if (const auto* l = std::get_if<vlx_model::SectionVarLin>(&sec.kind)) {
      // Only an ASCII capital is changed, so 'Y' is written as "y" and any other character goes
      // through as it is.
      char axis = l->axis;
      if (axis >= 'A' && axis <= 'Z') axis = static_cast<char>(axis - 'A' + 'a');
      s += "secs[" + id + "] = m.add_section_var_lin(origin=" + props_dict(l->or_) + ", extremity=" +
           props_dict(l->ex) + ", axis=\"" + py_string_body(std::string_view(&axis, 1)) + "\")\n";
    } else {
      // The last branch takes whatever the two tests above did not match. std::get throws if that
      // is not a SectionVarPara, so a new kind of section needs its own branch before this one.
      const auto& v = std::get<vlx_model::SectionVarPara>(sec.kind);
      s += "secs[" + id + "] = m.add_section_var_para(origin=" + props_dict(v.or_) + ", mid=" + props_dict(v.mi) +
           ", extremity=" + props_dict(v.ex) + ")\n";
    }
  }
  s += '\n';
}

void write_nodes(std::string& s, const Model& model) {
  s += "nodes = {}\n";
  for (const auto& n : model.nodes) {
    s += "nodes[";
    append_id(s, n.id);
    s += "] = m.add_node(";
    append_py_float(s, n.pos.x);
    s += ", ";
    append_py_float(s, n.pos.y);
    s += ", ";
    append_py_float(s, n.pos.z);
    s += ")\n";
  }
  s += '\n';
}

void write_bars(std::string& s, const Model& model, const BuiltIds& built) {
  s += "bars = {}\n";
  for (const auto& b : model.bars) {
    // A bar that is not built gets no `bars[id]` entry. The soil, tendon and load case writers are
    // handed the same `built`, so that they too can leave out calls on it instead of failing on a
    // missing key.
    if (!built.bar(b.id)) {
      s += "# NOTE: bar " + id_text(b.id) + " is not built: " + built.why_not(b) +
           "; every call on it is left out too.\n";
      continue;
    }
    // Either form of foundation counts, a single `soil` or a list of zones. It decides below
    // whether the eccentricities are written.
    const bool winkler = b.soil.has_value() || !b.soil_zones.empty();
    const bool ecc = b.ecc_or.has_value() || b.ecc_ex.has_value();
    if (winkler && ecc)
      s += "# NOTE: bar " + id_text(b.id) +
           " has EXC eccentricities AND a Winkler foundation -- vantelorix cannot combine the two (the soil would "
           "attach at bar-end, not node, DOFs), so the offsets are NOT emitted; this bar runs on-axis on its "
           "foundation.\n";
    s += "bars[";
    append_id(s, b.id);
    s += "] = m.add_bar(nodes[";
    append_id(s, b.n1);
    s += "], nodes[";
    append_id(s, b.n2);
    s += "], section=secs[";
    append_id(s, b.section);
    s += "], material=mats[";
    append_id(s, b.material);
    s += "], beta=";
    append_py_float(s, b.beta);
    if (b.releases.ry_or) s += ", ry_or=True";
    if (b.releases.rz_or) s += ", rz_or=True";
    if (b.releases.ry_ex) s += ", ry_ex=True";
    if (b.releases.rz_ex) s += ", rz_ex=True";
    if (!winkler) {
      if (b.ecc_or) s += ", ecc_or=" + vec3_list(*b.ecc_or);
      if (b.ecc_ex) s += ", ecc_ex=" + vec3_list(*b.ecc_ex);
    }
    s += ")\n";
  }
  s += '\n';
}

// The order is fixed: four stiffnesses, then the abscissa where the zone ends. A zone has no start
// of its own in this text.
std::string zone_text(const vlx_model::SoilProps& p, double x_end) {
  const double v[5] = {p.kfx, p.kfy, p.kfz, p.kmx, x_end};
  std::string out = "[";
  for (size_t k = 0; k < 5; ++k) {
    if (k) out += ", ";
    out += py_float(v[k]);
  }
  return out + "]";
}

// Runs after write_bars, since its calls use `bars[id]`. Where a bar has both zones and a single
// `soil`, the zones are written and the single one is not.
void write_soil(std::string& s, const Model& model, const std::unordered_map<int64_t, const vlx_model::Node*>& nodes,
                const BuiltIds& built) {
  bool any = false;
  for (const auto& b : model.bars) {
    const std::string id = id_text(b.id);
    if (!built.bar(b.id)) {
      // The comma keeps both actions under the one `if`; as two statements, `any` would be set for
      // bars without soil too.
      if (!b.soil_zones.empty() || b.soil) s += left_out_note("soil of bar " + id, "bar", b.id), any = true;
      continue;
    }
    if (!b.soil_zones.empty()) {
      // Gathered apart from the script text, so that the NOTE on an uncovered span can still be
      // put ahead of the call that uses the list.
      std::string zones;
      for (const auto& z : b.soil_zones) {
        if (!zones.empty()) zones += ", ";
        zones += zone_text(z.props, z.x_end);
      }
      const vlx_model::Node* a = find_in(nodes, b.n1);
      const vlx_model::Node* c = find_in(nodes, b.n2);
      // Without both end nodes the length is unknown, and the zones are written as the deck gives
      // them, with no padding.
      if (a && c) {
        const double dx = c->pos.x - a->pos.x, dy = c->pos.y - a->pos.y, dz = c->pos.z - a->pos.z;
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double last = b.soil_zones.back().x_end;
        // The tolerance is 1e-9 of the length, or 1e-9 itself for bars shorter than 1, so rounding
        // does not create a sliver of a zone. For a length of 10, zones ending at 9.999999995
        // count as complete, while zones ending at 8 get a further zone ending at 10. The test
        // reads the last zone listed, so it relies on the zones being in order of x_end.
        if (len - 1e-9 * std::max(std::abs(len), 1.0) > last) {
          s += "# NOTE: bar " + id + " soil zones stop at " + py_float(last) + " but the bar is " + py_float(len) +
               " long; the uncovered span had no soil -- padded with an explicit zero-stiffness zone so the model is "
               "valid.\n";
          zones += ", " + zone_text({}, len);
        }
      }
      s += "m.bar_soil_zones(bars[" + id + "], [" + zones + "])\n";
      any = true;
    } else if (b.soil) {
      s += "m.bar_soil(bars[" + id + "], kfx=" + py_float(b.soil->kfx) + ", kfy=" + py_float(b.soil->kfy) +
           ", kfz=" + py_float(b.soil->kfz) + ", kmx=" + py_float(b.soil->kmx) + ")\n";
      any = true;
    }
  }
  if (any) s += '\n';
}

void write_supports(std::string& s, const Model& model, const BuiltIds& built) {
  if (model.supports.empty()) return;
  // Argument names in the order of the stiffness array `k`; the loop below pairs the two by index,
  // so neither order can change alone.
  static constexpr const char* kSpring[6] = {"kx", "ky", "kz", "krx", "kry", "krz"};
  for (const auto& sup : model.supports) {
    if (!built.node(sup.node)) {
      s += left_out_note("support (APPUI) on node " + id_text(sup.node), "node", sup.node);
      continue;
    }
    // An angle of exactly zero is treated like no angle, and rot_alpha is left out.
    const bool skewed = sup.rot_alpha && *sup.rot_alpha != 0.0;
    const bool rigid = std::holds_alternative<vlx_model::SupportRigid>(sup.kind);
    // A spring support keeps the directions its APPUI blocks beside its
    // stiffness: a rigid support on the same node, in the same frame.
    const bool elastic = std::holds_alternative<vlx_model::SupportElasticDiag>(sup.kind) ||
                         std::holds_alternative<vlx_model::SupportElasticFull>(sup.kind);
    const bool blocks = std::find(sup.blocked.begin(), sup.blocked.end(), true) != sup.blocked.end();
    // Three outcomes: a rigid support writes this call alone, a spring support with blocked
    // directions writes it and then its spring call, and a spring support with none blocked writes
    // only the spring call.
    if (rigid || (elastic && blocks)) {
      s += "m.support(nodes[";
      append_id(s, sup.node);
      s += "], dofs=\"";
      s += dofs_string(sup.blocked);
      s += '"';
      if (skewed) s += ", rot_alpha=", append_py_float(s, *sup.rot_alpha);
      s += ")\n";
      // Only the rigid kind is finished here; an elastic one goes on to its stiffness line.
      if (rigid) continue;
    }
    const std::string node = "nodes[" + id_text(sup.node) + "]";
    const std::string skew = skewed ? ", rot_alpha=" + py_float(*sup.rot_alpha) : std::string();
    if (const auto* d = std::get_if<vlx_model::SupportElasticDiag>(&sup.kind)) {
      s += "m.elastic_support(" + node;
      // A direction without a stiffness is left out of the call, not written as zero.
      for (size_t k = 0; k < 6; ++k)
        if (d->k[k]) s += std::string(", ") + kSpring[k] + "=" + py_float(*d->k[k]);
      s += skew + ")\n";
    } else if (const auto* f = std::get_if<vlx_model::SupportElasticFull>(&sup.kind)) {
      s += "m.elastic_full_support(" + node + ", k=[";
      for (size_t k = 0; k < f->k.size(); ++k) {
        if (k) s += ", ";
        s += py_float(f->k[k]);
      }
      s += "]" + skew + ")\n";
    } else {
      const auto& u = std::get<vlx_model::SupportUnilateral>(sup.kind);
      // The call takes one sign for all its directions: the first one set, or 1.0 when none is.
      // With the first two unset and the third -1, the sign written is -1.0.
      double sign = 1.0;
      for (const auto& v : u.sign)
        if (v) {
          sign = *v;
          break;
        }
      s += "m.unilateral_support(" + node + ", dofs=\"" + dofs_string(sup.blocked) + "\", sign=" + py_float(sign) +
           ")\n";
    }
  }
  s += '\n';
}

// The count printed is of the bars the script builds, not of the deck's.
void write_static_solve(std::string& s, const Model& model, const BuiltIds& built) {
  // Also reached when a fire deck's CHARG matches no load case, since emitted_model then leaves
  // the list empty. No `res` is defined in the script in that case.
  if (model.load_cases.empty()) {
    s += "# No load cases in the deck \xE2\x80\x94 geometry/properties only; nothing to solve.\n";
    return;
  }
  // The displacement printed for each node: dy in a plane model, dz in any other.
  const char* dof = model.option == vlx_model::AnalysisOption::Plane ? "dy" : "dz";
  size_t built_bars = 0;
  for (const auto& b : model.bars) built_bars += built.bar(b.id) ? 1 : 0;
  s += "res = m.solve()\n";
  s += "__vlx_solves__.append((\"static\", res))\n";
  s += "print(\"solved " + id_text(model.load_cases.size()) + " load case(s) over " + id_text(model.nodes.size()) +
       " node(s), " + id_text(built_bars) + " bar(s)\")\n";
  s += "for nid in nodes:\n";
  s += std::string("    print(f\"  node {nid} ") + dof + "=\"+repr(res.node_disp(nodes[nid], \"" + dof + "\", 0)))\n";
}

// The model the script builds: the deck's own, or, when the deck has fire
// scenarios, a copy keeping only the load cases of the last scenario's CHARG.
const Model& emitted_model(const Deck& deck, Model& storage) {
  // Returns a reference either to the deck's own model, which spares a copy, or to `storage`; the
  // caller must keep both alive as long as it uses the result.
  if (deck.incendies.empty()) return deck.model;
  storage = deck.model.clone_without_cases();
  // Only the last scenario counts. With load cases 1, 2, 3 and a last CHARG of 2, the script
  // carries case 2 alone.
  const int64_t charg = deck.incendies.back().charg;
  for (const auto& c : deck.model.load_cases)
    if (c.id == charg) storage.load_cases.push_back(c);
  return storage;
}

// Rough size of the script, so the text grows without repeated copies.
size_t size_hint(const Model& m) {
  // Used only to reserve memory, so a poor estimate costs time or space but never changes the
  // text. 100 nodes, 50 bars, 20 loads and 4 supports give 4096 + 6400 + 5500 + 1920 + 256 = 18172
  // bytes.
  size_t loads = 0;
  for (const auto& c : m.load_cases) loads += c.loads.size();
  return 4096 + 64 * m.nodes.size() + 110 * m.bars.size() + 96 * loads + 64 * m.supports.size();
}

}  // namespace

std::string deck_to_python(const Deck& deck) {
  // Declared at function level because `model` may refer to it until the last section is written.
  Model copy;
  const Model& model = emitted_model(deck, copy);
  std::string s;
  s.reserve(size_hint(model));
  const auto defs = first_by_id(deck.materials);
  // Look-ups by id of the nodes whose coordinates the soil-zone lengths
  // read; the emitted model shares the deck model's bars and nodes.
  std::unordered_map<int64_t, const vlx_model::Node*> nodes;
  // A node shared by several such bars is asked for once, since emplace leaves an existing key
  // alone. With no soil zones the map stays empty and pick_first stops at once.
  for (const auto& b : model.bars)
    if (!b.soil_zones.empty()) nodes.emplace(b.n1, nullptr), nodes.emplace(b.n2, nullptr);
  pick_first(deck.model.nodes, nodes);

  write_header(s, deck);
  s += "m = vantelorix.Model(option=\"";
  s += vlx_model::option_word(model.option);
  s += "\")\n\n";
  // From here the order of the calls is the order in which Python runs the result. Each section
  // uses dictionaries filled by earlier ones: concretes, then mats and secs, then nodes, then
  // bars, which the tendons and soil need.
  write_concretes(s, deck);
  write_materials(s, model, defs);
  write_sections(s, model);
  write_nodes(s, model);
  const BuiltIds built(model);
  write_bars(s, model, built);
  emit_tendons(s, deck, built);
  write_soil(s, model, nodes, built);
  write_supports(s, model, built);
  emit_load_cases(s, model, built);
  write_static_solve(s, model, built);

  // These sections take the whole deck, not `model`, so the narrowing to one load case for a fire
  // deck does not reach them.
  emit_traffic(s, deck);
  emit_combinations(s, deck);
  emit_phasage(s, deck);
  emit_stability_modes(s, deck);
  emit_dynamics(s, deck);
  emit_fire(s, deck);
  emit_views(s, deck);
  return s;
}

}  // namespace vlx_rk5
