#include "analysis/wind/vertical.hpp"

namespace vlx_analysis::wind {

Vertical vertical_of(const vlx_model::Model& model) {
  return Vertical{model.option == vlx_model::AnalysisOption::Plane ? size_t{1} : size_t{2}};
}

}  // namespace vlx_analysis::wind
