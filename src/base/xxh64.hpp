// XXH64 (seed 0): a 64-bit digest of a byte string that tells a text edited
// or damaged after it was written from the text itself, at memory speed (four
// independent 64-bit lanes over 32-byte stripes).  Not a security feature:
// anyone may compute it.  Fed in pieces, it gives the digest of their
// concatenation.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vlx_base {

class Xxh64 {
 public:
  void update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    total_ += n;
    if (held_ > 0) {
      const size_t take = n < 32 - held_ ? n : 32 - held_;
      std::memcpy(stripe_ + held_, p, take);
      held_ += take;
      p += take;
      n -= take;
      if (held_ < 32) return;
      consume(stripe_);
      held_ = 0;
    }
    for (; n >= 32; p += 32, n -= 32) consume(p);
    std::memcpy(stripe_, p, n);
    held_ = n;
  }

  uint64_t digest() const {
    uint64_t h = total_ >= 32 ? rotl(v_[0], 1) + rotl(v_[1], 7) + rotl(v_[2], 12) + rotl(v_[3], 18) : kP5;
    if (total_ >= 32)
      for (uint64_t v : v_) h = (h ^ round(0, v)) * kP1 + kP4;
    h += total_;
    const unsigned char* p = stripe_;
    size_t n = held_;
    for (; n >= 8; p += 8, n -= 8) h = rotl(h ^ round(0, read64(p)), 27) * kP1 + kP4;
    if (n >= 4) {
      h = rotl(h ^ (read32(p) * kP1), 23) * kP2 + kP3;
      p += 4;
      n -= 4;
    }
    for (; n > 0; ++p, --n) h = rotl(h ^ (*p * kP5), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    return h;
  }

 private:
  static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL, kP3 = 0x165667B19E3779F9ULL,
                            kP4 = 0x85EBCA77C2B2AE63ULL, kP5 = 0x27D4EB2F165667C5ULL;

  static uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
  static uint64_t round(uint64_t acc, uint64_t lane) { return rotl(acc + lane * kP2, 31) * kP1; }
  // Little-endian reads, as the digest is defined.
  static uint64_t read64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
  }
  static uint64_t read32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
  }
  void consume(const unsigned char* p) {
    for (int k = 0; k < 4; ++k) v_[k] = round(v_[k], read64(p + 8 * k));
  }

  uint64_t v_[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  unsigned char stripe_[32] = {};
  size_t held_ = 0;
  uint64_t total_ = 0;
};

inline uint64_t xxh64(std::string_view bytes) {
  Xxh64 h;
  h.update(bytes);
  return h.digest();
}

}  // namespace vlx_base
