// The interpreter state of one legacy-deck run: the model under
// construction, the variables, the listing, the NOTE texts, the routing state
// of open blocks and the records collected for the emitter.  The statement
// loop (`exec`) and the dispatcher (`process`) drive it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/stop.hpp"
#include "model/model.hpp"
#include "rk5/block_accums.hpp"
#include "rk5/build_error.hpp"
#include "rk5/deck.hpp"
#include "rk5/expr.hpp"
#include "rk5/toks.hpp"

namespace vlx_rk5 {

enum class GeomMode : uint8_t { None, Noeud, Barre, Appui, Cara, CaraPse, Cons, Exc };

enum class Signal : uint8_t { Normal, Pass, Break };

// The sub-block of an open CHARG case whose rows come without their keyword.
enum class ChargMode : uint8_t { None, Barre, Defor, Temp };

// The open ENV block.
struct StrictState;  // rk5/strict_state.hpp

// Which static results RESU and GET read: none yet, those of the latest
// strict EXEC CHARG, or those of a strict PHASAGE (`phase`, from 0).
struct CurrentResults {
  enum class Kind : uint8_t { None, Charg, Phase };
  Kind kind = Kind::None;
  size_t phase = 0;
};

struct EnvAccum {
  std::vector<EnvTerm> terms;
  std::optional<std::string> title;
  int64_t id = 0;
  bool comb = false;
  std::optional<EnvSource> last_source;
};

// An open APPUI ... EL stiffness waiting for more rows.
struct PendingEl {
  std::optional<double> rot;
  std::vector<int64_t> nodes;
  std::vector<double> terms;
  size_t expected = 21;
  std::array<bool, 6> blocked{};
  bool diagonal = false;
};

// The open plain CARA definition.
struct PendingCara {
  std::vector<int64_t> bars;
  vlx_model::Props props;
};

// The open CARA VAR definition: its stations as read.
struct PendingVar {
  std::optional<vlx_model::Props> or_, mi, ex;
  std::vector<int64_t> bars;
  std::optional<char> axis;  // 'y' or 'z' for LIN; none for PARA
};

// One Winkler zone of a CARA PSE definition; `xl` is its far edge from the origin.
struct PseZone {
  double kfx = 0, kfy = 0, kfz = 0, kmx = 0;
  std::optional<double> xl;
};

struct PendingCaraPse {
  vlx_model::Props props;
  std::vector<double> bars;
  std::vector<PseZone> zones;
  bool in_zone = false;
};

// Run-wide bounds that keep any deck finite in time and memory.
inline constexpr size_t kMaxBlockNesting = 256;
inline constexpr uint64_t kMaxLoopPasses = 10'000'000;
inline constexpr size_t kMaxDim = 10'000'000;
inline constexpr size_t kMaxVariableValues = 100'000'000;

// The records the run hands to the emitter are the `Deck` it derives from;
// `into_deck` moves them out once the deck is closed.
class Builder : public Deck {
 public:
  Builder(Env env, bool lenient) : env(std::move(env)), lenient(lenient) {}

  // ---- owned interpreter state ----
  Env env;
  std::optional<EnvAccum> env_accum;
  // Armature references recorded by CARA (section id, armature id), applied
  // to the fire sections when the deck closes.
  std::vector<std::pair<int64_t, int64_t>> section_armatures;

  // ---- strict analyses, result requests and staging ----
  // Created by the first analysis; shared only to keep the analysis headers
  // out of this one.
  std::shared_ptr<StrictState> strict;
  CurrentResults current_results;
  std::optional<vlx_output::ir::ResuBlock> resu_block;
  // Set by the first strict ACTIVER / DESACTIVER: PHASAGE then solves the stage.
  bool staging_used = false;

  std::optional<PendingEl> pending_el;
  std::optional<PendingCara> pending_cara;
  std::optional<PendingVar> pending_var;
  std::optional<PendingCaraPse> pending_pse;

  // ---- open converter blocks (lenient path), in routing order ----
  std::optional<SpectreAccum> spectre;
  std::optional<ReponseAccum> reponse;
  std::optional<AmortAccum> amortissement;
  std::optional<AccelAccum> accelerogramme;
  std::optional<ResuView> resu_view;
  std::optional<MaterialAccum> materiau;
  std::optional<PrecDef> prec;
  std::optional<CableAccum> cable;
  std::optional<PhasageAccum> phasage;
  std::optional<ExpositionAccum> exposition;
  std::optional<SectionAccum> section;
  std::optional<AcierDef> acier;
  std::optional<ArmatureDef> armature;
  std::optional<FeuDef> feu;
  std::optional<IncendieAccum> incendie;
  std::optional<TablierAccum> tablier_accum;

  // ---- plain state ----
  std::optional<size_t> open_case;
  std::optional<size_t> comb_case;
  std::optional<uint32_t> current_line;
  // Whether the driver put an option line before the deck's own first line.
  bool option_line = false;
  // The line of the statement being run, counted in the deck as the
  // driver reports it (the option line the driver puts first not counted).
  uint32_t deck_line() const {
    const uint32_t l = current_line.value_or(0);
    return option_line && l > 1 ? l - 1 : l;
  }
  // Asked before every statement and by the analyses run at once: a deck's
  // loops may run long.
  vlx_base::StopCheck* stop = &vlx_base::StopCheck::never();
  bool effort_compression = false;
  bool lenient = false;
  bool skip_to_fin = false;
  bool skip_to_verb = false;
  GeomMode geom_mode = GeomMode::None;
  ChargMode charg_mode = ChargMode::None;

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

  // ---- geometry (tokens after the verb, or a whole continuation row) ----
  BuildStatus cmd_noeud(const Toks& args);
  BuildStatus cmd_barre(const Toks& args);
  BuildStatus cmd_gener(const Toks& args);
  BuildResult<double> bar_length(int64_t bar_id) const;
  BuildStatus cmd_appui(const Toks& args);
  BuildStatus appui_el_start(const Toks& args, size_t pos, std::vector<int64_t> nodes, std::array<bool, 6> blocked,
                             std::optional<double> rot);
  BuildStatus cmd_art(const Toks& args);
  BuildStatus cmd_exc(const Toks& args);
  BuildStatus cmd_beta(const Toks& args);
  BuildStatus cmd_cons(const Toks& args);
  BuildStatus cmd_cara(const Toks& args);
  BuildStatus read_props_into(vlx_model::Props& props, const Toks& toks, size_t i) const;
  int64_t intern_section(vlx_model::Props props);
  void flush_pending_cara_plain();
  BuildStatus cara_var_station(const Toks& stmt);
  BuildStatus flush_pending_var();
  BuildStatus cara_pse(const Toks& args);
  BuildStatus parse_cara_pse_kv(const Toks& toks, PendingCaraPse& pse) const;
  BuildStatus flush_pending_cara_pse();
  BuildStatus cmd_charg(const Toks& args);
  BuildStatus process_charg_line(const Toks& stmt);
  BuildStatus charg_noeud(const Toks& args);
  BuildStatus charg_appui(const Toks& args);
  BuildStatus charg_barre(const Toks& args);
  BuildStatus charg_defor(const Toks& args);
  BuildStatus charg_temp(const Toks& args);
  BuildStatus charg_poids(const Toks& args);
  BuildStatus comb_line(const Toks& stmt);
  // The load lines as read, shared by a load case and by a phasing block's
  // load increment: NOEUD <nodes> with positional or keyword components;
  // the components, abscissa and frame of BARRE <bars> UNI / CON from the
  // token after the form word; POIDS [PROPRE] [<bars>] (whether it names
  // bars other than TOUT) and its gravity under the model's option.
  struct NodalLine {
    std::vector<double> nodes;
    std::array<double, 6> f{};
  };
  BuildResult<NodalLine> read_nodal_line(const Toks& args) const;
  struct BarLoadLine {
    double at = 0.0;
    std::array<double, 3> w{};
    vlx_model::LoadFrame frame = vlx_model::LoadFrame::Global;
  };
  BuildResult<BarLoadLine> read_uni_con(const Toks& args, size_t k, bool con) const;
  BuildResult<bool> read_poids_line(const Toks& rest) const;
  std::array<double, 3> poids_gravity() const;
  // ---- analyses, result queries and requests, staging ----
  BuildStatus cmd_exec(const Toks& args);
  BuildStatus cmd_get(const Toks& args);
  BuildStatus cmd_resu(const Toks& args);
  BuildStatus process_resu_line(const Toks& stmt);
  BuildStatus finish_resu();
  vlx_output::ir::Selector selector(const NumList& list) const;
  // (source, number, position after the prefix), or none.
  BuildResult<std::optional<std::tuple<vlx_output::ir::ResuSource, int64_t, size_t>>> parse_resu_source_prefix(
      const Toks& toks) const;
  BuildStatus cmd_activer(const Toks& args, bool activate);
  BuildStatus cmd_phasage();
  BuildStatus cmd_etat(const Toks& args);
  StrictState& strict_state();

  // A row of stiffness terms of the open APPUI ... EL block.
  BuildStatus appui_el_row(const Toks& stmt);

  // ---- converter blocks (lenient path): open commands take the tokens after
  // the verb, line readers the whole statement ----
  // The statement for the first open converter block, or false when none is open.
  std::optional<BuildStatus> route_to_open_block(const Toks& stmt);
  // A converter verb (lowercase), or nullopt when `verb` is not one.
  std::optional<BuildStatus> converter_command(std::string_view verb, const Toks& args);
  BuildStatus cmd_spectre(const Toks& args);
  BuildStatus process_spectre_line(const Toks& stmt);
  BuildStatus spectre_component(const Toks& stmt);
  void finish_spectre();
  BuildStatus process_resp_line(const Toks& stmt);
  BuildStatus finish_resp();
  BuildStatus cmd_accelerogram(const Toks& args);
  BuildStatus process_accel_line(const Toks& stmt);
  void flush_accelerogram();
  BuildStatus cmd_amortissement(const Toks& args);
  BuildStatus process_amort_line(const Toks& stmt);
  void flush_amortissement();
  BuildStatus cmd_materiau(const Toks& args);
  BuildStatus process_materiau_line(const Toks& stmt);
  void flush_materiau();
  BuildStatus cmd_prec_open(const Toks& args);
  BuildStatus process_prec_line(const Toks& stmt);
  void flush_prec();
  BuildStatus cmd_cable_open(const Toks& args);
  BuildStatus process_cable_line(const Toks& stmt);
  void flush_cable();
  BuildStatus cmd_phasage_block(const Toks& args);
  BuildStatus process_phasage_line(const Toks& stmt);
  void flush_phasage();
  BuildResult<std::vector<int64_t>> parse_cables_list(const Toks& toks) const;
  BuildStatus cmd_feu_open(const Toks& args);
  BuildStatus process_feu_line(const Toks& stmt);
  BuildStatus cmd_incendie_open(const Toks& args);
  BuildStatus process_incendie_line(const Toks& stmt);
  BuildStatus cmd_section_open(const Toks& args);
  BuildStatus process_section_line(const Toks& stmt);
  void flush_section();
  BuildStatus cmd_acier_open(const Toks& args);
  BuildStatus process_acier_line(const Toks& stmt);
  BuildStatus cmd_armature_open(const Toks& args);
  BuildStatus process_armature_line(const Toks& stmt);
  BuildStatus cmd_exposition_open(const Toks& args);
  BuildStatus process_exposition_line(const Toks& stmt);
  BuildStatus scan_exposition_row(const Toks& toks, size_t from);
  void finalize_exposition();
  BuildStatus cmd_tablier_open(const Toks& args);
  BuildStatus process_tablier_line(const Toks& stmt);
  void flush_tablier();
  BuildStatus cmd_sortie_conv(const Toks& args);
  BuildStatus cmd_resu_conv(const Toks& args);
  BuildStatus process_resu_conv_line(const Toks& stmt);


  // CARA and CONS records replaced by an explicit id: a record that CARA
  // (CONS) created moves to a fresh id first, with the bars whose section
  // (material) came last from CARA (CONS).
  void move_cara_section(int64_t id);
  void move_cons_material(int64_t id);
  void note_cara_section(int64_t section, const std::vector<int64_t>& bars);

  // Positions of the first node / bar with an id (kept beside the model: the
  // interpreter only appends or changes records in place).
  const vlx_model::Node* find_node(int64_t id) const;
  vlx_model::Bar* find_bar(int64_t id);
  void set_node(int64_t id, const vlx_model::Vec3& pos);
  void define_bar(int64_t id, int64_t n1, int64_t n2);
  std::vector<int64_t> bar_ids() const;
  // A numeric list at the start of `toks`: (values, next position); TOUT
  // stands for every node or every bar id, in model order.
  enum class Ids { Nodes, Bars };
  BuildResult<std::pair<std::vector<double>, size_t>> read_list(const Toks& toks, Ids universe) const;
  // Every value from `pos` to the end.
  BuildResult<std::vector<double>> read_all_exprs(const Toks& toks, size_t pos) const;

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

  void close_el(PendingEl el);
  void set_support(int64_t node, const vlx_model::Support& support);

  std::unordered_set<std::string> note_set_;
  // Section (material) ids created by CARA (CONS), and, per bar position,
  // whether the bar's section (material) came last from CARA (CONS).
  std::unordered_set<int64_t> cara_sections_, cons_materials_;
  std::vector<uint8_t> bar_cara_section_, bar_cons_material_;
  size_t bar_pos(const vlx_model::Bar* bar) const { return static_cast<size_t>(bar - model.bars.data()); }
  std::unordered_map<int64_t, size_t> node_at_, bar_at_, support_at_;
  size_t block_depth_ = 0;
  uint64_t loop_passes_ = 0;

  friend void record_note(Builder& b, std::string text);
};

void record_note(Builder& b, std::string text);

bool is_deferred_verb(std::string_view lower);
// The NOTE of a POIDS line naming bars other than TOUT (lenient runs).
const char* poids_list_note();
// A verb that opens a block of the converter path (lenient runs only).
bool is_converter_verb(std::string_view lower);
bool is_deferred_block_verb(std::string_view lower);
const char* deferred_note(std::string_view lower);
bool ends_geometry_block(std::string_view lower);
bool is_cara_prop_keyword(std::string_view lower);
bool is_cara_pse_keyword(std::string_view lower);
// The DOF words dx..rz (any case) as 0..5.
std::optional<size_t> dof_index(std::string_view word);
// The support kind of a complete EL stiffness (row-packed deck terms).
vlx_model::SupportKind el_kind_from_terms(bool diagonal, const std::vector<double>& terms);

// Position of the `>>` closing the `<<` at `start`.
BuildResult<size_t> matching_close(const Toks& toks, size_t start);
// Position of the first `<<` at or after `start`.
BuildResult<size_t> find_block_open(const Toks& toks, size_t start);

}  // namespace vlx_rk5
