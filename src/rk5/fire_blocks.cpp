// Fire blocks of the converter path: FEU, INCENDIE, SECTION (a heated slab
// strip or polygon, also written into the model as a constant section),
// ACIER, ARMATURE and EXPOSITION (lowered at once to an exposure curve).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "rk5/block_header.hpp"
#include "rk5/block_lines.hpp"
#include "rk5/builder.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

// St-Venant torsion constant of a t x b rectangle (t the smaller side):
// (b t^3 / 3) (1 - (192 t / (pi^5 b)) sum over odd n of tanh(n pi b / 2t) / n^5).
double rectangle_torsion(double thickness, double width) {
  const double t = std::min(std::fabs(thickness), std::fabs(width));
  const double b = std::max(std::fabs(thickness), std::fabs(width));
  // A zero side has no torsional stiffness, and returning here avoids dividing by t in the loop
  // and by b in the last line.
  if (t == 0.0) return 0.0;
  const double pi = std::numbers::pi;
  // sum over odd n of tanh(x_n) / n^5 = (31/32) zeta(5) - sum of (1 - tanh(x_n)) / n^5: the
  // second series falls off like exp(-n pi) since x_n = n pi b / 2t >= n pi / 2.
  constexpr double kZeta5 = 1.0369277551433699263;
  double sum = 31.0 / 32.0 * kZeta5;
  for (int n = 1; n < 64; n += 2) {
    const double x = n * pi * b / (2.0 * t);
    // Uses 1 - tanh(x) = 2 / (exp(2x) + 1), which needs no subtraction of nearly equal numbers.
    // For a very elongated rectangle exp overflows to infinity and the term becomes 0, as it
    // should.
    sum -= 2.0 / (std::exp(2.0 * x) + 1.0) / std::pow(static_cast<double>(n), 5);
  }
  // For a square the sum is about 0.9217, so the result is about 0.1406 b^4; for thin strips it
  // approaches b t^3 / 3.
  return b * t * t * t / 3.0 * (1.0 - 192.0 * t / (std::pow(pi, 5) * b) * sum);
}

// Area, iy, iz (about the centroid) of a closed polygon of (y, z) points,
// either winding; zero for fewer than three points or a vanishing area.
struct PolyProps {
  double a = 0, iy = 0, iz = 0;
};

PolyProps polygon_props(const std::vector<std::pair<double, double>>& p) {
  const size_t n = p.size();
  if (n < 3) return {};
  double s2 = 0, cy = 0, cz = 0, my2 = 0, mz2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto [y0, z0] = p[i];
    // The modulo joins the last point to the first, so the outline need not repeat its first
    // point. Repeating it adds an edge of zero length, whose cross term is 0.
    const auto [y1, z1] = p[(i + 1) % n];
    const double cross = y0 * z1 - y1 * z0;
    s2 += cross;
    cy += (y0 + y1) * cross;
    cz += (z0 + z1) * cross;
    my2 += (y0 * y0 + y0 * y1 + y1 * y1) * cross;
    mz2 += (z0 * z0 + z0 * z1 + z1 * z1) * cross;
  }
  const double s = 0.5 * s2;
  // Collinear points enclose no area, and the centroid division below would then blow up.
  if (std::fabs(s) < 1e-15) return {};
  cy /= 6.0 * s;
  cz /= 6.0 * s;
  my2 /= 12.0;
  mz2 /= 12.0;
  // Subtracting s * c^2 moves the second moments from the origin to the centroid. For the unit
  // square with a corner at the origin, my2 is 1/3 and cy is 0.5, giving 1/3 - 1/4 = 1/12.
  // Reversing the winding flips the signs of s and both moments together, which fabs removes. iy
  // comes from the z distances and iz from the y distances.
  return {std::fabs(s), std::fabs(mz2 - s * cz * cz), std::fabs(my2 - s * cy * cy)};
}

constexpr const char* kNoKind =
    "EXPOSITION {} has no recognized exposure type (CN/HC/HCM/TEMP/ADIABATIQUE/LOI_GAZ/LOI_PAROI) -- not lowered";

}  // namespace

// ---- FEU, INCENDIE -----------------------------------------------------------------

BuildStatus Builder::cmd_feu_open(const Toks& args) {
  return open_named_block(*this, args, feu);
}

// Needs an open FEU, since feu is dereferenced without a test. A statement may hold several
// keyword and value pairs; block_value returns the value with the index to continue from, and a
// repeated keyword overwrites the earlier value.
BuildStatus Builder::process_feu_line(const Toks& stmt) {
  if (stmt.is_word(0, "fin")) {
    feux.push_back(std::move(*feu));
    // Moving out of an optional leaves it engaged, so the reset is what marks the block as closed.
    feu.reset();
    return Unit{};
  }
  const BlockName block{"feu", feu->id};
  size_t i = 0;
  while (i < stmt.size()) {
    const bool temp = stmt.is_word(i, "temp");
    if (!temp && !stmt.is_word(i, "duree")) return Err{unread_token(stmt, i, block, "it reads TEMP and DUREE")};
    VLX_TRY(v, block_value(*this, stmt, i + 1, block, temp ? "temp" : "duree"));
    if (temp) feu->temp = v.first;
    else feu->duree = v.first;
    i = v.second;
  }
  return Unit{};
}

BuildStatus Builder::cmd_incendie_open(const Toks& args) {
  // The id is read before incendie is assigned, so a failed expression leaves the builder's
  // current state as it was.
  VLX_TRY(n, take_expr(args, 0));
  IncendieAccum acc;
  acc.id = to_i64_rounded(n.first);
  incendie = acc;
  return Unit{};
}

BuildStatus Builder::process_incendie_line(const Toks& stmt) {
  if (stmt.is_word(0, "fin")) {
    // An INCENDIE is kept when both its FEU and its CHARG were given; otherwise it is dropped at
    // FIN without a note.
    if (incendie->feu && incendie->charg) incendies.push_back(IncendieDef{incendie->id, *incendie->feu, *incendie->charg});
    incendie.reset();
    return Unit{};
  }
  const BlockName block{"incendie", incendie->id};
  size_t i = 0;
  while (i < stmt.size()) {
    const bool is_feu = stmt.is_word(i, "feu");
    if (!is_feu && !stmt.is_word(i, "charg")) return Err{unread_token(stmt, i, block, "it reads FEU and CHARG")};
    VLX_TRY(v, block_value(*this, stmt, i + 1, block, is_feu ? "feu" : "charg"));
    (is_feu ? incendie->feu : incendie->charg) = to_i64_rounded(v.first);
    i = v.second;
  }
  return Unit{};
}

// ---- SECTION -----------------------------------------------------------------------

BuildStatus Builder::cmd_section_open(const Toks& args) {
  return open_named_block(*this, args, section);
}

BuildStatus Builder::process_section_line(const Toks& stmt) {
  if (stmt.is_word(0, "fin")) {
    flush_section();
    return Unit{};
  }
  SectionAccum& acc = *section;
  const BlockName block{"section", acc.id};
  constexpr std::string_view reads =
      "it reads DALLE, PERIMETRE, EPAISSEUR, LARGEUR, MAILLE, MATERIAU, SUP, INF and the rows Y y Z z [EXPOSITION n]";
  size_t i = 0;
  while (i < stmt.size()) {
    if (stmt.kind(i) != Tok::Ident) return Err{unread_token(stmt, i, block, reads)};
    const std::string w = lower_word(stmt.text(i));
    if (w == "dalle" || w == "perimetre") {
      // The later of DALLE, PERIMETRE or a point row decides the shape, because each sets this
      // flag.
      acc.perimeter = w == "perimetre";
      ++i;
    } else if (w == "epaisseur" || w == "largeur" || w == "maille") {
      VLX_TRY(v, block_value(*this, stmt, i + 1, block, w));
      if (w == "epaisseur") acc.thickness = v.first;
      else if (w == "largeur") acc.width = v.first;
      else acc.maille = v.first;
      i = v.second;
    } else if (w == "materiau" || w == "sup" || w == "inf") {
      VLX_TRY(v, block_value(*this, stmt, i + 1, block, w));
      const int64_t id = to_i64_rounded(v.first);
      if (w == "materiau") acc.materiau = id;
      else if (w == "sup") acc.sup = id;
      else acc.inf = id;
      i = v.second;
    } else if (w == "y") {
      VLX_TRY(y, block_value(*this, stmt, i + 1, block, "y"));
      const size_t zk = y.second;
      // Checks for the word and for something after it, so that block_value is not asked to read
      // past the end of the statement.
      if (!stmt.is_word(zk, "z") || zk + 1 >= stmt.size())
        return Err{BuildError::malformed("section", "PERIMETRE point row needs 'z <expr>' after 'y <expr>'")};
      VLX_TRY(z, block_value(*this, stmt, zk + 1, block, "z"));
      i = z.second;
      // A point without EXPOSITION gets exposure id 0.
      int64_t exposure = 0;
      if (stmt.is_word(i, "exposition")) {
        VLX_TRY(e, block_value(*this, stmt, i + 1, block, "exposition"));
        exposure = to_i64_rounded(e.first);
        i = e.second;
      }
      // A point row implies a perimeter even without the keyword. Both vectors grow together here,
      // so exposures[k] belongs to points[k]; keep the two pushes paired.
      acc.perimeter = true;
      acc.points.emplace_back(y.first, z.first);
      acc.exposures.push_back(exposure);
    } else {
      return Err{unread_token(stmt, i, block, reads)};
    }
  }
  return Unit{};
}

// Turns the open SECTION into two records under one id: a constant section in the model and a fire
// section holding geometry and exposures. With no section open it does nothing, so calling it
// twice is harmless.
void Builder::flush_section() {
  if (!section) return;
  SectionAccum acc = std::move(*section);
  // The block is closed before the work starts; acc now owns its data.
  section.reset();
  vlx_model::Props p;
  FireSectionDef def;
  def.id = acc.id;
  def.name = acc.name;
  def.maille = acc.maille;
  def.materiau = acc.materiau;
  if (!acc.perimeter) {
    // The thickness t lies along y and the width b along z. With t = 0.2 and b = 1, sx is 0.2, iz
    // is 0.2 * 0.04 / 12 = 0.000667 and iy is 0.2 / 12 = 0.0167. A missing thickness counts as 1.
    const double t = acc.thickness.value_or(1.0), b = acc.width;
    p.sx = std::fabs(t) * std::fabs(b);
    p.iz = p.sx * t * t / 12.0;
    p.iy = p.sx * b * b / 12.0;
    p.ix = rectangle_torsion(t, b);
    def.geometry = FireSlab{t, b};
    // A face without SUP or INF gets exposure id 0.
    def.exposure = FireFaces{acc.sup.value_or(0), acc.inf.value_or(0)};
  } else {
    // The properties must be computed before the points are moved into def.geometry below.
    const PolyProps pp = polygon_props(acc.points);
    p.sx = pp.a;
    p.iy = pp.iy;
    p.iz = pp.iz;
    // The classical estimate A^4 / (4 pi^2 Ip): exact for an ellipse.
    const double ip = pp.iy + pp.iz;
    // For a circle of radius r, the area pi r^2 and Ip = pi r^4 / 2 give pi r^4 / 2, the exact
    // torsion constant. A degenerate polygon has Ip = 0 and would divide by zero.
    p.ix = ip == 0.0 ? 0.0 : std::pow(pp.a, 4) / (4.0 * std::numbers::pi * std::numbers::pi * ip);
    def.geometry = FirePerimeter{std::move(acc.points)};
    def.exposure = FireEdges{std::move(acc.exposures)};
  }
  // Fills zero properties according to the analysis option. Plane takes iy from iz and gives ix a
  // small value; Grill takes iz from iy, or a small value when iy is zero too. Nonzero values are
  // left as computed.
  if (model.option == vlx_model::AnalysisOption::Plane) {
    if (p.iy == 0.0) p.iy = p.iz;
    if (p.ix == 0.0) p.ix = 1e-6;
  } else if (model.option == vlx_model::AnalysisOption::Grill) {
    if (p.iz == 0.0) p.iz = p.iy != 0.0 ? p.iy : 1e-6;
  }
  // A section CARA created under this id keeps its bars under a new id.
  move_cara_section(acc.id);
  // The CARA section must have been moved to its new id by now, or this erase would remove it
  // while bars still refer to it. Erasing before the push leaves one section with this id in the
  // model.
  std::erase_if(model.sections, [&](const vlx_model::Section& s) { return s.id == acc.id; });
  vlx_model::Section s;
  s.id = acc.id;
  s.name = std::move(acc.name);
  s.kind = vlx_model::SectionConstant{p};
  model.sections.push_back(std::move(s));
  fire_sections.push_back(std::move(def));
}

// ---- ACIER, ARMATURE ---------------------------------------------------------------

BuildStatus Builder::cmd_acier_open(const Toks& args) {
  return open_named_block(*this, args, acier);
}

BuildStatus Builder::process_acier_line(const Toks& stmt) {
  if (stmt.is_word(0, "fin")) {
    aciers.push_back(std::move(*acier));
    acier.reset();
    return Unit{};
  }
  AcierDef& d = *acier;
  const BlockName block{"acier", d.id};
  constexpr std::string_view reads = "it reads E, FYK, SECTION, DIAMETRE with a value and LAMINE [FROID|CHAUD]";
  size_t i = 0;
  while (i < stmt.size()) {
    if (stmt.is_word(i, "lamine")) {
      // LAMINE takes no value. FROID selects the cold class, while CHAUD or no qualifier selects
      // the hot one; two tokens are consumed when a qualifier is present and one otherwise.
      const bool cold = stmt.is_word(i + 1, "froid");
      d.klass = cold ? "N_cold" : "N_hot";
      i += cold || stmt.is_word(i + 1, "chaud") ? 2 : 1;
      continue;
    }
    const std::string w = stmt.kind(i) == Tok::Ident ? lower_word(stmt.text(i)) : std::string();
    if (w != "e" && w != "fyk" && w != "section" && w != "diametre") return Err{unread_token(stmt, i, block, reads)};
    VLX_TRY(v, block_value(*this, stmt, i + 1, block, w));
    if (w == "e") d.e = v.first;
    else if (w == "fyk") d.fyk = v.first;
    else if (w == "section") d.section = v.first;
    else if (d.section == 0.0) d.section = std::numbers::pi / 4.0 * v.first * v.first;
    i = v.second;
  }
  return Unit{};
}

BuildStatus Builder::cmd_armature_open(const Toks& args) {
  return open_named_block(*this, args, armature);
}

BuildStatus Builder::process_armature_line(const Toks& stmt) {
  if (stmt.is_word(0, "fin")) {
    armatures.push_back(std::move(*armature));
    armature.reset();
    return Unit{};
  }
  // Each statement builds at most one row, so a second ACIER in the same statement replaces the
  // first.
  ArmatureRow row;
  bool has_acier = false;
  const BlockName block{"armature", armature->id};
  constexpr std::string_view reads = "its rows read ACIER, NOMBRE with a value and ENROBAGE [SUP|INF] with a value";
  size_t i = 0;
  while (i < stmt.size()) {
    if (stmt.is_word(i, "enrobage")) {
      // ENROBAGE without SUP or INF means the lower face; the value then starts one token earlier.
      row.inf = !stmt.is_word(i + 1, "sup");
      const size_t at = stmt.is_word(i + 1, "sup") || stmt.is_word(i + 1, "inf") ? i + 2 : i + 1;
      VLX_TRY(v, block_value(*this, stmt, at, block, "enrobage"));
      row.enrobage = v.first;
      i = v.second;
    } else if (stmt.is_word(i, "acier") || stmt.is_word(i, "nombre")) {
      const bool is_acier = stmt.is_word(i, "acier");
      VLX_TRY(v, block_value(*this, stmt, i + 1, block, is_acier ? "acier" : "nombre"));
      if (is_acier) row.acier = to_i64_rounded(v.first), has_acier = true;
      else row.nombre = to_i64_rounded(v.first);
      i = v.second;
    } else {
      return Err{unread_token(stmt, i, block, reads)};
    }
  }
  // An empty statement passes and adds nothing, but a statement with content must name its steel.
  // The check runs after the loop because ACIER may stand anywhere in the row.
  if (!stmt.empty() && !has_acier) return Err{block_error(block, "a row without its ACIER (the steel it is of)")};
  if (has_acier) armature->rows.push_back(row);
  return Unit{};
}

// ---- EXPOSITION --------------------------------------------------------------------

BuildStatus Builder::scan_exposition_row(const Toks& toks, size_t i) {
  ExpositionAccum& acc = *exposition;
  const BlockName block{"exposition", acc.id};
  constexpr std::string_view reads =
      "it reads CN, HC, HCM, TEMP t, LOI_GAZ, LOI_PAROI, ADIABATIQUE, PROTECTION r and rows of a time and a "
      "temperature";
  while (i < toks.size()) {
    if (toks.kind(i) == Tok::Number) {
      VLX_TRY(t, block_value(*this, toks, i, block, "time"));
      i = t.second;
      // A time must be followed by something that can start a value; a keyword there would
      // otherwise be taken for the temperature.
      if (i >= toks.size() || toks.kind(i) == Tok::Ident)
        return Err{block_error(block, "a row of a time without its temperature")};
      VLX_TRY(g, block_value(*this, toks, i, block, "temperature"));
      acc.rows.emplace_back(t.first, g.first);
      i = g.second;
      continue;
    }
    if (toks.kind(i) != Tok::Ident) return Err{unread_token(toks, i, block, reads)};
    const std::string w = lower_word(toks.text(i));
    if (w == "temp" || w == "protection") {
      VLX_TRY(v, block_value(*this, toks, i + 1, block, w));
      // kind is the case number that finalize_exposition switches on: 0 to 2 for CN, HC and HCM, 3
      // for TEMP and 4 for a table. The last such keyword wins. Rows do not set a kind by
      // themselves.
      if (w == "temp") acc.temp = v.first, acc.kind = 3;
      else acc.protection = v.first;
      i = v.second;
      continue;
    }
    if (w == "cn") acc.kind = 0;
    else if (w == "hc") acc.kind = 1;
    else if (w == "hcm") acc.kind = 2;
    else if (w == "loi_gaz" || w == "loi_paroi") acc.kind = 4;
    else if (w == "adiabatique" || w == "adiabatic") acc.adiabatic = true;
    else if (w != "fin") return Err{unread_token(toks, i, block, reads)};
    ++i;
  }
  return Unit{};
}

BuildStatus Builder::cmd_exposition_open(const Toks& args) {
  const size_t at = args.is_word(0, "feu") ? 1 : 0;
  VLX_TRY(n, take_expr(args, at));
  ExpositionAccum acc;
  acc.id = to_i64_rounded(n.first);
  // Has to be assigned before the scan, which writes into *exposition.
  exposition = std::move(acc);
  VLX_TRY(scanned, scan_exposition_row(args, n.second));
  (void)scanned;
  bool fin = false;
  for (size_t k = n.second; k < args.size(); ++k) fin = fin || args.is_word(k, "fin");
  // A curve fully described on the opening line is finished at once, without waiting for FIN.
  // LOI_GAZ and LOI_PAROI have kind 4 and stay open for their rows, unless FIN stands on the same
  // line.
  if (fin || exposition->adiabatic || exposition->kind <= 3) finalize_exposition();
  return Unit{};
}

BuildStatus Builder::process_exposition_line(const Toks& stmt) {
  if (stmt.is_word(0, "fin")) {
    finalize_exposition();
    return Unit{};
  }
  return scan_exposition_row(stmt, 0);
}

void Builder::finalize_exposition() {
  if (!exposition) return;
  ExpositionAccum acc = std::move(*exposition);
  // Closing the block first means that each early return below also leaves no exposition open.
  exposition.reset();
  using vlx_fire::curves::ExposureCurve;
  if (acc.adiabatic) {
    // An adiabatic exposure keeps its id alone; kind, rows and protection are not carried over.
    fire_defs.emplace_back(ExpositionAdiabatic{acc.id});
    return;
  }
  ExpositionCurve c;
  c.id = acc.id;
  switch (acc.kind) {
    case 0: c.exposure = ExposureCurve::standard(); break;
    case 1: c.exposure = ExposureCurve::hydrocarbon(); break;
    case 2: c.exposure = ExposureCurve::modified_hydrocarbon(); break;
    case 3: {
      // TEMP without a stored value counts as 0. When the curve is refused, a note is recorded and
      // no definition is added, so the build goes on without this exposure.
      auto curve = ExposureCurve::constant(acc.temp.value_or(0.0));
      if (!curve.ok()) {
        record_note(*this, vlx_text::format("EXPOSITION {} TEMP ignored -- {}", acc.id, curve.error().message()));
        return;
      }
      c.exposure = std::move(curve).value();
      break;
    }
    case 4: {
      // The rows are moved into the table here, so acc.rows must not be used afterwards.
      auto curve = ExposureCurve::table(std::move(acc.rows), 50.0);
      if (!curve.ok()) {
        record_note(*this, vlx_text::format("EXPOSITION {} LOI_GAZ/LOI_PAROI table ignored -- {}", acc.id,
                                            curve.error().message()));
        return;
      }
      c.exposure = std::move(curve).value();
      break;
    }
    default: record_note(*this, vlx_text::format(kNoKind, acc.id)); return;
  }
  // A protection that is absent, negative or not finite becomes 0.
  c.protection = acc.protection && std::isfinite(*acc.protection) && *acc.protection >= 0.0 ? *acc.protection : 0.0;
  fire_defs.emplace_back(std::move(c));
}

}  // namespace vlx_rk5
