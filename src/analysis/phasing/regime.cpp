// The texts of the regime guard.
#include "analysis/phasing/regime.hpp"

#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_text::format;

RegimeRejectKind regime_event_under(const char* event, AnalysisRegime regime) {
  return {format("event {} under the {} regime: its algebra is a superposition (linear-only) construct — "
                 "switch back with SetRegime(Linear) first, or keep the stage linear",
                 event, regime_word(regime))};
}

RegimeRejectKind regime_open_hinges(AnalysisRegime regime) {
  return {format("SetRegime({}) with OPEN phase hinges: a hinge is an ART-class end release, unrepresentable in "
                 "both geometrically nonlinear tangents — clavage (CloseHinge) first",
                 regime_word(regime))};
}

RegimeRejectKind regime_active_cables(AnalysisRegime regime) {
  return {format("SetRegime({}) with ACTIVE cable elements: the coupled cable kernel composes a LINEAR frame; GNL "
                 "frame with exact catenaries is not supported",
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
                 "machinery; the supported composition is kernel kelvin_chain x regime second_order",
                 regime_word(regime), "volterra")};
}

RegimeRejectKind regime_corotational_on_kernel(const char* kernel) {
  return {format("SetRegime(corotational) on a {}-kernel run: the corotational increment starts stress-free at "
                 "the accumulated configuration (no initial-force slot in the EICR element), so the locked-in "
                 "compression that drives and amplifies interleaved creep would be silently absent — use "
                 "SecondOrder",
                 kernel)};
}

RegimeRejectKind regime_sauver(const std::string& label, const std::string& reason) {
  return {format("SAUVER '{}' on a GNL-bearing timeline ({}): the regime stamps are not part of snapshot schema v2 "
                 "and a silently stamp-less snapshot would resume claiming all-linear provenance — hard reject (the "
                 "HereditarySnapshotUnsupported doctrine)",
                 label, reason)};
}

}  // namespace vlx_analysis::phasing
