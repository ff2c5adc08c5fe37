// The accuracy steps of the static pipeline's residual gate, for a stiffness
// whose condition may cost a solution more digits than the gate's backward
// error shows: corrections on the residual of the bars' own sum of K,
// carried exactly, then the judgement of the forces a script will read,
// per kind, against the rounding they owe to the displacements.  The first
// step of every case is measured at once, on the forward half of one block
// solve and bounds kept from the bars; only the cases it leaves in doubt
// step on, their solves done together and their passes over the bars one
// per step.
#include "analysis/statics/accuracy_steps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <variant>

#include "analysis/statics/bar_placement.hpp"
#include "analysis/statics/case_residuals.hpp"
#include "analysis/statics/rounding_share.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/statics/stiffness_contrast.hpp"
#include "pool/pool.hpp"
#include "solver/solve_error.hpp"
#include "solver/sparse_cholesky.hpp"
#include "text/format.hpp"

namespace vlx_analysis::statics::accuracy {

using vlx_assembly::BarKinematics;
using vlx_assembly::DofMap;
using vlx_elements::Mat12;
using vlx_elements::Vec12;
using vlx_model::LoadCase;

namespace {

// Cases measured or stepped together: the block of their vectors stays
// within a few of the solution's columns per case.
constexpr size_t kChunk = 32;
constexpr double kUnitRoundoff = 0.5 * std::numeric_limits<double>::epsilon();

// The factor's solves go through BLAS kernels that take the columns of a
// block a few at a time and a lone column, or the last few of a block, by
// other kernels whose sums run in another order: each block is solved
// widened with zero columns to a multiple of kSolveTile, so that a case's
// steps keep their bits whichever cases step beside it, and wherever it
// stands among them.
constexpr Eigen::Index kSolveTile = 8;

template <class Solve>
void solve_as_block(Eigen::MatrixXd& x, const Solve& solve) {
  const Eigen::Index w = x.cols(), wide = (w + kSolveTile - 1) / kSolveTile * kSolveTile;
  if (w == wide) return solve(x);
  Eigen::MatrixXd padded = Eigen::MatrixXd::Zero(x.rows(), wide);
  padded.leftCols(w) = x;
  solve(padded);
  x = padded.leftCols(w);
}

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
  double at(size_t dof) const {
    const auto it = std::lower_bound(values_.begin(), values_.end(), dof,
                                     [](const auto& v, size_t d) { return v.first < d; });
    return it != values_.end() && it->first == dof ? it->second : 0.0;
  }
  // The largest motion imposed, a rotation counted by the displacement it
  // makes over `length`.
  double largest(double length) const {
    double out = 0.0;
    for (const auto& [dof, value] : values_) out = keep_max(out, std::fabs(value) * (dof % 6 < 3 ? 1.0 : length));
    return out;
  }

 private:
  ImposedList values_;
};

// The 12 end values of a bar read from the free DOFs v; where fixed, the
// imposed displacement (zero without `fixed`).
void bar_end_values(const DofMap& map, const BarKinematics& bar, const double* v, double d[12],
                    const FixedValues* fixed = nullptr) {
  for (int i = 0; i < 6; ++i) {
    const size_t f1 = 6 * bar.n1 + i, f2 = 6 * bar.n2 + i;
    const size_t e1 = map.entries[f1], e2 = map.entries[f2];
    d[i] = e1 != DofMap::kFixed ? v[e1] : fixed ? fixed->at(f1) : 0.0;
    d[6 + i] = e2 != DofMap::kFixed ? v[e2] : fixed ? fixed->at(f2) : 0.0;
  }
}

// Whether a bar has a fixed DOF that a displacement is imposed on.
bool moved_by(const DofMap& map, const BarKinematics& bar, const FixedValues& fixed) {
  for (size_t dof : {6 * bar.n1, 6 * bar.n2})
    for (size_t i = dof; i < dof + 6; ++i)
      if (map.entries[i] == DofMap::kFixed && fixed.at(i) != 0.0) return true;
  return false;
}

void raise(double& have, double v) { have = keep_max(have, v); }

// The bounds of one bar (see Tables).  A bar end value read as
// k_local d_local, d_local turned from the node values v through |Q|, |T|
// and |R| (the sizes bar_rounding goes by), is uncertain by at most
// |k| |R| |T| |Q| |v| times the roundoff; the diagonal of the bar's global
// matrix G = M^T k M, M = R T Q turning node values into local ones.
struct BarBounds {
  double diag_force = 0.0, diag_moment = 0.0;
  double force_by[2] = {0.0, 0.0}, moment_by[2] = {0.0, 0.0};
};

void raise_by(BarBounds& out, int row, const double by[2]) {
  double* into = row % 6 < 3 ? out.force_by : out.moment_by;
  raise(into[0], by[0]);
  raise(into[1], by[1]);
}

BarBounds bar_bounds(const BarKinematics& bar) {
  BarBounds out;
  const Mat12& k = bar.k_local();
  const vlx_elements::Mat3& r = bar.frame;
  if (!bar.ecc_transform && !bar.q1 && !bar.q2) {
    // M is R on each block of three: G's diagonal entry on global axis a of
    // a block is r_a^T k_block r_a (r_a the a-th column of R), and |M| |v|
    // on a block is |R| times its values, each no larger than its kind's
    // largest, so row i's bound takes |k(i, m)| times the row sums of |R|.
    double rows[3];
    for (int p = 0; p < 3; ++p) rows[p] = std::fabs(r(p, 0)) + std::fabs(r(p, 1)) + std::fabs(r(p, 2));
    for (int blk = 0; blk < 4; ++blk)
      for (int a = 0; a < 3; ++a) {
        double g = 0.0;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) g += r(p, a) * k(3 * blk + p, 3 * blk + q) * r(q, a);
        raise(blk % 2 == 0 ? out.diag_force : out.diag_moment, g);
      }
    for (int i = 0; i < 12; ++i) {
      double by[2] = {0.0, 0.0};
      for (int m = 0; m < 12; ++m) by[(m / 3) % 2] += std::fabs(k(i, m)) * rows[m % 3];
      raise_by(out, i, by);
    }
    return out;
  }
  Mat12 q = Mat12::Identity(), q_abs = Mat12::Identity();
  for (int e = 0; e < 2; ++e)
    if (const vlx_assembly::NodeRotation* rot = (e == 0 ? bar.q1 : bar.q2).get())
      for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
          q(6 * e + i, 6 * e + j) = (*rot)[6 * i + j];
          q_abs(6 * e + i, 6 * e + j) = std::fabs((*rot)[6 * i + j]);
        }
  Mat12 turn = Mat12::Zero(), turn_abs = Mat12::Zero();
  for (int blk = 0; blk < 4; ++blk) {
    turn.block<3, 3>(3 * blk, 3 * blk) = r;
    turn_abs.block<3, 3>(3 * blk, 3 * blk) = r.cwiseAbs();
  }
  const Mat12 m = bar.ecc_transform ? Mat12(turn * (*bar.ecc_transform) * q) : Mat12(turn * q);
  const Mat12 m_abs = bar.ecc_transform ? Mat12(turn_abs * (bar.ecc_transform->cwiseAbs() * q_abs))
                                        : Mat12(turn_abs * q_abs);
  for (int i = 0; i < 12; ++i) raise(i % 6 < 3 ? out.diag_force : out.diag_moment, m.col(i).dot(k * m.col(i)));
  const Mat12 a = k.cwiseAbs() * m_abs;
  for (int i = 0; i < 12; ++i) {
    double by[2] = {0.0, 0.0};
    for (int l = 0; l < 12; ++l) by[l % 6 < 3 ? 0 : 1] += a(i, l);
    raise_by(out, i, by);
  }
  return out;
}

// What a step v does to the bars, from their own matrices: the strain
// energy (twice) it adds, which a change along a rigid motion leaves at
// zero, and the largest force and moment it makes at a bar's node.
struct StepMeasure {
  double energy = 0.0, force = 0.0, moment = 0.0;
};

// What one pass over the bars gives for a case: its step's measure and the
// rounding tally of its solution.
struct Measured {
  StepMeasure step;
  RoundingShares shares;
  // For a case that moves supports: the largest uncertainty of a bar's (a
  // spring's) forces, and of its moments over Tables::motion_length, per
  // unit of the force it is judged against (Tables::judged), a length.
  double motion = 0.0;
};

// The pieces of the pipeline the steps read.
struct Context {
  const StaticPipeline& pipeline;
  const Tables& tables;
  const DofMap& map;
  const std::vector<BarKinematics>& bars;
  const std::vector<vlx_solver::Triplet>& springs;
  size_t n;
};

// One case of a pass over the bars: its load F (first m entries), its
// solution u, the step v not taken yet and its imposed displacements (none
// when null).
struct PassCase {
  const double* f;
  size_t m;
  const double* u;
  const double* v;
  const FixedValues* fixed;
};

// An uncertainty per unit of the force (moment) it is judged against: 0
// for none, NaN where either is, inf against nothing.
double per_motion(double noise, double judged) {
  if (noise == 0.0) return 0.0;
  if (std::isnan(noise) || std::isnan(judged)) return std::numeric_limits<double>::quiet_NaN();
  return judged > 0.0 ? noise / judged : std::numeric_limits<double>::infinity();
}

// The rounding of one bar's end values read from u, into the tally.  Each
// end force of a bar is read as k_local d_local: the rounding of the
// displacements it is read from (half an ulp, whatever the solve) leaves
// it uncertain by up to u_r |k_local| |d_local|, |d_local| the sizes the
// turns into local axes go by.  A motion far larger than the bars'
// deformation (a load carried by a spring at 1e-13 of the bars'
// stiffness), or a bar far stiffer than those beside it, makes that a
// visible share of the forces, a share no refinement of u can take back.
// Forces are judged against forces and moments against moments, each in
// the local axes the script reads them in.  Gives the largest noise of the
// bar's forces and of its moments.
std::pair<double, double> bar_rounding(const DofMap& map, const BarKinematics& bar, size_t b, const double* u,
                                       const FixedValues* fixed, RoundingTally& tally) {
  double v[12];
  bar_end_values(map, bar, u, v, fixed);
  // The end displacements, and the sizes their rounding goes by: the turns
  // into node, offset and local axes sum terms that may cancel, so each
  // entry is as uncertain as |Q| |v|, |T| and |R| make it.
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
  const Mat12& k = bar.k_local();
  std::pair<double, double> largest{0.0, 0.0};
  for (int i = 0; i < 12; ++i) {
    double value = 0.0, bound = 0.0;
    for (int j = 0; j < 12; ++j) {
      value += k(i, j) * d[j];
      bound += std::fabs(k(i, j)) * size[j];
    }
    tally.value(i % 6 >= 3, value, kUnitRoundoff * bound, b);
    double& kind = i % 6 >= 3 ? largest.second : largest.first;
    kind = keep_max(kind, kUnitRoundoff * bound);
  }
  return largest;
}

// The strain energy and node forces of steps v on bars, from each bar's own
// matrix, a group of at most kResidualGroup cases at a time: the node
// values turned into the bar's local end values, k_local times them, and
// the end forces turned back to the nodes' axes (the rows of the bar's
// global matrix times v), each turn applied to the group's values at once
// (a measure: the sums need not run in any set order).
class StepBlock {
 public:
  explicit StepBlock(size_t w)
      : w_(static_cast<Eigen::Index>(w)), d_(12, w_), local_(12, w_), f_(12, w_), g_(12, w_),
        energy_(Row::Zero(w_)) {}

  // Bar b's share of the steps v[c] into out[c]; the forces and moments
  // the steps make at this bar's nodes alone into own[c] when given.
  void bar(const Context& ctx, size_t b, const double* const* v, StepMeasure* out, StepMeasure* own = nullptr);
  // The energies summed over the bars so far, into out[c].
  void energies(StepMeasure* out) const {
    for (Eigen::Index c = 0; c < w_; ++c) out[c].energy = energy_(c);
  }

 private:
  using Block = Eigen::Matrix<double, 12, Eigen::Dynamic, 0, 12, kResidualGroup>;
  using Half = Eigen::Matrix<double, 6, Eigen::Dynamic, 0, 6, kResidualGroup>;
  using Row = Eigen::Matrix<double, 1, Eigen::Dynamic, Eigen::RowMajor, 1, kResidualGroup>;
  Eigen::Index w_;
  Block d_, local_, f_, g_;
  Row energy_;
};

void StepBlock::bar(const Context& ctx, size_t b, const double* const* v, StepMeasure* out, StepMeasure* own) {
  const BarKinematics& bar = ctx.bars[b];
  for (int i = 0; i < 12; ++i) {
    const size_t e = ctx.map.entries[6 * (i < 6 ? bar.n1 : bar.n2) + i % 6];
    for (Eigen::Index c = 0; c < w_; ++c) d_(i, c) = e == DofMap::kFixed ? 0.0 : v[c][e];
  }
  const auto turn_nodes = [&](Block& x, bool back) {
    for (int e = 0; e < 2; ++e)
      if (const vlx_assembly::NodeRotation* q = (e == 0 ? bar.q1 : bar.q2).get()) {
        const Eigen::Map<const Eigen::Matrix<double, 6, 6, Eigen::RowMajor>> qm(q->data());
        const Half h = back ? Half(qm.transpose() * x.middleRows<6>(6 * e)) : Half(qm * x.middleRows<6>(6 * e));
        x.middleRows<6>(6 * e) = h;
      }
  };
  turn_nodes(d_, false);
  if (bar.ecc_transform) d_ = *bar.ecc_transform * d_;
  for (int blk = 0; blk < 4; ++blk) local_.middleRows<3>(3 * blk) = bar.frame * d_.middleRows<3>(3 * blk);
  f_.noalias() = bar.k_local() * local_;
  energy_ += local_.cwiseProduct(f_).colwise().sum();
  for (int blk = 0; blk < 4; ++blk) g_.middleRows<3>(3 * blk) = bar.frame.transpose() * f_.middleRows<3>(3 * blk);
  if (bar.ecc_transform) g_ = bar.ecc_transform->transpose() * g_;
  turn_nodes(g_, true);
  // The forces the steps make at the bar's nodes, by kind.
  for (Eigen::Index c = 0; c < w_; ++c)
    for (int i = 0; i < 12; ++i) {
      raise(i % 6 < 3 ? out[c].force : out[c].moment, std::fabs(g_(i, c)));
      if (own) raise(i % 6 < 3 ? own[c].force : own[c].moment, std::fabs(g_(i, c)));
    }
}

// The measure of steps v on every bar for a group of cases stepping
// through the bars together.
void step_group(const Context& ctx, const double* const* v, size_t w, StepMeasure* out) {
  StepBlock block(w);
  for (size_t b = 0; b < ctx.bars.size(); ++b) block.bar(ctx, b, v, out);
  block.energies(out);
}

// F (its first m entries) less what the imposed displacements bring
// through the bars and springs at the free DOFs: the loads alone, which the
// forces of a settling support are judged against.
std::vector<double> loads_alone(const Context& ctx, const double* f, size_t m, const FixedValues& fixed) {
  std::vector<double> load(f, f + m);
  for (const BarKinematics& bar : ctx.bars) {
    if (!moved_by(ctx.map, bar, fixed)) continue;
    const Mat12 g = bar.global_stiffness();
    for (int i = 0; i < 12; ++i) {
      const size_t e = ctx.map.entries[6 * (i < 6 ? bar.n1 : bar.n2) + i % 6];
      if (e == DofMap::kFixed || e >= m) continue;
      for (int j = 0; j < 12; ++j) {
        const size_t fj = 6 * (j < 6 ? bar.n1 : bar.n2) + j % 6;
        if (ctx.map.entries[fj] == DofMap::kFixed) load[e] += g(i, j) * fixed.at(fj);
      }
    }
  }
  for (const vlx_solver::Triplet& t : ctx.springs) {
    const size_t i = ctx.map.entries[t.row];
    if (t.value == 0.0 || i == DofMap::kFixed || i >= m) continue;
    if (ctx.map.entries[t.col] == DofMap::kFixed) load[i] += t.value * fixed.at(t.col);
  }
  return load;
}

// The strain energy (twice) of the whole motion of a case, its imposed
// displacements included, in the bars and springs: F u would count the
// work of the forces the imposed displacements bring at the free DOFs,
// most of it taken back by the energy of the bars beside the supports.
double motion_energy(const Context& ctx, const double* u, const FixedValues& fixed) {
  long double work = 0.0L;
  for (const BarKinematics& bar : ctx.bars) {
    double v[12];
    bar_end_values(ctx.map, bar, u, v, &fixed);
    Vec12 node;
    for (int e = 0; e < 2; ++e) {
      const vlx_assembly::NodeRotation* q = (e == 0 ? bar.q1 : bar.q2).get();
      for (int i = 0; i < 6; ++i) {
        if (!q) {
          node[6 * e + i] = v[6 * e + i];
          continue;
        }
        double g = 0.0;
        for (int j = 0; j < 6; ++j) g += (*q)[6 * i + j] * v[6 * e + j];
        node[6 * e + i] = g;
      }
    }
    const Vec12 d = local_end_displacements(bar.frame, bar.ecc_transform.get(), node);
    const Mat12& k = bar.k_local();
    for (int i = 0; i < 12; ++i) {
      long double row = 0.0L;
      for (int j = 0; j < 12; ++j) row += static_cast<long double>(k(i, j)) * d[j];
      work += d[i] * row;
    }
  }
  const auto at = [&](size_t dof) {
    const size_t e = ctx.map.entries[dof];
    return e != DofMap::kFixed ? u[e] : fixed.at(dof);
  };
  for (const vlx_solver::Triplet& t : ctx.springs)
    if (t.value != 0.0) work += static_cast<long double>(t.value) * at(t.row) * at(t.col);
  return std::fabs(static_cast<double>(work));
}

// One pass over the bars for a group of cases stepping through them
// together: each case's step measure and rounding shares.
void measure_group(const Context& ctx, const PassCase* group, size_t w, Measured* out) {
  std::vector<StepMeasure> step(w);
  std::vector<RoundingTally> tally(w);
  std::vector<const double*> v(w);
  for (size_t c = 0; c < w; ++c) {
    v[c] = group[c].v;
    if (group[c].fixed) {
      const std::vector<double> load = loads_alone(ctx, group[c].f, group[c].m, *group[c].fixed);
      for (size_t k = 0; k < group[c].m; ++k) tally[c].load(!ctx.tables.translational[k], load[k]);
    } else {
      for (size_t k = 0; k < group[c].m; ++k) tally[c].load(!ctx.tables.translational[k], group[c].f[k]);
    }
  }
  StepBlock block(w);
  std::vector<StepMeasure> own(w);
  std::vector<double> motion(w, 0.0);
  const double length = ctx.tables.motion_length;
  for (size_t b = 0; b < ctx.bars.size(); ++b) {
    std::fill(own.begin(), own.end(), StepMeasure{});
    block.bar(ctx, b, v.data(), step.data(), own.data());
    for (size_t c = 0; c < w; ++c) {
      const auto [force, moment] = bar_rounding(ctx.map, ctx.bars[b], b, group[c].u, group[c].fixed, tally[c]);
      if (group[c].fixed) {
        const double k = ctx.tables.judged[b];
        motion[c] = keep_max(motion[c], per_motion(force + own[c].force, k));
        motion[c] = keep_max(motion[c], per_motion(moment + own[c].moment, k * length));
      }
    }
  }
  block.energies(step.data());
  for (size_t c = 0; c < w; ++c) {
    // A spring's force is a reaction the script reads as well: per DOF, the
    // sum over the springs that act on it.
    // A spring to a support that is moved reads its imposed displacement.
    std::map<size_t, std::array<double, 3>> springs;  // per row: value, bound, summed |k|
    const FixedValues* fixed = group[c].fixed;
    for (const vlx_solver::Triplet& t : ctx.springs) {
      if (t.value == 0.0) continue;
      const size_t i = ctx.map.entries[t.row], j = ctx.map.entries[t.col];
      if (i == DofMap::kFixed || (j == DofMap::kFixed && !fixed)) continue;
      const double uj = j != DofMap::kFixed ? group[c].u[j] : fixed->at(t.col);
      auto& [value, bound, k] = springs[t.row];
      value += t.value * uj;
      bound += std::fabs(t.value * uj);
      k += std::fabs(t.value);
    }
    for (const auto& [row, vbk] : springs) {
      const auto& [value, bound, k] = vbk;
      tally[c].value(row % 6 >= 3, value, kUnitRoundoff * bound, KindRounding::kNoBar, row / 6);
      if (!fixed) continue;
      // A spring is judged by its own k (a rotation's over the bars' length)
      // where it is softer than the stiffest bar at its node.
      const double bars_at = ctx.tables.node_rigidity[row / 6];
      const double own_k = row % 6 >= 3 ? k / (length * length) : k;
      const double judged = bars_at < 0.0 || own_k < bars_at ? own_k : bars_at;
      motion[c] = keep_max(motion[c], per_motion(kUnitRoundoff * bound, row % 6 >= 3 ? judged * length : judged));
    }
    // What the step not taken would change, added to every value of its kind.
    tally[c].solve_error(false, step[c].force);
    tally[c].solve_error(true, step[c].moment);
    out[c] = {step[c], tally[c].shares(ctx.tables.total_length, ctx.tables.shortest_length), motion[c]};
  }
}

// The sum of a[k] b[k] over k < m, four running sums at a time.
double dot(const double* a, const double* b, size_t m) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  size_t k = 0;
  for (; k + 4 <= m; k += 4)
    for (size_t l = 0; l < 4; ++l) s[l] += a[k + l] * b[k + l];
  for (; k < m; ++k) s[0] += a[k] * b[k];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// The work of the loads on u, over the first m entries.
double load_work(const double* f, size_t m, const double* u) { return std::fabs(dot(f, u, m)); }

// What a first step of energy e (the forward half's sum of squares) shows
// of case (f, m, u) without a pass over the bars: whether its energy is
// within the tolerance, and per kind (forces, moments) a bound on what the
// rounding of u leaves in the values read from it, and the smallest the
// kind's scale can be (the loads' alone, with the floors of
// RoundingTally::shares).
struct FirstStep {
  double energy = 0.0;
  bool energy_holds = false;
  double noise[2] = {0.0, 0.0}, scale[2] = {0.0, 0.0};
};

FirstStep first_step(const Tables& t, const double* f, size_t m, const double* u, size_t n, double e) {
  FirstStep out;
  out.energy = e;
  out.energy_holds = e <= kForwardTolerance * kForwardTolerance * load_work(f, m, u);
  double largest[2] = {0.0, 0.0};  // |u| on translations, on rotations
  for (size_t k = 0; k < n; ++k) raise(largest[t.translational[k] ? 0 : 1], std::fabs(u[k]));
  double loads[2] = {0.0, 0.0};  // |F| on forces, on moments
  for (size_t k = 0; k < m; ++k) raise(loads[t.translational[k] ? 0 : 1], std::fabs(f[k]));
  const auto noise = [&](const double* bars, const double* springs) {
    const double from_bars = bars[0] * largest[0] + bars[1] * largest[1];
    const double from_springs = springs[0] * largest[0] + springs[1] * largest[1];
    return kUnitRoundoff * std::max(from_bars, from_springs);
  };
  out.noise[0] = noise(t.force_by, t.spring_force_by);
  out.noise[1] = noise(t.moment_by, t.spring_moment_by);
  out.scale[0] = loads[0];
  out.scale[1] = loads[1];
  if (t.total_length > 0.0) raise(out.scale[0], loads[1] / t.total_length);
  raise(out.scale[1], loads[0] * t.shortest_length);
  return out;
}

// Whether the shares of a first step hold with the step's node forces
// `left` (force, moment) added to every value of their kind: then the
// exact shares, whose noise is no larger and whose scales are no smaller,
// hold as well.
bool shares_hold(const FirstStep& s, double left_force, double left_moment) {
  KindRounding force, moment;
  force.noise = s.noise[0] + left_force;
  moment.noise = s.noise[1] + left_moment;
  force.scale = s.scale[0];
  moment.scale = s.scale[1];
  return force.share() <= kForceRounding && moment.share() <= kForceRounding;
}

// A case that steps on: its load, its solution and residual, and where its
// steps stand.
struct Stepping {
  size_t i;  // the case
  const double* f;
  size_t m;
  const FixedValues* fixed = nullptr;  // its imposed displacements; none when null
  std::vector<double> u, r;
  double work = 0.0, limit = 0.0;
  double previous = std::numeric_limits<double>::infinity();
  int taken = 0;
  bool forces = false;  // past the energy steps, judging the forces
  bool moves_only = false;  // its only loads move supports
};

// A case that only moves supports, whose steps stalled with every force
// and moment within a few times its own uncertainty (the rounding of the
// motion and the step not taken), carries nothing: the motion is rigid for
// what it moves (a settlement that turns a span about its other bearing),
// its strain energy is the rounding of zero and so are its forces, with no
// load to hold them against.  Only where that uncertainty is the rounding
// of the motion itself, not what a solve left (K's condition costs no
// digits, or the step not taken changes no value by more than that
// rounding: a span in a hundred bars or a thousand is as rigid as in
// thirty), and where it is small against what the motion would make if it
// deformed the model: each bar's uncertainty within kForceRounding of the
// least force (moment) a deformation of the motion's size over the whole
// model (Tables::motion_length) makes in it, or in the stiffest other bar
// it meets if that one is softer (Tables::judged).  Each bar reads the
// rounding of its own stiffness times the motion: posts a thousand times
// as stiff as the deck they carry read thousandths of a newton where the
// same settlement held by the deck would make a hundred kilonewtons, and
// are answered, as are a deck beside a handrail, whose own rounding is as
// small as its stiffness, and ten girders side by side; a bearing bar a
// millimetre long reads thousands of newtons, as much as a settlement
// makes in the deck it carries, and steps that still move the values
// leave their size unknown: refused.
bool carries_nothing(const Context& ctx, const Stepping& s, const Measured& measured) {
  constexpr double kWithinUncertainty = 0.125;  // values at most 8 times their uncertainty
  const RoundingShares& shares = measured.shares;
  if (!s.moves_only || s.taken >= kSteps) return false;
  // The noise of each kind holds the step's change once (solve_error): at
  // most half of it, the rounding of the motion holds the rest.
  const bool rounding_only = !(measured.step.force > 0.5 * shares.force.noise) &&
                             !(measured.step.moment > 0.5 * shares.moment.noise);
  if (ctx.tables.condition_costs_digits && !rounding_only) return false;
  if (!(shares.force.share() >= kWithinUncertainty && shares.moment.share() >= kWithinUncertainty)) return false;
  if (ctx.bars.empty()) return true;
  return measured.motion <= kForceRounding * (s.fixed ? s.fixed->largest(ctx.tables.motion_length) : 0.0);
}

// The exact residuals of some stepping cases, a group at a time on the pool.
void residuals_of(const Context& ctx, const std::vector<Stepping*>& cases) {
  const size_t groups = (cases.size() + kResidualGroup - 1) / kResidualGroup;
  for_each_group(groups, [&](size_t g, ResidualRoom& room) {
    const size_t begin = g * kResidualGroup, end = std::min(cases.size(), begin + kResidualGroup);
    std::vector<ResidualCase> group;
    std::vector<double*> r;
    for (size_t c = begin; c < end; ++c) {
      group.push_back({cases[c]->f, cases[c]->m, cases[c]->u.data()});
      r.push_back(cases[c]->r.data());
    }
    exact_residuals(ctx.pipeline.stiffness(), ctx.tables.rounding, ctx.tables.k_largest, group, r.data(), room);
  });
}

// The refusal of a case whose steps left its deformation uncertain by
// `left` of itself.
AnalysisError deformation_refusal(const Context& ctx, const LoadCase& lc, double left) {
  const auto& ids = ctx.pipeline.index().bars;
  if (auto cause = stiffness_contrast(ctx.bars, ids))
    return AnalysisError::invalid_input(
        vlx_text::format("{}: the accuracy steps leave the bars' deformation uncertain by {:.2e} of itself: {}",
                         case_text(lc), left, *cause));
  return AnalysisError(vlx_solver::SolveError::near_singular(vlx_text::format(
      "{}: the accuracy steps leave the bars' deformation uncertain by {:.2e} of itself; the model is "
      "near-singular \u2014 check for a near-mechanism or under-restrained DOF",
      case_text(lc), left)));
}

// The refusal of a case whose forces owe more than kForceRounding of their
// kind's largest value to the rounding of the displacements.
AnalysisError rounding_refusal(const Context& ctx, const LoadCase& lc, const RoundingShares& shares) {
  const auto& ids = ctx.pipeline.index().bars;
  const KindRounding& worst = shares.worst();
  const bool moment = shares.worst_is_moment();
  const std::string where =
      worst.bar == KindRounding::kNoBar
          ? vlx_text::format("the {} of the spring at node {}", moment ? "moment" : "force",
                             vlx_model::id_at(ctx.pipeline.index().nodes, worst.node))
          : vlx_text::format("the {} of bar {}", moment ? "moments" : "forces",
                             vlx_model::id_at(ids, ctx.bars[worst.bar].bar));
  const char* kind = moment ? "moment" : "force";
  if (auto cause = stiffness_contrast(ctx.bars, ids, worst.bar, worst.node))
    return AnalysisError::invalid_input(
        vlx_text::format("{}: the rounding of the displacements leaves {} uncertain by {:.2e} of the largest {}: {}",
                         case_text(lc), where, shares.share(), kind, *cause));
  return AnalysisError(vlx_solver::SolveError::near_singular(vlx_text::format(
      "{}: the rounding of the displacements leaves {} uncertain by {:.2e} of the largest {} (a motion far larger "
      "than the bars' deformation); the model is near-singular \u2014 check for a near-mechanism or "
      "under-restrained DOF",
      case_text(lc), where, shares.share(), kind)));
}

// Steps the cases of one chunk together until each is accepted or refused.
// An ill-conditioned K (a span cut into thousands of bars) may lose digits
// in u that no residual in working precision shows, and the rounding of
// the sums that meet at a DOF in the stored K is itself amplified by its
// condition: steps on the residual of the bars' own sum, in extended
// precision, bring them back while they still shrink.  A step counts by
// the strain energy it adds to the bars, against the work of the loads: a
// change along a rigid motion on a soft spring deforms no bar, changes no
// force, and would only trade the rounding of the forces for another.
void step_chunk(const Context& ctx, const std::vector<LoadCase>& cases, std::vector<Stepping>& chunk,
                std::vector<GateOutcome>& outcomes) {
  std::vector<Stepping*> active;
  for (Stepping& s : chunk) active.push_back(&s);
  residuals_of(ctx, active);
  const size_t n = ctx.n;
  while (!active.empty()) {
    const size_t w = active.size();
    Eigen::MatrixXd v(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(w));
    for (size_t c = 0; c < w; ++c) std::copy(active[c]->r.begin(), active[c]->r.end(), v.col(static_cast<Eigen::Index>(c)).data());
    solve_as_block(v, [&](Eigen::MatrixXd& x) {
      solve_block(ctx.pipeline.factor(), x.data(), n, static_cast<size_t>(x.cols()));
    });
    std::vector<Measured> measured(w);
    const size_t groups = (w + kResidualGroup - 1) / kResidualGroup;
    vlx_pool::parallel_for(groups, [&](size_t g) {
      const size_t begin = g * kResidualGroup, end = std::min(w, begin + kResidualGroup);
      std::vector<PassCase> group;
      for (size_t c = begin; c < end; ++c)
        group.push_back({active[c]->f, active[c]->m, active[c]->u.data(), v.col(static_cast<Eigen::Index>(c)).data(),
                         active[c]->fixed});
      measure_group(ctx, group.data(), group.size(), measured.data() + begin);
    });
    std::vector<Stepping*> next;
    for (size_t c = 0; c < w; ++c) {
      Stepping& s = *active[c];
      const StepMeasure& step = measured[c].step;
      // Energy goes as the square of the step: a step that does not shrink
      // by half is rounding.  The step not taken measures what error is
      // left; one that stopped only for being small may still be worth
      // taking.
      const bool shrinking = step.energy < 0.25 * s.previous;
      bool take = false;
      if (!s.forces) {
        take = step.energy > s.limit && shrinking && s.taken < kSteps;
        if (!take) {
          // Steps that stall or run out far above the target leave a
          // solution whose digits the condition of K has taken (a span cut
          // into some 200,000 bars per kilometre): refused rather than
          // answered.
          const double left = std::sqrt(step.energy / s.work);
          if (left > kForwardRefusal) {
            if (carries_nothing(ctx, s, measured[c])) {
              if (s.taken > 0) outcomes[s.i].corrected = Eigen::Map<const Eigen::VectorXd>(s.u.data(), static_cast<Eigen::Index>(n));
            } else {
              outcomes[s.i].error = deformation_refusal(ctx, cases[s.i], left);
            }
            continue;
          }
          s.forces = true;
        }
      }
      // The forces a script reads, judged per kind.  The energy target
      // leaves a bar far stiffer than the rest with a share of its force in
      // what remains: while the steps still shrink, they are taken until
      // its forces hold.
      if (s.forces) {
        const double share = measured[c].shares.share();
        take = !(share <= kForceRounding) && shrinking && s.taken < kSteps;
        if (!take) {
          if (share <= kForceRounding || carries_nothing(ctx, s, measured[c])) {
            if (s.taken > 0) outcomes[s.i].corrected = Eigen::Map<const Eigen::VectorXd>(s.u.data(), static_cast<Eigen::Index>(n));
          } else {
            outcomes[s.i].error = rounding_refusal(ctx, cases[s.i], measured[c].shares);
          }
          continue;
        }
      }
      s.previous = step.energy;
      const double* d = v.col(static_cast<Eigen::Index>(c)).data();
      for (size_t k = 0; k < n; ++k) s.u[k] += d[k];
      ++s.taken;
      next.push_back(&s);
    }
    residuals_of(ctx, next);
    active = std::move(next);
  }
}

// The least force per unit of motion a deformation over `span` makes in a
// bar: 3 E I / span^3 over its softer bending axis, E A / span for a bar
// without inertia; a NaN is kept.
double rigidity_of(const BarKinematics& bar, double span) {
  double out = std::numeric_limits<double>::infinity();
  for (double inertia : {bar.iy, bar.iz})
    if (inertia > 0.0 || std::isnan(inertia)) {
      const double r = 3.0 * bar.e * inertia / (span * span * span);
      out = std::isnan(r) || r < out ? r : out;
    }
  if (std::isinf(out) && !(bar.area <= 0.0)) out = bar.e * bar.area / span;
  return out;
}

// Tables::judged and Tables::node_rigidity.  Each node keeps its two
// stiffest bars, so a bar finds the stiffest other one at either end.
void judged_rigidities(const std::vector<BarKinematics>& bars, size_t nodes, double span, Tables& t) {
  std::vector<double> own(bars.size());
  struct Top {
    double first = -1.0, second = -1.0;
    size_t bar = SIZE_MAX;  // the bar of `first`
  };
  std::vector<Top> top(nodes);
  const auto keep = [](double have, double v) { return std::isnan(v) || v > have ? v : have; };
  for (size_t b = 0; b < bars.size(); ++b) {
    own[b] = rigidity_of(bars[b], span);
    for (size_t n : {bars[b].n1, bars[b].n2}) {
      Top& at = top[n];
      if (at.bar == b) continue;
      if (std::isnan(own[b]) || own[b] > at.first) {
        at.second = at.first;
        at.first = own[b];
        at.bar = b;
      } else {
        at.second = keep(at.second, own[b]);
      }
    }
  }
  t.judged.resize(bars.size());
  for (size_t b = 0; b < bars.size(); ++b) {
    double other = -1.0;
    for (size_t n : {bars[b].n1, bars[b].n2}) other = keep(other, top[n].bar == b ? top[n].second : top[n].first);
    t.judged[b] = other < 0.0 || own[b] < other || std::isnan(own[b]) ? own[b] : other;
  }
  t.node_rigidity.assign(nodes, -1.0);
  for (size_t n = 0; n < nodes; ++n) t.node_rigidity[n] = top[n].first;
}

}  // namespace

std::shared_ptr<const Tables> make_tables(const vlx_solver::CscMatrix& k, std::vector<double> rounding,
                                          const std::vector<BarKinematics>& bars, const DofMap& map,
                                          const std::vector<vlx_solver::Triplet>& springs,
                                          bool condition_costs_digits, double extent) {
  auto t = std::make_shared<Tables>();
  t->condition_costs_digits = condition_costs_digits;
  if (rounding.size() != k.nnz()) vlx_base::panic("the rounding of K has another pattern than K");
  t->rounding = std::move(rounding);
  for (double v : k.values()) t->k_largest = std::max(t->k_largest, std::fabs(v));
  std::vector<BarBounds> per_bar(bars.size());
  vlx_pool::parallel_for_chunked(bars.size(), 256, [&](size_t begin, size_t end) {
    for (size_t b = begin; b < end; ++b) per_bar[b] = bar_bounds(bars[b]);
  });
  t->translational.assign(map.n_free, 0);
  for (size_t j = 0; j < map.entries.size(); ++j)
    if (map.entries[j] != DofMap::kFixed && map.entries[j] < map.n_free) t->translational[map.entries[j]] = j % 6 < 3;
  t->shortest_length = bars.empty() ? 0.0 : std::numeric_limits<double>::infinity();
  for (const BarKinematics& bar : bars) t->total_length += bar.length;
  t->motion_length = extent > 0.0 && extent < t->total_length ? extent : t->total_length;
  judged_rigidities(bars, map.entries.size() / 6, t->motion_length, *t);
  for (size_t b = 0; b < bars.size(); ++b) {
    t->shortest_length = std::min(t->shortest_length, bars[b].length);
    const BarBounds& p = per_bar[b];
    raise(t->diag_force, p.diag_force);
    raise(t->diag_moment, p.diag_moment);
    for (int x = 0; x < 2; ++x) {
      raise(t->force_by[x], p.force_by[x]);
      raise(t->moment_by[x], p.moment_by[x]);
    }
  }
  // A spring row's force is the sum over its springs: bounded by the sum of
  // their |k| against the largest displacement of each one's column kind.
  std::map<size_t, std::pair<double, double>> rows;
  for (const vlx_solver::Triplet& s : springs) {
    if (s.value == 0.0) continue;
    const size_t i = map.entries[s.row], j = map.entries[s.col];
    if (i == DofMap::kFixed || j == DofMap::kFixed) continue;
    auto& by = rows[s.row];
    (s.col % 6 < 3 ? by.first : by.second) += std::fabs(s.value);
  }
  for (const auto& [row, by] : rows) {
    double* into = row % 6 < 3 ? t->spring_force_by : t->spring_moment_by;
    raise(into[0], by.first);
    raise(into[1], by.second);
  }
  return t;
}

double bars_extent(const vlx_model::Model& model, const std::vector<BarKinematics>& bars) {
  // The centroid of the bars as lines: a bar cut in pieces keeps it.
  double weight = 0.0, sum[3] = {0.0, 0.0, 0.0};
  for (const BarKinematics& bar : bars) {
    const vlx_model::Vec3& a = model.nodes[bar.n1].pos;
    const vlx_model::Vec3& b = model.nodes[bar.n2].pos;
    const double w = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
    weight += w;
    sum[0] += w * 0.5 * (a.x + b.x);
    sum[1] += w * 0.5 * (a.y + b.y);
    sum[2] += w * 0.5 * (a.z + b.z);
  }
  if (!(weight > 0.0)) return 0.0;
  const double c[3] = {sum[0] / weight, sum[1] / weight, sum[2] / weight};
  // Each end node once (a node ends several bars): the largest distance is
  // the same whichever order the nodes are met in.
  std::vector<char> ends(model.nodes.size(), 0);
  for (const BarKinematics& bar : bars) ends[bar.n1] = ends[bar.n2] = 1;
  double far = 0.0;
  for (size_t n = 0; n < ends.size(); ++n)
    if (ends[n]) {
      const vlx_model::Vec3& p = model.nodes[n].pos;
      far = keep_max(far, std::hypot(p.x - c[0], p.y - c[1], p.z - c[2]));
    }
  return 2.0 * far;
}

void run_steps(const StaticPipeline& pipeline, const Tables& tables, const std::vector<LoadCase>& cases,
               const std::vector<std::vector<double>>& rhs, const Eigen::MatrixXd& solution,
               const std::vector<size_t>& examined, std::vector<GateOutcome>& outcomes,
               const std::vector<ImposedList>* imposed) {
  const Context ctx{pipeline, tables, pipeline.dof_map(), pipeline.bars(), pipeline.springs(), pipeline.dof_map().n_free};
  const size_t n = ctx.n;
  // A case that moves its supports is measured by a pass over the bars:
  // the bounds of the first step know neither the imposed values its bars
  // read nor its loads alone.
  std::map<size_t, FixedValues> moved;
  std::vector<size_t> live;
  for (size_t i : examined)
    if (imposed && i < imposed->size() && !(*imposed)[i].empty())
      moved.emplace(i, FixedValues((*imposed)[i]));
    else
      live.push_back(i);
  const auto u_of = [&](size_t i) {
    return outcomes[i].corrected ? outcomes[i].corrected->data() : solution.col(static_cast<Eigen::Index>(i)).data();
  };
  const auto m_of = [&](size_t i) { return std::min(n, rhs[i].size()); };
  // The first step of every case, measured a chunk of cases at a time: the
  // residuals of the bars' own sum, then the forward half of their block
  // solve, whose columns' sums of squares are the steps' energies.
  std::vector<size_t> doubtful;
  for (size_t first = 0; first < live.size(); first += kChunk) {
    const size_t w = std::min(kChunk, live.size() - first);
    Eigen::MatrixXd z(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(w));
    const size_t groups = (w + kResidualGroup - 1) / kResidualGroup;
    for_each_group(groups, [&](size_t g, ResidualRoom& room) {
      const size_t begin = g * kResidualGroup, end = std::min(w, begin + kResidualGroup);
      std::vector<ResidualCase> group;
      std::vector<double*> r;
      for (size_t c = begin; c < end; ++c) {
        const size_t i = live[first + c];
        group.push_back({rhs[i].data(), m_of(i), u_of(i)});
        r.push_back(z.col(static_cast<Eigen::Index>(c)).data());
      }
      exact_residuals(pipeline.stiffness(), tables.rounding, tables.k_largest, group, r.data(), room);
    });
    solve_as_block(z, [&](Eigen::MatrixXd& x) {
      vlx_solver::SparseCholesky::solve_lower_in_place(pipeline.factor(), x);
    });
    // The bounds first: the step's node forces at most sqrt(E G_ii) (see
    // Tables), which a bar far stiffer than the rest makes loose.
    std::vector<FirstStep> steps(w);
    std::vector<char> holds(w, 0);
    vlx_pool::parallel_for(w, [&](size_t c) {
      const size_t i = live[first + c];
      const double* zc = z.col(static_cast<Eigen::Index>(c)).data();
      steps[c] = first_step(tables, rhs[i].data(), m_of(i), u_of(i), n, dot(zc, zc, n));
      const double e = steps[c].energy;
      holds[c] = steps[c].energy_holds &&
                 shares_hold(steps[c], std::sqrt(e * tables.diag_force), std::sqrt(e * tables.diag_moment));
    });
    // Where only the step's forces are in question, the other half of the
    // solve gives the step and one pass over the bars its forces.
    std::vector<size_t> unsure;
    for (size_t c = 0; c < w; ++c)
      if (!holds[c] && steps[c].energy_holds && shares_hold(steps[c], 0.0, 0.0)) unsure.push_back(c);
    if (!unsure.empty()) {
      Eigen::MatrixXd v(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(unsure.size()));
      for (size_t k = 0; k < unsure.size(); ++k) v.col(static_cast<Eigen::Index>(k)) = z.col(static_cast<Eigen::Index>(unsure[k]));
      solve_as_block(v, [&](Eigen::MatrixXd& x) {
        vlx_solver::SparseCholesky::solve_upper_in_place(pipeline.factor(), x);
      });
      std::vector<StepMeasure> measured(unsure.size());
      const size_t groups = (unsure.size() + kResidualGroup - 1) / kResidualGroup;
      vlx_pool::parallel_for(groups, [&](size_t g) {
        const size_t begin = g * kResidualGroup, end = std::min(unsure.size(), begin + kResidualGroup);
        std::vector<const double*> cols;
        for (size_t k = begin; k < end; ++k) cols.push_back(v.col(static_cast<Eigen::Index>(k)).data());
        step_group(ctx, cols.data(), cols.size(), measured.data() + begin);
      });
      for (size_t k = 0; k < unsure.size(); ++k)
        holds[unsure[k]] = shares_hold(steps[unsure[k]], measured[k].force, measured[k].moment);
    }
    for (size_t c = 0; c < w; ++c)
      if (!holds[c]) doubtful.push_back(live[first + c]);
  }
  // The cases left in doubt step on together, a chunk at a time.
  for (const auto& [i, fixed] : moved) doubtful.push_back(i);
  std::sort(doubtful.begin(), doubtful.end());
  for (size_t first = 0; first < doubtful.size(); first += kChunk) {
    const size_t w = std::min(kChunk, doubtful.size() - first);
    std::vector<Stepping> chunk(w);
    for (size_t c = 0; c < w; ++c) {
      Stepping& s = chunk[c];
      s.i = doubtful[first + c];
      s.f = rhs[s.i].data();
      s.m = m_of(s.i);
      const double* u = u_of(s.i);
      s.u.assign(u, u + n);
      s.r.assign(n, 0.0);
      const auto it = moved.find(s.i);
      s.fixed = it != moved.end() ? &it->second : nullptr;
      s.moves_only = std::all_of(cases[s.i].loads.begin(), cases[s.i].loads.end(), [](const vlx_model::Load& l) {
        return std::holds_alternative<vlx_model::SupportDisp>(l);
      });
      s.work = s.fixed ? motion_energy(ctx, u, *s.fixed) : load_work(s.f, s.m, u);
      s.limit = kForwardTolerance * kForwardTolerance * s.work;
    }
    step_chunk(ctx, cases, chunk, outcomes);
  }
}

}  // namespace vlx_analysis::statics::accuracy
