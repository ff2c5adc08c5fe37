// The texts of the regime guard.
#include "analysis/phasing/regime.hpp"

#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_text::format;

RegimeRejectKind regime_event_under(const char* event, AnalysisRegime regime) {
  return {format("event {} under the {} regime: its algebra is a superposition (linear-only) construct in v1 — "
                 "switch back with SetRegime(Linear) first, or keep the stage linear (each lift is its own roadmap "
                 "derivation)",
                 event, regime_word(regime))};
}

RegimeRejectKind regime_open_hinges(AnalysisRegime regime) {
  return {format("SetRegime({}) with OPEN phase hinges: a hinge is an ART-class end release, unrepresentable in "
                 "both GNL tangents (E1 gate / ADR-015) — clavage (CloseHinge) first",
                 regime_word(regime))};
}

RegimeRejectKind regime_active_cables(AnalysisRegime regime) {
  return {format("SetRegime({}) with ACTIVE cable elements: the coupled cable kernel composes a LINEAR frame; GNL "
                 "frame x exact catenary is a separate roadmap item (docs/21 s.5.4 rule 11) and rejects in v1",
                 regime_word(regime))};
}

RegimeRejectKind regime_live_tendons(AnalysisRegime regime) {
  return {format("SetRegime({}) with live loss-tracked tendons: the K = 1 elastic redistribution is a "
                 "superposition construct — tension after the GNL stage, or use constant-force tendons",
                 regime_word(regime))};
}

RegimeRejectKind regime_date_relaxation(double date, AnalysisRegime regime, int64_t bar, int relaxation_class) {
  return {format("Date({}) under the {} regime with a live tendon on bar {} that relaxes (relaxation class {}): the "
                 "tendon losses of a date are a superposition (linear-only) construct, so its relaxation loss over "
                 "the interval would be dropped — switch back with SetRegime(Linear) before the Date, or tension the "
                 "tendon after the GNL stage",
                 date, regime_word(regime), bar, relaxation_class)};
}

RegimeRejectKind regime_volterra_kernel(AnalysisRegime regime) {
  return {format("SetRegime({}) on a {}-kernel run: the Volterra integrator re-walks the full stress history per "
                 "window (the out-of-loop oracle — exactness over speed) and is not interleaved with the GNL "
                 "machinery; the supported composition is kernel kelvin_chain x regime second_order (E12)",
                 regime_word(regime), "volterra")};
}

RegimeRejectKind regime_corotational_on_kernel(const char* kernel) {
  return {format("SetRegime(corotational) on a {}-kernel run: the v1 corotational increment starts stress-free at "
                 "the accumulated configuration (no initial-force slot in the EICR element), so the locked-in "
                 "compression that drives and amplifies interleaved creep would be silently absent — use "
                 "SecondOrder (the E12 composition) or the NL-2.x initial-stress corot lift",
                 kernel)};
}

RegimeRejectKind regime_sauver(const std::string& label, const std::string& reason) {
  return {format("SAUVER '{}' on a GNL-bearing timeline ({}): the regime stamps are not part of snapshot schema v2 "
                 "and a silently stamp-less snapshot would resume claiming all-linear provenance — hard reject (the "
                 "HereditarySnapshotUnsupported doctrine)",
                 label, reason)};
}

}  // namespace vlx_analysis::phasing
