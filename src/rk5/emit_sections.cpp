// The analysis and output sections after the static solve.  This converter
// version writes the structural model, the load cases and the static solve;
// for the other analyses the deck asked for, the script says in one NOTE line
// per section which deck content it does not carry over, so nothing the deck
// held is dropped without a word.
#include "rk5/emit_sections.hpp"

#include "rk5/emit_literals.hpp"

namespace vlx_rk5 {

namespace {

void note(std::string& s, const std::string& what, const char* verb = "run") {
  s += "\n# NOTE: " + what + " -- not converted by this converter version; the script does not " + verb + " it.\n";
}

std::string count(size_t n, const char* what) { return id_text(n) + " " + what; }

}  // namespace

void emit_phasage(std::string& s, const Deck& deck) {
  if (!deck.phasages.empty())
    note(s, "PHASAGE construction staging (" + count(deck.phasages.size(), "block(s)") + ", with its tendon prestress)");
}

void emit_fire(std::string& s, const Deck& deck) {
  if (!deck.incendies.empty())
    note(s, "INCENDIE fire analysis (" + count(deck.incendies.size(), "scenario(s)") +
                "; only the load case of the last scenario is kept above)");
}

}  // namespace vlx_rk5
