// Static condensation of moment releases.
#include "elements/release_op.hpp"

#include <cmath>

namespace vlx_elements {

// Eliminates released DOFs from an element matrix and records each pivot and column, so that
// apply_vec can replay the elimination on a vector and congruence12 on both sides of a matrix.
// Replay must keep the recorded order, since each step already contains the earlier ones.
Condensed condense_releases(const Mat12& k0, const std::vector<int>& dofs) {
  Mat12 k = k0;
  std::vector<ReleaseOp::Step> steps;
  steps.reserve(dofs.size());
  for (int b : dofs) {
    const double x = k(b, b);
    if (std::abs(x) < 1e-30) continue;
    // Copies, because the update below overwrites row and column b while later entries still need
    // them.
    const Vec12 col = k.col(b);
    const Vec12 row = k.row(b).transpose();
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) k(i, j) -= col[i] * row[j] / x;
    // Clears rounding residue; a DOF listed twice then meets a zero pivot and is skipped.
    k.row(b).setZero();
    k.col(b).setZero();
    steps.push_back(ReleaseOp::Step{b, x, col});
  }
  return Condensed{k, ReleaseOp(std::move(steps))};
}

Vec12 ReleaseOp::apply_vec(const Vec12& v0) const {
  Vec12 v = v0;
  for (const Step& s : steps_) {
    const double f = v[s.dof] / s.pivot;
    for (int i = 0; i < 12; ++i) v[i] -= s.col[i] * f;
    v[s.dof] = 0.0;
  }
  return v;
}

Mat12 ReleaseOp::congruence12(const Mat12& m) const {
  if (steps_.empty()) return m;
  Mat12 a;
  for (int j = 0; j < 12; ++j) a.col(j) = apply_vec(m.col(j));
  Mat12 out;
  for (int i = 0; i < 12; ++i) out.row(i) = apply_vec(a.row(i).transpose()).transpose();
  return out;
}

}  // namespace vlx_elements
