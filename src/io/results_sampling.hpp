// Sampling a solved static-results set into a results store: per case, every
// model node's displacements and reactions (0.0 where the results lack the
// node) and every model bar's internal forces at both ends (bars the case
// lacks are left out), in the model's node and bar order, with the name of
// the model's load case of its id and its label (`labels`: one per case,
// empty for none, or none at all).
#pragma once
#include <span>
#include <string>

#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "io/io_error.hpp"
#include "io/results_store.hpp"
#include "model/model.hpp"

namespace vlx_io {

// Refuses a non-finite value (model kind), the first in store order:
// "results contain a non-finite value (NaN/Inf) in case {case id}, node {}"
// (displacements, then reactions) or "..., bar {}".  A store holding one
// would be written but could not be read back.
vlx_base::Result<StoredResults, IoError> sample_results(const vlx_model::Model& model,
                                                        const vlx_analysis::statics::StaticResults& results,
                                                        Provenance provenance,
                                                        std::span<const std::string> labels = {});

}  // namespace vlx_io
