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

std::optional<BuildStatus> Builder::converter_command(std::string_view verb, const Toks& args) {
  if (verb == "feu") return cmd_feu_open(args);
  if (verb == "resu") return cmd_resu_conv(args);
  if (verb == "prec") return cmd_prec_open(args);
  if (verb == "cable") return cmd_cable_open(args);
  if (verb == "acier") return cmd_acier_open(args);
  if (verb == "sortie") return cmd_sortie_conv(args);
  if (verb == "spectre") return cmd_spectre(args);
  if (verb == "section") return cmd_section_open(args);
  if (verb == "tablier") return cmd_tablier_open(args);
  if (verb == "phasage" && !args.empty()) return cmd_phasage_block(args);
  if (verb == "armature") return cmd_armature_open(args);
  if (verb == "incendie") return cmd_incendie_open(args);
  if (verb == "exposition") return cmd_exposition_open(args);
  if (verb == "accelerogram" || verb == "accelerogramme") return cmd_accelerogram(args);
  if (verb == "amortissement") return cmd_amortissement(args);
  if (verb == "materiau") return cmd_materiau(args);
  return std::nullopt;
}

}  // namespace vlx_rk5
