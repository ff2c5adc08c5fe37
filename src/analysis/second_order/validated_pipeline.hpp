// The linear pipeline every second-order path starts from: the model
// validated, then numbered, assembled and factored.
#pragma once
#include "analysis/statics/static_pipeline.hpp"

namespace vlx_analysis::second_order {

// `validate(model)`, its index handed to `StaticPipeline::build_prevalidated`;
// a validation fault comes back as the AnalysisError that wraps it.
vlx_base::Result<statics::StaticPipeline, AnalysisError> validated_pipeline(const vlx_model::Model& model);

}  // namespace vlx_analysis::second_order
