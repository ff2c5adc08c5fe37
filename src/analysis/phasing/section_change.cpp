// The ModifySection event: an active bar switches section without a solve;
// what it carries stays locked in the old section's layer and is recorded.
#include "analysis/phasing/phasage_run.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

Status<PhasingError> PhasageRun::modify_section(const events::ModifySection& e) {
  using K = SectionRejectKind::Kind;
  PhasingState& st = state_;
  auto pos = ctx_.bar_pos().find(e.bar);
  if (pos == ctx_.bar_pos().end() || !st.active_bars.contains(e.bar))
    return Err{PhasingError::modify_section_rejected(e.bar, {K::BarNotActive})};
  if (!ctx_.index().sections.contains(e.section))
    return Err{PhasingError::modify_section_rejected(e.bar, {K::UnknownSection, e.section})};
  const vlx_model::Bar& bar = ctx_.model().bars[pos->second];
  auto ov = st.section_overrides.find(e.bar);
  const int64_t current = ov != st.section_overrides.end() ? ov->second : bar.section;
  if (e.section == current) return Unit{};
  // The law's creep of the bar's locked layer would run on the new section.
  const auto& scope = ctx_.law().material;
  if (!scope || *scope == bar.material) {
    auto t0 = st.bar_t0.find(e.bar);
    return Err{PhasingError::modify_section_rejected(
        e.bar, {K::LawCoversBar, 0, t0 != st.bar_t0.end() ? t0->second : ctx_.t0_start()})};
  }
  const statics::BarForces& bf = st.acc.bar_forces[pos->second];
  st.section_stages.push_back(SectionStage{e.bar, current, e.section, st.date, bf.f_local, bf.d_local});
  if (e.section == bar.section) st.section_overrides.erase(e.bar);
  else st.section_overrides[e.bar] = e.section;
  return Unit{};
}

}  // namespace vlx_analysis::phasing
