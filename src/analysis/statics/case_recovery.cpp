// Recovery of one solved case from its pieces.
#include "analysis/statics/case_recovery.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <variant>

#include "analysis/statics/case_span_actions.hpp"
#include "assembly/load_vectors.hpp"
#include "base/panic.hpp"
#include "base/prefault.hpp"

namespace vlx_analysis::statics {

using vlx_assembly::BarKinematics;
using vlx_elements::Vec12;

std::vector<BarKinematics> released_bar_copies(const std::vector<BarKinematics>& bars) {
  bool any_release = false;
  for (const auto& b : bars) any_release = any_release || !b.release.empty();
  if (!any_release) return {};
  std::vector<BarKinematics> out = bars;
  for (auto& b : out) b.release = vlx_elements::ReleaseOp();
  return out;
}

std::vector<Vec12> unreleased_end_loads(const RecoveryFrame& frame, const vlx_model::LoadCase& lc) {
  if (frame.unreleased_bars.empty()) return {};
  vlx_model::LoadCase bar_loads;
  bar_loads.id = lc.id;
  for (const auto& load : lc.loads) {
    bool keep = vlx_model::kind_of(load) == vlx_model::LoadKind::SelfWeight;
    if (auto bar = vlx_model::loaded_bar(load)) {
      auto p = vlx_model::lookup(frame.index.bars, *bar);
      keep = p && *p < frame.bars.size() && !frame.bars[*p].release.empty();
    }
    if (keep) bar_loads.loads.push_back(load);
  }
  if (bar_loads.loads.empty()) return std::vector<Vec12>(frame.bars.size(), Vec12::Zero());
  auto lv = vlx_assembly::assemble_loads(bar_loads, frame.index, frame.unreleased_bars, frame.map, frame.rotations);
  // The same loads assembled without trouble on the released records.
  if (!lv) vlx_base::panic("unreleased load assembly failed: " + lv.error().message());
  return std::move(lv.value().bar_end_loads);
}

CaseResult recover_solved_case(const RecoveryFrame& frame, const vlx_model::Model& model,
                               const vlx_model::LoadCase& lc, Eigen::Ref<const Eigen::VectorXd> solution,
                               const std::vector<double>& full, const std::vector<Vec12>& bar_end_loads,
                               const ImposedList& imposed, const SelfWeightTable& weights,
                               const std::vector<SpanBar>& standing) {
  return recover_displaced_case(frame, model, lc, scatter_full_displacements(frame.map, frame.rotations, solution, imposed),
                                full, [&](size_t b) { return bar_end_loads[b]; }, weights, standing);
}

CaseResult recover_displaced_case(const RecoveryFrame& frame, const vlx_model::Model& model,
                                  const vlx_model::LoadCase& lc, std::vector<double> u_full,
                                  const std::vector<double>& full, const BarEndLoadsAt& bar_end_loads,
                                  const SelfWeightTable& weights, const std::vector<SpanBar>& standing) {
  CaseRecoveryRun run(frame, model, lc, std::move(u_full), weights);
  for (size_t b = 0; b < frame.bars.size(); ++b) run.bar(b, bar_end_loads(b));
  return run.finish(model, full, standing);
}

CaseRecoveryRun::CaseRecoveryRun(const RecoveryFrame& frame, const vlx_model::Model& model,
                                 const vlx_model::LoadCase& lc, std::vector<double> u_full,
                                 const SelfWeightTable& weights, size_t column, const ImposedList* imposed)
    : frame_(&frame), lc_(&lc), spans_(frame.bars, lc.loads, frame.index.bars, &weights) {
  out_.case_id = lc.id;
  out_.u_full = std::move(u_full);
  unreleased_ = unreleased_end_loads(frame, lc);
  const size_t n = out_.u_full.size();
  acc_.reserve(n);
  vlx_base::prefault(acc_.data(), sizeof(double) * n);
  acc_.assign(n, 0.0);
  SharedBarConstants constants = frame.constants ? frame.constants : bar_constants_table(model, frame.bars);
  derived_ = frame.placements != nullptr;
  if (derived_ && frame.free && column != SIZE_MAX) {
    // Read from the case's column: the bars at a node whose displacements
    // the column does not give as they stand keep theirs.
    if (frame.turned_nodes && !frame.turned_nodes->empty()) kept_nodes_ = *frame.turned_nodes;
    if (imposed && !imposed->empty()) {
      kept_nodes_.resize(n / 6, 0);
      for (const auto& [j, v] : *imposed) kept_nodes_[j / 6] = 1;
    }
    out_.bar_forces = BarResults(std::move(constants), frame.placements, frame.free, column);
  } else if (derived_) {
    std::vector<double> u;
    u.reserve(n);
    vlx_base::prefault(u.data(), sizeof(double) * n);
    u.assign(out_.u_full.begin(), out_.u_full.end());
    out_.bar_forces = BarResults(std::move(constants), frame.placements,
                                 std::make_shared<const std::vector<double>>(std::move(u)));
  } else {
    out_.bar_forces = BarResults(std::move(constants));
  }
  from_base_ = spans_.any() && frame.span_base != nullptr;
  if (from_base_) {
    out_.bar_forces.start_from_span_loads(*frame.span_base);
    if (frame.span_base_loads) {
      const CaseSpanLoads base(frame.bars, *frame.span_base_loads, frame.index.bars, &weights);
      if (spans_.same_weights(base)) {
        // Elsewhere both sum the same self weights: the base's bits.
        named_only_ = true;
        const std::vector<size_t> mine = spans_.named_bars(), theirs = base.named_bars();
        std::set_union(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(named_));
      }
    }
  }
}

void CaseRecoveryRun::span_load(size_t b) {
  if (!named_only_) {
    out_.bar_forces.set_span_load(b, spans_.at(b));
    return;
  }
  if (next_named_ < named_.size() && named_[next_named_] == b) {
    out_.bar_forces.set_span_load(b, spans_.at(b));
    ++next_named_;
  }
}

void CaseRecoveryRun::bar(size_t b, const Vec12& loads) {
  const BarKinematics& bk = frame_->bars[b];
  const std::vector<double>& u = out_.u_full;
  const bool released = !unreleased_.empty() && !bk.release.empty();
  // End displacements kept with the case rather than derived on read.
  const bool kept = released || (!kept_nodes_.empty() && (kept_nodes_[bk.n1] || kept_nodes_[bk.n2]));
  if (derived_ && !kept && !bk.ecc_transform) {
    // The common bar, its end displacements derived on read: only the end
    // forces are written, straight into the case's block.
    double d[12], d_local[12], f_e[12], g[12];
    for (int k = 0; k < 6; ++k) {
      d[k] = u[6 * bk.n1 + k];
      d[6 + k] = u[6 * bk.n2 + k];
    }
    recover_plain_bar(bk, d, d_local, f_e, g, apart(bk.k_local()));
    for (int k = 0; k < 6; ++k) {
      acc_[6 * bk.n1 + k] += g[k];
      acc_[6 * bk.n2 + k] += g[6 + k];
    }
    BarResults::Block& f = out_.bar_forces.f_local(b);
    for (int k = 0; k < 12; ++k) f[k] = f_e[k] - loads[k];
    if (spans_.any()) span_load(b);
    return;
  }
  Vec12 d;
  for (int k = 0; k < 6; ++k) {
    d[k] = u[6 * bk.n1 + k];
    d[6 + k] = u[6 * bk.n2 + k];
  }
  BarRecovery rec = recover_bar_forces(bk, d);
  for (int k = 0; k < 6; ++k) {
    acc_[6 * bk.n1 + k] += rec.g[k];
    acc_[6 * bk.n2 + k] += rec.g[6 + k];
  }
  if (released) recover_released_rotations(bk, unreleased_[b], rec.d_local);
  if (!derived_) {
    bar_end_values(rec, loads, out_.bar_forces.f_local(b), out_.bar_forces.d_local(b));
  } else {
    // Derived on read, except where kept: released ends, whose rotations
    // came from the condensation, and nodes that a support moves or turns.
    bar_end_values(rec, loads, out_.bar_forces.f_local(b), scratch_);
    if (kept) out_.bar_forces.set_d_local(b, scratch_);
  }
  if (spans_.any()) span_load(b);
}

bool CaseRecoveryRun::apart(const vlx_elements::Mat12& k) {
  // Bars of one section, material and length share one matrix: the last
  // few matrices met are remembered.
  for (const auto& [seen, is_apart] : shapes_)
    if (seen == &k) return is_apart;
  const bool is_apart = families_apart(k);
  shapes_[next_shape_] = {&k, is_apart};
  next_shape_ = (next_shape_ + 1) % shapes_.size();
  return is_apart;
}

CaseResult CaseRecoveryRun::finish(const vlx_model::Model& model, const std::vector<double>& full,
                                   const std::vector<SpanBar>& standing, const std::vector<size_t>* area_law) {
  if (from_base_) out_.bar_forces.settle_span_loads();
  // The reactions take the sums' place: no second block of that size.
  // Whether they and the displacements are finite is read in the same pass
  // (a NaN fails the comparison as an infinity does); the sums were made
  // as long as the displacements.
  const size_t n = acc_.size(), m = std::min(n, full.size());
  const double* u = out_.u_full.data();
  constexpr double kLargest = std::numeric_limits<double>::max();
  bool bad = false;
  for (size_t k = 0; k < m; ++k) {
    const double r = acc_[k] - full[k];
    acc_[k] = r;
    bad |= !(std::fabs(r) <= kLargest) | !(std::fabs(u[k]) <= kLargest);
  }
  for (size_t k = m; k < n; ++k) {
    acc_[k] = 0.0;
    bad |= !(std::fabs(u[k]) <= kLargest);
  }
  finite_ = !bad;
  out_.reactions = std::move(acc_);
  out_.spans = case_span_actions(model, standing, frame_->bars, lc_->loads, frame_->index.bars, area_law);
  out_.non_superposable = false;
  return std::move(out_);
}

}  // namespace vlx_analysis::statics
