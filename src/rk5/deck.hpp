// The result of one legacy-deck run, read by the script emitter: the model,
// the listing, the NOTE texts and every converter definition record.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/model.hpp"
#include "rk5/deck_records.hpp"

namespace vlx_rk5 {

// The length of the gravity vector of a POIDS PROPRE line.  A combined-load
// case scales that vector by its factor, so a self-weight record carries its
// factor as its length over this value.
inline constexpr double kPoidsGravity = 9.81;

struct Deck {
  vlx_model::Model model;
  std::optional<std::string> title;
  std::string listing;
  std::set<int64_t> active_bars;
  std::set<int64_t> active_supports;
  // Set by the first strict ACTIVER / DESACTIVER APPUI: `active_supports` is
  // then the explicit set of kept supports (empty: none); before, every
  // support of the stage is kept.
  bool supports_explicit = false;
  std::vector<std::string> notes;
  std::vector<SpectrumDef> spectra;
  std::vector<ResponseDef> responses;
  std::vector<DampingDef> damping_sets;
  std::vector<int64_t> spectre_runs;
  std::vector<SpectreDirRun> spectre_dir_runs;
  std::vector<Accelerogram> accelerograms;
  std::optional<std::vector<int64_t>> historique_runs;
  std::vector<ResuView> resu_views;
  std::vector<std::string> sortie_titles;
  std::vector<EnvDef> env_defs;
  std::vector<MaterialDef> materials;
  std::vector<PrecDef> precs;
  std::vector<CableDef> cables;
  std::vector<PhasageDef> phasages;
  std::vector<ExpositionDef> fire_defs;
  std::vector<FireSectionDef> fire_sections;
  std::vector<AcierDef> aciers;
  std::vector<ArmatureDef> armatures;
  std::vector<FeuDef> feux;
  std::vector<IncendieDef> incendies;
  std::vector<std::pair<int64_t, int64_t>> section_links;  // (bar id, fire-section id)
  std::optional<TablierDef> tablier;
  std::optional<FlambementRequest> flambement_request;
  std::optional<ModeRequest> mode_request;
};

}  // namespace vlx_rk5
