// CorotSystem: the co-rotational elements of a model assembled over its
// free DOFs.  Built once, then three stateless operations on a trial
// displacement vector: evaluate every element, form the out-of-balance
// force, assemble the consistent tangent.  The load-controlled Newton of
// solve_nonlinear drives them, and so can any other path-following loop:
// eval_all never changes the system, residual needs only the records of the
// same evaluation, tangent always has the same sparsity pattern (one
// symbolic factorisation serves every later tangent), and the right-hand
// side of a load factor lambda is lambda times loads.rhs.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "analysis/corot/corot_element.hpp"
#include "analysis/corot/nonlinear_error.hpp"
#include "analysis/residual_check.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/load_vectors.hpp"
#include "base/result.hpp"
#include "model/model.hpp"
#include "solver/csc_matrix.hpp"

namespace vlx_analysis::corot {

struct TangentSlot {
  size_t slot = 0;     // position of the matching triplet in the pattern
  size_t row = 0;      // local element DOF 0..11
  size_t col = 0;
};

// The first element (in bar order) that cannot be evaluated.
struct ElementFailure {
  vlx_model::Id bar = 0;
  CorotInvalid failure;
};

using EvalAllResult = vlx_base::Result<std::vector<CorotEval>, ElementFailure>;

class CorotSystem {
 public:
  // Refuses what the analysis does not support (in this order: the number
  // of load cases, cable elements, variable sections, supports other than
  // rigid and unturned, loads other than nodal forces), validates and
  // numbers the model, builds one element per bar and the tangent's
  // triplet template, and checks that a bar reaches every free DOF.
  static vlx_base::Result<CorotSystem, NonlinearError> build(const vlx_model::Model& model);

  // Expands u_free into u_full (fixed DOFs 0) and evaluates every element.
  EvalAllResult eval_all(std::span<const double> u_free, std::vector<double>& u_full) const;

  // r = f_ext - f_int over the free equations (f_int_full: work vector of
  // n_full); returns max |r| and per kind of DOF: max |r|, the scale
  // (max(max |f_ext|, the largest sum of absolute element forces on a free
  // DOF) of that kind, raised to the smallest normal double) and the
  // residual above the rounding floor of each entry (kRoundingUlps times the
  // summed rounding bound of the element forces on that entry and the
  // load's own rounding).
  ResidualNorms residual(const std::vector<CorotEval>& records, std::span<const double> f_ext,
                                     std::vector<double>& f_int_full, std::span<double> r) const;

  // The symmetrised tangent over the free equations.
  vlx_base::Result<vlx_solver::CscMatrix, NonlinearError> tangent(const std::vector<CorotEval>& records) const;

  // Sums the element internal forces into a full vector (6 per node).
  void internal_forces(const std::vector<CorotEval>& records, std::vector<double>& f_int_full) const;

  // Whether free equation e is a rotation (its residual a moment).
  bool rotational(size_t e) const { return rotational_[e] != 0; }
  // max |v| per kind over the free equations (NaN skipped).
  std::array<double, 2> max_per_kind(std::span<const double> v) const;

  const vlx_assembly::DofMap& dofs() const { return dofs_; }
  const vlx_assembly::LoadVectors& loads() const { return loads_; }
  const std::vector<CorotElement>& elements() const { return elements_; }
  const std::vector<std::vector<TangentSlot>>& slots() const { return slots_; }
  const std::vector<vlx_solver::Triplet>& pattern() const { return pattern_; }
  size_t n_free() const { return n_free_; }
  size_t n_full() const { return n_full_; }

 private:
  CorotSystem() = default;

  vlx_assembly::DofMap dofs_;
  vlx_assembly::LoadVectors loads_;
  std::vector<CorotElement> elements_;
  std::vector<std::vector<TangentSlot>> slots_;
  std::vector<vlx_solver::Triplet> pattern_;
  size_t n_free_ = 0;
  size_t n_full_ = 0;
  std::vector<unsigned char> rotational_;  // per free equation
  // The pattern compressed once; value_at_[slot] is where triplet `slot`
  // lands among its values (duplicates share a place).
  vlx_solver::CscMatrix shape_;
  std::vector<size_t> value_at_;
};

}  // namespace vlx_analysis::corot
