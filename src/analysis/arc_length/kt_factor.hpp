// The work vectors of the path-following loops on a CorotSystem, allocated
// once, and their solves through the run's tangent factor (one symbolic
// LDLT analysis per run, a numeric refactorisation for every later tangent).
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "analysis/corot/corot_system.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"
#include "solver/reusable_ldlt.hpp"

namespace vlx_analysis::arc_length {

// Zeroed work storage of a Newton loop on a fixed system.
struct NewtonScratch {
  std::vector<double> r;       // residual, n
  std::vector<double> f;       // external load, n
  std::vector<double> du;      // correction, n
  std::vector<double> f_int;   // summed internal forces, n_full
  std::vector<double> rhs;     // one-column right-hand-side block, n

  static NewtonScratch make(size_t n, size_t n_full);
};

// x = K^-1 b through the scratch right-hand-side block (the factor must hold
// a factorisation).
std::vector<double> solve_kt(const vlx_solver::ReusableLdlt& factor, NewtonScratch& scratch,
                             std::span<const double> b);

// Whether a tangent that factored without a negative pivot still keeps a
// zero-energy mode (a mechanism): its pivots come out of rounding size,
// positive or not as the units and the model's place fall, so they are read
// against their diagonal entries as a static solve reads them.
bool keeps_a_mechanism(const vlx_solver::CscMatrix& kt);

// "; " and what a mechanism at zero load leaves loose (`loose_motion` on
// the tangent `kt` of `sys`), or nothing when it names nothing: for the
// refusals of a start that is not stable.
std::string loose_at_zero_load(const vlx_model::Model& model, const corot::CorotSystem& sys,
                               const vlx_solver::CscMatrix& kt);

}  // namespace vlx_analysis::arc_length
