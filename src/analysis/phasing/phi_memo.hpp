// The creep coefficients one Date asks of its kernel at its loading dates
// (castings, other events, tensionings), each evaluated once: every sub-step
// reads phi(t, tau) through it, so a sub-step finds phi(clock, tau) where the
// one before left phi(t, tau), and every bar and tendon step dated tau shares
// one evaluation; the sub-step planner reads its values without keeping them
// (it carries each step's end to the next itself, and its rejected trial ends
// are read by nothing).  The values are the kernel's own, bit for bit.  (The volterra sums over the bars' histories evaluate
// their steps into tables of their own, date by sub-step.)
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/phasing/creep_kernel.hpp"
#include "analysis/phasing/hereditary_state.hpp"
#include "model/creep.hpp"

namespace vlx_analysis::phasing {

// The volterra creep of every sub-step of one Date over the records there at
// its start, summed in one pass over them at the first sub-step: per sub-step
// and bar, the records' weighted actions and point forces, in record order.
struct SubstepSums {
  size_t bars = 0;
  size_t substeps = 0;
  size_t dates = 0;                     // record dates covered
  std::vector<size_t> counted;          // per bar: the records summed
  std::vector<StationActions> stations;         // bar * substeps + sub-step
  std::vector<std::vector<PointPart>> points;   // same layout
  std::vector<std::array<double, 6>> shapes;    // same layout
  std::vector<std::vector<FlowPart>> flows;     // same layout
  // Per shift, phi at the last sub-step's end of each record date made
  // during the date (the dates after `dates`).
  std::vector<std::vector<double>> later_phi;
};

class PhiMemo {
 public:
  PhiMemo(const CreepKernel& kernel, const vlx_model::creep::TimeDependentConcrete& law)
      : kernel_(kernel), law_(law) {}

  // phi(t, tau) of the kernel (the law's for one_shot and volterra).
  double get(double t, double tau);
  // The same value, not kept: for the sub-step planner, whose trial ends
  // nothing reads again.
  double value(double t, double tau);
  // The Kelvin chain's row of a loading date, read once.
  const std::vector<double>& row(double tau);

 private:
  struct KeyHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& k) const noexcept {
      return static_cast<size_t>(k.first * 0x9e3779b97f4a7c15ULL ^ (k.second + 0x632be59bd9b4e019ULL));
    }
  };
  // Reads the rows only: a Kelvin row must be there already.
  double evaluate(double t, double tau) const;

  const CreepKernel& kernel_;
  const vlx_model::creep::TimeDependentConcrete& law_;
  std::unordered_map<std::pair<uint64_t, uint64_t>, double, KeyHash> values_;
  std::unordered_map<uint64_t, std::vector<double>> rows_;
};

}  // namespace vlx_analysis::phasing
