// Compact bar results of one case.
#include "analysis/statics/bar_results.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "analysis/statics/bar_placement.hpp"
#include "base/prefault.hpp"

namespace vlx_analysis::statics {

namespace {

// Tests bits, not values, so a polynomial holding -0.0 counts as present although -0.0 == 0.0, and
// reads can return exactly the bits that were stored.
bool all_zero_bits(const BarResults::SpanLoad& s) {
  for (double v : s) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits != 0) return false;
  }
  return true;
}

// The first entry at or after position b of a list of (position, value)
// pairs ordered by position.
template <class List>
auto slot(List& list, size_t b) {
  // The positions ascend without repeats, so the one of b sits at index b at
  // most, and exactly there when every position before it has an entry (the
  // span loads of a staged state, most of whose bars carry their weight).
  if (b < list.size() && list[b].first == b) return list.begin() + static_cast<std::ptrdiff_t>(b);
  // Entry k sits at position k or later, so the answer's index cannot exceed b and the search may
  // stop after b + 1 entries. With positions {0, 3, 7} and b = 2 it returns the entry of 3, so
  // callers must still check that the position found is b.
  const auto end = list.begin() + static_cast<std::ptrdiff_t>(b < list.size() ? b + 1 : list.size());
  return std::lower_bound(list.begin(), end, b, [](const auto& e, size_t p) { return e.first < p; });
}

}  // namespace

BarResults::BarResults(SharedBarConstants constants) : consts_(std::move(constants)) {
  const size_t n = consts_ ? consts_->size() : 0;
  f_.assign(n, Block{});
  d_.assign(n, Block{});
}

BarResults::BarResults(SharedBarConstants constants, SharedBarPlacements placements, SharedNodeDisplacements u)
    : consts_(std::move(constants)), placements_(std::move(placements)), node_disp_(std::move(u)) {
  const size_t n = consts_ ? consts_->size() : 0;
  // Resizing without a value goes through the allocator's argument-free construct, so the blocks
  // hold indeterminate doubles until the caller writes them. d_ stays empty, because the
  // placements make this case derive its end displacements.
  f_.resize(n);
  vlx_base::prefault(f_.data(), n * sizeof(Block));
}

BarResults::BarResults(SharedBarConstants constants, SharedBarPlacements placements, SharedFreeDisplacements free,
                       size_t column)
    : consts_(std::move(constants)), placements_(std::move(placements)), free_(std::move(free)), free_column_(column) {
  const size_t n = consts_ ? consts_->size() : 0;
  f_.resize(n);
  vlx_base::prefault(f_.data(), n * sizeof(Block));
}

BarResults::BarResults(std::initializer_list<BarForces> records) {
  reserve(records.size());
  for (const BarForces& bf : records) push_back(bf);
}

// Copy on write: the table is changed in place only if this object made it and nobody else holds
// it. Copying a BarResults copies mine_ too, but the use count is then 2, so whichever copy writes
// first gets a table of its own.
BarConstantsTable& BarResults::own_constants() {
  if (!consts_ || consts_.get() != mine_ || consts_.use_count() != 1) {
    auto copy = consts_ ? std::make_shared<BarConstantsTable>(*consts_) : std::make_shared<BarConstantsTable>();
    mine_ = copy.get();
    consts_ = std::move(copy);
  }
  return *mine_;
}

void BarResults::reserve(size_t n) {
  own_constants().reserve(n);
  f_.reserve(n);
  if (!derives_d_local()) d_.reserve(n);
}

void BarResults::resize(size_t n) {
  // Derived displacements and shared span loads must be turned into own lists while size() is
  // still the old one: the placements cover the old positions only, and the shared list cannot be
  // cut for this case alone.
  store_d_local();
  own_span_loads();
  own_constants().resize(n);
  f_.resize(n, Block{});
  d_.resize(n, Block{});
  spans_.erase(slot(spans_, n), spans_.end());
}

void BarResults::clear() {
  consts_.reset();
  mine_ = nullptr;
  f_.clear();
  d_.clear();
  placements_.reset();
  node_disp_.reset();
  free_.reset();
  kept_d_.clear();
  spans_.clear();
  shared_spans_.reset();
}

const BarForces BarResults::operator[](size_t b) const {
  const BarConstants& c = (*consts_)[b];
  BarForces bf;
  bf.bar = c.bar;
  bf.length = c.length;
  bf.f_local = f_[b];
  bf.d_local = d_local(b);
  bf.ea = c.ea;
  bf.eiy = c.eiy;
  bf.eiz = c.eiz;
  bf.gasy = c.gasy;
  bf.gasz = c.gasz;
  bf.span_load = span_load(b);
  return bf;
}

void BarResults::push_back(const BarForces& bf) {
  // The placements have no entry for the position about to be added, so derivation has to end
  // before the record grows.
  store_d_local();
  const BarConstants c = BarConstants::of(bf);
  own_constants().push_back(c);
  f_.push_back(bf.f_local);
  d_.push_back(bf.d_local);
  if (!all_zero_bits(bf.span_load)) spans_.emplace_back(f_.size() - 1, bf.span_load);
}

void BarResults::set(size_t b, const BarForces& bf) {
  set_constants(b, BarConstants::of(bf));
  f_[b] = bf.f_local;
  set_d_local(b, bf.d_local);
  set_span_load(b, bf.span_load);
}

void BarResults::set_constants(size_t b, const BarConstants& c) {
  // Writing back equal constants returns early, so it does not split this case from the shared
  // table.
  if ((*consts_)[b] == c) return;
  own_constants()[b] = c;
}

BarResults::Block BarResults::d_local(size_t b) const {
  if (!derives_d_local()) return d_[b];
  if (!kept_d_.empty()) {
    // A kept block overrides derivation, since it is there for ends that do not follow the node
    // displacements.
    auto it = slot(kept_d_, b);
    if (it != kept_d_.end() && it->first == b) return it->second;
  }
  const BarPlacement& at = placements_->bars[b];
  const vlx_elements::Vec12 d =
      node_disp_ ? local_end_displacements(at, node_disp_->data()) : local_end_displacements(at, *free_, free_column_);
  Block out;
  for (int k = 0; k < 12; ++k) out[k] = d[k];
  return out;
}

BarResults::Block& BarResults::d_local(size_t b) {
  store_d_local();
  return d_[b];
}

void BarResults::set_d_local(size_t b, const Block& d) {
  if (!derives_d_local()) {
    d_[b] = d;
    return;
  }
  // Inserting at the slot keeps the list ascending, which the lookups rely on; filling bars in
  // order only appends.
  auto it = slot(kept_d_, b);
  if (it != kept_d_.end() && it->first == b) it->second = d;
  else kept_d_.emplace(it, b, d);
}

void BarResults::store_d_local() {
  if (!derives_d_local()) return;
  std::vector<Block> d(size());
  // The cast picks the const overload, which derives the block. The writable one would call
  // store_d_local again and recurse without end.
  for (size_t b = 0; b < d.size(); ++b) d[b] = static_cast<const BarResults&>(*this).d_local(b);
  d_ = std::move(d);
  placements_.reset();
  node_disp_.reset();
  free_.reset();
  // Swapping with a temporary frees the list's memory, which clear() would keep reserved.
  std::vector<std::pair<size_t, Block>>().swap(kept_d_);
}

BarResults::SpanLoad BarResults::span_load(size_t b) const {
  auto it = slot(spans_, b);
  if (it != spans_.end() && it->first == b) return it->second;
  if (shared_spans_) {
    auto sh = slot(*shared_spans_, b);
    if (sh != shared_spans_->end() && sh->first == b) return sh->second;
  }
  return SpanLoad{};
}

bool BarResults::has_span_load(size_t b) const {
  if (!shared_spans_) {
    auto it = slot(spans_, b);
    // Without a shared list no all-zero entry is kept, so finding one is enough. With one, an own
    // zero entry may hide a shared polynomial, and the resulting value has to be tested.
    return it != spans_.end() && it->first == b;
  }
  return !all_zero_bits(span_load(b));
}

void BarResults::set_span_load(size_t b, const SpanLoad& s) {
  // Bar after bar, as recovery gives them, every position lands at the end
  // of the own list and is found in the shared one a step or two after the
  // last: neither is searched.
  const bool appending = spans_.empty() || spans_.back().first < b;
  auto it = appending ? spans_.end() : slot(spans_, b);
  const bool present = it != spans_.end() && it->first == b;
  // What reads give without an own entry.
  SpanLoad below{};
  if (shared_spans_) {
    const SpanList& sh = *shared_spans_;
    size_t h = shared_hint_;
    // The hint holds only if every shared entry before it lies below b; after a jump backwards or
    // a shorter list the search restarts at 0.
    if (h > sh.size() || (h > 0 && sh[h - 1].first >= b)) h = 0;
    // Walks at most eight entries, then switches to a binary search over the rest, so a long gap
    // stays cheap.
    for (int step = 0; h < sh.size() && sh[h].first < b; ++step, ++h)
      if (step == 8) {
        h = static_cast<size_t>(
            std::lower_bound(sh.begin() + static_cast<std::ptrdiff_t>(h), sh.end(), b,
                             [](const auto& e, size_t p) { return e.first < p; }) -
            sh.begin());
        break;
      }
    shared_hint_ = h;
    if (h < sh.size() && sh[h].first == b) below = sh[h].second;
  }
  bool same = true;
  for (size_t k = 0; k < s.size() && same; ++k) same = std::bit_cast<uint64_t>(s[k]) == std::bit_cast<uint64_t>(below[k]);
  if (same) {
    // An own entry equal to what lies below is redundant. Without a shared list, below is zeros,
    // which is how zero polynomials stay out of the own list.
    if (present) spans_.erase(it);
  } else if (present) {
    it->second = s;
  } else {
    spans_.emplace(it, b, s);
  }
}

std::vector<std::pair<size_t, BarResults::SpanLoad>> BarResults::span_loads() const {
  if (!shared_spans_) return spans_;
  SpanList out;
  for_each_span_load([&](size_t b, const SpanLoad& s) { out.emplace_back(b, s); });
  return out;
}

void BarResults::own_span_loads() {
  if (!shared_spans_) return;
  // The merge reads both lists, so the shared one is released only afterwards. Zero entries drop
  // out, having nothing left to hide.
  spans_ = span_loads();
  shared_spans_.reset();
}

void BarResults::make_span_loads_shared() {
  // Already shared without differences: the list is kept, so cases holding it go on sharing the
  // same one.
  if (shared_spans_ && spans_.empty()) return;
  own_span_loads();
  spans_.shrink_to_fit();
  shared_spans_ = std::make_shared<const SpanList>(std::move(spans_));
  spans_ = SpanList{};
}

void BarResults::start_from_span_loads(const BarResults& base) {
  spans_.clear();
  // Only the shared list is taken; differences that base holds in its own list are not carried
  // over.
  shared_spans_ = base.shared_spans_;
}

void BarResults::settle_span_loads() {
  if (!shared_spans_) return;
  // With 100 shared entries, 51 own ones fold into a whole list while 50 stay a difference.
  if (spans_.size() > shared_spans_->size() / 2) own_span_loads();
  spans_.shrink_to_fit();
}

void BarResults::share_span_loads(BarResults& base) {
  if (&base == this) return;
  base.make_span_loads_shared();
  const SpanList& shared = *base.shared_spans_;
  SpanList mine = span_loads();
  // Where this case differs from the shared list; a bar the shared list has
  // and this case has not is held as zeros.
  SpanList diff;
  auto a = mine.begin();
  auto s = shared.begin();
  // Merges two ascending lists. Mine {1, 4} against shared {1, 2}, with equal bits at 1, gives
  // zeros at 2 and the own polynomial at 4.
  while (a != mine.end() || s != shared.end()) {
    if (s == shared.end() || (a != mine.end() && a->first < s->first)) {
      diff.push_back(*a++);
    } else if (a == mine.end() || s->first < a->first) {
      diff.emplace_back(s->first, SpanLoad{});
      ++s;
    } else {
      if (std::memcmp(&a->second, &s->second, sizeof(SpanLoad)) != 0) diff.push_back(*a);
      ++a;
      ++s;
    }
  }
  // Sharing pays only when most of the list repeats.
  if (diff.size() > mine.size() / 2) {
    // Those two differences exceed half of the two own entries, so that case would keep its whole
    // list and share nothing.
    spans_ = std::move(mine);
    spans_.shrink_to_fit();
    shared_spans_.reset();
    return;
  }
  diff.shrink_to_fit();
  spans_ = std::move(diff);
  shared_spans_ = base.shared_spans_;
}

bool BarResults::operator==(const BarResults& o) const {
  if (size() != o.size() || f_ != o.f_) return false;
  if (!derives_d_local() && !o.derives_d_local()) {
    if (d_ != o.d_) return false;
  } else {
    // If either side derives its displacements, d_ is empty there, so blocks are compared through
    // the reader.
    for (size_t b = 0; b < size(); ++b)
      if (d_local(b) != o.d_local(b)) return false;
  }
  if (consts_ != o.consts_)
    for (size_t b = 0; b < size(); ++b)
      if (!((*consts_)[b] == (*o.consts_)[b])) return false;
  // Span loads compare by value: a kept -0.0 equals an absent 0.0.
  const SpanList mine = span_loads(), theirs = o.span_loads();
  size_t i = 0, j = 0;
  while (i < mine.size() || j < theirs.size()) {
    // An exhausted list yields size(), beyond every kept position, so the minimum follows the
    // other list. A position kept on one side only is compared with the zeros read on the other.
    const size_t bi = i < mine.size() ? mine[i].first : size();
    const size_t bj = j < theirs.size() ? theirs[j].first : size();
    const size_t b = std::min(bi, bj);
    if (span_load(b) != o.span_load(b)) return false;
    if (bi == b) ++i;
    if (bj == b) ++j;
  }
  return true;
}

}  // namespace vlx_analysis::statics
