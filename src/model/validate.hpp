// Model validation: the gate every analysis passes first.  One fixed order of
// checks; the first failure is returned, otherwise the model's Index.
#pragma once
#include <string_view>

#include "base/result.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "model/model_error.hpp"

namespace vlx_model {

// Which of sx, ix, iy, iz must be > 0 at a section station.
struct PropsRequired {
  bool sx = false, ix = false, iy = false, iz = false;
  // Why they are required, for the refusal; none: "for this option".
  const char* reason = nullptr;
};

// The requirement flags of Constant and VarLin sections under an option.
PropsRequired required_props(AnalysisOption option);

// Whole-model validation: index, node coordinates, materials, sections, warping sections,
// bars, supports, cable elements, translational restraint, load cases.
vlx_base::Result<Index, ModelError> validate(const Model& model);

// The loads of one case, in list order, against the model's index.  The
// messages name the case by its id (and name); loads an analysis gathered
// from other objects of the user's (a construction stage, say) are named by
// `owner` instead, never by the internal case that carries them.
vlx_base::Status<ModelError> validate_load_case(const Model& model, const Index& index, const LoadCase& load_case,
                                                std::string_view owner = {});

// Fails when the model has bars but nothing restrains a rigid-body translation.
vlx_base::Status<ModelError> check_translational_restraint(const Model& model);

// One station of a section; `prefix` ("", "or ", "mi ", "ex ") leads the text.
vlx_base::Status<ModelError> check_props_station(Id section, std::string_view prefix, const Props& props,
                                                 PropsRequired required);

// Length below which a bar or a cable chord counts as zero: 1e-9 times the
// diagonal of the nodes' bounding box, at least the smallest normal double.
double length_tolerance(const Model& model);

}  // namespace vlx_model
