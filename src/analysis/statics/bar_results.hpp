// The bar results of one case: the BarForces record readers see, kept in a
// compact layout.  Per case only the end forces are stored, one flat block;
// the end displacements either as a second block, or, for a solved case,
// derived on read from the case's node displacements and the bar placements
// (blocks kept only for bars where they do not follow, released ends); the
// bar id, length and rigidities every case of an analysis shares live once
// in a shared table; the span-load
// polynomials are kept only for the bars that have one, and cases whose
// polynomials repeat another case's (self weight in every case) keep only
// where they differ from it.  A record is materialised on demand with
// exactly the stored bits.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <span>
#include <vector>

namespace vlx_analysis::statics {

// One bar in one case.  Internal forces run from minus the origin end force
// to the extremity end force, so N is tension-positive.
struct BarForces {
  int64_t bar = 0;
  double length = 0.0;
  // Forces the two nodes exert on the bar, local axes [N, Ty, Tz, Mx, My, Mz]
  // at the origin then at the extremity.
  std::array<double, 12> f_local{};
  // End displacements [u, v, w, thx, thy, thz] at the bar's ends (after the
  // eccentric offsets), local axes.
  std::array<double, 12> d_local{};
  double ea = 0.0;
  double eiy = 0.0;
  double eiz = 0.0;
  double gasy = 0.0;
  double gasz = 0.0;
  // Distributed load as c0 + c1*xi + c2*xi^2 per local component x, y, z.
  std::array<double, 9> span_load{};

  // Internal force component c (0..5 = N, Ty, Tz, Mx, My, Mz) at relative
  // abscissa xi (not clamped).
  double force_at(size_t c, double xi) const;
  std::array<double, 6> forces_at(double xi) const;
  // Local displacements [u, v, w, thx, thy, thz] at xi; thy and thz are the
  // slopes -dw/dx and dv/dx of the deflection, shear deformation included.
  std::array<double, 6> local_disp_at(double xi) const;

  bool operator==(const BarForces&) const = default;
};

// What a bar's record holds that does not change from case to case.
struct BarConstants {
  int64_t bar = 0;
  double length = 0.0;
  double ea = 0.0, eiy = 0.0, eiz = 0.0, gasy = 0.0, gasz = 0.0;

  static BarConstants of(const BarForces& bf) {
    return {bf.bar, bf.length, bf.ea, bf.eiy, bf.eiz, bf.gasy, bf.gasz};
  }
  bool operator==(const BarConstants&) const = default;
};

using BarConstantsTable = std::vector<BarConstants>;
using SharedBarConstants = std::shared_ptr<const BarConstantsTable>;

struct BarPlacements;  // analysis/bar_placement.hpp
using SharedBarPlacements = std::shared_ptr<const BarPlacements>;
using SharedNodeDisplacements = std::shared_ptr<const std::vector<double>>;
struct FreeDisplacements;  // analysis/bar_placement.hpp
using SharedFreeDisplacements = std::shared_ptr<const FreeDisplacements>;

// An allocator that leaves a trivial element as it is when made without a
// value: the end forces of a recovered case are written bar after bar, so
// their block need not be cleared first (tens of megabytes per case on a
// large deck).
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

class BarResults {
 public:
  using Block = std::array<double, 12>;
  using SpanLoad = std::array<double, 9>;

  BarResults() = default;
  // One zero record per bar of `constants` (shared, not copied).
  explicit BarResults(SharedBarConstants constants);
  // The same with the end displacements of every position derived from the
  // node displacements u (6 per node, global axes) through the bar placements
  // (one per position, in order), except where set_d_local gives them; the
  // end forces are left for the caller to write at every position before
  // any is read.
  BarResults(SharedBarConstants constants, SharedBarPlacements placements, SharedNodeDisplacements u);
  // The same with the node displacements read from column `column` of the
  // free displacements of a solve, which the cases of that solve share: the
  // caller gives the end displacements (set_d_local) of every bar at a node
  // that a support moves or whose axes are turned.
  BarResults(SharedBarConstants constants, SharedBarPlacements placements, SharedFreeDisplacements free,
             size_t column);
  BarResults(std::initializer_list<BarForces> records);

  size_t size() const { return f_.size(); }
  bool empty() const { return f_.empty(); }
  void reserve(size_t n);
  // Appends zero records with zero constants, or drops records at the end.
  void resize(size_t n);
  void clear();
  void pop_back() { resize(size() - 1); }

  // The record of position b, materialised (b < size()).
  const BarForces operator[](size_t b) const;
  void push_back(const BarForces& bf);
  // Replaces every stored part of the record at b.
  void set(size_t b, const BarForces& bf);

  const BarConstants& constants(size_t b) const { return (*consts_)[b]; }
  int64_t bar(size_t b) const { return (*consts_)[b].bar; }
  double length(size_t b) const { return (*consts_)[b].length; }
  // Changes the constants of position b only (the shared table is copied
  // first when another case holds it).
  void set_constants(size_t b, const BarConstants& c);
  // The shared table, for making other cases of the same bars.
  const SharedBarConstants& constants_table() const { return consts_; }

  Block& f_local(size_t b) { return f_[b]; }
  const Block& f_local(size_t b) const { return f_[b]; }
  // Every position's end forces, in position order.
  std::span<const Block> f_locals() const { return f_; }
  // The end displacements of position b.  The writable form turns a case
  // whose end displacements are derived into one that stores them all
  // first (same bits); like any write it must not race other accesses.
  Block& d_local(size_t b);
  Block d_local(size_t b) const;
  // Replaces the end displacements of position b only.
  void set_d_local(size_t b, const Block& d);
  bool derives_d_local() const { return placements_ != nullptr; }
  // Stores every position's end displacements (derived ones included).
  void store_d_local();

  // The span-load polynomials of position b (zeros when it has none).
  SpanLoad span_load(size_t b) const;
  // Whether position b keeps span-load coefficients (some bit set).
  bool has_span_load(size_t b) const;
  void set_span_load(size_t b, const SpanLoad& s);
  // Positions that keep span-load coefficients, ascending, with them.
  std::vector<std::pair<size_t, SpanLoad>> span_loads() const;
  // f(position, coefficients) for the same positions, in the same order,
  // without making the list.
  template <class F>
  void for_each_span_load(F&& f) const {
    for_each_span_load_in(0, SIZE_MAX, f);
  }
  // The same for the positions in [begin, end) alone.
  template <class F>
  void for_each_span_load_in(size_t begin, size_t end, F&& f) const;
  // Keeps this case's span-load polynomials as a difference from those of
  // `base` (a case of the same bars, which from then on shares its list):
  // positions with the same bits are held once.  Reads give the same bits.
  void share_span_loads(BarResults& base);
  // Makes this case's span-load list the one other cases share (reads do
  // not change).
  void make_span_loads_shared();
  // Starts this case from the shared list of `base` (made shared before):
  // from then on set_span_load keeps only where this case differs from it,
  // so every position must be given one (zeros included).  Meant for a
  // case being filled, bar after bar; `base` is only read.
  void start_from_span_loads(const BarResults& base);
  // Keeps the case's own whole list instead when more than half of it
  // differs from the shared one.
  void settle_span_loads();

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BarForces;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const BarForces;
    const_iterator() = default;
    const_iterator(const BarResults* owner, size_t b) : owner_(owner), b_(b) {}
    const BarForces operator*() const { return (*owner_)[b_]; }
    const_iterator& operator++() {
      ++b_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator t = *this;
      ++b_;
      return t;
    }
    bool operator==(const const_iterator& o) const { return b_ == o.b_; }

   private:
    const BarResults* owner_ = nullptr;
    size_t b_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Equal records at every position.
  bool operator==(const BarResults& o) const;

 private:
  BarConstantsTable& own_constants();

  using SpanList = std::vector<std::pair<size_t, SpanLoad>>;
  // Folds the shared list into the own one (which then holds everything).
  void own_span_loads();

  SharedBarConstants consts_;
  // With placements the end displacements are derived from node_disp_, or
  // without it from column free_column_ of free_, except the kept blocks
  // (ascending position), and d_ is empty.
  SharedBarPlacements placements_;
  SharedNodeDisplacements node_disp_;
  SharedFreeDisplacements free_;
  size_t free_column_ = 0;
  std::vector<std::pair<size_t, Block>> kept_d_;
  // The table this object made itself, which it may change in place while
  // no other case shares it.
  BarConstantsTable* mine_ = nullptr;
  std::vector<Block, UninitializedAllocator<Block>> f_;
  std::vector<Block> d_;
  // Span loads: the own list (ascending position) wins over the shared one;
  // with a shared list it holds where this case differs from it, all-zero
  // entries included (the bar has none here).
  SpanList spans_;
  std::shared_ptr<const SpanList> shared_spans_;
  // Where set_span_load last looked in the shared list: bar after bar, the
  // next position is found from there.
  size_t shared_hint_ = 0;
};

template <class F>
void BarResults::for_each_span_load_in(size_t begin, size_t end, F&& f) const {
  static const SpanList kNone;
  const SpanList& base = shared_spans_ ? *shared_spans_ : kNone;
  auto from = [begin](const SpanList& list) {
    return std::lower_bound(list.begin(), list.end(), begin, [](const auto& e, size_t p) { return e.first < p; });
  };
  auto own = from(spans_);
  auto shared = from(base);
  auto zero = [](const SpanLoad& s) {
    for (double v : s)
      if (v != 0.0 || std::signbit(v)) return false;
    return true;
  };
  const auto own_end = spans_.end(), shared_end = base.end();
  while ((own != own_end && own->first < end) || (shared != shared_end && shared->first < end)) {
    const bool own_left = own != own_end && own->first < end;
    const bool shared_left = shared != shared_end && shared->first < end;
    if (!shared_left || (own_left && own->first <= shared->first)) {
      if (shared_left && shared->first == own->first) ++shared;
      if (!zero(own->second)) f(own->first, own->second);
      ++own;
    } else {
      f(shared->first, shared->second);
      ++shared;
    }
  }
}

}  // namespace vlx_analysis::statics
