// The results store: a sampled static-results set kept as JSON text.  Per
// case, the six displacements and six reactions of each node and the six
// internal forces at both ends of each bar, with the writer's provenance, the
// bar-force sign convention and a schema version.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "io/io_error.hpp"
#include "io/provenance.hpp"

namespace vlx_io {

inline constexpr uint32_t kResultsSchemaVersion = 1;
inline constexpr std::string_view kBarForceSignConvention =
    "N tension-positive (internal FE); legacy RESU/LISTER output flips N to compression-positive";

struct NodeRecord {
  int64_t node = 0;
  std::array<double, 6> values{};  // dx, dy, dz, rx, ry, rz
};

struct BarRecord {
  int64_t bar = 0;
  std::array<double, 6> origin{};     // N, Ty, Tz, Mx, My, Mz at relative abscissa 0
  std::array<double, 6> extremity{};  // the same at relative abscissa 1
};

struct CaseRecord {
  int64_t case_id = 0;
  std::vector<NodeRecord> displacements;
  std::vector<NodeRecord> reactions;
  std::vector<BarRecord> bar_forces;
  // The load case's name, and the state's label (an etat label, "final",
  // "min", "max"): written after `bar_forces` only when present, so that a
  // reader that predates them skips them and reads the rest.
  std::optional<std::string> name;
  std::optional<std::string> label;
};

struct StoredResults {
  uint32_t schema_version = kResultsSchemaVersion;
  Provenance provenance;
  std::string sign_convention{kBarForceSignConvention};
  std::vector<CaseRecord> cases;

  // Version 1, the default sign convention and no cases.
  static StoredResults make(Provenance provenance);
};

// The store's JSON text (two-space layout, keys in record order, floats in
// their shortest exact form, non-finite numbers as null).  Writing into
// memory does not fail for these records.
vlx_base::Result<std::string, IoError> results_to_json(const StoredResults& store);

// Reads a store back: JSON-kind errors for whatever the reader refuses
// ("<message> at line L column C"), then model-kind errors for a version
// above kResultsSchemaVersion and for a case that lists a node twice in one
// of its node lists or a bar twice ("case 1 lists node 2 twice in
// `displacements`").  Case ids may repeat (an envelope's two cases, the
// stages of a phased run share one id).
vlx_base::Result<StoredResults, IoError> results_from_json(std::string_view text);

}  // namespace vlx_io
