// The interpreter state of one legacy-deck run: the model under
// construction, the variables, the listing, the NOTE texts, the routing state
// of open blocks and the records collected for the emitter.  The statement
// loop (`exec`) and the dispatcher (`process`) drive it.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/model.hpp"
#include "rk5/build_error.hpp"
#include "rk5/deck.hpp"
#include "rk5/expr.hpp"
#include "rk5/toks.hpp"

namespace vlx_rk5 {

enum class GeomMode : uint8_t { None, Noeud, Barre, Appui, Cara, CaraPse, Cons, Exc };

enum class Signal : uint8_t { Normal, Pass, Break };

// The open ENV block.
struct EnvAccum {
  std::vector<EnvTerm> terms;
  std::optional<std::string> title;
  int64_t id = 0;
  bool comb = false;
  std::optional<EnvSource> last_source;
};

// Run-wide bounds that keep any deck finite in time and memory.
inline constexpr size_t kMaxBlockNesting = 256;
inline constexpr uint64_t kMaxLoopPasses = 10'000'000;
inline constexpr size_t kMaxDim = 10'000'000;
inline constexpr size_t kMaxVariableValues = 100'000'000;

class Builder {
 public:
  Builder(Env env, bool lenient) : env(std::move(env)), lenient(lenient) {}

  // ---- owned state ----
  vlx_model::Model model;
  Env env;
  std::optional<std::string> title;
  std::string listing;
  std::set<int64_t> active_bars;
  std::set<int64_t> active_supports;
  std::vector<std::string> notes;
  std::vector<SpectrumDef> spectra;
  std::vector<ResponseDef> responses;
  std::vector<DampingDef> damping_sets;
  std::vector<int64_t> spectre_runs;
  std::vector<Accelerogram> accelerograms;
  std::optional<std::vector<int64_t>> historique_runs;
  std::vector<ResuView> resu_views;
  std::vector<std::string> sortie_titles;
  std::optional<EnvAccum> env_accum;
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
  std::vector<std::pair<int64_t, int64_t>> section_links;
  std::vector<std::pair<int64_t, int64_t>> section_armatures;
  std::optional<TablierDef> tablier;
  std::optional<FlambementRequest> flambement_request;
  std::optional<ModeRequest> mode_request;

  // ---- plain state ----
  std::optional<size_t> open_case;
  std::optional<size_t> comb_case;
  std::optional<uint32_t> current_line;
  bool effort_compression = false;
  bool lenient = false;
  bool skip_to_fin = false;
  bool skip_to_verb = false;
  GeomMode geom_mode = GeomMode::None;

  // ---- statement loop and dispatcher ----
  vlx_base::Result<Signal, BuildError> exec(const Toks& toks);
  BuildStatus process(const Toks& stmt);

  // ---- small commands (arguments: the tokens after the verb) ----
  BuildStatus cmd_assign(std::string_view name, const Toks& value);
  BuildStatus cmd_array_assign(std::string_view name, const Toks& index, const Toks& value);
  BuildStatus cmd_dim(const Toks& args);
  BuildStatus cmd_ecrire(const Toks& args);
  BuildStatus cmd_titre(const Toks& args);
  BuildStatus cmd_option(const Toks& args);
  BuildStatus cmd_conv(const Toks& args);
  BuildStatus cmd_env_open(const Toks& args);
  BuildStatus process_env_line(const Toks& stmt);

  // One blank-free value at `pos` and the position after it.
  BuildResult<std::pair<double, size_t>> take_expr(const Toks& toks, size_t pos) const;

  // Ids of all nodes, in model order.
  std::vector<int64_t> node_ids() const;

 private:
  vlx_base::Result<Signal, BuildError> exec_block(const Toks& toks, size_t open, size_t close);
  vlx_base::Result<std::pair<Signal, size_t>, BuildError> run_si(const Toks& toks, size_t i);
  vlx_base::Result<std::pair<Signal, size_t>, BuildError> run_faire(const Toks& toks, size_t i);
  vlx_base::Result<std::pair<Signal, size_t>, BuildError> run_pour(const Toks& toks, size_t i);
  BuildStatus count_pass(const char* what);
  BuildStatus process_command(const Toks& stmt);

  std::unordered_set<std::string> note_set_;
  size_t block_depth_ = 0;
  uint64_t loop_passes_ = 0;

  friend void record_note(Builder& b, std::string text);
};

void record_note(Builder& b, std::string text);

bool is_deferred_verb(std::string_view lower);
bool is_deferred_block_verb(std::string_view lower);
const char* deferred_note(std::string_view lower);
bool ends_geometry_block(std::string_view lower);

// Position of the `>>` closing the `<<` at `start`.
BuildResult<size_t> matching_close(const Toks& toks, size_t start);
// Position of the first `<<` at or after `start`.
BuildResult<size_t> find_block_open(const Toks& toks, size_t start);

}  // namespace vlx_rk5
