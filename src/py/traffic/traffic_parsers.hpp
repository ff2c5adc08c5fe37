// The traffic words and numbers of the Python layer: EN traffic class, lane
// study procedure, degressivity scheme, LM3 special vehicle, and the
// transverse weights of a placement.  Each raises ValueError listing what is
// accepted; the word parsers forgive ASCII case and separators.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/traffic/catalogue.hpp"
#include "analysis/traffic/placement.hpp"

namespace vantelorix {

// Raises the traffic error as ValueError with its display text.
[[noreturn]] void traffic_err(const vlx_analysis::traffic::TrafficError& e);
[[noreturn]] void placement_err(const vlx_analysis::traffic::PlacementError& e);

vlx_analysis::traffic::EurocodeClass eurocode_class(uint8_t cls);
// The factors of a class; class 3 raises its refusal.
vlx_analysis::traffic::EurocodeAlpha class_alphas_or_raise(vlx_analysis::traffic::EurocodeClass c);
vlx_analysis::traffic::LaneMode lane_mode_from(const std::string& text);
vlx_analysis::traffic::DegressivityScheme degressivity_scheme(
    const std::string& text, vlx_analysis::traffic::BridgeClass bridge_class,
    std::optional<vlx_analysis::traffic::EurocodeClass> en_class);
std::optional<std::vector<double>> resolve_traffic_weights(
    const std::optional<std::vector<double>>& weights, const std::optional<std::string>& degressivity,
    uint64_t lane_count, vlx_analysis::traffic::BridgeClass bridge_class,
    std::optional<vlx_analysis::traffic::EurocodeClass> en_class);
vlx_analysis::traffic::SpecialVehicle special_vehicle(const std::string& text);

}  // namespace vantelorix
