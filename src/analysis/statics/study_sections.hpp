// Study sections (the legacy ETUDE/SUP/SEUL practice): internal forces and
// local displacements at requested abscissae along bars, for every case of a
// static result.  Pure post-processing of the recovered bar records.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/statics/bar_reads.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "model/study_abscissa.hpp"

namespace vlx_analysis::statics {

// One recovered study-section row.
struct StudySectionForces {
  int64_t bar_id = 0;
  std::optional<std::string> name;
  double xi = 0.0;     // relative abscissa in [0, 1] from the origin end
  double s_abs = 0.0;  // xi times the bar length
  std::array<double, 6> forces{};      // N, Ty, Tz, Mx, My, Mz; N tension-positive
  std::array<double, 6> disp_local{};  // u, v, w, thx, thy, thz in the bar frame
  bool operator==(const StudySectionForces&) const = default;
};

// Why a list of study requests cannot be answered.
struct StudyError {
  enum class Kind : uint8_t { UnknownBar, Abscissa, AlongBar };
  Kind kind = Kind::UnknownBar;
  int64_t bar = 0;
  vlx_model::AbscissaError abscissa;  // Abscissa only
  BarReadError along;                 // AlongBar only: an envelope case read inside a bar

  std::string message() const;
};

// One row list per case, in case order; within a case request by request in
// the given order and, within a request, by ascending xi.  No case: an empty
// list.  A request naming a bar the results lack is an error naming the bar
// (a silently missing section would read as "nothing to report"), and so is
// a section inside a bar of an envelope case, whose values are not defined.
// A section off its bar is refused too; `model`, the model the results were
// solved on, tells how far the rounding of a bar's coordinates may move its
// length (without it, the rounding of the length alone).
vlx_base::Result<std::vector<std::vector<StudySectionForces>>, StudyError> study(
    const StaticResults& results, const std::vector<vlx_model::StudySection>& requests,
    const vlx_model::Model* model = nullptr);

}  // namespace vlx_analysis::statics
