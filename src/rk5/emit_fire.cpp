// EXEC INCENDIE of a converted deck.  For each fire section a heated bar uses:
// its fibre mesh (a slab as a strip of fibres through the thickness, a
// perimeter meshed counter-clockwise), the exposure of each edge, the hot
// concrete of its MATERIAU, the thermal history over the fire's duration and
// the reinforcement fibres at the temperature of their depth.  Then the heated
// bars, named through `bars` (the ids the script's model gave them), and one
// structural fire solve of the model.
#include "rk5/emit_fire.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"
#include "rk5/emit_sections.hpp"

namespace vlx_rk5 {

namespace {

int64_t exposition_id(const ExpositionDef& d) {
  return std::visit([](const auto& x) { return x.id; }, d);
}

// Python helper that gives a bar the temperature of the fibre nearest in y, ignoring z. On a tie
// the earlier fibre wins, and an empty temperature list gives 20.0. It must be in the script
// before the lines that rebars writes.
constexpr const char* kTempAtY =
    "def _temp_at_y(germs, temps, y):\n"
    "    best = temps[0] if temps else 20.0\n"
    "    bd = None\n"
    "    for (gy, _gz), t in zip(germs, temps):\n"
    "        d = abs(gy - y)\n"
    "        if bd is None or d < bd:\n"
    "            bd = d; best = t\n"
    "    return best\n";

// Holds what the fire sections of one script share: lookups by id and the sets of materials and
// steels already written. `deck` must stay the first member, since the maps after it are
// initialised from it. The maps point into the deck, which has to outlive this object.
struct FireEmitter {
  const Deck& deck;
  std::unordered_map<int64_t, const FireSectionDef*> sections = first_by_id(deck.fire_sections);
  std::unordered_map<int64_t, const MaterialDef*> materials = first_by_id(deck.materials);
  std::unordered_map<int64_t, const ArmatureDef*> armatures = first_by_id(deck.armatures);
  std::unordered_map<int64_t, const AcierDef*> aciers = first_by_id(deck.aciers);
  std::unordered_set<int64_t> materials_written, steels_written;
  // emit_fire overwrites these before the first section is written; they stand when no fire record
  // matches the run.
  double t0 = 20.0, duration = 0.0;

  // Writes the `_fmat_` variable of a material once, however many sections share it. An unknown id
  // still gets one, built from the defaults, because section() names it in any case.
  void material(std::string& s, int64_t mid) {
    if (!materials_written.insert(mid).second) return;
    const MaterialDef* d = find_in(materials, mid);
    std::string aggregate = "siliceous";
    double moisture = 1.5, rho = 2500.0, fck = 0.0;
    if (d) {
      if (d->aggregate) aggregate = *d->aggregate;
      // The deck value is a fraction and the script wants percent, held between 0 and 3: 0.015
      // becomes 1.5, and 0.05 becomes 5 and is cut to 3.
      if (d->moisture_pct) moisture = std::clamp(100.0 * *d->moisture_pct, 0.0, 3.0);
      if (d->rho_fire) rho = *d->rho_fire;
      fck = d->fck;
    }
    // A missing, zero or negative fck falls back to 30, for which the fourth argument below is 1.5
    // * 30 / 0.0025 = 18000.
    const double f = fck > 0.0 ? fck : 30.0;
    s += "_fmat_" + name_id(mid) + " = vantelorix.fire_material(\"" + py_string_body(aggregate) + "\", " +
         py_float(moisture) + ", " + py_float(rho) + ", " + py_float(1.5 * f / 0.0025) + ", " + py_float(f) + ")\n";
  }

  // Writes two parallel lists with one item per edge, in edge order. An unknown id still adds a
  // None and a 0.0, so the positions stay aligned with the polygon's edges.
  void exposures(std::string& s, const std::string& k, const std::vector<int64_t>& ids) const {
    std::string curves, res;
    for (size_t i = 0; i < ids.size(); ++i) {
      const auto [text, r] = fire_exposure_py(deck.fire_defs, ids[i]);
      if (i) curves += ", ", res += ", ";
      curves += text;
      res += py_float(r);
    }
    s += "_curv_" + k + " = [" + curves + "]\n";
    s += "_res_" + k + " = [" + res + "]\n";
  }

  // Here y runs through the thickness and z along the width, both centred on zero. rebars() places
  // its bars in the same axes.
  void slab(std::string& s, const std::string& k, const FireSectionDef& d, const FireSlab& g) const {
    s += "_ep_" + k + " = " + py_float(g.thickness) + "; _wd_" + k + " = " + py_float(g.width) + "; _ml_" + k +
         " = " + py_float(d.maille) + "\n";
    const std::string ep = "_ep_" + k, wd = "_wd_" + k;
    // The corners run counter-clockwise, so edge 1 is the face at y = +thickness/2 and edge 3 the
    // face at y = -thickness/2. The exposure lists below depend on this order.
    s += "_poly_" + k + " = [(-" + ep + "/2, -" + wd + "/2), (" + ep + "/2, -" + wd + "/2), (" + ep + "/2, " + wd +
         "/2), (-" + ep + "/2, " + wd + "/2)]\n";
    // At least two layers are kept however coarse the mesh size is. A thickness of 0.2 with a size
    // of 0.025 gives 8.
    s += "_ny_" + k + " = max(2, int(round(" + ep + "/_ml_" + k + ")))\n";
    s += "_nz_" + k + " = 2\n";
    // Each point is the centre of its cell: with thickness 0.2 and 8 layers the first y is -0.1 +
    // 0.5 * 0.025 = -0.0875. The two cells across the width sit at plus and minus a quarter of it.
    s += "_germs_" + k + " = [(-" + ep + "/2 + (a+0.5)*" + ep + "/_ny_" + k + ", -" + wd + "/2 + (b+0.5)*" + wd +
         "/_nz_" + k + ") for a in range(_ny_" + k + ") for b in range(_nz_" + k + ")]\n";
    s += "_mesh_" + k + " = vantelorix.fiber_mesh(_poly_" + k + ", _germs_" + k + ", 0.0)\n";
    const auto* faces = std::get_if<FireFaces>(&d.exposure);
    // Without face exposures id 0 is looked up, which gives an unheated face unless the deck
    // defines an EXPOSITION 0.
    const auto [cs, rs] = fire_exposure_py(deck.fire_defs, faces ? faces->sup : 0);
    const auto [ci, ri] = fire_exposure_py(deck.fire_defs, faces ? faces->inf : 0);
    // Only edges 1 and 3 are heated, `sup` and `inf` in that order. The two ends of the strip stay
    // adiabatic, so heat enters through the thickness alone.
    s += "_curv_" + k + " = [None, " + cs + ", None, " + ci + "]\n";
    s += "_res_" + k + " = [0.0, " + py_float(rs) + ", 0.0, " + py_float(ri) + "]\n";
  }

  void perimeter(std::string& s, const std::string& k, const FireSectionDef& d, const FirePerimeter& g) const {
    // A copy, because the points may have to be reversed and the deck is const.
    auto pts = g.points;
    const size_t n = pts.size();
    std::vector<int64_t> edges;
    if (const auto* e = std::get_if<FireEdges>(&d.exposure)) edges = e->exposures;
    else edges.assign(n, 0);
    // Twice the signed area, negative for clockwise points: the unit square (0,0), (0,1), (1,1),
    // (1,0) gives -2.
    double area2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const auto& a = pts[i];
      const auto& b = pts[(i + 1) % n];
      area2 += a.first * b.second - b.first * a.second;
    }
    if (area2 < 0.0) {
      // Reversed, edge j runs from old point n-1-j to old point n-2-j: it is
      // the old edge n-2-j, so the exposure list turns with the points and
      // its first item (the old last edge) becomes the new last edge.
      std::reverse(pts.begin(), pts.end());
      std::reverse(edges.begin(), edges.end());
      // Exposures [10, 20, 30, 40] become [40, 30, 20, 10] when reversed and [30, 20, 10, 40]
      // here. The test for empty is needed because begin() + 1 is not valid on an empty vector.
      if (!edges.empty()) std::rotate(edges.begin(), edges.begin() + 1, edges.end());
    }
    s += "_poly_" + k + " = [";
    double ymin = 0, ymax = 0, zmin = 0, zmax = 0;
    for (size_t i = 0; i < n; ++i) {
      const auto [y, z] = pts[i];
      if (i) s += ", ";
      s += "(" + py_float(y) + ", " + py_float(z) + ")";
      if (i == 0 || y < ymin) ymin = y;
      if (i == 0 || y > ymax) ymax = y;
      if (i == 0 || z < zmin) zmin = z;
      if (i == 0 || z > zmax) zmax = z;
    }
    s += "]\n";
    const double diag = std::sqrt((ymax - ymin) * (ymax - ymin) + (zmax - zmin) * (zmax - zmin));
    // The spacing never drops below 1/80 of the bounding box diagonal, which limits the number of
    // fibres. A 0.3 by 0.4 section has a diagonal of 0.5, so a size of 0.005 is raised to 0.00625.
    const double spacing = std::fmax(d.maille, diag / 80.0);  // the other one when either is NaN
    s += "_mesh_" + k + " = vantelorix.fire_section_mesh(_poly_" + k + ", " + py_float(spacing) + ", " +
         py_float(0.25 * spacing) + ")\n";
    exposures(s, k, edges);
  }

  // Relies on section() having written the mesh, the final temperatures and an empty `_reb_` list.
  // With no armature, or an unknown one, that list simply stays empty.
  void rebars(std::string& s, const std::string& k, const FireSectionDef& d, const FireSlab& g) {
    const ArmatureDef* arm = d.armature ? find_in(armatures, *d.armature) : nullptr;
    if (!arm) return;
    s += "_grm_" + k + " = _mesh_" + k + ".germs()\n";
    for (const ArmatureRow& row : arm->rows) {
      const AcierDef* a = find_in(aciers, row.acier);
      if (!a) continue;
      const std::string aid = name_id(a->id);
      if (steels_written.insert(a->id).second)
        s += "_steel_" + aid + " = vantelorix.steel_fire_reinforcing(" + py_float(a->e) + ", " + py_float(a->fyk) +
             ", \"" + py_string_body(a->klass) + "\")\n";
      // The cover is measured from the face the row belongs to: with thickness 0.2 and cover 0.03,
      // a lower row lies at -0.07 and an upper one at 0.07.
      const double y = row.inf ? row.enrobage - g.thickness / 2.0 : g.thickness / 2.0 - row.enrobage;
      s += "_yy = " + py_float(y) + "; _tt = _temp_at_y(_grm_" + k + ", _temps_" + k + ", _yy)\n";
      const int64_t nb = row.nombre;
      for (int64_t i = 0; i < (nb < 2 ? 1 : nb); ++i) {
        // Bars spread evenly over the middle 80 % of the width: five bars in a width of 1 lie at
        // -0.4, -0.2, 0, 0.2 and 0.4. A count below 2 gives one bar at the centre, which also
        // avoids dividing by nb - 1 = 0.
        const double z = nb < 2 ? 0.0
                                : -0.4 * g.width + static_cast<double>(i) * 0.8 * g.width / static_cast<double>(nb - 1);
        s += "_reb_" + k + ".append(vantelorix.rebar_fiber(_yy, " + py_float(z) + ", " + py_float(a->section) +
             ", _steel_" + aid + ", _tt))\n";
      }
    }
  }

  // The order matters to the script: material, mesh and exposures come first, then the thermal
  // history that reads them, then the bars that read its final temperatures.
  void section(std::string& s, const FireSectionDef& d) {
    const std::string k = name_id(d.id);
    const std::string m = name_id(d.materiau);
    material(s, d.materiau);
    if (const auto* g = std::get_if<FireSlab>(&d.geometry)) slab(s, k, d, *g);
    else perimeter(s, k, d, std::get<FirePerimeter>(d.geometry));
    const MaterialDef* md = find_in(materials, d.materiau);
    const double eps = md && md->emissivity ? *md->emissivity : 0.7;
    s += "_hist_" + k + " = vantelorix.fire_thermal_history(_mesh_" + k + ", _fmat_" + m + ", _curv_" + k +
         ", _res_" + k + ", " + py_float(eps) + ", " + py_float(t0) + ", " + py_float(duration) + ", 48)\n";
    s += "__vlx_solves__.append((\"thermal_history\", _hist_" + k + "))\n";
    s += "_temps_" + k + " = _hist_" + k + ".final_temps()\n";
    s += "print(\"section " + id_text(d.id) + " thermal: {} steps, dt={:.4g} s, Tmax={:.1f} C\".format(_hist_" + k +
         ".n_steps, _hist_" + k + ".dt, max(_temps_" + k + ")))\n";
    // Written for perimeter sections too, because each fire_bar call names this list.
    s += "_reb_" + k + " = []\n";
    if (const auto* g = std::get_if<FireSlab>(&d.geometry)) rebars(s, k, d, *g);
  }
};

}  // namespace

std::pair<std::string, double> fire_exposure_py(const std::vector<ExpositionDef>& expositions, int64_t id) {
  using Kind = vlx_fire::curves::ExposureCurve::Kind;
  for (const ExpositionDef& d : expositions) {
    // The first record with the id decides; a match that is not a curve returns as adiabatic
    // without looking further.
    if (exposition_id(d) != id) continue;
    const auto* c = std::get_if<ExpositionCurve>(&d);
    if (!c) return {"None", 0.0};
    const auto& e = c->exposure;
    switch (e.kind) {
      case Kind::Standard: return {"vantelorix.exposure_curve_standard()", c->protection};
      case Kind::External: return {"vantelorix.exposure_curve_external()", c->protection};
      case Kind::Hydrocarbon: return {"vantelorix.exposure_curve_hydrocarbon()", c->protection};
      case Kind::ModifiedHydrocarbon: return {"vantelorix.exposure_curve_modified_hydrocarbon()", c->protection};
      case Kind::Constant: return {"vantelorix.exposure_curve_constant(" + py_float(e.t_const_c) + ")", c->protection};
      case Kind::Table: {
        std::string knots;
        for (size_t i = 0; i < e.knots.size(); ++i) {
          if (i) knots += ", ";
          knots += "(" + py_float(e.knots[i].first) + ", " + py_float(e.knots[i].second) + ")";
        }
        return {"vantelorix.exposure_curve_table([" + knots + "], " + py_float(e.alpha_c) + ")", c->protection};
      }
    }
    return {"None", 0.0};
  }
  return {"None", 0.0};
}

void emit_fire(std::string& s, const Deck& deck) {
  if (deck.incendies.empty() || deck.section_links.empty()) return;
  // Only the last EXEC INCENDIE of the deck is converted.
  const IncendieDef& inc = deck.incendies.back();
  FireEmitter fe{.deck = deck, .materials_written = {}, .steels_written = {}};
  for (const FeuDef& f : deck.feux)
    if (f.id == inc.feu) {
      fe.t0 = f.temp.value_or(20.0);
      fe.duration = f.duree;
      break;
    }
  // Each section is written once, in order of first use: links (1,7), (2,7), (3,4) give sections 7
  // and 4.
  std::vector<int64_t> order;
  std::unordered_set<int64_t> seen;
  for (const auto& link : deck.section_links)
    if (seen.insert(link.second).second) order.push_back(link.second);

  s += "\n# ===== EXEC INCENDIE " + id_text(inc.id) + " -- transient thermal (" +
       py_float(std::nearbyint(fe.duration)) + " min) + fire_solve (manual ch.12) =====\n";
  s += kTempAtY;
  // An undefined section is passed over here; the bars that use it get their NOTE in the loop
  // below.
  for (int64_t k : order)
    if (const FireSectionDef* d = find_in(fe.sections, k)) fe.section(s, *d);

  s += "_firebars = []\n";
  const BuiltIds built(deck.model);
  for (const auto& [bar, k] : deck.section_links) {
    // Bars the model leaves out have no entry in the script's `bars`, so indexing it would stop
    // the script with a KeyError.
    if (!built.bar(bar)) {
      s += left_out_note("heated bar " + id_text(bar), "bar", bar);
      continue;
    }
    const FireSectionDef* d = find_in(fe.sections, k);
    if (!d) {
      s += "# NOTE: heated bar " + id_text(bar) + " uses fire SECTION " + id_text(k) +
           ", which the deck does not define -- bar left out of the fire solve.\n";
      continue;
    }
    const std::string kk = name_id(k);
    s += "_firebars.append(vantelorix.fire_bar(bars[" + id_text(bar) + "], _mesh_" + kk + ", _fmat_" + name_id(d->materiau) +
         ", _temps_" + kk + ", _reb_" + kk + "))\n";
  }
  s += "_fopts = vantelorix.newton_options(periode=1, max_iterations=400)\n";
  s += "fire_res = vantelorix.fire_solve(m, _firebars, _fopts)\n";
  s += "__vlx_solves__.append((\"fire\", fire_res))\n";
  s += "print(\"fire_solve: {} iterations over {} heated bar(s)\".format(fire_res.iterations, fire_res.num_bars))\n";
}

}  // namespace vlx_rk5
