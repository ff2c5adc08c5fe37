// The refusal of a phasing analysis that does not take cable elements, in
// the words of the module's user: what refuses and the route that serves a
// model with cables.
#pragma once
#include <string>
#include <string_view>

#include "analysis/analysis_error.hpp"

namespace vlx_analysis::phasing {

inline AnalysisError cables_refused(std::string_view what, std::string_view route) {
  return AnalysisError::invalid_input("model carries cable elements, which " + std::string(what) +
                                      " does not take: " + std::string(route));
}

}  // namespace vlx_analysis::phasing
