// The working model of a tangent: the structure its state was linearised on,
// rebuilt from the full model and the tangent's provenance.
#pragma once
#include <optional>
#include <utility>
#include <vector>

#include "analysis/tangent/tangent_state.hpp"
#include "model/model.hpp"

namespace vlx_analysis::tangent {

// Either the caller's model itself (borrowed: it must outlive this) or a
// rebuilt copy owned here.
class WorkingModel {
 public:
  static WorkingModel borrowed(const vlx_model::Model& model) { return WorkingModel(&model, std::nullopt); }
  static WorkingModel owned(vlx_model::Model model) { return WorkingModel(nullptr, std::move(model)); }

  const vlx_model::Model& get() const { return owned_ ? *owned_ : *borrowed_; }
  bool is_owned() const { return owned_.has_value(); }

 private:
  WorkingModel(const vlx_model::Model* b, std::optional<vlx_model::Model> o) : borrowed_(b), owned_(std::move(o)) {}
  const vlx_model::Model* borrowed_;
  std::optional<vlx_model::Model> owned_;
};

// Each (bar, section) pair in order rebinds the first bar with that id; a
// pair whose bar is absent is skipped, a later pair for a bar wins.
void apply_section_overrides(vlx_model::Model& model, const std::vector<std::pair<int64_t, int64_t>>& overrides);

// No active set and no override: the model itself, not copied.  Overrides
// only: a full copy (load cases included) with them applied.  An active set:
// the active working model without hinges, then the overrides.
WorkingModel resolve_working_model(const vlx_model::Model& model, const TangentProvenance& provenance);

}  // namespace vlx_analysis::tangent
