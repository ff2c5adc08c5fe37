// PHASAGE blocks of a converted deck: one `vantelorix.Timeline` per block,
// every activated bar and every support active from the start time, then the
// block's events in order (forward dates, prestress, loads, labelled states),
// solved with the creep and shrinkage law of the first MATERIAU concrete.
#include <algorithm>
#include <cstdio>

#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"
#include "rk5/emit_prestress.hpp"
#include "rk5/emit_script.hpp"
#include "rk5/emit_sections.hpp"
#include "text/unicode_tables.hpp"
#include "text/utf8.hpp"

namespace vlx_rk5 {

namespace {

// A block name between double quotes with backslash escapes: \" \\ \t \r \n
// \0, and \u{hex} for any other character that is not printable.  A byte that
// is not UTF-8 reads as the Latin-1 character of its value.  The result holds
// no line break, so it can stand in a comment line.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    // The loop header has no increment: this call moves i past the bytes it decodes, so it has to
    // run once per pass.
    const char32_t c = vlx_text::next_code_point(text, i);
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (vlx_text::is_printable(c)) {
          vlx_text::append_utf8(out, c);
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        }
    }
  }
  return out + "\"";
}

// Joins the ids as "bars[1], bars[4]" without outer brackets, which the caller writes; no ids give
// an empty text and so an empty Python list.
std::string name_list(const char* dict, const std::vector<int64_t>& ids) {
  std::string out;
  for (size_t k = 0; k < ids.size(); ++k) {
    if (k) out += ", ";
    out += std::string(dict) + "[" + id_text(ids[k]) + "]";
  }
  return out;
}

// The sort must come first, since std::unique drops only neighbouring duplicates.
void sort_unique(std::vector<int64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Writes nothing for zero of either sign. NaN passes the test and reaches the script as
// float('nan') instead of vanishing.
void component(std::string& s, const char* name, double v) {
  if (v != 0.0 || v != v) s += std::string(", ") + name + "=" + py_float(v);
}

// Takes the first date in event order, not the smallest, and raises it to at least 1: a first date
// of 0 gives 1. A block without dates starts at 28.
double start_time(const PhasageDef& p) {
  for (const auto& e : p.events)
    if (const auto* d = std::get_if<PhaseDate>(&e)) return std::max(d->time, 1.0);
  return 28.0;
}

// Whether the block activates supports, or bars after its first event that
// changes the structure's state: the timeline activates everything at t0.
bool staged(const PhasageDef& p, double t0) {
  bool started = false;
  double now = t0;
  for (const auto& e : p.events) {
    if (std::holds_alternative<PhaseActivateSupports>(e)) return true;
    if (std::holds_alternative<PhaseActivateBars>(e)) {
      if (started) return true;
    } else if (const auto* d = std::get_if<PhaseDate>(&e)) {
      // The date that gave t0 is not later than now, so it does not count as a start. With dates 7
      // and 28, bars activated between them are not staged, while bars activated after 28 are.
      if (d->time > now) now = d->time, started = true;
    } else {
      started = true;
    }
  }
  return false;
}

// Any other frame adds neither keyword, unlike the load-case writer, which always writes both.
void frame_flags(std::string& s, vlx_model::LoadFrame f) {
  if (f == vlx_model::LoadFrame::Local) s += ", local=True";
  if (f == vlx_model::LoadFrame::Projected) s += ", projected=True";
}

// Fills one PhaseLoads object under the name ld and hands it to the timeline last, once its loads
// are in. A load on a node or bar that was not built becomes a note, and the rest of the block is
// still written.
void write_loads(std::string& s, const PhaseCharg& c, const std::string& ld, const BuiltIds& built,
                 const vlx_model::Model& model) {
  s += ld + " = vantelorix.PhaseLoads()\n";
  for (const auto& row : c.loads) {
    if (const auto* n = std::get_if<PhaseLoadNodal>(&row)) {
      if (!built.node(n->node)) {
        s += left_out_note("a load of " + ld + " on node " + id_text(n->node), "node", n->node);
        continue;
      }
      s += ld + ".nodal_force(nodes[" + id_text(n->node) + "]";
      component(s, "fx", n->fx);
      component(s, "fy", n->fy);
      component(s, "fz", n->fz);
      component(s, "mx", n->mx);
      component(s, "my", n->my);
      component(s, "mz", n->mz);
      s += ")\n";
    } else if (const auto* u = std::get_if<PhaseLoadBarUniform>(&row)) {
      // The keywords are the same for each bar of the row, so they are built once and repeated in
      // one call per bar.
      std::string comps;
      component(comps, "wx", u->fx);
      component(comps, "wy", u->fy);
      component(comps, "wz", u->fz);
      frame_flags(comps, u->frame);
      for (int64_t b : u->bars)
        s += built.bar(b) ? ld + ".bar_uniform(bars[" + id_text(b) + "]" + comps + ")\n"
                          : left_out_note("a load of " + ld + " on bar " + id_text(b), "bar", b);
    } else if (const auto* p = std::get_if<PhaseLoadBarConcentrated>(&row)) {
      // The position is written even when it is 0, where component() would drop it.
      std::string comps = ", at=" + py_float(p->at);
      component(comps, "fx", p->fx);
      component(comps, "fy", p->fy);
      component(comps, "fz", p->fz);
      frame_flags(comps, p->frame);
      for (int64_t b : p->bars)
        s += built.bar(b) ? ld + ".bar_concentrated(bars[" + id_text(b) + "]" + comps + ")\n"
                          : left_out_note("a load of " + ld + " on bar " + id_text(b), "bar", b);
    } else {
      const auto& w = std::get<PhaseLoadSelfWeight>(row);
      emit_self_weight(s, ld, model, w.gx, w.gy, w.gz);
    }
  }
  s += "tl.charg(" + ld + ")\n";
}

}  // namespace

void emit_phasage(std::string& s, const Deck& deck) {
  if (deck.phasages.empty()) return;
  std::vector<int64_t> supports;
  supports.reserve(deck.model.supports.size());
  const BuiltIds built(deck.model);
  for (const auto& sup : deck.model.supports)
    if (built.node(sup.node)) supports.push_back(sup.node);
  sort_unique(supports);
  const std::string support_list = name_list("nodes", supports);
  const PrestressLookup prestress(deck);
  // front() is undefined on an empty vector, hence the test. The empty text is never written, as
  // both uses below require at least one material.
  const std::string first_mat = deck.materials.empty() ? std::string() : id_text(deck.materials.front().id);

  for (const PhasageDef& p : deck.phasages) {
    const std::string pid = id_text(p.id);
    s += "# ===== PHASAGE " + pid + " (" + debug_quoted(p.name.value_or(std::string())) +
         ") construction staging (manual ch.9) =====\n";
    if (deck.materials.size() > 1)
      s += "# NOTE: multiple MATERIAU concretes; solve_phasage uses the first (concretes[" + first_mat +
           "]) as the time law -- scope per-material creep via each Concrete's material= id.\n";
    const double t0 = start_time(p);
    if (staged(p, t0))
      s += "# NOTE: PHASAGE " + pid +
           " activates bars or supports during the sequence; the timeline activates them all at t0 -- staged "
           "activation is not converted.\n";

    std::vector<int64_t> bars;
    for (const auto& e : p.events)
      if (const auto* a = std::get_if<PhaseActivateBars>(&e)) bars.insert(bars.end(), a->bars.begin(), a->bars.end());
    // Tested before unbuilt bars are removed: a block that names only such bars activates none,
    // rather than falling back to the whole model.
    if (bars.empty())
      for (const auto& b : deck.model.bars) bars.push_back(b.id);
    sort_unique(bars);
    s += "tl = vantelorix.Timeline()\n";
    // Runs after sort_unique, so a bar activated twice gets one note, and before erase_if, which
    // removes the ids to report.
    for (int64_t b : bars)
      if (!built.bar(b)) s += left_out_note("the activation of bar " + id_text(b), "bar", b);
    std::erase_if(bars, [&](int64_t b) { return !built.bar(b); });
    s += "tl.activate(bars=[" + name_list("bars", bars) + "], supports=[" + support_list + "])\n";

    // t0 goes to solve_phasage, so the date that set it is not repeated, and only later dates
    // advance the timeline. Dates 28, 90, 60 give t0 = 28 and a single tl.date(90).
    double now = t0;
    size_t loads = 0;
    // Activation events match no branch here, because tl.activate above has already covered them.
    for (const auto& e : p.events) {
      if (const auto* d = std::get_if<PhaseDate>(&e)) {
        if (d->time > now) {
          s += "tl.date(" + py_float(d->time) + ")\n";
          now = d->time;
        }
      } else if (const auto* t = std::get_if<PhaseTension>(&e)) {
        prestress.tension(s, t->cables, t->bench);
      } else if (const auto* r = std::get_if<PhaseRelease>(&e)) {
        prestress.release(s, r->cables);
      } else if (const auto* l = std::get_if<PhaseEtat>(&e)) {
        s += "tl.etat(\"" + py_string_body(l->label) + "\")\n";
      } else if (const auto* c = std::get_if<PhaseCharg>(&e)) {
        // The counter restarts in each block, so ld_0 is assigned anew, as are tl and phs. Each
        // block must therefore be solved before the next one begins.
        write_loads(s, *c, "ld_" + id_text(loads++), built, deck.model);
      }
    }

    // Without a material there is no concretes entry to name, so the timeline is still written but
    // not solved.
    if (deck.materials.empty()) {
      s += "# NOTE: PHASAGE " + pid +
           " has no MATERIAU concrete to drive solve_phasage -- define a time-dependent material (MATERIAU block) to "
           "supply the creep/shrinkage law.\n";
    } else {
      s += "phs = m.solve_phasage(concretes[" + first_mat + "], " + py_float(t0) + ", tl)\n";
      s += "phs_res = phs.results()\n";
      s += "phs_labels = phs.etat_labels()\n";
      s += "print(\"PHASAGE " + pid + " solved; etats:\", phs_labels)\n";
    }
    s += '\n';
  }
}

}  // namespace vlx_rk5
