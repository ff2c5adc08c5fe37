// Prestress lines of the converted timeline.  A cable whose PREC gives loss
// data (the strand area with its modulus or a relaxation class and tensile
// strength, or a pretension law) is tensioned through
// `tl.prestress_losses`; otherwise each of its tendons gets a plain
// `tl.prestress`.  The modulus and the relaxation class act through the
// area, and the class needs the tensile strength too: without a SECTION (or,
// for the class, an RG) they are left out, with a NOTE saying how to add
// them.  A pretension law with a transmission length makes the strand
// pre-tensioned: every bar gets the bond law and the transfer ends that lie
// within the transmission length of a free end of the cable, measured along
// the bars' plan lengths.  A tendon's force is the PREC's TENSION, a stress,
// times its SECTION: a cable whose PREC gives the stress without the area
// has no force, and its TENDRE becomes a NOTE.
#include "rk5/emit_prestress.hpp"

#include <cmath>

#include "elements/local_frame.hpp"
#include "rk5/cable_path.hpp"
#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"

namespace vlx_rk5 {

namespace {

bool bond_law(const std::string& w) { return w == "parabol" || w == "bilineaire" || w == "lineaire"; }

// EC2 relaxation class of a 1000-hour loss in per cent, or nullptr.
const char* relaxation_class(double r) {
  if (std::abs(r - 2.5) < 0.25) return "2";
  if (std::abs(r - 4.0) < 0.25) return "3";
  if (std::abs(r - 8.0) < 0.5) return "1";
  return nullptr;
}

void plain(std::string& s, int64_t cable, int64_t n) {
  const std::string id = id_text(cable);
  if (n >= 2) {
    s += "for _i in range(" + id_text(n) + "):\n";
    s += "    for _t in tendons[" + id + "]:\n";
    s += "        tl.prestress(_t)\n";
  } else {
    s += "for _t in tendons[" + id + "]:\n";
    s += "    tl.prestress(_t)\n";
  }
}

// The NOTE of a PREC whose loss data cannot all be lowered: its modulus and
// relaxation class (`klass`, or nullptr) act through the tendon area, and the
// class needs the steel's tensile strength too.  It names what the block
// lacks, the losses not lowered and the keywords that add them, to the
// loss-chain calls that follow or (`plain`) in a whole call in place of the
// plain prestress.
std::string left_out_losses_note(const PrecDef& p, const char* klass, bool plain) {
  const bool area = p.section.has_value();
  std::string lost, kw;
  if (!area && p.e) lost = "elastic-shortening, creep and shrinkage losses (E " + py_float(*p.e) + ")";
  if (klass)
    lost += std::string(lost.empty() ? "" : " and ") + "relaxation loss (R1000 " + py_float(*p.r1000) + ")";
  if (!area) {
    kw = "ap=<tendon area>";
    if (p.e) kw += ", ep=" + py_float(*p.e);
  }
  if (klass) kw += std::string(kw.empty() ? "" : ", ") + "relaxation=\"" + klass + "\"";
  const std::string fpk =
      p.rg ? ", fpk=" + py_float(*p.rg) : klass ? std::string(", fpk=<tensile strength>") : std::string();
  std::string s = "# NOTE: PREC " + id_text(p.id) + " gives no " +
                  (area ? "RG (tensile strength fpk)" : "SECTION (tendon area)") + " -- " + lost +
                  " not lowered for its tendons; to add " + (!area && p.e ? "them" : "it") + ", ";
  if (!plain) return s + "add " + kw + (p.rg ? "" : fpk) + " to the tl.prestress_losses calls below.\n";
  // A plain prestress with the area has no modulus (that would be loss data).
  std::string call = area ? "ap=" + py_float(*p.section) + ", " + kw : kw;
  if (p.tension) call += ", sigma_pi=" + py_float(*p.tension);
  return s + "tension each tendon with tl.prestress_losses(tendon, " + call + fpk + ") in place of tl.prestress.\n";
}

// The NOTE of a TENDRE of a cable whose PREC gives a TENSION but no SECTION,
// written in place of its prestress: the call that tensions it once the area
// is known, with the PREC's loss data as keywords.
std::string untensioned_note(const PrecDef& p, int64_t cable, int64_t n, const char* klass) {
  const std::string sigma = py_float(*p.tension);
  std::string kw = "p0=" + sigma + " * <tendon area>, ap=<tendon area>";
  if (p.e) kw += ", ep=" + py_float(*p.e);
  if (klass) kw += std::string(", relaxation=\"") + klass + "\"";
  kw += ", sigma_pi=" + sigma;
  if (p.rg) kw += ", fpk=" + py_float(*p.rg);
  else if (klass) kw += ", fpk=<tensile strength>";
  std::string s = "# NOTE: TENDRE of CABLE " + id_text(cable) + " left out: PREC " + id_text(p.id) +
                  " gives no SECTION (tendon area), and a tendon's force is its TENSION " + sigma +
                  " (a stress of the steel) times that area; to tension it, call tl.prestress_losses(_t, " + kw +
                  ") for _t in tendons[" + id_text(cable) + "]";
  if (n >= 2) s += ", " + id_text(n) + " times (SIMUL)";
  if (p.pretension) s += ", with the PRETENSION bond law";
  return s + ".\n";
}

std::string id_list(std::span<const int64_t> ids) {
  std::string out = "[";
  for (size_t k = 0; k < ids.size(); ++k) {
    if (k) out += ", ";
    out += id_text(ids[k]);
  }
  return out + "]";
}

}  // namespace

std::optional<double> tendon_force(const PrecDef& p) {
  if (!p.tension || !p.section) return std::nullopt;
  const double sigma = *p.tension, area = *p.section;
  const double force = sigma * area;
  // A negative stress or area stays a negative force, which the run
  // refuses, even when both are negative.
  return sigma < 0.0 || area < 0.0 ? -std::abs(force) : force;
}

bool stress_without_area(const PrecDef& p) { return p.tension && !p.section; }

std::string stress_without_area_note(const PrecDef& p, int64_t cable) {
  return "# NOTE: PREC " + id_text(p.id) + " gives no SECTION (tendon area) -- the force of the tendons of CABLE " +
         id_text(cable) + " is its TENSION " + py_float(*p.tension) +
         " (a stress of the steel) times that area: they are written with force 0 and no TENDRE tensions them.\n";
}

PrestressLookup::PrestressLookup(const Deck& deck)
    : cables_(first_by_id(deck.cables)),
      precs_(first_by_id(deck.precs)),
      bars_(first_by_id(deck.model.bars)),
      nodes_(first_by_id(deck.model.nodes)),
      option_(deck.model.option),
      built_(deck.model) {}

const PrecDef* PrestressLookup::prec_of(const CableDef& c) const { return find_in(precs_, c.prec); }

bool PrestressLookup::pretensioned(const PrecDef& p) const {
  return p.pretension && bond_law(*p.pretension) && p.lg_scel && *p.lg_scel > 0.0;
}

void PrestressLookup::tension(std::string& s, std::span<const int64_t> cables, bool bench) const {
  for (int64_t c : cables) tension_one(s, c, bench);
}

void PrestressLookup::tension_one(std::string& s, int64_t id, bool bench) const {
  const CableDef* cable = find_in(cables_, id);
  if (!cable) {
    s += "# NOTE: TENDRE references CABLE " + id_text(id) + ", which the deck does not define -- no prestress emitted.\n";
    return;
  }
  if (const int64_t* b = first_unbuilt_bar(*cable, built_))
    return void(s += left_out_note("TENDRE of CABLE " + id_text(id), "bar", *b));
  const int64_t n = cable->simul < 1 ? 1 : cable->simul;
  const PrecDef* p = prec_of(*cable);
  if (!p) return plain(s, id, n);
  const char* klass = p->r1000 ? relaxation_class(*p->r1000) : nullptr;
  if (stress_without_area(*p)) return void(s += untensioned_note(*p, id, n, klass));
  const bool area = p->section.has_value();
  // The relaxation class is lowered with the area and the tensile strength.
  const bool relaxes = klass && area && p->rg;
  const bool losses = p->pretension.has_value() || (area && (relaxes || p->e));
  if ((!area && p->e) || (klass && !relaxes)) s += left_out_losses_note(*p, klass, !losses);
  if (!losses) return plain(s, id, n);
  const std::string pid = id_text(p->id);
  if (p->r1000 && !klass)
    s += "# NOTE: PREC " + pid + " R1000 " + py_float(*p->r1000) +
         " is not a recognized EC2 relaxation class (2.5/4.0/8.0 -> class 2/3/1) -- relaxation not lowered for "
         "this tendon.\n";
  const bool pre = pretensioned(*p);
  if (p->pretension && !pre) {
    const bool no_lbt = !(p->lg_scel && *p->lg_scel > 0.0);
    s += "# NOTE: PREC " + pid + " PRETENSION '" + py_comment_text(*p->pretension) + "'" +
         (no_lbt ? " (no LG_SCEL transmission length)" : "") +
         " not lowered as a bond ramp -- tensioned as a constant-section (post-tension) strand with losses.\n";
  }
  std::string base;
  if (p->e && area) base += ", ep=" + py_float(*p->e);
  if (area) base += ", ap=" + py_float(*p->section);
  if (relaxes) base += std::string(", relaxation=\"") + klass + "\"";
  if (p->tension) base += ", sigma_pi=" + py_float(*p->tension);
  if (p->rg) base += ", fpk=" + py_float(*p->rg);

  s += "# CABLE " + id_text(id) + " (PREC " + pid + "): " + (pre ? "PRETENSION bond-ramp" : "post-tension") +
       " loss-chain prestress";
  if (pre) s += ", " + py_comment_text(*p->pretension) + " l_bt=" + py_float(*p->lg_scel);
  if (n >= 2) s += ", SIMUL x" + id_text(n);
  s += '\n';
  std::string indent;
  if (n >= 2) {
    s += "for _i in range(" + id_text(n) + "):\n";
    indent = "    ";
  }
  // Plan lengths of the cable's bars along it, for the transfer ends, and
  // their rigid offsets along them: a strand's bond builds up from the cut
  // ends to the ends of each bar's flexible part, over which it acts.  A bar
  // drawn against the cable has its origin on the side of the cable's far end.
  std::vector<CablePathBar> path;
  if (pre || cable->bars.size() >= 2) path = cable_path(*cable, bars_, nodes_, option_);
  // A post-tensioned cable over several bars is one tendon, stressed in one
  // operation, so that no piece of it loses to the shortening the others
  // give the concrete: each call names the middle of its bar's flexible part
  // along the cable's flexible parts laid end to end, and their whole length.
  std::vector<double> flexible;
  if (!pre && path.size() >= 2 && p->e && area)
    for (const CablePathBar& c : path) {
      double length = 0.0;
      if (c.bar)
        if (auto f = vlx_elements::flexible_frame(option_, c.n1->pos, c.n2->pos, *c.bar); f.ok()) length = f->length;
      if (!(length > 0.0)) {
        flexible.clear();
        break;
      }
      flexible.push_back(length);
    }
  double whole = 0.0;
  for (double l : flexible) whole += l;
  double before = 0.0, walked = 0.0;
  for (size_t j = 0; j < cable->bars.size(); ++j) {
    s += indent + "tl.prestress_losses(tendons[" + id_text(id) + "][" + id_text(j) + "]" + base;
    if (!flexible.empty()) {
      s += ", s=" + py_float(walked + 0.5 * flexible[j]) + ", tendon_length=" + py_float(whole);
      walked += flexible[j];
    }
    if (pre) {
      // after(j) summed bar by bar, as before(j) is, so both are exact sums of
      // the same terms whatever the order of magnitude of the lengths.
      const CablePathBar& c = path[j];
      double rest = 0.0;
      for (size_t k = j + 1; k < path.size(); ++k) rest += path[k].plan;
      const double near = before + (c.reversed ? c.arm_ex : c.arm_or);
      const double far = rest + (c.reversed ? c.arm_or : c.arm_ex);
      const double from = c.reversed ? far : near, after = c.reversed ? near : far;
      const double lbt = *p->lg_scel;
      s += ", pretension=\"" + py_string_body(*p->pretension) + "\", l_bt=" + py_float(lbt);
      if (*p->pretension == "bilineaire") {
        if (p->lg_scel_1) s += ", bond_lg1=" + py_float(*p->lg_scel_1);
        if (p->coef) s += ", bond_alpha=" + py_float(*p->coef);
      }
      if (bench) s += ", on_bench=True";
      if (lbt > from) {
        s += ", origin_transfer=True";
        if (from != 0.0) s += ", origin_offset=" + py_float(from);
      }
      if (lbt > after) {
        s += ", extremity_transfer=True";
        if (after != 0.0) s += ", extremity_offset=" + py_float(after);
      }
      before += c.plan;
    }
    s += ")\n";
  }
}

void PrestressLookup::release(std::string& s, std::span<const int64_t> cables) const {
  std::vector<int64_t> bars, refused, untensioned;
  for (int64_t id : cables) {
    const CableDef* c = find_in(cables_, id);
    const PrecDef* p = c ? prec_of(*c) : nullptr;
    if (p && pretensioned(*p) && stress_without_area(*p))
      untensioned.push_back(id);
    else if (p && pretensioned(*p) && !first_unbuilt_bar(*c, built_))
      bars.insert(bars.end(), c->bars.begin(), c->bars.end());
    else
      refused.push_back(id);
  }
  if (!refused.empty())
    s += "# NOTE: RELACHER_BANC cables " + id_list(refused) +
         " -- not PRE-tensioned on a bench (no PRETENSION/LG_SCEL bond); nothing to release for these.\n";
  if (!untensioned.empty())
    s += "# NOTE: RELACHER_BANC cables " + id_list(untensioned) +
         " -- not tensioned (their PREC gives no SECTION, so no force); nothing to release for these.\n";
  if (bars.empty()) {
    s += "# NOTE: RELACHER_BANC cables " + id_list(cables) + " -- no on-bench bars resolved; nothing to release.\n";
    return;
  }
  s += "tl.release_bench([";
  for (size_t k = 0; k < bars.size(); ++k) {
    if (k) s += ", ";
    s += "bars[" + id_text(bars[k]) + "]";
  }
  s += "])\n";
}

}  // namespace vlx_rk5
