// Self-weight end loads per distinct gravity vector, formed on the pool.
#include "assembly/self_weight_table.hpp"

#include <cstring>

#include "assembly/force_loads.hpp"
#include "pool/pool.hpp"

namespace vlx_assembly {
namespace {

// Forms the bars' self-weight end loads ahead of the cases that read them. build collects the
// distinct gravity vectors, keeps those needed more than once, fills one entry per bar through
// scattered_bar_load and, given n_full, sums the entries into nodal vectors. find and full then
// look a gravity up by its bits and return null on a miss, so a caller must be ready to form the
// loads itself.
std::array<double, 3> gravity_of(const vlx_model::SelfWeight& l) { return {l.gx, l.gy, l.gz}; }

// Bit equality: -0.0 and 0.0 must not share an entry, nor must two NaNs of
// different payloads, or a case could read loads formed from other bits.
bool same_bits(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(double) * 3) == 0;
}

}  // namespace

ScatteredBarLoad scattered_bar_load(const BarKinematics& bar, const vlx_elements::Vec12& f0, bool with_ecc) {
  ScatteredBarLoad out;
  out.local = bar.release.empty() ? f0 : bar.release.apply_vec(f0);
  const vlx_elements::Vec12& f = out.local;
  vlx_elements::Vec12 g;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      // Summing over the row index k applies the transposed frame, local to global, to each of the
      // four triplets: forces and moments at end 1, then at end 2.
      for (int k = 0; k < 3; ++k) s += bar.frame(k, i) * f[3 * t + k];
      g[3 * t + i] = s;
    }
  if (with_ecc && bar.ecc_transform) {
    const vlx_elements::Mat12& te = *bar.ecc_transform;
    vlx_elements::Vec12 h;
    for (int i = 0; i < 12; ++i) {
      double s = 0.0;
      // The transpose of the offset transform carries loads to the nodes. The result goes to h
      // because every row still reads all of the old g.
      for (int k = 0; k < 12; ++k) s += te(k, i) * g[k];
      h[i] = s;
    }
    g = h;
  }
  out.global = g;
  return out;
}

SelfWeightTable SelfWeightTable::build(const std::vector<vlx_model::LoadCase>& cases,
                                       const std::vector<BarKinematics>& bars, size_t n_full, size_t forms) {
  SelfWeightTable t;
  // Only the address is kept and the lookups compare it, so the vector must stay in place and
  // unchanged while the table is read.
  t.bars_ = &bars;
  // Only vectors formed more than once: forming the loads of a single use
  // ahead of time saves nothing.
  std::vector<std::array<double, 3>> seen;
  std::vector<size_t> uses;
  for (const vlx_model::LoadCase& lc : cases)
    for (const vlx_model::Load& load : lc.loads) {
      if (vlx_model::kind_of(load) != vlx_model::LoadKind::SelfWeight) continue;
      const auto g = gravity_of(std::get<vlx_model::SelfWeight>(load));
      size_t k = 0;
      while (k < seen.size() && !same_bits(g, seen[k])) ++k;
      if (k == seen.size()) {
        seen.push_back(g);
        uses.push_back(0);
      }
      ++uses[k];
    }
  // A vector named once is kept with forms = 2 (1 * 2 > 1) and left out with forms = 1.
  for (size_t k = 0; k < seen.size(); ++k)
    if (uses[k] * forms > 1) t.gravity_.push_back(seen[k]);
  t.loads_.resize(t.gravity_.size());
  for (size_t k = 0; k < t.gravity_.size(); ++k) {
    std::vector<SelfWeightEntry>& list = t.loads_[k];
    list.resize(bars.size());
    const Vec3d g(t.gravity_[k][0], t.gravity_[k][1], t.gravity_[k][2]);
    vlx_pool::parallel_for(bars.size(), [&](size_t b) {
      const BarKinematics& bar = bars[b];
      // The slot keeps its default weighs = false, so slot b still stands for bar b.
      if (!weighs(bar)) return;
      list[b] = {true, bar.bar, bar.n1, bar.n2, scattered_bar_load(bar, self_weight_local_load(bar, g), true)};
    });
  }
  if (n_full == 0) return t;
  t.full_.resize(t.gravity_.size());
  // Vectors run in parallel, but each is summed by one task in bar order, which fixes its
  // rounding.
  vlx_pool::parallel_for(t.gravity_.size(), [&](size_t k) {
    std::vector<double>& f = t.full_[k];
    f.assign(n_full, 0.0);
    for (const SelfWeightEntry& e : t.loads_[k]) {
      if (!e.weighs) continue;
      // Node position 9 fills entries 54 to 59, so it needs n_full of at least 60.
      if (6 * e.n1 + 6 > n_full || 6 * e.n2 + 6 > n_full) {
        std::vector<double>().swap(f);  // not this model's numbering: never read
        return;
      }
      for (size_t i = 0; i < 6; ++i) {
        f[6 * e.n1 + i] += e.load.global[static_cast<Eigen::Index>(i)];
        f[6 * e.n2 + i] += e.load.global[static_cast<Eigen::Index>(6 + i)];
      }
    }
  });
  return t;
}

const std::vector<double>* SelfWeightTable::full(const std::vector<BarKinematics>& bars,
                                                 const vlx_model::SelfWeight& l) const {
  if (bars_ != &bars || full_.empty()) return nullptr;
  const auto g = gravity_of(l);
  for (size_t k = 0; k < gravity_.size(); ++k)
    if (same_bits(g, gravity_[k])) return full_[k].empty() ? nullptr : &full_[k];
  return nullptr;
}

const std::vector<SelfWeightEntry>* SelfWeightTable::find(const std::vector<BarKinematics>& bars,
                                                           const vlx_model::SelfWeight& l) const {
  if (bars_ != &bars) return nullptr;
  const auto g = gravity_of(l);
  // On a hit, a list whose length differs from the present bar count is refused.
  for (size_t k = 0; k < gravity_.size(); ++k)
    if (same_bits(g, gravity_[k])) return loads_[k].size() == bars.size() ? &loads_[k] : nullptr;
  return nullptr;
}

}  // namespace vlx_assembly
