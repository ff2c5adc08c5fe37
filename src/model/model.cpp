// The model's copies, comparison and destruction: the one unit besides the
// plastic-soil drivers that needs the soil records complete.
#include "model/model.hpp"

#include "model/soil_records.hpp"

namespace vlx_model {

Model::Model() = default;
Model::Model(const Model&) = default;
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(const Model&) = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::~Model() = default;
bool Model::operator==(const Model&) const = default;

Model Model::clone_without_cases() const {
  Model m;
  m.option = option;
  m.nodes = nodes;
  m.bars = bars;
  m.sections = sections;
  m.materials = materials;
  m.supports = supports;
  m.cable_elements = cable_elements;
  m.warping_sections = warping_sections;
  m.soil_springs = soil_springs;
  m.bar_soil_caps = bar_soil_caps;
  return m;
}

const char* option_word(AnalysisOption o) {
  switch (o) {
    case AnalysisOption::Plane: return "plane";
    case AnalysisOption::Grill: return "grill";
    case AnalysisOption::Spatiale: return "spatiale";
  }
  return "spatiale";
}

}  // namespace vlx_model
