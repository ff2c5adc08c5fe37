/*
 * Runs validation first and stops at its fault, so build_prevalidated only ever receives the index
 * of a model that has passed.
 */
#include "analysis/second_order/validated_pipeline.hpp"

#include "model/validate.hpp"

namespace vlx_analysis::second_order {

vlx_base::Result<statics::StaticPipeline, AnalysisError> validated_pipeline(const vlx_model::Model& model) {
  auto index = vlx_model::validate(model);
  if (!index) return vlx_base::Err{AnalysisError(std::move(index).error())};
  return statics::StaticPipeline::build_prevalidated(model, std::move(index).value());
}

}  // namespace vlx_analysis::second_order
