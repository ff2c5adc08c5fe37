// The span actions of one load case: per bar position, the case's loads that
// the span polynomials do not describe, in local axes, together with the bars
// every case carries (varying sections, Winkler beds).
#pragma once
#include <vector>

#include "analysis/statics/span_actions.hpp"
#include "assembly/bar_kinematics.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::statics {

// Whether the load acts between the ends of a bar in a way the span
// polynomials do not describe.
bool is_span_action(const vlx_model::Load& load);

// The bar data a read along bar `position` needs (no action).
SpanBar span_bar_data(const vlx_model::Model& model, const vlx_assembly::BarKinematics& bk, size_t position);

// The bar data of every bar whose section varies or that lies on a bed, in
// bar order, with no action.
std::vector<SpanBar> standing_span_bars(const vlx_model::Model& model,
                                        const std::vector<vlx_assembly::BarKinematics>& bars);

// The positions of the weighing bars with a 1/P-parabolic section, whose
// self weight follows their area law, ascending.
std::vector<size_t> area_law_bars(const std::vector<vlx_assembly::BarKinematics>& bars);

// The standing bars and every bar the case's span actions name, ascending by
// bar position, each bar's actions in load order.  A load naming a bar the
// model lacks is passed over.  A self weight is an action on every weighing
// bar with a 1/P-parabolic section (its area law): `area_law`, when given,
// holds their positions (area_law_bars, formed once for the cases of a
// solve rather than a pass over every bar record per case).
SpanActions case_span_actions(const vlx_model::Model& model, const std::vector<SpanBar>& standing,
                              const std::vector<vlx_assembly::BarKinematics>& bars,
                              const std::vector<vlx_model::Load>& loads, const vlx_model::IdMap& bar_positions,
                              const std::vector<size_t>* area_law = nullptr);

}  // namespace vlx_analysis::statics
