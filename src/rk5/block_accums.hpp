// The open converter blocks of a legacy deck: what each block has read so
// far, before its FIN turns it into a definition record of the Deck.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "rk5/deck_records.hpp"

namespace vlx_rk5 {

struct MaterialAccum {
  MaterialDef def;
  std::optional<double> rho;  // RO: the model material only
};

struct CableAccum {
  CableDef def;
  bool in_trace = false;
  // The first trace row read at each X, by position in `def.trace`.
  std::unordered_map<double, size_t> row_at;
};

struct PhasageAccum {
  PhasageDef def;
  std::optional<std::vector<PhaseLoadDef>> loads;  // an open inner CHARG
};

struct SpectreAccum {
  int64_t id = 0;
  std::vector<SpectrumComponent> components;
  std::vector<std::array<double, 4>> rows;  // PERIODE rows (T, ax, ay, az)
  double pond = 1.0;
  int kind = 0;  // 0 none, 1 EUROCODE, 2 EUROCODE REDUIT, 3 ACCELERATION
};

struct ReponseAccum {
  int64_t id = 0;
  std::optional<int64_t> spectre;
  std::array<double, 3> pond{0, 0, 0};
  std::optional<ModalRule> rule;
};

struct AccelAccum {
  Accelerogram def;
  bool acceleration = false;
};

struct AmortAccum {
  std::optional<Damping> damping;
  int64_t id = 0;
  double pond = 1.0;
};

struct IncendieAccum {
  int64_t id = 0;
  std::optional<int64_t> feu, charg;
};

struct SectionAccum {
  std::optional<double> thickness;
  std::optional<int64_t> sup, inf;
  std::vector<std::pair<double, double>> points;
  std::vector<int64_t> exposures;  // one per point
  std::optional<std::string> name;
  int64_t id = 0;
  double width = 1.0;
  double maille = 0.01;
  int64_t materiau = 0;
  bool perimeter = false;
};

struct ExpositionAccum {
  std::optional<double> temp, protection;
  std::vector<std::pair<double, double>> rows;  // (minutes, degC)
  int64_t id = 0;
  bool adiabatic = false;
  int kind = 5;  // 0 CN, 1 HC, 2 HCM, 3 TEMP, 4 gas or wall law, 5 none
};

struct TablierAccum {
  std::vector<double> widths;
  std::vector<int64_t> bars;
  std::optional<uint32_t> classe, classe_trafic;
  bool zone_trans = false;
};

}  // namespace vlx_rk5
