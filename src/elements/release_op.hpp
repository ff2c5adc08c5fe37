// Static condensation of end-moment releases, recorded so that the same
// elimination can be repeated on other element matrices and on load vectors.
#pragma once
#include <vector>

#include "elements/frame_types.hpp"

namespace vlx_elements {

class ReleaseOp {
 public:
  struct Step {
    int dof = 0;               // condensed local DOF (0..11)
    double pivot = 0.0;        // diagonal at the moment of elimination
    Vec12 col = Vec12::Zero(); // that DOF's column before it was zeroed
  };

  ReleaseOp() = default;
  explicit ReleaseOp(std::vector<Step> steps) : steps_(std::move(steps)) {}

  const std::vector<Step>& steps() const { return steps_; }
  bool empty() const { return steps_.empty(); }

  // Load-vector half of the condensation: v -= col * (v[b] / pivot), v[b] = 0
  // for each step in order.
  Vec12 apply_vec(const Vec12& v) const;
  // Condenses a matrix with the elimination recorded here: apply_vec on each
  // column, then on each row of that result.
  Mat12 congruence12(const Mat12& m) const;

 private:
  std::vector<Step> steps_;
};

struct Condensed {
  Mat12 k;
  ReleaseOp op;
};

// Eliminates the listed local DOFs one after the other from k.  A DOF whose
// current diagonal is below 1e-30 in magnitude has nothing to release and is
// left in place without a step.
Condensed condense_releases(const Mat12& k, const std::vector<int>& dofs);

}  // namespace vlx_elements
