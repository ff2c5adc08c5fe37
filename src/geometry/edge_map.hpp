// The directed-edge map of the triangulation: (u, v) packed into one 64-bit
// key, the owning triangle as value, in a flat open-addressing table with
// linear probing and backward-shift deletion (no tombstones, so probe chains
// stay short however many edges come and go).  Private to the triangulation.
#pragma once
#include <bit>
#include <cstdint>
#include <vector>

namespace vlx_geometry::detail {

class EdgeMap {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit EdgeMap(size_t expected) {
    size_t cap = std::bit_ceil(expected < 8 ? size_t{16} : expected + expected / 4);
    resize_empty(cap);
  }

  static uint64_t key(uint32_t u, uint32_t v) { return (uint64_t{u} << 32) | v; }

  uint32_t find(uint64_t k) const {
    for (size_t i = slot(k);; i = (i + 1) & mask_) {
      if (keys_[i] == k) return vals_[i];
      if (keys_[i] == kEmpty) return kNone;
    }
  }

  void set(uint64_t k, uint32_t value) {
    for (size_t i = slot(k);; i = (i + 1) & mask_) {
      if (keys_[i] == k) {
        vals_[i] = value;
        return;
      }
      if (keys_[i] == kEmpty) {
        keys_[i] = k;
        vals_[i] = value;
        if (++count_ * 5 > keys_.size() * 4) grow();
        return;
      }
    }
  }

  void erase(uint64_t k) {
    size_t i = slot(k);
    for (;; i = (i + 1) & mask_) {
      if (keys_[i] == k) break;
      if (keys_[i] == kEmpty) return;
    }
    // Backward shift: pull later entries of the chain into the hole when
    // their home slot does not lie cyclically in (hole, j].
    size_t hole = i;
    for (size_t j = (i + 1) & mask_; keys_[j] != kEmpty; j = (j + 1) & mask_) {
      const size_t home = slot(keys_[j]);
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      keys_[hole] = keys_[j];
      vals_[hole] = vals_[j];
      hole = j;
    }
    keys_[hole] = kEmpty;
    --count_;
  }

 private:
  static constexpr uint64_t kEmpty = UINT64_MAX;

  size_t slot(uint64_t k) const { return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> shift_); }

  void resize_empty(size_t cap) {
    keys_.assign(cap, kEmpty);
    vals_.assign(cap, kNone);
    mask_ = cap - 1;
    shift_ = 64 - std::countr_zero(cap);
    count_ = 0;
  }

  void grow() {
    std::vector<uint64_t> keys = std::move(keys_);
    std::vector<uint32_t> vals = std::move(vals_);
    resize_empty(keys.size() * 2);
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != kEmpty) set(keys[i], vals[i]);
  }

  std::vector<uint64_t> keys_;
  std::vector<uint32_t> vals_;
  size_t mask_ = 0;
  int shift_ = 0;
  size_t count_ = 0;
};

}  // namespace vlx_geometry::detail
