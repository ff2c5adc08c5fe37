// The bars a Date creeps, their concrete's ages and the rigidities their
// creep strains are divided by.
#include <algorithm>

#include "analysis/phasing/date_internals.hpp"
#include "analysis/phasing/tendon_loads.hpp"

namespace vlx_analysis::phasing {

// Works out from a state which active bars creep, how far each one's concrete age stands from the
// clock, and which twist and shear strains its section takes. bar_ages turns the distinct shifts
// into a shrinkage step per bar, and date_bar_rigidity joins the stored section flags to
// rigidities read afresh from the state. Both rely on the DateBars built here, so it must be
// rebuilt once the active bars, their ages or the section overrides change.
DateBars date_bars(const PhasingCtx& ctx, const PhasingState& st) {
  const size_t n = ctx.model().bars.size();
  DateBars b;
  b.creeping.assign(n, 0);
  b.shift.assign(n, 0.0);
  b.shear_twist.assign(n, 0);
  b.active.reserve(st.active_bars.size());
  // Only the active bars are looked up, their activation dates and ages
  // walked beside them in id order: the others keep the shift 0.
  auto cast = st.bar_t0.begin();
  auto aged = st.bar_age.begin();
  // Both cursors only move forward, so the ids must ascend: an entry already passed would read as
  // absent.
  for (int64_t id : st.active_bars) {
    const auto pos = ctx.bar_pos().find(id);
    if (pos == ctx.bar_pos().end()) continue;
    const size_t i = pos->second;
    b.active.push_back(i);
    b.creeping[i] = passes_material(ctx.law(), ctx.model().bars[i]);
    // Empty rigidities suffice, as only the flags are kept and they depend on the section alone.
    const CreepRigidity r = creep_rigidity(ctx.model(), ctx.index(), st.section_overrides, i, {});
    b.shear_twist[i] = static_cast<uint8_t>((r.twist ? 1 : 0) | (r.shear_y ? 2 : 0) | (r.shear_z ? 4 : 0));
    while (cast != st.bar_t0.end() && cast->first < id) ++cast;
    while (aged != st.bar_age.end() && aged->first < id) ++aged;
    const bool has_age = aged != st.bar_age.end() && aged->first == id;
    const double sh = cast == st.bar_t0.end() || cast->first != id
                          ? 0.0
                          : PhasingState::age_shift_of(cast->second, has_age ? &aged->second : nullptr, ctx.t0_start());
    b.shift[i] = sh;
    b.distinct.push_back(sh == 0.0 ? 0.0 : sh);
  }
  std::sort(b.distinct.begin(), b.distinct.end());
  b.distinct.erase(std::unique(b.distinct.begin(), b.distinct.end()), b.distinct.end());
  const auto place = [&](double sh) {
    return static_cast<size_t>(std::lower_bound(b.distinct.begin(), b.distinct.end(), sh) - b.distinct.begin());
  };
  // Shifts 0, 28, 0 give distinct {0, 28} and indices 0, 1, 0. An inactive bar gets the place
  // where 0 would sort, which can be another shift's or one past the end.
  b.index.assign(n, place(0.0));
  for (size_t i : b.active) b.index[i] = place(b.shift[i]);
  return b;
}

BarAges bar_ages(const DateBars& b, const vlx_model::creep::TimeDependentConcrete& law, double clock, double t,
                 double dsh) {
  BarAges a{b.shift, b.distinct, b.index, std::vector<double>(b.shift.size(), dsh)};
  std::vector<double> step(b.distinct.size());
  for (size_t q = 0; q < step.size(); ++q) {
    const double sh = b.distinct[q];
    // The law is read at ages, once per distinct shift: clock 100, t 130 and shift 28 give
    // shrinkage(158) - shrinkage(128).
    step[q] = sh == 0.0 ? dsh : law.shrinkage(t + sh) - law.shrinkage(clock + sh);
  }
  for (size_t i : b.active) a.dsh[i] = step[b.index[i]];
  return a;
}

CreepRigidity date_bar_rigidity(const PhasingCtx& ctx, const PhasingState& st, const DateBars& b, size_t i) {
  CreepRigidity r{effective_rig(ctx.model(), ctx.index(), ctx.bar_e(), ctx.rigidities(), st.section_overrides, i)};
  // A stored 5 means twist and shear along z; a position without an entry takes neither twist nor
  // shear.
  const uint8_t parts = i < b.shear_twist.size() ? b.shear_twist[i] : 0;
  r.twist = (parts & 1) != 0;
  r.shear_y = (parts & 2) != 0;
  r.shear_z = (parts & 4) != 0;
  return r;
}

}  // namespace vlx_analysis::phasing
