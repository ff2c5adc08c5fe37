// The mesh digest: every 64-bit word of the node and bar records mixed in
// turn (the bit patterns of the coordinates, a signed zero read as +0.0: a
// node drawn at -0.0 stands where one at 0.0 does).
#include "model/mesh_digest.hpp"

#include <bit>

namespace vlx_model {

namespace {

// One round of the splitmix64 finaliser over the state and the next word.
uint64_t mix(uint64_t h, uint64_t word) {
  uint64_t z = h ^ (word + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The coordinate's bits, -0.0 turned into +0.0 (x + 0.0 is x otherwise).
uint64_t coordinate_bits(double x) { return std::bit_cast<uint64_t>(x + 0.0); }

}  // namespace

uint64_t mesh_digest(const Model& model) {
  uint64_t h = mix(0, model.nodes.size());
  for (const Node& n : model.nodes) {
    h = mix(h, static_cast<uint64_t>(n.id));
    h = mix(h, coordinate_bits(n.pos.x));
    h = mix(h, coordinate_bits(n.pos.y));
    h = mix(h, coordinate_bits(n.pos.z));
  }
  h = mix(h, model.bars.size());
  for (const Bar& b : model.bars) {
    h = mix(h, static_cast<uint64_t>(b.id));
    h = mix(h, static_cast<uint64_t>(b.n1));
    h = mix(h, static_cast<uint64_t>(b.n2));
  }
  return h;
}

}  // namespace vlx_model
