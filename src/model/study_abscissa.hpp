// Study-section requests (the legacy ETUDE/SUP/SEUL layouts) and where their
// sections fall on a bar of a given length.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_model {

// Largest count of equal segments one request may ask for.  Each segment
// boundary becomes a result row per load case, so an unbounded count would
// exhaust memory long before it served any engineering purpose.
inline constexpr uint64_t kMaxDivisions = 1'000'000;

// Why a study abscissa cannot be placed on a bar.
struct AbscissaError {
  enum class Kind : uint8_t {
    NanValue,          // a listed abscissa is NaN
    NanRelative,       // an absolute abscissa gives no relative position (inf / inf)
    TooManyDivisions,  // divisions above kMaxDivisions
    OffBar,            // a listed abscissa lies beyond an end of the bar
  };
  Kind kind = Kind::NanValue;
  size_t position = 0;  // index in the list (NanValue, NanRelative)
  double value = 0.0;   // the listed value (NanRelative, OffBar)
  double length = 0.0;  // the bar length (NanRelative, OffBar)
  bool relative = false;  // the list is of relative abscissae (OffBar)
  uint64_t count = 0;   // the requested count (TooManyDivisions)

  std::string message() const;
};

// One resolved study section: distance from the origin end and relative abscissa.
struct StudyPoint {
  double s = 0.0;
  double xi = 0.0;
  bool operator==(const StudyPoint&) const = default;
};

struct AbscissaRel {
  std::vector<double> values;
  bool operator==(const AbscissaRel&) const = default;
};
struct AbscissaAbs {
  std::vector<double> values;
  bool operator==(const AbscissaAbs&) const = default;
};
struct AbscissaDivisions {
  uint64_t n = 0;
  bool operator==(const AbscissaDivisions&) const = default;
};

// Where the sections of one request lie.  Lists are kept as given (unsorted,
// unclamped, possibly empty or repeated); ordering and clamping happen in
// resolve().
struct SectionAbscissa {
  // Variant order is the kind order: rel, abs, divisions.
  std::variant<AbscissaRel, AbscissaAbs, AbscissaDivisions> value;

  static SectionAbscissa rel(std::vector<double> values);
  static SectionAbscissa abs(std::vector<double> values);
  // n equal segments; counts above kMaxDivisions are refused.
  static vlx_base::Result<SectionAbscissa, AbscissaError> divisions(uint64_t n);

  // Kind word: "rel", "abs" or "divisions".
  const char* kind_word() const;

  // The sections on a bar of length L, ascending in xi (stable: equal values
  // keep their list order), xi clamped to [0, 1] and s = L * xi.  A NaN
  // abscissa and an oversized division count are errors, never sorted.
  vlx_base::Result<std::vector<StudyPoint>, AbscissaError> resolve(double length) const;
  // The first listed abscissa that lies beyond an end of a bar of length L
  // (a relative one outside [0, 1], an absolute one outside [0, L] by more
  // than `rounding`, how far the rounding of its coordinates may move L),
  // for readers that refuse rather than clamp.
  std::optional<AbscissaError> off_bar(double length, double rounding) const;

  bool operator==(const SectionAbscissa&) const = default;
};

// One study-section request; pure post-processing input.
struct StudySection {
  Id bar = 0;
  std::optional<std::string> name;
  SectionAbscissa abscissa;
  bool operator==(const StudySection&) const = default;
};

}  // namespace vlx_model
