// SORTIE / RESU views and the ECRIRE listing of a converted script: print
// statements over the results the script computed, and the deck's own
// listing printed verbatim.
#include <optional>
#include <string_view>
#include <vector>

#include "output/ir.hpp"
#include "rk5/emit_case_positions.hpp"
#include "rk5/emit_combinations.hpp"
#include "rk5/emit_index.hpp"
#include "rk5/emit_literals.hpp"
#include "rk5/emit_sections.hpp"
#include "text/utf8.hpp"

namespace vlx_rk5 {

namespace {

using vlx_output::ir::ResuItem;
using vlx_output::ir::ResuSource;

// The switch has no default, so a compiler can warn when a source is added without a word; Phasage
// leaves it for the final return, which also gives the function a value on every path.
const char* source_word(ResuSource s) {
  switch (s) {
    case ResuSource::Charg: return "CHARG";
    case ResuSource::Comb: return "COMB";
    case ResuSource::Env: return "ENV";
    case ResuSource::Surch: return "SURCH";
    case ResuSource::Etat: return "ETAT";
    case ResuSource::Phasage: break;
  }
  return "PHASAGE";
}

// What every view of a deck needs, worked out once by emit_views. It refers to the deck without
// owning it and must not outlive it.
struct ViewContext {
  const Deck& deck;
  // The ids an item's selector is resolved against: those of the whole deck, including nodes and
  // bars that were not built.
  std::vector<int64_t> node_ids, bar_ids, response_ids;
  // Component names passed to the result calls, three for a plane model and six otherwise. They
  // point at string literals, so nothing has to keep them alive.
  std::vector<const char*> node_words, force_words;
  // Whether prints naming the script's `modal` and `lam` variables may be written.
  bool modal, buckling;
  BuiltIds built;
};

void no_result_note(std::string& s, const char* what, const std::string& label) {
  s += std::string("# NOTE: RESU ") + what + " for " + label +
       " needs a result the converter does not build (only a CHARG solve is emitted); reproduce it from `res` once "
       "you build that source.\n";
}

// print("RESU <label> <kind> <id> <what>:", "w", res.<call>(<target>, "w"<tail>), ...)
void value_line(std::string& s, const std::string& head, const std::vector<const char*>& words,
                const std::string& call, const std::string& target, const std::string& tail) {
  // For node 7, solved case 0 and a plane model this writes `"dx", res.node_disp(nodes[7], "dx",
  // 0)` and so on for dy and rz. `head` goes into the quotes unescaped, so it must hold no quote
  // or backslash; the callers build it from fixed words and ids.
  s += "print(\"" + head + ":\"";
  for (const char* w : words) {
    s += ", \"";
    s += w;
    s += "\", res." + call + "(" + target + ", \"" + w + "\"" + tail + ")";
  }
  s += ")\n";
}

// Writes one view item by item. An item whose result the script does not compute becomes a NOTE or
// is passed over, so that no printed line names something undefined.
void emit_view(std::string& s, const ResuView& view, const ViewContext& cx, const SolvedCases& cases) {
  std::string label = "(dynamics)";
  // Stays empty for a view without source, for a source other than CHARG and for a CHARG case that
  // `cases` gives no position; the items below treat the three alike.
  std::optional<size_t> pos;
  if (view.source) {
    label = std::string(source_word(view.source->first)) + " " + id_text(view.source->second);
    if (view.source->first == ResuSource::Charg) pos = cases.position(view.source->second);
  }
  s += "# RESU " + label + "\n";
  // Carries its own leading comma so that it can be appended to any argument list. It is empty
  // only without a position, and then the items that use it have already stopped at their NOTE.
  const std::string case_tail = pos ? ", " + id_text(*pos) : std::string();
  for (const ResuItem& item : view.items) {
    switch (item.kind) {
      // Displacements and reactions differ only in their words and in the call, which `disp`
      // selects; both are read node by node.
      case ResuItem::Kind::Noeud:
      case ResuItem::Kind::Appui: {
        const bool disp = item.kind == ResuItem::Kind::Noeud;
        // Tested before the ids are resolved, so a missing source gives one NOTE for the item and
        // not one per node.
        if (!pos) {
          no_result_note(s, disp ? "NOEUD displacements" : "APPUI reactions", label);
          break;
        }
        for (int64_t n : item.selector.resolve(cx.node_ids)) {
          const std::string id = id_text(n);
          // The selector can pick a node that was not built; `nodes[...]` would fail on it when
          // the script runs, so a note takes its place and the other nodes still print.
          if (!cx.built.node(n)) {
            s += left_out_note("RESU " + label + (disp ? " NOEUD " : " APPUI ") + id, "node", n);
            continue;
          }
          value_line(s, "RESU " + label + (disp ? " NOEUD " : " APPUI ") + id + (disp ? " disp" : " reaction"),
                     cx.node_words, disp ? "node_disp" : "reaction", "nodes[" + id + "]", case_tail);
        }
        break;
      }
      case ResuItem::Kind::Barre:
        if (!pos) {
          no_result_note(s, "BARRE forces", label);
          break;
        }
        for (int64_t b : item.selector.resolve(cx.bar_ids)) {
          const std::string id = id_text(b);
          if (!cx.built.bar(b)) {
            s += left_out_note("RESU " + label + " BARRE " + id, "bar", b);
            continue;
          }
          // Each bar gives two lines, at positions 0.0 and 1.0. The position comes before the case
          // in the argument list, hence its place at the front of the tail.
          value_line(s, "RESU " + label + " BARRE " + id + " effort @origin", cx.force_words, "bar_force_at",
                     "bars[" + id + "]", ", 0.0" + case_tail);
          value_line(s, "RESU " + label + " BARRE " + id + " effort @end", cx.force_words, "bar_force_at",
                     "bars[" + id + "]", ", 1.0" + case_tail);
        }
        break;
      case ResuItem::Kind::Cable:
        s += "# NOTE: RESU CABLE (tendon tension/stress/loss) -- the converted model has no prestress; build the cable "
             "result surface to extract it.\n";
        break;
      case ResuItem::Kind::Mode:
        if (cx.modal) s += "print(\"RESU MODE frequencies (Hz):\", modal.frequencies())\n";
        break;
      case ResuItem::Kind::Spectre: {
        // Without a run there is no `resp_base` to print. The ids come from all the responses of
        // the deck, and a selection that matches none of them prints the whole table.
        if (cx.deck.spectre_runs.empty()) break;
        const auto picked = item.selector.resolve(cx.response_ids);
        for (int64_t r : picked)
          s += "print(\"RESU SPECTRE " + id_text(r) + " base shear:\", resp_base.get(" + id_text(r) + "))\n";
        if (picked.empty()) s += "print(\"RESU SPECTRE base shears:\", resp_base)\n";
        break;
      }
      case ResuItem::Kind::Historique:
        // Tests whether a time history was asked for, not whether its list holds ids: a recorded
        // empty list still prints.
        if (cx.deck.historique_runs)
          s += "print(\"RESU HISTORIQUE peak |displacement| per accelerogram:\", th_results)\n";
        break;
      case ResuItem::Kind::Flambement:
        if (cx.buckling) s += "print(\"RESU FLAMBEMENT lambda:\", lam)\n";
        break;
    }
  }
}

// The listing as the body of a triple-quoted literal printing exactly the
// listing without its trailing white space; nullopt when nothing else is left.
std::optional<std::string> listing_body(std::string_view listing) {
  // `end` is moved past each code point that is not white space, so it finishes just after the
  // last one: 2 for "ab" followed by a blank and a newline. Leading white space is kept.
  size_t end = 0;
  for (size_t i = 0; i < listing.size();) {
    const char32_t c = vlx_text::next_code_point(listing, i);
    if (!vlx_text::is_white_space(c)) end = i;
  }
  if (end == 0) return std::nullopt;
  std::string_view text = listing.substr(0, end);
  // Trailing quotes beyond the last full run of three would merge with the
  // closing delimiter: they are written escaped after the rest.
  size_t tail = 0;
  while (tail < text.size() && text[text.size() - 1 - tail] == '"') ++tail;
  // With five quotes at the end `tail` becomes 2: three stay in the text, where the loop escapes
  // them as a full run, and two are added escaped at the end. With three it becomes 0 and the loop
  // deals with them all.
  tail %= 3;
  text.remove_suffix(tail);
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = vlx_text::next_code_point(text, i);
    // Doubled so that a backslash of the listing prints as itself and does not start an escape
    // with the character after it.
    if (c == U'\\') {
      out += "\\\\";
    } else if (c == 0) {
      // Python refuses source text that holds a NUL byte, so it has to be written as an escape.
      out += "\\x00";
    } else if (c == U'\r') {
      // Python reads a bare carriage return in its source as a line end, so the printed text would
      // change if it were copied raw.
      out += "\\r";
    } else if (c == U'"' && text.substr(start, 3) == "\"\"\"") {
      // Escaping the third quote is enough to keep the literal open, and `i` jumps past all three.
      // One or two quotes inside the text cannot close it and are copied as they are.
      out += "\"\"\\\"";
      i = start + 3;
    } else if (i - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      // A byte that is no UTF-8 sequence: its Latin-1 character.
      static constexpr char kHex[] = "0123456789abcdef";
      // A byte 0xe9 alone comes out as `\xe9`: the high four bits pick the first digit, the low
      // four the second.
      const auto b = static_cast<unsigned char>(text[start]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      // All else is copied byte for byte, line feeds included, which a triple-quoted literal may
      // hold.
      out.append(text.substr(start, i - start));
    }
  }
  for (size_t k = 0; k < tail; ++k) out += "\\\"";
  return out;
}

}  // namespace

// The views and the listing are independent: a deck with only a listing gets no SORTIE heading,
// and a blank listing gets no ECRIRE one.
void emit_views(std::string& s, const Deck& deck) {
  if (!deck.sortie_titles.empty() || !deck.resu_views.empty()) {
    s += "\n# ===== SORTIE / RESU output (manual s.13) =====\n";
    for (const auto& t : deck.sortie_titles)
      s += t.empty() ? "print(\"=== SORTIE ===\")\n" : "print(\"=== SORTIE: " + py_string_body(t) + " ===\")\n";
    const bool plane = deck.model.option == vlx_model::AnalysisOption::Plane;
    // The values follow the member order of ViewContext, so a member added there must be added
    // here in the same place. The empty lists are filled just below, before the first view reads
    // them.
    ViewContext cx{deck, {}, {}, {}, {}, {}, deck.mode_request.has_value() || !deck.spectre_runs.empty(),
                   buckling_loads_emitted(deck), BuiltIds(deck.model)};
    for (const auto& n : deck.model.nodes) cx.node_ids.push_back(n.id);
    for (const auto& b : deck.model.bars) cx.bar_ids.push_back(b.id);
    for (const auto& r : deck.responses) cx.response_ids.push_back(r.id);
    if (plane) {
      cx.node_words = {"dx", "dy", "rz"};
      cx.force_words = {"n", "ty", "mz"};
    } else {
      cx.node_words = {"dx", "dy", "dz", "rx", "ry", "rz"};
      cx.force_words = {"n", "ty", "tz", "mx", "my", "mz"};
    }
    // Computed once for all views; it turns the id of a CHARG case into its position among the
    // solved cases, which is what the result calls take.
    const SolvedCases cases = solved_cases(deck);
    for (const auto& view : deck.resu_views) emit_view(s, view, cx, cases);
  }
  if (const auto body = listing_body(deck.listing)) {
    s += "\n# ECRIRE output\n";
    s += "print(\"\"\"" + *body + "\"\"\")\n";
  }
}

}  // namespace vlx_rk5
