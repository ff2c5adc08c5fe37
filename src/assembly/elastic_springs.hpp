// Support springs of elastic supports, as triplets on full DOF indices in
// the node axes (skew axes at a skew node).
#pragma once
#include <vector>

#include "assembly/assembly_error.hpp"
#include "base/result.hpp"
#include "model/index.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_assembly {

// Supports in model order.  ElasticDiag: one diagonal triplet per present
// constant, zeros included.  ElasticFull: every non-zero entry of the
// symmetric 6x6, both triangles.  Rigid and unilateral supports give nothing.
// Springs on fixed DOFs are kept here (they couple imposed displacements).
vlx_base::Result<std::vector<vlx_solver::Triplet>, AssemblyError> elastic_springs(const vlx_model::Model& model,
                                                                                 const vlx_model::Index& index);

}  // namespace vlx_assembly
