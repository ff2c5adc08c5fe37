// The frame tangent of a phasing save point.
#include "analysis/phasing/snapshot_tangent.hpp"

#include "analysis/phasing/snapshot_balance.hpp"
#include "analysis/phasing/snapshot_content.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "analysis/tangent/fingerprint.hpp"
#include "analysis/tangent/refusal_texts.hpp"
#include "analysis/tangent/working_model.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::phasing {

using vlx_base::Err;
using vlx_base::Result;
using vlx_model::Model;
using namespace vlx_analysis::tangent;

Result<TangentState, AnalysisError> tangent_of_snapshot(const Model& model, const PhasingSnapshot& snap) {
  const uint64_t fp = model_fingerprint(model);
  if (fp != snap.model_fingerprint) return Err{AnalysisError::model_fingerprint_mismatch(snap.model_fingerprint, fp)};
  if (!snap.support_overrides.empty()) return Err{AnalysisError::tangent_refused(kRefuseSupportOverrides)};
  for (const auto& h : snap.hinges)
    if (!h.closed) return Err{AnalysisError::tangent_refused(kRefuseOpenHinge)};
  if (!snap.active_cables.empty()) return Err{AnalysisError::tangent_refused(kRefuseActiveCables)};
  // Nor for the supports it names: the text a resume refuses, the tangent refuses too.
  if (auto sup = check_active_supports(model, snap); !sup) return Err{std::move(sup).error()};
  // The fingerprint vouches for the model, not for the state: a hand-edited
  // snapshot can carry a short or reordered acc.
  if (auto fits = check_state_fits_model(model, snap.acc); !fits) return Err{std::move(fits).error()};
  // Nor for its numbers: the state the tangent carries is the sum of its ledgers.
  if (auto sum = check_ledger_sum(model, snap.acc, snap.ledger_g, snap.ledger_po, snap.ledger_dp); !sum)
    return Err{std::move(sum).error()};

  TangentProvenance provenance;
  provenance.section_overrides = snap.section_overrides;
  provenance.active = ActiveSet{snap.active_bars, snap.active_supports};
  provenance.source = EtatSource{snap.label};
  const WorkingModel working = resolve_working_model(model, provenance);
  auto op = linear_operator(working.get());
  if (!op) return Err{std::move(op).error()};

  // The forces the live tendons hold in their members act on no geometric
  // stiffness of what is built on the tangent.
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  auto own = tendon_own_end_forces(model, *index, snap.live_tendons);
  if (!own) {
    const PhasingError& e = own.error();
    return Err{e.analysis_error() ? *e.analysis_error() : AnalysisError::invalid_input(e.message())};
  }

  TangentState t;
  t.own_forces = std::move(own).value();
  t.stiffness = std::move(op->stiffness);
  t.dofs = std::move(op->dofs);
  t.state = snap.acc.clone();
  t.provenance = std::move(provenance);
  t.fingerprint = fp;
  return t;
}

}  // namespace vlx_analysis::phasing
