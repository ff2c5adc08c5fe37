// Definition records a legacy deck leaves for the script emitter: one record
// per closed converter block (envelopes, materials, prestress, tendons,
// phasing, dynamics, fire, carriageway, result views) and the analysis
// requests.  Plain data; the blocks that fill them own their reading rules.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fire/curves.hpp"
#include "model/model.hpp"
#include "output/ir.hpp"

namespace vlx_rk5 {

// ---- ENV blocks ----
enum class EnvSource : uint8_t { Charg, Env, Comb, Surch, Spectre, Etat, Phasage, Unrecognised };

struct EnvTerm {
  std::vector<int64_t> ids;
  double cfmin = 1.0;
  double cfmax = 1.0;
  EnvSource kind = EnvSource::Unrecognised;
};

struct EnvDef {
  std::optional<std::string> title;
  std::vector<EnvTerm> terms;
  int64_t id = 0;
  bool comb = false;
};

// ---- material and prestress blocks ----
struct MaterialDef {
  int64_t id = 0;
  std::optional<std::string> name;
  std::string code = "ec2";
  std::string cement = "normal";
  double fck = 0;
  std::optional<double> rh, h0, alpha_temp;
  std::optional<std::string> aggregate;
  bool shrinkage = false;
  bool creep = false;
  std::optional<double> rho_fire, emissivity, moisture_pct;
};

struct PrecDef {
  int64_t id = 0;
  std::optional<std::string> name;
  std::optional<double> section, tension, e, rg, r1000;
  std::optional<std::string> pretension;
  std::optional<double> lg_scel, lg_scel_1, coef;
};

struct CableDef {
  int64_t id = 0;
  int64_t prec = 0;
  int64_t simul = 1;
  std::vector<int64_t> bars;
  // Passage points (x, e, z) in increasing x whatever the order of the
  // deck's rows, and the deck line of each.
  std::vector<std::array<double, 3>> trace;
  std::vector<uint32_t> trace_lines;
};

// ---- phasing block ----
struct PhaseLoadNodal {
  int64_t node = 0;
  double fx = 0, fy = 0, fz = 0, mx = 0, my = 0, mz = 0;
};
struct PhaseLoadBarUniform {
  double fx = 0, fy = 0, fz = 0;
  std::vector<int64_t> bars;
  vlx_model::LoadFrame frame = vlx_model::LoadFrame::Global;
};
struct PhaseLoadBarConcentrated {
  double at = 0;  // relative abscissa, as the deck gave it
  double fx = 0, fy = 0, fz = 0;
  std::vector<int64_t> bars;
  vlx_model::LoadFrame frame = vlx_model::LoadFrame::Global;
};
// The self weight of the active bars under the gravity (gx, gy, gz).
struct PhaseLoadSelfWeight {
  double gx = 0, gy = 0, gz = 0;
};
using PhaseLoadDef = std::variant<PhaseLoadNodal, PhaseLoadBarUniform, PhaseLoadBarConcentrated, PhaseLoadSelfWeight>;

struct PhaseActivateBars { std::vector<int64_t> bars; };
struct PhaseActivateSupports {};
struct PhaseDate { double time = 0; };
struct PhaseTension { std::vector<int64_t> cables; bool bench = false; };
struct PhaseRelease { std::vector<int64_t> cables; };
struct PhaseEtat { std::string label; };
struct PhaseCharg { std::vector<PhaseLoadDef> loads; };
using PhaseEvt = std::variant<PhaseActivateBars, PhaseActivateSupports, PhaseDate, PhaseTension, PhaseRelease,
                              PhaseEtat, PhaseCharg>;

struct PhasageDef {
  int64_t id = 0;
  std::optional<std::string> name;
  std::vector<PhaseEvt> events;
};

// ---- dynamics blocks ----
struct SpectrumElastic {
  double ag = 0, amp = 0, tb = 0, tc = 0, td = 0, eta = 0, beta = 0;
  bool custom = false;
  uint8_t direction = 0;  // 0 horizontal, 1 X, 2 Y, 3 Z
};
struct SpectrumDesign {
  double ag = 0, amp = 0, tb = 0, tc = 0, td = 0, q = 0, beta = 0;
  bool custom = false;
  uint8_t direction = 0;
};
struct SpectrumTable {
  std::vector<std::pair<double, double>> rows;  // (period, acceleration)
  uint8_t direction = 1;
};
using SpectrumComponent = std::variant<SpectrumElastic, SpectrumDesign, SpectrumTable>;

struct SpectrumDef {
  int64_t id = 0;
  std::vector<SpectrumComponent> components;
};

enum class ModalRule : uint8_t { Lin, Srss, Cqc };

struct ResponseDef {
  int64_t id = 0;
  int64_t spectre = 0;
  std::array<double, 3> pond{0, 0, 0};
  ModalRule rule = ModalRule::Lin;
};

// EXEC SPECTRE DIR: the EN 1998-1 design spectrum it ran along one ground
// direction (SRSS, 5 % damping), carried into the script.
struct SpectreDirRun {
  size_t dir = 0;  // 0, 1, 2: X, Y, Z
  double ag = 0, s = 1, tb = 0, tc = 0, td = 0, q = 1, beta = 0.2;
};

struct IntegScheme {
  enum class Kind : uint8_t { Method1, Method2, Method3 };
  Kind kind = Kind::Method1;
  double alpha = 0;  // Method3
};

struct Accelerogram {
  IntegScheme scheme;
  std::vector<std::array<double, 3>> samples;
  int64_t id = 0;
  double pas_temps = 0;
  double pond = 1.0;
};

struct Damping {
  enum class Kind : uint8_t { Rayleigh, Modal, Energy };
  Kind kind = Kind::Modal;
  double alpha = 0, beta = 0;  // Rayleigh
  double xi = 0;               // Modal, Energy
};

struct DampingDef {
  Damping damping;
  int64_t id = 0;
  double pond = 1.0;
};

// ---- fire blocks ----
struct FeuDef {
  int64_t id = 0;
  std::optional<std::string> name;
  std::optional<double> temp;
  double duree = 0;
};

struct IncendieDef {
  int64_t id = 0;
  int64_t feu = 0;
  int64_t charg = 0;
};

struct FireSlab { double thickness = 0, width = 0; };
struct FirePerimeter { std::vector<std::pair<double, double>> points; };
struct FireFaces { int64_t sup = 0, inf = 0; };
struct FireEdges { std::vector<int64_t> exposures; };

struct FireSectionDef {
  int64_t id = 0;
  std::optional<std::string> name;
  std::variant<FireSlab, FirePerimeter> geometry;
  std::variant<FireFaces, FireEdges> exposure;
  double maille = 0.01;
  int64_t materiau = 0;
  std::optional<int64_t> armature;
};

struct AcierDef {
  int64_t id = 0;
  std::optional<std::string> name;
  std::string klass = "N_hot";
  double section = 0;
  double e = 2e5;
  double fyk = 500;
};

struct ArmatureRow {
  int64_t acier = 0;
  int64_t nombre = 1;
  double enrobage = 0;
  bool inf = true;
};

struct ArmatureDef {
  int64_t id = 0;
  std::optional<std::string> name;
  std::vector<ArmatureRow> rows;
};

// An EXPOSITION block lowered to an exposure curve of the fire engine, or an
// adiabatic face.
struct ExpositionCurve {
  vlx_fire::curves::ExposureCurve exposure;
  double protection = 0;
  int64_t id = 0;
};
struct ExpositionAdiabatic { int64_t id = 0; };
using ExpositionDef = std::variant<ExpositionCurve, ExpositionAdiabatic>;

// ---- deck and output blocks ----
struct TablierDef {
  std::vector<int64_t> bars;
  double width = 0;
  uint32_t classe = 1;
  uint32_t classe_trafic = 1;
};

struct ResuView {
  std::optional<std::pair<vlx_output::ir::ResuSource, int64_t>> source;  // none: the dynamic source
  std::vector<vlx_output::ir::ResuItem> items;
};

// ---- analysis requests ----
struct FlambementRequest {
  std::optional<size_t> cte;
  size_t var = 0;
  size_t modes = 2;
};

// EXEC MODE: the number of modes to print, when given.
struct ModeRequest {
  std::optional<size_t> count;
};

}  // namespace vlx_rk5
