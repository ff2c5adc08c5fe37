// The analysis and output sections after the static solve.  This converter
// version writes the structural model, the load cases and the static solve;
// for the other analyses the deck asked for, the script says in one NOTE line
// per section which deck content it does not carry over, so nothing the deck
// held is dropped without a word.
#include "rk5/emit_sections.hpp"

#include <algorithm>
#include <cctype>

#include "rk5/emit_literals.hpp"

namespace vlx_rk5 {

namespace {

void note(std::string& s, const std::string& what, const char* verb = "run") {
  s += "\n# NOTE: " + what + " -- not converted by this converter version; the script does not " + verb + " it.\n";
}

std::string count(size_t n, const char* what) { return id_text(n) + " " + what; }

}  // namespace

void emit_traffic(std::string& s, const Deck& deck) {
  if (deck.tablier) note(s, "EXEC SURCH on the TABLIER carriageway (traffic placement)");
}

void emit_combinations(std::string& s, const Deck& deck) {
  if (!deck.env_defs.empty()) note(s, "ENV/COMB definitions (" + count(deck.env_defs.size(), "block(s)") + ")");
}

void emit_phasage(std::string& s, const Deck& deck) {
  if (!deck.phasages.empty())
    note(s, "PHASAGE construction staging (" + count(deck.phasages.size(), "block(s)") + ", with its tendon prestress)");
}

void emit_stability_modes(std::string& s, const Deck& deck) {
  if (deck.flambement_request) note(s, "EXEC FLAMBEMENT (buckling)");
  if (deck.mode_request) note(s, "EXEC MODE (modal analysis)");
}

void emit_dynamics(std::string& s, const Deck& deck) {
  if (!deck.spectre_runs.empty()) note(s, "EXEC SPECTRE REPONSE (" + count(deck.spectre_runs.size(), "run(s)") + ")");
  if (deck.historique_runs) note(s, "EXEC HISTORIQUE (accelerogram time histories)");
}

void emit_fire(std::string& s, const Deck& deck) {
  if (!deck.incendies.empty())
    note(s, "INCENDIE fire analysis (" + count(deck.incendies.size(), "scenario(s)") +
                "; only the load case of the last scenario is kept above)");
}

void emit_views(std::string& s, const Deck& deck) {
  if (!deck.sortie_titles.empty() || !deck.resu_views.empty())
    note(s, "SORTIE/RESU result views (" + count(deck.resu_views.size(), "RESU block(s)") + ")");
  const bool listing = std::any_of(deck.listing.begin(), deck.listing.end(),
                                   [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
  if (listing) note(s, "the ECRIRE output listing", "print");
}

}  // namespace vlx_rk5
