// The fixed context of a phasing run and its linear stage increment: the
// loads of one increment solved on the substructure active at that moment,
// through a single-entry cache of the factored working model, and mapped back
// to the layout of the whole model (6 values per model node, one BarForces
// per model bar in model order).
#pragma once
#include <array>
#include <initializer_list>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "analysis/phasing/phasing_error.hpp"
#include "analysis/cable_static/cable_increment.hpp"
#include "analysis/phasing/creep_kernel.hpp"
#include "analysis/phasing/phase_hinge.hpp"
#include "analysis/phasing/phasing_records.hpp"
#include "analysis/statics/case_arithmetic.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "model/creep.hpp"
#include "model/index.hpp"
#include "model/model.hpp"

namespace vlx_analysis::phasing {

// One cable handed to the coupled cable+frame increment.
using CableSpec = cable_static::CableSpec;

// The case id of states that belong to no load case (all bits set).
inline constexpr int64_t kNoLoadCase = -1;

// How messages name the loads of one increment: the user made no load case
// for them.
inline constexpr std::string_view kIncrementLoads = "the phasage increment loads";

// What every increment solver reads of the state: the active substructure.
struct ActiveView {
  const std::set<int64_t>& active_bars;
  const std::set<int64_t>& active_supports;
  const std::map<int64_t, vlx_model::Support>& support_overrides;
  std::vector<PhaseHinge> hinges;  // every hinge row, open or closed
  const std::map<int64_t, int64_t>& section_overrides;
  const std::map<int64_t, double>& active_cables;
  // The live tendons: their own force, held in their members, acts on no
  // geometric stiffness of a non-linear increment (`tendon_own_end_forces`).
  std::span<const LiveTendon> tendons = {};
};

// The identity of a working model: six lists compared element by element.
struct ActiveSetKey {
  std::vector<int64_t> bars;
  std::vector<int64_t> supports;
  std::vector<std::pair<int64_t, vlx_model::Support>> support_overrides;
  std::vector<PhaseHinge> open_hinges;
  std::vector<std::pair<int64_t, int64_t>> section_overrides;
  std::vector<std::pair<int64_t, double>> cables;
  bool operator==(const ActiveSetKey&) const = default;
};

ActiveSetKey key_of(const ActiveView& view);
// key_of(view) == k, without building the key.
bool key_matches(const ActiveSetKey& k, const ActiveView& view);

// Every load that acts on a bar names an active bar of the view.
vlx_base::Status<PhasingError> check_loaded_bars_active(const ActiveView& view,
                                                        const std::vector<vlx_model::Load>& loads);

// The anchors of the view's active cables that stand on an active support:
// the working model does not hold them, though no bar may reach them.
std::unordered_set<int64_t> supported_anchors(const vlx_model::Model& model, const ActiveView& view);
// The nodes the working model of the view does not hold: the ends of its
// active bars and its supported cable anchors.
std::unordered_set<int64_t> view_reached_nodes(const vlx_model::Model& model, const ActiveView& view);

// Replaces the supports of the working model by the overrides of their
// nodes; reports whether any was replaced.
bool apply_support_overrides(vlx_model::Model& working, const std::map<int64_t, vlx_model::Support>& overrides);

// The working model of the view's active set (`active_structure`), its
// support overrides and section rebindings applied, then its idle nodes held; `*changed`, when asked
// for, tells whether any override or rebinding replaced something.
// `also_reached`: nodes that stand on something else (the anchors of cables
// entering with the increment), not held either.
vlx_model::Model view_working_model(const vlx_model::Model& model, const ActiveView& view, bool* changed = nullptr,
                                    const std::unordered_set<int64_t>& also_reached = {});

// [E*A, E*Iy, E*Iz] of every bar at mid-length, model order.
vlx_base::Result<std::vector<std::array<double, 3>>, PhasingError> bar_rigidities(const vlx_model::Model& model,
                                                                                const vlx_model::Index& index);

// The section bar `pos` is solved on (its rebinding, if any, else its own)
// when it varies along the bar, else null.  The ids resolve on a validated
// model.
const vlx_model::SectionKind* varying_section(const vlx_model::Model& model, const vlx_model::Index& index,
                                              const std::map<int64_t, int64_t>& section_overrides, size_t pos);
inline bool section_varies(const vlx_model::Model& model, const vlx_model::Index& index,
                           const std::map<int64_t, int64_t>& section_overrides, size_t pos) {
  return varying_section(model, index, section_overrides, pos) != nullptr;
}

class PhasingCtx {
 public:
  static vlx_base::Result<PhasingCtx, PhasingError> make(const vlx_model::Model& model,
                                                         const vlx_model::creep::TimeDependentConcrete& law,
                                                         double t0);
  PhasingCtx(PhasingCtx&&) noexcept;
  PhasingCtx& operator=(PhasingCtx&&) noexcept;
  ~PhasingCtx();

  // The increment of `loads` on the active substructure, full layout.
  // `base` (the accumulated displacements) is read by the cable road only.
  vlx_base::Result<statics::CaseResult, PhasingError> solve_increment(const ActiveView& view,
                                                                      const std::vector<double>& base,
                                                                      std::vector<vlx_model::Load> loads) const;

  // The same increment added straight into each target (full-layout states),
  // without the increment itself: what accumulate(target, increment) of
  // solve_increment's result gives, bit for bit, with less memory traffic.
  vlx_base::Status<PhasingError> add_increment(const ActiveView& view, std::vector<vlx_model::Load> loads,
                                               std::initializer_list<statics::CaseResult*> targets) const;

  // The coupled cable+frame increment of `loads` and the cables of `specs`
  // about the accumulated displacements `base`: both anchors of every cable
  // must belong to the active structure; no load and no length change gives
  // the zero increment without a solve; otherwise a fresh working model of
  // the active set is solved with the catenaries exact and the frame linear.
  vlx_base::Result<statics::CaseResult, PhasingError> solve_increment_cables(const ActiveView& view,
                                                                             const std::vector<double>& base,
                                                                             std::vector<vlx_model::Load> loads,
                                                                             const std::vector<CableSpec>& specs) const;
  // The cables of the next coupled increment, in model cable order: every
  // active cable (at its override when `overrides` has one, else at its
  // current length) and every cable of `entering` that is not active yet (at
  // its pool length).
  std::vector<CableSpec> cable_specs(const std::map<int64_t, double>& active_cables,
                                     const std::vector<int64_t>& entering,
                                     const std::map<int64_t, double>& overrides) const;

  statics::CaseResult zero_increment() const;

  const vlx_model::Model& model() const { return *model_; }
  const vlx_model::creep::TimeDependentConcrete& law() const { return *law_; }
  const vlx_model::Index& index() const { return index_; }
  const std::unordered_map<int64_t, size_t>& bar_pos() const { return bar_pos_; }
  const std::unordered_map<int64_t, size_t>& cable_pos() const { return cable_pos_; }
  const std::vector<std::array<double, 3>>& rigidities() const { return rigidities_; }
  const std::vector<double>& bar_e() const { return bar_e_; }
  const std::vector<double>& bar_length() const { return bar_length_; }
  // How many bars, cable elements and supports of the model reach each node
  // (a support counts once per record).
  const std::unordered_map<int64_t, int>& node_reach() const { return node_reach_; }
  double t0_start() const { return t0_start_; }
  // The model's length tolerance (vlx_model::length_tolerance): lengths along
  // a tendon closer than this are one (`tendon_lengths`).
  double length_tol() const { return length_tol_; }
  const CreepKernel& kernel() const { return kernel_; }
  void set_kernel(CreepKernel k) { kernel_ = std::move(k); }

  // Working models built and factored so far (each cache replacement counts,
  // a model taken from a fork point too).
  uint64_t working_model_builds() const { return builds_; }

  // The working model of one active set, built at most once for all the
  // contexts branched from it, by the first that needs it (the others wait
  // for it).
  struct ForkPoint;
  // The fork point of `view`'s active set; when this context's cached model
  // is that set's, the fork point starts with it.  Nothing is built here.
  std::shared_ptr<ForkPoint> fork_point(const ActiveView& view) const;
  // A context on the same model, law, clock start and kernel (the model is
  // not validated again): its own cache starts empty, and an increment on
  // the active set of `at` takes the working model of `at`.
  PhasingCtx branch(std::shared_ptr<ForkPoint> at) const;

 private:
  PhasingCtx() = default;
  // Every member, the cache and the fork point shared (see branch).
  PhasingCtx(const PhasingCtx&) = default;
  struct Cache;
  // Steps 6 to 8 of an increment: the working model of the active set,
  // assembled and factored; null when the set has no bar.
  vlx_base::Result<std::shared_ptr<const Cache>, PhasingError> build_working(const ActiveView& view) const;
  // Steps 1 to 9 of an increment: the working model's case, or nothing when
  // the increment is zero.
  vlx_base::Result<std::optional<statics::CaseResult>, PhasingError> solve_working(
      const ActiveView& view, std::vector<vlx_model::Load> loads) const;
  // Adds a working case into full-layout states, position by position.
  void add_working(const statics::CaseResult& w, std::initializer_list<statics::CaseResult*> targets) const;

  const vlx_model::Model* model_ = nullptr;
  const vlx_model::creep::TimeDependentConcrete* law_ = nullptr;
  vlx_model::Index index_;
  std::unordered_map<int64_t, size_t> bar_pos_;
  std::unordered_map<int64_t, size_t> cable_pos_;
  std::vector<std::array<double, 3>> rigidities_;
  std::vector<double> bar_e_;
  std::vector<double> bar_length_;
  std::unordered_map<int64_t, int> node_reach_;
  CreepKernel kernel_;
  double t0_start_ = 0.0;
  double length_tol_ = 0.0;
  // The one cached working model; taken for exclusive use by each increment.
  // Once built it is only read, and contexts of one fork point share it.
  mutable std::shared_ptr<const Cache> cache_;
  std::shared_ptr<ForkPoint> fork_point_;
  mutable bool cache_in_use_ = false;
  mutable uint64_t builds_ = 0;
};

}  // namespace vlx_analysis::phasing
