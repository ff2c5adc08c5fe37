// Model fingerprint over the seven structural parts of the printed model.
#include "analysis/tangent/fingerprint.hpp"

#include <string>

#include "model/printed.hpp"

namespace vlx_analysis::tangent {

namespace {

// Chains the printed model parts through one running hash, each part starting from the previous
// result, so the order of the calls is part of the value.
constexpr char kSeparator[] = "\x1f";

template <class T>
uint64_t hash_part(uint64_t h, const T& part) {
  h = fnv1a64(vlx_model::printed(part), h);
  // Marks where a part ends; without it "ab" then "c" would hash like "a" then "bc".
  return fnv1a64(std::string_view(kSeparator, 1), h);
}

}  // namespace

uint64_t model_fingerprint(const vlx_model::Model& model) {
  uint64_t h = kFnvOffsetBasis;
  h = hash_part(h, model.option);
  h = hash_part(h, model.nodes);
  h = hash_part(h, model.bars);
  h = hash_part(h, model.sections);
  h = hash_part(h, model.materials);
  h = hash_part(h, model.supports);
  h = hash_part(h, model.cable_elements);
  return h;
}

}  // namespace vlx_analysis::tangent
