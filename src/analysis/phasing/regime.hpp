// Why an event or a regime switch is refused under the analysis regimes of
// a phasing run: the reasons carried by the regime-guard error.
#pragma once
#include <cstdint>
#include <string>

#include "analysis/phasing/phase_event.hpp"
#include "analysis/phasing/phasing_reasons.hpp"

namespace vlx_analysis::phasing {

// An event whose algebra is a superposition, under a non-linear regime.
RegimeRejectKind regime_event_under(const char* event, AnalysisRegime regime);
RegimeRejectKind regime_open_hinges(AnalysisRegime regime);
RegimeRejectKind regime_active_cables(AnalysisRegime regime);
RegimeRejectKind regime_live_tendons(AnalysisRegime regime);
// A Date under a non-linear regime over which a live tendon relaxes: the
// tendon losses of a date are solved under the linear regime only.
RegimeRejectKind regime_date_relaxation(double date, AnalysisRegime regime, int64_t bar, int relaxation_class);
RegimeRejectKind regime_volterra_kernel(AnalysisRegime regime);
RegimeRejectKind regime_corotational_on_kernel(const char* kernel);
RegimeRejectKind regime_sauver(const std::string& label, const std::string& reason);

}  // namespace vlx_analysis::phasing
