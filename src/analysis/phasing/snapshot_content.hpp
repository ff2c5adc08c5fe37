// What a save point may hold against the model it resumes on: the ids it
// names, its dates and numbers, and the bar records and span actions of its
// states, each as a run writes them.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/phasing/phasing_snapshot.hpp"
#include "assembly/bar_kinematics.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

class PhasingCtx;

// What a snapshot names against the model, and its numbers: every bar, node,
// support and tendon bar it names exists, its dates are finite and not
// before its own activations and tensionings, its tendons' forces, credits
// and loss data are ones tensioning gives, its states finite, each bar
// record with the model's length and the rigidities of a section the bar
// has been on, each span action on a bar of its state, over a stretch of
// [0, 1] and of a size a run reaches.  The text names the key and the value.
vlx_base::Status<PhasingError> check_snapshot_content(const PhasingCtx& ctx, const PhasingSnapshot& snap);

// Whether the model holds a support at `node`.
bool carries_support(const vlx_model::Model& model, int64_t node);

// Every active support of a snapshot carries a support in the model or an
// override of the snapshot; the text names the first node that does not.
vlx_base::Status<AnalysisError> check_active_supports(const vlx_model::Model& model, const PhasingSnapshot& snap);

// The model with some bars bound to other sections (bar id -> section id),
// and its bars' kinematics.
struct SwappedModel {
  vlx_model::Model model;
  std::vector<vlx_assembly::BarKinematics> kin;
};
vlx_base::Result<SwappedModel, PhasingError> model_with_sections(const PhasingCtx& ctx,
                                                                 const std::map<int64_t, int64_t>& sections);

}  // namespace vlx_analysis::phasing
