// The EN 1992-1-1 relaxation of a tendon's steel, as its deferred losses
// take it.
#pragma once

#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing {

// Relaxation loss of stress after `hours` of a tendon tensioned at sigma_pi:
// 0 without a class, without strength or stress, or at a non-positive age.
double relaxation_rho(const vlx_model::prestress::TendonLosses& losses, double hours);
// The long-term (36,500-day) relaxation loss used by the manual fraction.
double relaxation_final(const vlx_model::prestress::TendonLosses& losses);

}  // namespace vlx_analysis::phasing
