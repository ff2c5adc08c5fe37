// Lowering of the deck records into the structural model: every word gets
// its meaning here (option, section kinds, releases, fixed DOFs, load types,
// frames).  Reference integrity, duplicate ids and value ranges are left to
// the model check that every analysis runs first.
#include <utility>

#include "io/deck_records.hpp"
#include "model/end_offset.hpp"
#include "model/printed.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vlx_io {

using namespace vlx_model;
using vlx_base::Err;
using vlx_text::format;

namespace {

// ASCII letters lower-cased, nothing else changed or trimmed.
std::string lower_word(std::string_view w) {
  // Bytes of a multi-byte UTF-8 character lie outside A to Z and pass unchanged. "Var_Lin" becomes
  // "var_lin", while " grill" keeps its blank and is later refused. Messages built from the result
  // quote the lowered word, not the one written.
  std::string s(w);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Absent sx, ix, iy and iz become 0. The other properties are handed on as they were read, so the
// model can still tell an absent one from a written 0.
Props lower_props(const PropsDto& p) {
  Props q;
  q.sx = p.sx.value_or(0.0);
  q.sy = p.sy;
  q.sz = p.sz;
  q.ix = p.ix.value_or(0.0);
  q.iy = p.iy.value_or(0.0);
  q.iz = p.iz.value_or(0.0);
  q.ipol = p.ipol;
  q.vy = p.vy;
  q.wy = p.wy;
  q.vz = p.vz;
  q.wz = p.wz;
  q.exty = p.exty;
  q.extz = p.extz;
  return q;
}

// An empty optional passes, and so do an empty sequence and an empty mapping; any other shape
// makes ModelDto::lower refuse the deck.
bool free_passes(const std::optional<FreeShape>& v) {
  return !v || *v == FreeShape::EmptySequence || *v == FreeShape::EmptyMapping;
}

std::string comb_env_text(const char* key) {
  return format(
      "`{}` is present in the YAML deck but the YAML front-end does not lower declarative COMB/ENV (use the "
      "programmatic API or a legacy deck); remove the block or leave it empty",
      key);
}

// The VAR LIN axis: the first character as written, 'y' when absent or
// empty.  The model holds one byte (U+0000 to U+00FF); a character beyond
// it cannot be held and is refused with the model check's own text.
vlx_base::Result<char, IoError> lower_axis(Id section, const std::optional<std::string>& axis) {
  // The empty text is caught here, before a code point is read from position 0.
  if (!axis || axis->empty()) return 'y';
  size_t i = 0;
  const char32_t c = vlx_text::next_code_point(*axis, i);
  // The limit is the byte, not the letters y and z: U+00E9 (233) is let through and left to the
  // model check, while U+20AC (8364) would lose its upper bits in the cast below and is refused
  // here.
  if (c > 0xff)
    return Err{IoError::model(format("section {} VAR LIN axis {} (must be 'y' or 'z')", section, printed_char(c)))};
  // Going through unsigned char keeps the byte pattern for values from 128 to 255, where plain
  // char may be signed.
  return static_cast<char>(static_cast<unsigned char>(c));
}

// The kind picks the property blocks that are read. Blocks belonging to another kind are ignored
// rather than refused, so a constant section may carry props_or without effect. The presence tests
// come before the dereferences and report the first block missing.
vlx_base::Result<Section, IoError> lower_section(SectionDto&& s) {
  Section out;
  out.id = s.id;
  out.name = std::move(s.name);
  const std::string kind = lower_word(s.kind);
  if (kind == "constant") {
    if (!s.props) return Err{IoError::model(format("section {} constant requires props", s.id))};
    out.kind = SectionConstant{lower_props(*s.props)};
  } else if (kind == "var_lin") {
    if (!s.props_or) return Err{IoError::model(format("section {} var_lin requires props_or", s.id))};
    if (!s.props_ex) return Err{IoError::model(format("section {} var_lin requires props_ex", s.id))};
    // The axis is looked at for var_lin alone, so an odd axis on another kind raises no error
    // here.
    auto axis = lower_axis(s.id, s.axis);
    if (!axis) return Err{std::move(axis).error()};
    out.kind = SectionVarLin{lower_props(*s.props_or), lower_props(*s.props_ex), *axis};
  } else if (kind == "var_para") {
    if (!s.props_or) return Err{IoError::model(format("section {} var_para requires props_or", s.id))};
    if (!s.props_mi) return Err{IoError::model(format("section {} var_para requires props_mi", s.id))};
    if (!s.props_ex) return Err{IoError::model(format("section {} var_para requires props_ex", s.id))};
    out.kind = SectionVarPara{lower_props(*s.props_or), lower_props(*s.props_mi), lower_props(*s.props_ex)};
  } else {
    return Err{IoError::model(format("section {} unknown kind '{}'", s.id, kind))};
  }
  return out;
}

// Node, section and material ids are copied without being looked up. The option is needed because
// a release may act only on a rotation the option keeps active.
vlx_base::Result<Bar, IoError> lower_bar(BarDto&& b, AnalysisOption option) {
  Bar out;
  out.id = b.id;
  out.n1 = b.n1;
  out.n2 = b.n2;
  out.section = b.section;
  out.material = b.material;
  out.beta = b.beta;
  for (const std::string& word : b.releases) {
    const std::string w = lower_word(word);
    // flag points at the member to set and index is the rotation's place in the DOF order dx, dy,
    // dz, rx, ry, rz, so both ends share 4 for ry and 5 for rz. The flag is set only after the
    // activity test, and a word given twice just sets it again.
    bool* flag = nullptr;
    int index = 0;
    if (w == "ry_or") flag = &out.releases.ry_or, index = 4;
    else if (w == "rz_or") flag = &out.releases.rz_or, index = 5;
    else if (w == "ry_ex") flag = &out.releases.ry_ex, index = 4;
    else if (w == "rz_ex") flag = &out.releases.rz_ex, index = 5;
    else return Err{IoError::model(format("unknown release '{}'", w))};
    if (!dof_active(option, index))
      return Err{IoError::model(format("release '{}' acts on rotation DOF index {}, which is inactive under {}", w,
                                       static_cast<uint64_t>(index), option_name(option)))};
    *flag = true;
  }
  // Absent offsets leave the member as Bar sets it. The three indices rely on the length 3 that
  // the key table declares for both offsets.
  if (b.ecc_or) out.ecc_or = end_offset(Vec3{(*b.ecc_or)[0], (*b.ecc_or)[1], (*b.ecc_or)[2]});
  if (b.ecc_ex) out.ecc_ex = end_offset(Vec3{(*b.ecc_ex)[0], (*b.ecc_ex)[1], (*b.ecc_ex)[2]});
  if (b.soil) out.soil = SoilProps{(*b.soil)[0], (*b.soil)[1], (*b.soil)[2], (*b.soil)[3]};
  // Zones are copied next to soil, not in place of it, and in deck order without sorting. An entry
  // [1, 2, 3, 4, 2.5] becomes the moduli 1, 2, 3, 4 with 2.5 as the zone's end.
  out.soil_zones.reserve(b.soil_zones.size());
  for (const auto& z : b.soil_zones) out.soil_zones.push_back(SoilZone{SoilProps{z[0], z[1], z[2], z[3]}, z[4]});
  return out;
}

// Fixed DOFs and springs are lowered independently: a DOF that is both fixed and sprung is not
// noticed here.
vlx_base::Result<Support, IoError> lower_support(SupportDto&& s, AnalysisOption option) {
  Support out;
  out.node = s.node;
  for (const std::string& word : s.fixed) {
    const std::string w = lower_word(word);
    // -1 means that no name matched. An unknown word is therefore reported as such before index is
    // used for the activity test or as a subscript.
    int index = -1;
    for (int k = 0; k < 6; ++k)
      if (w == kDofNames[k]) index = k;
    if (index < 0) return Err{IoError::model(format("unknown DOF '{}'", w))};
    if (!dof_active(option, index))
      return Err{IoError::model(format("DOF '{}' is inactive under {} (only the option's active DOFs may be fixed)",
                                       w, option_name(option)))};
    out.blocked[static_cast<size_t>(index)] = true;
  }
  // The full matrix wins when both forms are given, and the diagonal is then not even counted.
  // With neither, the support is rigid.
  if (s.elastic_full) {
    const auto& k = *s.elastic_full;
    // This has to come before the copy, which writes as many values as the deck gave into a
    // fixed-size array.
    if (k.size() != 21)
      return Err{IoError::model(format(
          "support node {} elastic_full needs 21 entries (column-packed lower triangle), got {}", s.node, k.size()))};
    SupportElasticFull full;
    std::copy(k.begin(), k.end(), full.k.begin());
    out.kind = full;
  } else if (s.elastic_diag) {
    const auto& k = *s.elastic_diag;
    // Guards the loop below, which reads entries 0 to 5 without a further test.
    if (k.size() != 6)
      return Err{IoError::model(
          format("support node {} elastic_diag needs 6 entries (dx,dy,dz,rx,ry,rz), got {}", s.node, k.size()))};
    SupportElasticDiag diag;
    for (size_t c = 0; c < 6; ++c) diag.k[c] = k[c];
    out.kind = diag;
  } else {
    out.kind = SupportRigid{};
  }
  out.rot_alpha = s.rot_alpha;
  return out;
}

using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;

// An absent vector counts as all zeros, so a bar_linear with w2 = [0, 0, -5] and no w1 rises from
// nothing to -5 in its third component.
V3 or_zero(const std::optional<V3>& v) { return v.value_or(V3{0.0, 0.0, 0.0}); }
V4 or_zero(const std::optional<V4>& v) { return v.value_or(V4{0.0, 0.0, 0.0, 0.0}); }

// The type words in table order, canonical first, for the message that
// refuses an unknown one.
std::string known_load_types() {
  // Reads the same table that the schema side uses, so the text begins "nodal_force, bar_uniform,
  // bar_linear". It is built only when a type is refused.
  std::string t;
  for (const LoadKindSpec& kind : load_kind_specs())
    for (std::string_view w : kind.words) {
      if (!t.empty()) t += ", ";
      t += w;
    }
  return t;
}

// The gravity the module's LoadCase.self_weight() takes when none is given,
// the record's own default (0, 0, -9.81): it weighs under the spatial and grillage options, whose
// vertical is z.  A plane frame has no z to weigh along (its plane is x-y),
// so there a self weight must say its direction.
vlx_base::Result<Load, IoError> lower_self_weight(const LoadDto& l, AnalysisOption option) {
  // The components default to 0, so their values cannot show whether the deck wrote them; the flag
  // does. Writing just `gy: -9.81` gives (0, -9.81, 0), with no default -9.81 added along z.
  if (l.gravity_given) return Load{SelfWeight{l.gx, l.gy, l.gz}};
  if (option == AnalysisOption::Plane)
    return Err{IoError::model(
        "self_weight without `gx`, `gy` or `gz` in a plane deck: its default gravity (gz = -9.81) lies out of "
        "the x-y plane and would weigh nothing; give the gravity vector (e.g. `gy: -9.81`)")};
  return Load{SelfWeight{}};
}

// Turns one flat record into the load its type names. Keys that the type does not use are not
// examined here, and option matters to self_weight alone.
vlx_base::Result<Load, IoError> lower_load(const LoadDto& l, AnalysisOption option) {
  const std::string type = lower_word(l.type);
  // Hands back an error or nothing, and must be called before l.bar is dereferenced. The word
  // passed in is the canonical one, so a `defor` without a bar is reported as imposed_strain.
  auto need_bar = [&](const char* word) -> std::optional<IoError> {
    if (!l.bar) return IoError::model(format("{} requires 'bar'", word));
    return std::nullopt;
  };
  auto need_node = [&](const char* word) -> std::optional<IoError> {
    if (!l.node) return IoError::model(format("{} requires 'node'", word));
    return std::nullopt;
  };
  // Called in the branches whose load has a frame, so a misspelt frame on a nodal_force goes
  // unreported here.
  auto frame = [&]() { return parse_frame(l.frame); };

  if (type == "nodal_force") {
    if (auto e = need_node("nodal_force")) return Err{std::move(*e)};
    return Load{NodalForce{*l.node, l.fx, l.fy, l.fz, l.mx, l.my, l.mz}};
  }
  if (type == "bar_uniform") {
    if (auto e = need_bar("bar_uniform")) return Err{std::move(*e)};
    auto f = frame();
    if (!f) return Err{std::move(f).error()};
    return Load{BarUniform{*l.bar, l.fx, l.fy, l.fz, *f}};
  }
  if (type == "bar_linear") {
    if (auto e = need_bar("bar_linear")) return Err{std::move(*e)};
    auto f = frame();
    if (!f) return Err{std::move(f).error()};
    const V3 a = or_zero(l.w1), b = or_zero(l.w2);
    return Load{BarLinear{*l.bar, a[0], a[1], a[2], b[0], b[1], b[2], l.x1, l.x2, *f}};
  }
  if (type == "bar_parabolic") {
    if (auto e = need_bar("bar_parabolic")) return Err{std::move(*e)};
    auto f = frame();
    if (!f) return Err{std::move(f).error()};
    // The middle value sits between the two ends in the initializer, whereas the key table lists
    // w2 before wmid; keep the order w1, wmid, w2 here.
    const V3 a = or_zero(l.w1), m = or_zero(l.wmid), b = or_zero(l.w2);
    return Load{BarParabolic{*l.bar, a[0], a[1], a[2], m[0], m[1], m[2], b[0], b[1], b[2], *f}};
  }
  if (type == "imposed_strain" || type == "defor" || type == "defor_uni") {
    if (auto e = need_bar("imposed_strain")) return Err{std::move(*e)};
    return Load{ImposedStrain{*l.bar, l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z}};
  }
  if (type == "imposed_strain_linear" || type == "defor_lin") {
    if (auto e = need_bar("imposed_strain_linear")) return Err{std::move(*e)};
    return Load{ImposedStrainLinear{*l.bar, l.x1, l.x2, or_zero(l.e1), or_zero(l.e2)}};
  }
  if (type == "dislocation" || type == "defor_con") {
    if (auto e = need_bar("dislocation")) return Err{std::move(*e)};
    return Load{Dislocation{*l.bar, l.at, or_zero(l.jump)}};
  }
  if (type == "shear_dislocation" || type == "defor_dy_dz") {
    if (auto e = need_bar("shear_dislocation")) return Err{std::move(*e)};
    return Load{ShearDislocation{*l.bar, l.at, l.vy, l.vz}};
  }
  if (type == "support_disp") {
    if (auto e = need_node("support_disp")) return Err{std::move(*e)};
    // The six components stay optional, so a direction that is left out is not turned into a
    // prescribed displacement of 0.
    return Load{SupportDisp{*l.node, Opt6{l.dx, l.dy, l.dz, l.rx, l.ry, l.rz}}};
  }
  if (type == "thermal" || type == "thermal_uniform" || type == "thermal_gradient") {
    if (auto e = need_bar("thermal")) return Err{std::move(*e)};
    return Load{Thermal{*l.bar, l.dt, l.gy, l.gz}};
  }
  if (type == "self_weight") return lower_self_weight(l, option);
  if (type == "bar_concentrated") {
    if (auto e = need_bar("bar_concentrated")) return Err{std::move(*e)};
    auto f = frame();
    if (!f) return Err{std::move(f).error()};
    // The three zeros fill the members between fz and the frame; the deck has no keys for them
    // under this type.
    return Load{BarConcentrated{*l.bar, l.at, l.fx, l.fy, l.fz, 0.0, 0.0, 0.0, *f}};
  }
  return Err{IoError::model(format("unsupported load type '{}' (known types: {})", type, known_load_types()))};
}

}  // namespace

// Stands outside the unnamed namespace so that other sources can link to it. An empty word is an
// error: the default "global" comes from the key table, not from here.
vlx_base::Result<LoadFrame, IoError> parse_frame(std::string_view word) {
  const std::string w = lower_word(word);
  if (w == "global" || w == "glo") return LoadFrame::Global;
  if (w == "local" || w == "loc") return LoadFrame::Local;
  if (w == "projected" || w == "pro") return LoadFrame::Projected;
  return Err{IoError::model(format("unknown load frame '{}'", w))};
}

// Takes the deck by value so that names can be moved out of it. The first fault ends the lowering
// and the partly filled model is discarded. The study block is not read, so a caller that wants it
// has to take it out beforehand.
vlx_base::Result<Model, IoError> ModelDto::lower(ModelDto deck) {
  Model m;
  // The option is settled first because lower_bar, lower_support and lower_load all judge their
  // input by m.option.
  const std::string option = lower_word(deck.option);
  if (option == "plane") m.option = AnalysisOption::Plane;
  else if (option == "grill") m.option = AnalysisOption::Grill;
  else if (option == "spatiale") m.option = AnalysisOption::Spatiale;
  else return Err{IoError::model(format("unknown option '{}'", option))};

  if (!free_passes(deck.combinations)) return Err{IoError::model(comb_env_text("combinations"))};
  if (!free_passes(deck.envelopes)) return Err{IoError::model(comb_env_text("envelopes"))};

  // Sections, bars, supports and load cases can each fail, and they run in this order, so a deck
  // with a bad section and a bad load reports the section. Moving a block changes which error a
  // faulty deck shows.
  m.sections.reserve(deck.sections.size());
  for (SectionDto& s : deck.sections) {
    auto r = lower_section(std::move(s));
    if (!r) return Err{std::move(r).error()};
    m.sections.push_back(std::move(r).value());
  }
  m.bars.reserve(deck.bars.size());
  for (BarDto& b : deck.bars) {
    auto r = lower_bar(std::move(b), m.option);
    if (!r) return Err{std::move(r).error()};
    m.bars.push_back(std::move(r).value());
  }
  m.supports.reserve(deck.supports.size());
  for (SupportDto& s : deck.supports) {
    auto r = lower_support(std::move(s), m.option);
    if (!r) return Err{std::move(r).error()};
    m.supports.push_back(std::move(r).value());
  }
  m.load_cases.reserve(deck.load_cases.size());
  // A case joins the model once all its loads are lowered. A case without loads is kept, with an
  // empty list.
  for (LoadCaseDto& c : deck.load_cases) {
    LoadCase lc;
    lc.id = c.id;
    lc.name = std::move(c.name);
    lc.loads.reserve(c.loads.size());
    for (const LoadDto& l : c.loads) {
      auto r = lower_load(l, m.option);
      if (!r) return Err{std::move(r).error()};
      lc.loads.push_back(std::move(r).value());
    }
    m.load_cases.push_back(std::move(lc));
  }

  // From here on nothing is refused: nodes, materials and cables are copied value by value, so a
  // negative modulus or cable length passes through to the model check.
  m.nodes.reserve(deck.nodes.size());
  for (const NodeDto& n : deck.nodes) m.nodes.push_back(Node{n.id, Vec3{n.x, n.y, n.z}});
  m.materials.reserve(deck.materials.size());
  for (MaterialDto& d : deck.materials) {
    Material mat;
    mat.id = d.id;
    mat.name = std::move(d.name);
    mat.e = d.E;
    mat.nu = d.nu;
    mat.rho = d.rho;
    mat.g_dyn = d.g_dyn;
    mat.alpha_temp = d.alpha_temp;
    m.materials.push_back(std::move(mat));
  }
  m.cable_elements.reserve(deck.cable_elements.size());
  for (const CableElementDto& c : deck.cable_elements)
    m.cable_elements.push_back(CableElement{c.id, c.n1, c.n2, c.l0, c.ea, c.w});
  return m;
}

}  // namespace vlx_io
