// Why a saved tangent is refused: the reasons shown behind "saved tangent
// refused: ".  The not-converged and regularisation texts are the same for
// every consumer.
#pragma once

namespace vlx_analysis::tangent {

// TangentProvenance records section overrides, an active set and a source, with no place for
// support overrides, so a rebuild could not reapply them.
inline constexpr const char* kRefuseSupportOverrides =
    "the snapshot carries ReplaceSupport support overrides, which the staged-tangent active-set provenance does not "
    "represent yet — the rebuilt working model would silently use the pool support definitions";
// resolve_working_model rebuilds an active set without hinges, so a state with an open hinge would
// not get its own structure back.
inline constexpr const char* kRefuseOpenHinge =
    "the snapshot carries an OPEN phase hinge — the staged-tangent / IL-about surface does not carry "
    "the hinge overlay yet; close the hinge (clavage) or linearize a hinge-free stage";
inline constexpr const char* kRefuseActiveCables =
    "the snapshot carries ACTIVE cable elements, whose coupled-kernel stiffness the staged-tangent surface does "
    "not represent — the saved tangent would silently omit the active cables (a cable-aware tangent on a "
    "converged cable state would carry them)";
// Returned by provenance_gate after the fingerprint matches and before the regularisation flag is
// read, so a tangent failing on both counts reports this one.
inline constexpr const char* kRefuseNotConverged =
    "the linearization state is not a converged equilibrium — an influence line about it would linearize "
    "a non-state";
inline constexpr const char* kRefuseRegularized =
    "a numerical regularization was still active in the saved tangent — reset it and re-save (the "
    "polluted-SAUVER trap)";
// Used by influence_line_about, whose sweep reassembles stiffness from the working model and does
// not use the saved tangent matrix.
inline constexpr const char* kRefuseCableStateSweep =
    "the tangent is a cable-aware CableState snapshot, but this influence sweep re-assembles a frame-only operator "
    "and would silently drop the cable stiffness — use suspension::cable_influence_about (displacement "
    "effects, solved against the saved coupled tangent)";

}  // namespace vlx_analysis::tangent
