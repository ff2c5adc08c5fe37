// The classic prestress losses in closed form, as a script reads them one
// by one: friction, EC2 relaxation (from rest and continued after a loss
// already taken), elastic shortening, the combined deferred loss of the BPEL
// 91 rules and the thermal loss.  Values are not range-checked: a NaN meets
// no condition and flows into the formula of the branch that remains.
// Units follow the arguments.
#pragma once
#include <cstddef>
#include <optional>

namespace vlx_model::prestress {

// Tendon force after friction, p0 exp(-(k s + mu |alpha|)); a negative s
// counts as 0.
double friction_force(double p0, double mu, double alpha, double k, double s);

// The friction slope of the steel stress near the jack, linearised over the
// distance s from it: sigma0 (mu |alpha| + k s) / s; 0 when s is not positive.
// The anchorage draw-in profile is read with it.
double anchor_stress_slope(double sigma0, double mu, double alpha, double k, double s);

// The EC2 relaxation loss of class index 0, 1, 2 after t_hours from the
// initial stress sigma_pi; 0 when a time or stress is not positive.
double relaxation_loss(size_t relaxation_class, double t_hours, double sigma_pi, double fpk);

// The relaxation loss added over dt hours (negative counts as 0) by a tendon
// that already lost cum_loss: the law continued from the equivalent time at
// which it reaches cum_loss, its time capped at the horizon (500000 hours
// when not positive, 1e9 when absent); never negative.
double relaxation_increment(size_t relaxation_class, double sigma_pi, double fpk, double cum_loss, double dt,
                            std::optional<double> horizon_hours);

// (ep / ec) sigma_c; 0 when ec <= 0.
double elastic_shortening_loss(double ep, double ec, double sigma_c);

// relaxation cf + eps_shrinkage ep + (ep / ec) phi_creep sigma_c, the creep
// term dropped when ec <= 0.
double deferred_loss(double ep, double ec, double eps_shrinkage, double phi_creep, double sigma_c,
                     double relaxation, double cf);

// (1 - lambda) ep alpha_b dtheta.
double thermal_prestress_loss(double ep, double alpha_b, double dtheta, double lambda);

}  // namespace vlx_model::prestress
