// A 64-bit digest of a model's mesh: node ids and coordinates, bar ids and
// end nodes, in list order.  What a results set records of the model it was
// solved on, so that writers refuse to put it on another mesh.  Cheaper by
// far than the model fingerprint (no printed forms): a few milliseconds for
// 100,000 nodes.
#pragma once
#include <cstdint>

#include "model/model.hpp"

namespace vlx_model {

uint64_t mesh_digest(const Model& model);

}  // namespace vlx_model
