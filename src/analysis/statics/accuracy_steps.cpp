// The accuracy steps of the static pipeline's residual gate, for a stiffness
// whose condition may cost a solution more digits than the gate's backward
// error shows: corrections on the residual of the bars' own matrices summed
// in extended precision, then the judgement of the forces a script will
// read, per kind, against the rounding they owe to the displacements.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "analysis/statics/accuracy_steps.hpp"
#include "analysis/statics/bar_placement.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/statics/stiffness_contrast.hpp"
#include "solver/solve_error.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics {

using vlx_assembly::BarKinematics;
using vlx_elements::Vec12;
using vlx_model::LoadCase;
using namespace accuracy;

namespace {

// The imposed support displacements of a case by full DOF (the last of a
// DOF wins, as recovery reads them); 0 where none is imposed.
class FixedValues {
 public:
  explicit FixedValues(const ImposedList& imposed) {
    for (size_t k = imposed.size(); k-- > 0;) values_.push_back(imposed[k]);
    std::stable_sort(values_.begin(), values_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    values_.erase(std::unique(values_.begin(), values_.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                  values_.end());
  }
  bool empty() const { return values_.empty(); }
  double at(size_t dof) const {
    const auto it = std::lower_bound(values_.begin(), values_.end(), dof,
                                     [](const auto& v, size_t d) { return v.first < d; });
    return it != values_.end() && it->first == dof ? it->second : 0.0;
  }

 private:
  ImposedList values_;
};

// The 12 end values of a bar read from the free DOFs v; where fixed, the
// imposed displacement (zero without `fixed`).
void bar_end_values(const vlx_assembly::DofMap& map, const BarKinematics& bar, const double* v, double d[12],
                    const FixedValues* fixed = nullptr) {
  for (int i = 0; i < 6; ++i) {
    const size_t f1 = 6 * bar.n1 + i, f2 = 6 * bar.n2 + i;
    const size_t e1 = map.entries[f1], e2 = map.entries[f2];
    d[i] = e1 != vlx_assembly::DofMap::kFixed ? v[e1] : fixed ? fixed->at(f1) : 0.0;
    d[6 + i] = e2 != vlx_assembly::DofMap::kFixed ? v[e2] : fixed ? fixed->at(f2) : 0.0;
  }
}

// Whether a bar has a fixed DOF that a displacement is imposed on.
bool moved_by(const vlx_assembly::DofMap& map, const BarKinematics& bar, const FixedValues& fixed) {
  for (size_t dof : {6 * bar.n1, 6 * bar.n2})
    for (size_t i = dof; i < dof + 6; ++i)
      if (map.entries[i] == vlx_assembly::DofMap::kFixed && fixed.at(i) != 0.0) return true;
  return false;
}

}  // namespace

void StaticPipeline::bar_residual(const double* f, size_t m, const double* u, std::vector<double>& r) const {
  const size_t n = map_.n_free;
  std::vector<long double> y(n, 0.0L);
  for (size_t b = 0; b < bars_.size(); ++b) {
    size_t eq[12];
    for (int i = 0; i < 6; ++i) {
      eq[i] = map_.entries[6 * bars_[b].n1 + i];
      eq[6 + i] = map_.entries[6 * bars_[b].n2 + i];
    }
    const vlx_elements::Mat12& k = bar_stiffness_[b];
    for (int i = 0; i < 12; ++i) {
      if (eq[i] == vlx_assembly::DofMap::kFixed) continue;
      long double sum = 0.0L;
      for (int j = 0; j < 12; ++j)
        if (eq[j] != vlx_assembly::DofMap::kFixed)
          sum += static_cast<long double>(k(i, j)) * static_cast<long double>(u[eq[j]]);
      y[eq[i]] += sum;
    }
  }
  for (const vlx_solver::Triplet& t : springs_) {
    if (t.value == 0.0) continue;
    const size_t i = map_.entries[t.row], j = map_.entries[t.col];
    if (i == vlx_assembly::DofMap::kFixed || j == vlx_assembly::DofMap::kFixed) continue;
    y[i] += static_cast<long double>(t.value) * static_cast<long double>(u[j]);
  }
  for (size_t k = 0; k < n; ++k) r[k] = k < m ? static_cast<double>(static_cast<long double>(f[k]) - y[k]) : 0.0;
}

StaticPipeline::StepMeasure StaticPipeline::bar_energy(const double* v) const {
  long double e = 0.0L;
  StepMeasure out;
  for (size_t b = 0; b < bars_.size(); ++b) {
    double d[12];
    bar_end_values(map_, bars_[b], v, d);
    const vlx_elements::Mat12& k = bar_stiffness_[b];
    for (int i = 0; i < 12; ++i) {
      long double row = 0.0L;
      for (int j = 0; j < 12; ++j) row += static_cast<long double>(k(i, j)) * d[j];
      e += d[i] * row;
      // The forces the step makes at the bar's nodes, by kind.
      double& largest = i % 6 < 3 ? out.force : out.moment;
      const double a = std::fabs(static_cast<double>(row));
      if (!(a <= largest)) largest = a;
    }
  }
  out.energy = static_cast<double>(e);
  return out;
}

RoundingShares StaticPipeline::force_rounding(const double* f, size_t m, const double* u, const StepMeasure& left,
                                              const ImposedList& imposed) const {
  // Each end force of a bar is read as k_local d_local: the rounding of the
  // displacements it is read from (half an ulp, whatever the solve) leaves
  // it uncertain by up to u_r |k_local| |d_local|, |d_local| the sizes the
  // turns into local axes go by.  A motion far larger than the bars'
  // deformation (a load carried by a spring at 1e-13 of the bars'
  // stiffness), or a bar far stiffer than those beside it, makes that a
  // visible share of the forces, a share no refinement of u can take back.
  // Forces are judged against forces and moments against moments, each in
  // the local axes the script reads them in.
  constexpr double kUnitRoundoff = 0.5 * std::numeric_limits<double>::epsilon();
  RoundingTally tally;
  const FixedValues fixed(imposed);
  if (fixed.empty()) {
    for (size_t k = 0; k < m; ++k) tally.load(!translational_[k], f[k]);
  } else {
    // F less what the imposed displacements bring through the bars and
    // springs: the loads alone.
    std::vector<double> load(f, f + m);
    for (size_t b = 0; b < bars_.size(); ++b) {
      if (!moved_by(map_, bars_[b], fixed)) continue;
      double d[12];
      bar_end_values(map_, bars_[b], u, d, &fixed);
      for (int i = 0; i < 12; ++i) {
        const size_t e = map_.entries[6 * (i < 6 ? bars_[b].n1 : bars_[b].n2) + i % 6];
        if (e == vlx_assembly::DofMap::kFixed || e >= m) continue;
        for (int j = 0; j < 12; ++j) {
          const size_t fj = 6 * (j < 6 ? bars_[b].n1 : bars_[b].n2) + j % 6;
          if (map_.entries[fj] == vlx_assembly::DofMap::kFixed) load[e] += bar_stiffness_[b](i, j) * d[j];
        }
      }
    }
    for (const vlx_solver::Triplet& t : springs_) {
      const size_t i = map_.entries[t.row];
      if (t.value == 0.0 || i == vlx_assembly::DofMap::kFixed || i >= m) continue;
      if (map_.entries[t.col] == vlx_assembly::DofMap::kFixed) load[i] += t.value * fixed.at(t.col);
    }
    for (size_t k = 0; k < m; ++k) tally.load(!translational_[k], load[k]);
  }
  for (size_t b = 0; b < bars_.size(); ++b) {
    const BarKinematics& bar = bars_[b];
    double v[12];
    bar_end_values(map_, bar, u, v, &fixed);
    // The end displacements, and the sizes their rounding goes by: the
    // turns into node, offset and local axes sum terms that may cancel, so
    // each entry is as uncertain as |Q| |v|, |T| and |R| make it.
    Vec12 node_disp, node_size;
    for (int e = 0; e < 2; ++e) {
      const vlx_assembly::NodeRotation* q = (e == 0 ? bar.q1 : bar.q2).get();
      for (int i = 0; i < 6; ++i) {
        if (!q) {
          node_disp[6 * e + i] = v[6 * e + i];
          node_size[6 * e + i] = std::fabs(v[6 * e + i]);
          continue;
        }
        double g = 0.0, size = 0.0;
        for (int j = 0; j < 6; ++j) {
          g += (*q)[6 * i + j] * v[6 * e + j];
          size += std::fabs((*q)[6 * i + j] * v[6 * e + j]);
        }
        node_disp[6 * e + i] = g;
        node_size[6 * e + i] = size;
      }
    }
    const Vec12 d = local_end_displacements(bar.frame, bar.ecc_transform.get(), node_disp);
    const Vec12 through = bar.ecc_transform ? Vec12(bar.ecc_transform->cwiseAbs() * node_size) : node_size;
    const vlx_elements::Mat3 turn = bar.frame.cwiseAbs();
    Vec12 size;
    for (int blk = 0; blk < 4; ++blk) size.segment<3>(3 * blk) = turn * through.segment<3>(3 * blk);
    const vlx_elements::Mat12& k = bar.k_local();
    for (int i = 0; i < 12; ++i) {
      double value = 0.0, bound = 0.0;
      for (int j = 0; j < 12; ++j) {
        value += k(i, j) * d[j];
        bound += std::fabs(k(i, j)) * size[j];
      }
      tally.value(i % 6 >= 3, value, kUnitRoundoff * bound, b);
    }
  }
  // A spring's force is a reaction the script reads as well: per DOF, the
  // sum over the springs that act on it.
  std::map<size_t, std::pair<double, double>> springs;
  for (const vlx_solver::Triplet& t : springs_) {
    if (t.value == 0.0) continue;
    const size_t i = map_.entries[t.row], j = map_.entries[t.col];
    if (i == vlx_assembly::DofMap::kFixed) continue;
    const double uj = j != vlx_assembly::DofMap::kFixed ? u[j] : fixed.at(t.col);
    auto& [value, bound] = springs[t.row];
    value += t.value * uj;
    bound += std::fabs(t.value * uj);
  }
  for (const auto& [row, vb] : springs)
    tally.value(row % 6 >= 3, vb.first, kUnitRoundoff * vb.second, KindRounding::kNoBar, row / 6);
  tally.solve_error(false, left.force);
  tally.solve_error(true, left.moment);
  return tally.shares(total_length_, shortest_length_);
}

std::optional<AnalysisError> StaticPipeline::accurate_column(const LoadCase& lc, const double* f, size_t m,
                                                             const double* x, std::optional<std::vector<double>>& u,
                                                             std::vector<double>& r,
                                                             const ImposedList& imposed) const {
  // An ill-conditioned K (a span cut into thousands of bars) may lose
  // digits in u that no residual in working precision shows, and the
  // rounding of the sums that meet at a DOF in the stored K is itself
  // amplified by its condition: steps on the residual of the bars' own
  // matrices, summed in extended precision, bring them back while they
  // still shrink.
  // A step counts by the strain energy it adds to the bars, against the
  // work of the loads: a change along a rigid motion on a soft spring
  // deforms no bar, changes no force, and would only trade the rounding
  // of the forces for another.
  const size_t n = map_.n_free;
  const auto now = [&] { return u ? u->data() : x; };
  long double work = 0.0L;
  if (imposed.empty()) {
    for (size_t k = 0; k < m; ++k) work += static_cast<long double>(f[k]) * static_cast<long double>(now()[k]);
  } else {
    // F u would count the work of the forces the imposed displacements
    // bring at the free DOFs, most of it taken back by the energy of the
    // bars beside the supports: the strain energy of the whole motion,
    // imposed displacements included, is what the steps are judged by.
    const FixedValues fixed(imposed);
    const auto at = [&](size_t dof) {
      const size_t e = map_.entries[dof];
      return e != vlx_assembly::DofMap::kFixed ? now()[e] : fixed.at(dof);
    };
    for (size_t b = 0; b < bars_.size(); ++b) {
      double d[12];
      bar_end_values(map_, bars_[b], now(), d, &fixed);
      const vlx_elements::Mat12& k = bar_stiffness_[b];
      for (int i = 0; i < 12; ++i) {
        long double row = 0.0L;
        for (int j = 0; j < 12; ++j) row += static_cast<long double>(k(i, j)) * d[j];
        work += d[i] * row;
      }
    }
    for (const vlx_solver::Triplet& t : springs_)
      if (t.value != 0.0) work += static_cast<long double>(t.value) * at(t.row) * at(t.col);
  }
  const double limit = kForwardTolerance * kForwardTolerance * std::fabs(static_cast<double>(work));
  const auto take = [&] {
    if (!u) u.emplace(x, x + n);
    for (size_t k = 0; k < n; ++k) (*u)[k] += r[k];
    bar_residual(f, m, u->data(), r);
  };
  bar_residual(f, m, now(), r);
  double previous = std::numeric_limits<double>::infinity();
  StepMeasure step;
  int taken = 0;
  // Energy goes as the square of the step: a step that does not shrink by
  // half is rounding.  The step not taken measures what error is left; one
  // that stopped only for being small may still be worth taking.
  bool shrinking = false;
  for (;; ++taken) {
    solve_block(factor_, r.data(), n, 1);
    step = bar_energy(r.data());
    const double e = step.energy;
    shrinking = e < 0.25 * previous;
    if (!(e > limit) || !shrinking || taken == kSteps) break;
    previous = e;
    take();
  }
  // Steps that stall or run out far above the target leave a solution
  // whose digits the condition of K has taken (a span cut into some
  // 200,000 bars per kilometre): refused rather than answered.
  const double left = std::sqrt(step.energy / std::fabs(static_cast<double>(work)));
  if (left > kForwardRefusal) {
    if (auto cause = stiffness_contrast(bars_, index_.bars))
      return AnalysisError::invalid_input(vlx_text::format(
          "{}: the accuracy steps leave the bars' deformation uncertain by {:.2e} of itself: {}", case_text(lc),
          left, *cause));
    return AnalysisError(vlx_solver::SolveError::near_singular(vlx_text::format(
        "{}: the accuracy steps leave the bars' deformation uncertain by {:.2e} of itself; the model is "
        "near-singular \u2014 check for a near-mechanism or under-restrained DOF",
        case_text(lc), left)));
  }
  // The forces a script reads, judged per kind.  The energy target leaves a
  // bar far stiffer than the rest with a share of its force in what remains:
  // while the steps still shrink, they are taken until its forces hold.
  RoundingShares shares = force_rounding(f, m, now(), step, imposed);
  while (!(shares.share() <= kForceRounding) && shrinking && taken < kSteps) {
    previous = step.energy;
    take();
    solve_block(factor_, r.data(), n, 1);
    step = bar_energy(r.data());
    shrinking = step.energy < 0.25 * previous;
    ++taken;
    shares = force_rounding(f, m, now(), step, imposed);
  }
  if (shares.share() <= kForceRounding) return std::nullopt;
  const KindRounding& worst = shares.worst();
  const bool moment = shares.worst_is_moment();
  const std::string where =
      worst.bar == KindRounding::kNoBar
          ? vlx_text::format("the {} of the spring at node {}", moment ? "moment" : "force",
                             id_at(index_.nodes, worst.node))
          : vlx_text::format("the {} of bar {}", moment ? "moments" : "forces",
                             id_at(index_.bars, bars_[worst.bar].bar));
  const char* kind = moment ? "moment" : "force";
  if (auto cause = stiffness_contrast(bars_, index_.bars, worst.bar, worst.node))
    return AnalysisError::invalid_input(
        vlx_text::format("{}: the rounding of the displacements leaves {} uncertain by {:.2e} of the largest {}: {}",
                         case_text(lc), where, shares.share(), kind, *cause));
  return AnalysisError(vlx_solver::SolveError::near_singular(vlx_text::format(
      "{}: the rounding of the displacements leaves {} uncertain by {:.2e} of the largest {} (a motion far larger "
      "than the bars' deformation); the model is near-singular \u2014 check for a near-mechanism or "
      "under-restrained DOF",
      case_text(lc), where, shares.share(), kind)));
}

}  // namespace vlx_analysis::statics
