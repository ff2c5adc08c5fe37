// Lookups in an ordered set or map that start at the element after the
// previous hit: keys met in the container's own order (bars in model order
// against the active set) cost one comparison each instead of a tree walk.
#pragma once
#include <iterator>
#include <utility>

namespace vlx_analysis::phasing {

template <class C>
class HintedFind {
 public:
  explicit HintedFind(const C& c) : c_(&c), next_(c.begin()) {}

  typename C::const_iterator find(const typename C::key_type& key) {
    auto it = next_ != c_->end() && key_of(*next_) == key ? next_ : c_->find(key);
    if (it != c_->end()) next_ = std::next(it);
    return it;
  }
  bool contains(const typename C::key_type& key) { return find(key) != c_->end(); }
  typename C::const_iterator end() const { return c_->end(); }

 private:
  template <class K, class V>
  static const K& key_of(const std::pair<const K, V>& e) {
    return e.first;
  }
  template <class K>
  static const K& key_of(const K& e) {
    return e;
  }
  const C* c_;
  typename C::const_iterator next_;
};

}  // namespace vlx_analysis::phasing
