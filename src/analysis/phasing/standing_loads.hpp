// Loads put on what does not stand at one point of a construction: a bar
// load on a bar that is not active, a nodal load on a node that no active bar
// reaches.  The staged drivers refuse them before anything is solved: the
// load would vanish or be carried by the hold of an idle node.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "base/result.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// The nodes a working model of the active bars does not hold: the ends of
// the active bars, and `also` (nodes that stand on something else).
std::unordered_set<vlx_model::Id> reached_nodes(const vlx_model::Model& model,
                                                const std::function<bool(vlx_model::Id)>& bar_active,
                                                const std::unordered_set<vlx_model::Id>& also = {});

// The first load of `owner` that acts on what does not stand, as a model
// error naming it: with `bars`, a bar load on a bar `bar_active` denies
// ("inactive bar", "missing bar" when the model has none of that id); a
// nodal force or support displacement on a node outside `reached` ("node {},
// which no active bar reaches", "missing node" when the model has none).
vlx_base::Status<AnalysisError> loads_on_standing_structure(const vlx_model::Model& model,
                                                            const std::function<bool(vlx_model::Id)>& bar_active,
                                                            const std::unordered_set<vlx_model::Id>& reached,
                                                            const std::vector<vlx_model::Load>& loads,
                                                            const std::string& owner, bool bars);

}  // namespace vlx_analysis::phasing
