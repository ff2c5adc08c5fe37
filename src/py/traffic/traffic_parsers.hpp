// The traffic words and numbers of the Python layer: EN traffic class, lane
// study procedure, degressivity scheme, LM3 special vehicle, and the
// transverse weights of a placement, and the numbers of the traffic scans
// (loads, offsets, weights), which must be finite.  Each raises ValueError
// listing what is accepted; the word parsers forgive ASCII case and
// separators.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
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
// The weights of a placement: the given ones, times the scheme's per-file
// weights; for a Fascicule 61 scheme the given weights and the coefficient
// of each number of loaded files, which the placement applies to the files
// it loads.
vlx_analysis::traffic::LaneWeighting resolve_traffic_weights(
    const std::optional<std::vector<double>>& weights, const std::optional<std::string>& degressivity,
    uint64_t lane_count, vlx_analysis::traffic::BridgeClass bridge_class,
    std::optional<vlx_analysis::traffic::EurocodeClass> en_class);
vlx_analysis::traffic::SpecialVehicle special_vehicle(const std::string& text);

// A NaN or infinite load, offset or weight would turn a scan's extremes into
// (-inf, inf) or NaN, or drop a lane without a word: each is refused naming
// the argument, "{what} must be finite (got {v})".
double finite_arg(const char* what, double v);
// Axles (offset, load) of argument `what`: "{what}[k] offset ..." / "load".
std::vector<std::pair<double, double>> finite_axles(const char* what,
                                                    const std::vector<std::tuple<double, double>>& axles);
// Blocks (start, length, total) of argument `what`; a negative length is
// refused too: "{what}[k] length must be >= 0 (got ..)".
std::vector<vlx_analysis::LoadBlock> finite_blocks(
    const char* what, const std::vector<std::tuple<double, double, double>>& blocks);
// Transverse weights: "weights[k] must be finite (got ..)".
const std::optional<std::vector<double>>& finite_weights(const std::optional<std::vector<double>>& weights);

}  // namespace vantelorix
