// CARA: constant sections interned by value (with the option fill-ins),
// varying sections from OR / MI / EX station rows, soil-bedded sections
// zone by zone, and the link of bars to fire cross-sections.  Each form
// keeps one pending definition that the next statement or the end of the
// deck flushes into the model.
#include <algorithm>

#include "rk5/builder.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Unit;

constexpr const char* kPlastiqueNote =
    "CARA PSE PLASTIQUE (nonlinear elastoplastic soil spring) deferred -- the plastic branch is not lowered onto "
    "vantelorix's linear Winkler soil; the elastic zone stiffness is kept.";

// The field of a property keyword, or false.
bool set_prop(vlx_model::Props& p, std::string_view w, double v) {
  if (w == "sx") p.sx = v;
  else if (w == "sy") p.sy = v;
  else if (w == "sz") p.sz = v;
  else if (w == "ix") p.ix = v;
  else if (w == "iy") p.iy = v;
  else if (w == "iz") p.iz = v;
  else if (w == "ipol") p.ipol = v;
  else if (w == "vy") p.vy = v;
  else if (w == "wy") p.wy = v;
  else if (w == "vz") p.vz = v;
  else if (w == "wz") p.wz = v;
  else if (w == "exty") p.exty = v;
  else if (w == "extz") p.extz = v;
  else return false;
  return true;
}

// One above the largest id in use, whatever the order of the list, so gaps are not refilled: ids 3
// and 7 give 8. move_cara_section counts on this, as the fresh id can then match neither the
// section it moves nor another one.
int64_t next_section_id(const vlx_model::Model& m) {
  if (m.sections.empty()) return 1;
  int64_t largest = m.sections.front().id;
  for (const auto& s : m.sections) largest = std::max(largest, s.id);
  return largest + 1;
}

}  // namespace

bool is_cara_prop_keyword(std::string_view w) {
  vlx_model::Props scratch;
  return set_prop(scratch, w, 0.0);
}

bool is_cara_pse_keyword(std::string_view w) {
  // Words that make a CARA PSE row a continuation instead of a new bar list. Beside the section
  // properties it holds the soil and zone words; exty and extz are absent, and parse_cara_pse_kv
  // leaves them out too.
  static constexpr std::string_view kWords[] = {"sx",  "sy",  "sz",  "ix",  "iy",  "iz",   "vy",   "wy",       "vz",
                                                "wz",  "xl",  "kfx", "kfy", "kfz", "kmx", "ipol", "zone", "plastique"};
  return std::find(std::begin(kWords), std::end(kWords), w) != std::end(kWords);
}

// Reads keyword and value pairs from token i to the end. Pairs read before a failure stay in
// props, so callers pass a copy or a local object they drop on error. v.second is the position
// just after the expression, where the next keyword must stand.
BuildStatus Builder::read_props_into(vlx_model::Props& props, const Toks& toks, size_t i) const {
  while (i < toks.size()) {
    if (toks.kind(i) != Tok::Ident) return Err{BuildError::malformed("cara/cons", "keyword, got " + toks.debug(i))};
    const std::string w = lower_word(toks.text(i));
    VLX_TRY(v, take_expr(toks, i + 1));
    if (!set_prop(props, w, v.first)) return Err{BuildError::malformed("cara/cons", "unknown keyword '" + w + "'")};
    i = v.second;
  }
  return Unit{};
}

int64_t Builder::intern_section(vlx_model::Props p) {
  // The fill-ins come before the search below, so that a section written with and without them
  // interns to the same id. In a Plane model IZ 5 alone becomes iy 5 and ix 1e-6, and a later row
  // that spells out all three values finds that section.
  if (model.option == vlx_model::AnalysisOption::Plane) {
    if (p.iy == 0.0) p.iy = p.iz;
    if (p.ix == 0.0) p.ix = 1e-6;
  } else if (model.option == vlx_model::AnalysisOption::Grill) {
    if (p.iz == 0.0) p.iz = p.iy != 0.0 ? p.iy : 1e-6;
  }
  for (const auto& s : model.sections)
    if (const auto* c = std::get_if<vlx_model::SectionConstant>(&s.kind); c && c->props == p) return s.id;
  vlx_model::Section s;
  s.id = next_section_id(model);
  s.kind = vlx_model::SectionConstant{p};
  model.sections.push_back(std::move(s));
  cara_sections_.insert(model.sections.back().id);
  return model.sections.back().id;
}

// Bars that find_bar does not know are passed over without an error. The flag in
// bar_cara_section_, indexed by the bar's position in model.bars, records that the section number
// was given by CARA itself and was not written by the deck in a SECTION clause.
void Builder::note_cara_section(int64_t section, const std::vector<int64_t>& bars) {
  for (int64_t b : bars)
    if (vlx_model::Bar* bar = find_bar(b)) {
      bar->section = section;
      bar_cara_section_[bar_pos(bar)] = 1;
    }
}

// Gives a section made by CARA a new number so that its old one becomes free. Bars follow only
// when their flag is set: a bar tied to the same number by a SECTION clause means the number
// itself and keeps it. With sections 1 to 3, moving 1 makes it 4 and repoints the flagged bars
// from 1 to 4.
void Builder::move_cara_section(int64_t id) {
  if (!cara_sections_.count(id)) return;
  auto it = std::find_if(model.sections.begin(), model.sections.end(),
                         [&](const vlx_model::Section& s) { return s.id == id; });
  if (it == model.sections.end()) return;
  const int64_t fresh = next_section_id(model);
  it->id = fresh;
  cara_sections_.erase(id);
  cara_sections_.insert(fresh);
  for (size_t k = 0; k < model.bars.size(); ++k)
    if (model.bars[k].section == id && bar_cara_section_[k]) model.bars[k].section = fresh;
}

void Builder::flush_pending_cara_plain() {
  if (!pending_cara) return;
  // The definition is moved out and the slot cleared first, so a second flush finds nothing to do.
  // The section is created only here, once later rows can no longer add properties.
  PendingCara done = std::move(*pending_cara);
  pending_cara.reset();
  note_cara_section(intern_section(done.props), done.bars);
}

// ---- CARA ----------------------------------------------------------------------

BuildStatus Builder::cmd_cara(const Toks& args) {
  if (args.empty()) return Unit{};
  if (args.is_word(0, "var")) {
    // Both slots are emptied before the header is read: their sections are numbered ahead of this
    // block's, and an open VAR block would otherwise be overwritten unchecked when pending_var is
    // set below.
    flush_pending_cara_plain();
    VLX_TRY(flushed, flush_pending_var());
    (void)flushed;
    size_t k = 1;
    std::optional<char> axis;
    if (args.is_word(1, "lin")) {
      if (args.size() < 3 || args.kind(2) != Tok::Ident)
        return Err{BuildError::malformed("cara var", "CARA VAR LIN needs an axis Y or Z")};
      const std::string a = lower_word(args.text(2));
      if (a != "y" && a != "z") return Err{BuildError::malformed("cara var", "CARA VAR LIN axis must be Y or Z, got '" + a + "'")};
      axis = a[0];
      k = 3;
    } else if (args.is_word(1, "para")) {
      k = 2;
    } else {
      return Err{BuildError::malformed("cara var", "expected LIN or PARA after CARA VAR, got " + args.opt_debug(1))};
    }
    if (k >= args.size()) return Err{BuildError::malformed("cara var", "CARA VAR needs a bar list")};
    VLX_TRY(list, read_list(args.from(k), Ids::Bars));
    if (k + list.second < args.size())
      return Err{BuildError::malformed("cara var",
                           "CARA VAR header carries unexpected tokens after the bar list (OR/MI/EX props go on the "
                           "following lines)")};
    PendingVar var;
    var.bars = ids_truncated(list.first);
    var.axis = axis;
    pending_var = std::move(var);
    return Unit{};
  }
  if (args.is_word(0, "pse")) {
    flush_pending_cara_plain();
    return cara_pse(args.from(1));
  }
  if (args.kind(0) == Tok::Ident && is_cara_prop_keyword(lower_word(args.text(0)))) {
    if (!pending_cara)
      return Err{BuildError::malformed("cara",
                           "CARA continuation properties with no preceding bar-list row (a wrapped section row must "
                           "follow its `liste SX ..` header)")};
    // Work on a copy: a bad keyword halfway through the row then leaves the pending properties as
    // they were.
    vlx_model::Props props = pending_cara->props;
    VLX_TRY(read, read_props_into(props, args, 0));
    (void)read;
    pending_cara->props = props;
    return Unit{};
  }
  flush_pending_cara_plain();
  VLX_TRY(list, read_list(args, Ids::Bars));
  const size_t k = list.second;
  const std::vector<int64_t> bars = ids_truncated(list.first);
  if (args.is_word(k, "section")) {
    VLX_TRY(n, take_expr(args, k + 1));
    const int64_t section = to_i64_rounded(n.first);
    for (int64_t b : bars)
      if (vlx_model::Bar* bar = find_bar(b)) {
        // The number is stored as the deck gives it, whether or not such a section exists yet, and
        // the cleared flag keeps move_cara_section from renumbering this bar.
        bar->section = section;
        bar_cara_section_[bar_pos(bar)] = 0;
      }
    const bool defined = std::any_of(fire_sections.begin(), fire_sections.end(),
                                     [&](const FireSectionDef& f) { return f.id == section; });
    if (defined)
      for (int64_t b : bars) section_links.emplace_back(b, section);
    for (size_t i = k; i < args.size(); ++i) {
      if (args.is_word(i, "arma")) {
        VLX_TRY(m, take_expr(args, i + 1));
        section_armatures.emplace_back(section, to_i64_rounded(m.first));
        break;
      }
    }
    return Unit{};
  }
  PendingCara cara;
  cara.bars = bars;
  VLX_TRY(read, read_props_into(cara.props, args, k));
  (void)read;
  pending_cara = std::move(cara);
  return Unit{};
}

// ---- CARA VAR ------------------------------------------------------------------

BuildStatus Builder::cara_var_station(const Toks& stmt) {
  PendingVar& var = *pending_var;
  const std::string word = lower_word(stmt.text(0));
  vlx_model::Props props;
  VLX_TRY(read, read_props_into(props, stmt, 1));
  (void)read;
  // Any word other than OR and EX lands in the MI slot, so the caller must pass only these three
  // station words.
  std::optional<vlx_model::Props>* slot = word == "or" ? &var.or_ : word == "ex" ? &var.ex : &var.mi;
  if (word == "mi" && var.axis)
    return Err{BuildError::malformed("cara var", "MI station is only valid for CARA VAR PARA (not VAR LIN)")};
  if (slot->has_value()) {
    return Err{BuildError::malformed("cara var", "station " + upper_word(word) + " declared twice in one CARA VAR block")};
  }
  *slot = props;
  return Unit{};
}

BuildStatus Builder::flush_pending_var() {
  if (!pending_var) return Unit{};
  PendingVar var = std::move(*pending_var);
  // Clearing first means a block with a missing station is dropped, not retried at the next flush.
  // The section is pushed only after the station checks, so such a block adds nothing to the
  // model.
  pending_var.reset();
  vlx_model::Section s;
  s.id = next_section_id(model);
  if (var.axis) {
    if (!var.or_) return Err{BuildError::malformed("cara var", "CARA VAR LIN is missing its OR station")};
    if (!var.ex) return Err{BuildError::malformed("cara var", "CARA VAR LIN is missing its EX station")};
    s.kind = vlx_model::SectionVarLin{*var.or_, *var.ex, *var.axis};
  } else {
    if (!var.or_) return Err{BuildError::malformed("cara var", "CARA VAR PARA is missing its OR station")};
    if (!var.mi) return Err{BuildError::malformed("cara var", "CARA VAR PARA is missing its MI station")};
    if (!var.ex) return Err{BuildError::malformed("cara var", "CARA VAR PARA is missing its EX station")};
    s.kind = vlx_model::SectionVarPara{*var.or_, *var.mi, *var.ex};
  }
  const int64_t id = s.id;
  model.sections.push_back(std::move(s));
  cara_sections_.insert(id);
  note_cara_section(id, var.bars);
  return Unit{};
}

// ---- CARA PSE ------------------------------------------------------------------

BuildStatus Builder::cara_pse(const Toks& args) {
  if (args.empty()) return Unit{};
  if (args.kind(0) == Tok::Ident && is_cara_pse_keyword(lower_word(args.text(0)))) {
    if (lenient && args.is_word(0, "plastique")) record_note(*this, kPlastiqueNote);
    if (!pending_pse)
      return Err{BuildError::malformed("cara pse",
                           "props/ZONE continuation row with no open CARA PSE entity (a CARA PSE row must start with "
                           "a bar list)")};
    PendingCaraPse copy = *pending_pse;
    VLX_TRY(read, parse_cara_pse_kv(args, copy));
    (void)read;
    pending_pse = std::move(copy);
    return Unit{};
  }
  VLX_TRY(flushed, flush_pending_cara_pse());
  (void)flushed;
  VLX_TRY(list, read_list(args, Ids::Bars));
  PendingCaraPse pse;
  pse.bars = std::move(list.first);
  VLX_TRY(read, parse_cara_pse_kv(args.from(list.second), pse));
  (void)read;
  pending_pse = std::move(pse);
  return Unit{};
}

// One parser serves the first row and the continuations, with its state in pse: in_zone and the
// last entry of zones carry over from row to row, so stiffnesses on a new row still go to the zone
// opened before it.
BuildStatus Builder::parse_cara_pse_kv(const Toks& t, PendingCaraPse& pse) const {
  size_t i = 0;
  while (i < t.size()) {
    if (t.kind(i) != Tok::Ident) {
      ++i;
      continue;
    }
    const std::string w = lower_word(t.text(i));
    const bool prop = w != "exty" && w != "extz" && is_cara_prop_keyword(w);
    if (prop && !pse.in_zone) {
      VLX_TRY(v, take_expr(t, i + 1));
      set_prop(pse.props, w, v.first);
      i = v.second;
    } else if (w == "zone") {
      pse.in_zone = true;
      pse.zones.emplace_back();
      ++i;
      if (i < t.size() && t.kind(i) == Tok::Number) ++i;
    } else if ((w == "kfx" || w == "kfy" || w == "kfz" || w == "kmx" || w == "xl") && pse.in_zone) {
      VLX_TRY(v, take_expr(t, i + 1));
      PseZone& z = pse.zones.back();
      if (w == "kfx") z.kfx = v.first;
      else if (w == "kfy") z.kfy = v.first;
      else if (w == "kfz") z.kfz = v.first;
      else if (w == "kmx") z.kmx = v.first;
      else z.xl = v.first;
      i = v.second;
    } else if (w == "plastique") {
      // The plastic stiffnesses are consumed here so that the elastic branch does not see them. In
      // `KFY 500 PLASTIQUE POS KFY 20` the loop swallows KFY 20 and the zone keeps kfy at 500;
      // without it the second value would overwrite the first.
      ++i;
      if (t.is_word(i, "pos") || t.is_word(i, "neg")) ++i;
      while (t.is_word(i, "kfx") || t.is_word(i, "kfy") || t.is_word(i, "kfz") || t.is_word(i, "kmx")) {
        VLX_TRY(v, take_expr(t, i + 1));
        i = v.second;
      }
    } else {
      ++i;
    }
  }
  return Unit{};
}

BuildStatus Builder::flush_pending_cara_pse() {
  if (!pending_pse) return Unit{};
  PendingCaraPse pse = std::move(*pending_pse);
  pending_pse.reset();
  const int64_t section = intern_section(pse.props);
  for (size_t z = 0; z + 1 < pse.zones.size(); ++z)
    if (!pse.zones[z].xl)
      return Err{BuildError::malformed("cara pse", vlx_text::format("soil zone {} must specify XL (only the last zone may omit it)",
                                                        z + 1))};
  for (double v : pse.bars) {
    const int64_t id = to_i64_truncated(v);
    // Needed for the last zone, which may have no XL, and relied on to refuse an unknown bar: the
    // pointer from find_bar further down is used without a test.
    VLX_TRY(length, bar_length(id));
    std::vector<vlx_model::SoilZone> rows;
    double prev = 0.0;
    for (size_t z = 0; z < pse.zones.size(); ++z) {
      const PseZone& zone = pse.zones[z];
      // XL is the far edge measured from the start of the bar, not the width of the zone. On a bar
      // of length 6, zones with XL 2, XL 5 and no XL end at 2, 5 and 6. A zone that does not go
      // past the previous edge is an error, so the edges strictly increase.
      const double x_end = zone.xl ? *zone.xl : length;
      if (prev >= x_end)
        return Err{BuildError::malformed("cara pse",
                             vlx_text::format("soil zone {} far edge XL={} on bar {} must exceed the previous edge {}",
                                              z + 1, x_end, id, prev))};
      rows.push_back(vlx_model::SoilZone{vlx_model::SoilProps{zone.kfx, zone.kfy, zone.kfz, zone.kmx}, x_end});
      prev = x_end;
    }
    vlx_model::Bar* bar = find_bar(id);
    // The bar's earlier soil zones are replaced as a whole. Bars are completed one at a time, so
    // an error on a later bar leaves those before it already changed.
    bar->soil_zones = std::move(rows);
    note_cara_section(section, {id});
  }
  return Unit{};
}

}  // namespace vlx_rk5
