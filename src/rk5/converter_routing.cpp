// Routing of the converter path: the verbs that open converter blocks, and
// the open block that takes every statement until its FIN.
#include "rk5/builder.hpp"

namespace vlx_rk5 {

std::optional<BuildStatus> Builder::route_to_open_block(const Toks& stmt) {
  if (spectre) return process_spectre_line(stmt);
  if (reponse) return process_resp_line(stmt);
  if (amortissement) return process_amort_line(stmt);
  if (accelerogramme) return process_accel_line(stmt);
  if (resu_view) return process_resu_conv_line(stmt);
  if (env_accum) return process_env_line(stmt);
  if (materiau) return process_materiau_line(stmt);
  if (prec) return process_prec_line(stmt);
  if (cable) return process_cable_line(stmt);
  if (phasage) return process_phasage_line(stmt);
  if (exposition) return process_exposition_line(stmt);
  if (section) return process_section_line(stmt);
  if (acier) return process_acier_line(stmt);
  if (armature) return process_armature_line(stmt);
  if (feu) return process_feu_line(stmt);
  if (incendie) return process_incendie_line(stmt);
  if (tablier_accum) return process_tablier_line(stmt);
  return std::nullopt;
}

namespace {

// The verbs that open converter blocks and their readers: one list, which
// both the routing and the strict run's refusal read.
struct ConverterVerb {
  std::string_view verb;
  BuildStatus (Builder::*open)(const Toks&);
};
constexpr ConverterVerb kConverterVerbs[] = {
    {"feu", &Builder::cmd_feu_open},
    {"resu", &Builder::cmd_resu_conv},
    {"prec", &Builder::cmd_prec_open},
    {"cable", &Builder::cmd_cable_open},
    {"acier", &Builder::cmd_acier_open},
    {"sortie", &Builder::cmd_sortie_conv},
    {"spectre", &Builder::cmd_spectre},
    {"section", &Builder::cmd_section_open},
    {"tablier", &Builder::cmd_tablier_open},
    {"phasage", &Builder::cmd_phasage_block},  // with arguments only: PHASAGE alone is the strict command
    {"armature", &Builder::cmd_armature_open},
    {"incendie", &Builder::cmd_incendie_open},
    {"exposition", &Builder::cmd_exposition_open},
    {"accelerogram", &Builder::cmd_accelerogram},
    {"accelerogramme", &Builder::cmd_accelerogram},
    {"amortissement", &Builder::cmd_amortissement},
    {"materiau", &Builder::cmd_materiau},
};

}  // namespace

std::optional<BuildStatus> Builder::converter_command(std::string_view verb, const Toks& args) {
  if (verb == "phasage" && args.empty()) return std::nullopt;
  for (const ConverterVerb& c : kConverterVerbs)
    if (verb == c.verb) return (this->*c.open)(args);
  return std::nullopt;
}

bool is_converter_verb(std::string_view verb) {
  for (const ConverterVerb& c : kConverterVerbs)
    if (verb == c.verb) return true;
  return false;
}

}  // namespace vlx_rk5
