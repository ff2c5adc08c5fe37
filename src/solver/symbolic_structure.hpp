// SymbolicStructure: the fill-reducing ordering and elimination structure of
// one lower-triangle pattern, shared read-only by every factor built on it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace vlx_solver {

class SymbolicStructure {
 public:
  enum class Layout { Simplicial, Supernodal };

  struct Impl;  // backend data, defined beside the sources
  explicit SymbolicStructure(std::unique_ptr<Impl> impl);
  ~SymbolicStructure();
  SymbolicStructure(const SymbolicStructure&) = delete;
  SymbolicStructure& operator=(const SymbolicStructure&) = delete;

  uint64_t dim() const;
  // Number of values a numeric factor on this structure holds.
  uint64_t value_count() const;
  Layout layout() const;
  // P as a list: position k of the elimination order eliminates row perm[k].
  std::vector<uint64_t> permutation() const;

  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The handle a symbolic analysis returns and every factor keeps a share of.
using SharedStructure = std::shared_ptr<const SymbolicStructure>;

}  // namespace vlx_solver
