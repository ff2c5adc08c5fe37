// Combinations and envelopes formed block of places by block of places on
// the pool.
#include "analysis/statics/combination_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pool/pool.hpp"

namespace vlx_analysis::statics {

namespace {

// A block holds at most 1024 node or reaction components, or 64 bars: its
// sources (a few dozen cases) stay in the core's cache while every
// combination runs over them.  With many terms over all the combinations the
// blocks are smaller, so that one block is about kBlockWork place-terms and
// a stop is seen soon whatever the number of combinations.
constexpr size_t kMaxEntriesPerBlock = 1024;
constexpr size_t kMaxBarsPerBlock = 64;
constexpr size_t kBlockWork = size_t{1} << 22;
// Place-terms (places times terms over every combination) below which the
// work runs on the calling thread: waking the workers would cost more.
constexpr size_t kInlineWork = size_t{1} << 18;

enum class BlockPart { Nodes, Reactions, Bars };

struct Block {
  BlockPart part;
  size_t begin, end;
};

// `term_uses`: the terms of every combination the blocks run through.
std::vector<Block> blocks_of(size_t n_u, size_t n_r, size_t n_bars, size_t term_uses) {
  const size_t uses = std::max<size_t>(1, term_uses);
  const size_t entries = std::clamp<size_t>(kBlockWork / uses, 16, kMaxEntriesPerBlock);
  const size_t bars = std::clamp<size_t>(kBlockWork / (24 * uses), 1, kMaxBarsPerBlock);
  std::vector<Block> out;
  for (size_t i = 0; i < n_u; i += entries) out.push_back({BlockPart::Nodes, i, std::min(n_u, i + entries)});
  for (size_t i = 0; i < n_r; i += entries) out.push_back({BlockPart::Reactions, i, std::min(n_r, i + entries)});
  for (size_t b = 0; b < n_bars; b += bars) out.push_back({BlockPart::Bars, b, std::min(n_bars, b + bars)});
  return out;
}

// The distinct cases some terms read, in order of first use, and the slot
// of each case index among them.
struct CasesRead {
  std::vector<size_t> cases;
  std::vector<size_t> slot;  // SIZE_MAX for a case no term reads

  CasesRead(size_t n_cases, std::span<const CombTerms> combos) : slot(n_cases, SIZE_MAX) {
    for (const CombTerms& terms : combos)
      for (const auto& term : terms)
        if (slot[term.first] == SIZE_MAX) {
          slot[term.first] = cases.size();
          cases.push_back(term.first);
        }
  }
};

// The end displacements of bars [begin, end) of every case read, case after
// case (12 per bar): derived ones formed once for the block, not once per term.
std::vector<double> end_displacements(const StaticResults& results, const CasesRead& read, size_t begin, size_t end) {
  const size_t n = 12 * (end - begin);
  std::vector<double> out(read.cases.size() * n);
  for (size_t s = 0; s < read.cases.size(); ++s) {
    const BarResults& src = results.cases[read.cases[s]].bar_forces;
    for (size_t b = begin; b < end; ++b) {
      const BarResults::Block d = src.d_local(b);
      std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(s * n + 12 * (b - begin)));
    }
  }
  return out;
}

// Runs task(k) for every block, a round of blocks per call to the pool,
// `stop` asked between rounds on the calling thread.  False when asked.
template <class Task>
bool run_blocks(const std::vector<Block>& blocks, size_t work, vlx_base::StopCheck& stop, Task&& task) {
  std::optional<vlx_pool::InlineScope> on_caller;
  if (work < kInlineWork) on_caller.emplace();
  const size_t round = 4 * std::max<size_t>(1, vlx_pool::num_threads());
  for (size_t first = 0; first < blocks.size(); first += round) {
    if (stop.requested()) return false;
    const size_t count = std::min(round, blocks.size() - first);
    vlx_pool::parallel_for(count, [&](size_t k) { task(blocks[first + k]); });
  }
  return true;
}

// The entries of one part of a case (node displacements or reactions).
const std::vector<double>& entries(const CaseResult& c, BlockPart part) {
  return part == BlockPart::Nodes ? c.u_full : c.reactions;
}
std::vector<double>& entries(CaseResult& c, BlockPart part) { return part == BlockPart::Nodes ? c.u_full : c.reactions; }

// acc[i - begin] += factor * v[i] over [begin, min(end, v.size())).
void add_entries(double* acc, const std::vector<double>& v, size_t begin, size_t end, double factor) {
  const size_t lim = std::min(end, v.size());
  for (size_t i = begin; i < lim; ++i) acc[i - begin] = acc[i - begin] + factor * v[i];
}

void add_block(double* acc, const double* src, size_t n, double factor) {
  for (size_t j = 0; j < n; ++j) acc[j] = acc[j] + factor * src[j];
}

// take_min and take_max over a block, written without branches so that the
// compiler can run several places at once (the same choices).  True when
// some value of the block is not finite.
bool fold_block(double* lo, double* hi, const double* v, size_t n) {
  bool overflow = false;
  for (size_t j = 0; j < n; ++j) {
    const double x = v[j], l = lo[j], h = hi[j];
    // x == x is false for NaN alone, x - x == 0 for finite x alone; & and |
    // keep the loop free of jumps.
    const bool number = x == x;
    overflow |= !(x - x == 0.0);
    lo[j] = number & ((l != l) | (x <= l)) ? x : l;
    hi[j] = number & ((h != h) | (x >= h)) ? x : h;
  }
  return overflow;
}

}  // namespace

bool add_terms_by_blocks(const StaticResults& results, const CombTerms& terms, CaseResult& out,
                         std::vector<BarResults::SpanLoad>& span_sums, vlx_base::StopCheck& stop) {
  const size_t n_bars = out.bar_forces.size();
  const auto blocks = blocks_of(out.u_full.size(), out.reactions.size(), n_bars, terms.size());
  double* out_f = n_bars ? out.bar_forces.f_local(0).data() : nullptr;
  double* out_d = n_bars ? out.bar_forces.d_local(0).data() : nullptr;  // stored from here on
  const CasesRead read(results.cases.size(), std::span<const CombTerms>(&terms, 1));
  const size_t work = terms.size() * (out.u_full.size() + out.reactions.size() + 24 * n_bars);
  return run_blocks(blocks, work, stop, [&](const Block& blk) {
    if (blk.part != BlockPart::Bars) {
      double* acc = entries(out, blk.part).data() + blk.begin;
      for (const auto& [index, factor] : terms)
        add_entries(acc, entries(results.cases[index], blk.part), blk.begin, blk.end, factor);
      return;
    }
    const size_t n = 12 * (blk.end - blk.begin);
    const std::vector<double> src_d = end_displacements(results, read, blk.begin, blk.end);
    double* df = out_f + 12 * blk.begin;
    double* dd = out_d + 12 * blk.begin;
    for (const auto& [index, factor] : terms) {
      const BarResults& src = results.cases[index].bar_forces;
      add_block(df, src.f_local(blk.begin).data(), n, factor);
      add_block(dd, src_d.data() + read.slot[index] * n, n, factor);
      auto add_span = [&, factor = factor](size_t b, const BarResults::SpanLoad& sl) {
        BarResults::SpanLoad& acc = span_sums[b];
        for (size_t k = 0; k < 9; ++k) acc[k] = acc[k] + factor * sl[k];
      };
      // A sum that starts at +0.0 is never -0.0, so a finite factor adds
      // nothing where the case has no span coefficients (0 * inf would).
      if (std::isfinite(factor)) {
        src.for_each_span_load_in(blk.begin, blk.end, add_span);
      } else {
        for (size_t b = blk.begin; b < blk.end; ++b) add_span(b, src.span_load(b));
      }
    }
  });
}

bool fold_combinations_by_blocks(const StaticResults& results, std::span<const CombTerms> combos, CaseResult& lo,
                                 CaseResult& hi, bool& overflowed, vlx_base::StopCheck& stop) {
  if (combos.empty()) return true;
  // One flag per block, read once the blocks are done.
  std::vector<char> flags;
  const size_t n_bars = lo.bar_forces.size();
  double* lo_f = n_bars ? lo.bar_forces.f_local(0).data() : nullptr;
  double* lo_d = n_bars ? lo.bar_forces.d_local(0).data() : nullptr;
  double* hi_f = n_bars ? hi.bar_forces.f_local(0).data() : nullptr;
  double* hi_d = n_bars ? hi.bar_forces.d_local(0).data() : nullptr;
  const CasesRead read(results.cases.size(), combos);
  size_t term_uses = 0;
  for (const CombTerms& terms : combos) term_uses += terms.size();
  const auto blocks = blocks_of(lo.u_full.size(), lo.reactions.size(), n_bars, term_uses);
  flags.assign(blocks.size(), 0);
  const size_t work = term_uses * (lo.u_full.size() + lo.reactions.size() + 24 * n_bars);
  const bool done = run_blocks(blocks, work, stop, [&](const Block& blk) {
    char& flag = flags[static_cast<size_t>(&blk - blocks.data())];
    if (blk.part != BlockPart::Bars) {
      const size_t n = blk.end - blk.begin;
      double* l = entries(lo, blk.part).data() + blk.begin;
      double* h = entries(hi, blk.part).data() + blk.begin;
      std::vector<double> acc(n);
      for (const CombTerms& terms : combos) {
        std::fill(acc.begin(), acc.end(), 0.0);
        for (const auto& [index, factor] : terms)
          add_entries(acc.data(), entries(results.cases[index], blk.part), blk.begin, blk.end, factor);
        flag |= fold_block(l, h, acc.data(), n);
      }
      return;
    }
    const size_t n = 12 * (blk.end - blk.begin);
    const std::vector<double> src_d = end_displacements(results, read, blk.begin, blk.end);
    std::vector<double> acc_f(n), acc_d(n);
    const size_t off = 12 * blk.begin;
    for (const CombTerms& terms : combos) {
      std::fill(acc_f.begin(), acc_f.end(), 0.0);
      std::fill(acc_d.begin(), acc_d.end(), 0.0);
      for (const auto& [index, factor] : terms) {
        add_block(acc_f.data(), results.cases[index].bar_forces.f_local(blk.begin).data(), n, factor);
        add_block(acc_d.data(), src_d.data() + read.slot[index] * n, n, factor);
      }
      flag |= fold_block(lo_f + off, hi_f + off, acc_f.data(), n);
      flag |= fold_block(lo_d + off, hi_d + off, acc_d.data(), n);
    }
  });
  for (char f : flags) overflowed |= f != 0;
  return done;
}

void mark_extremes(CaseResult& lo, CaseResult& hi) {
  // The internal forces at a bar's origin are its end forces negated: the
  // least end force there is the greatest internal force.  The two are
  // exchanged so that the minimum case reads the least internal force at
  // both ends, as at the extremity.
  for (size_t b = 0; b < lo.bar_forces.size() && b < hi.bar_forces.size(); ++b) {
    auto &lf = lo.bar_forces.f_local(b), &hf = hi.bar_forces.f_local(b);
    for (size_t k = 0; k < 6; ++k) std::swap(lf[k], hf[k]);
  }
  for (CaseResult* c : {&lo, &hi}) {
    c->case_id = -1;
    c->non_superposable = true;
    c->envelope_extreme = true;
    c->spans = {};  // an extreme belongs to no state: nothing between the ends
  }
}

}  // namespace vlx_analysis::statics
