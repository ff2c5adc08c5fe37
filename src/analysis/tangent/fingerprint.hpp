// The model fingerprint: a 64-bit hash of a model's structural identity,
// compared whenever a saved state (a tangent, a phasing snapshot) is applied
// to a model.  It is stable within one build only: it hashes the printed
// forms of the records, which may change between builds.
#pragma once
#include <cstdint>
#include <string_view>

#include "model/model.hpp"

namespace vlx_analysis::tangent {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a 64 of the bytes, continuing from h.
constexpr uint64_t fnv1a64(std::string_view bytes, uint64_t h = kFnvOffsetBasis) {
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

// FNV-1a 64 over the printed forms of the analysis option, nodes, bars,
// sections, materials, supports and cable elements, each followed by the
// byte 0x1f.  Load cases, warping sections and the soil records are not part
// of it, so a saved state stays valid when only these change.
uint64_t model_fingerprint(const vlx_model::Model& model);

}  // namespace vlx_analysis::tangent
