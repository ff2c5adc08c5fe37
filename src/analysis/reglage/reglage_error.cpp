// Printed forms of unknowns and observables, and the reglage error texts.
#include "analysis/reglage/reglage_types.hpp"

#include "text/format.hpp"

namespace vlx_analysis::reglage {

using vlx_text::format;

// Turns the unknowns, the observables and the failures of a reglage run into readable text. An
// error is built by the static function of its kind, which fills a small set of shared slots (id_,
// n0_, n1_, x0_, x1_, the texts and lists), and message() later reads those slots back according
// to the kind. A slot therefore has no meaning of its own: n0_ is an index for one kind and a DOF,
// a count or a number of passes for another. A factory and its case in message() have to change
// together.
std::string RegUnknown::debug() const {
  // Doubled braces print as single ones, so a case factor with id 9 gives CaseFactor { case: 9 }.
  // A kind other than CaseFactor prints as a cable.
  return kind == Kind::CaseFactor ? format("CaseFactor {{ case: {} }}", id) : format("CableL0 {{ cable: {} }}", id);
}

// What a and b stand for depends on the kind, so each case labels them itself, and a cable tension
// leaves both out. A displacement with id 8 and a = 1 prints as Displacement { node: 8, dof: 1 }.
std::string RegObservable::debug() const {
  switch (kind) {
    case Kind::Displacement: return format("Displacement {{ node: {}, dof: {} }}", id, a);
    case Kind::Reaction: return format("Reaction {{ node: {}, dof: {} }}", id, a);
    case Kind::BarForce: return format("BarForce {{ bar: {}, end: {}, comp: {} }}", id, a, b);
    case Kind::CableTension: return format("CableTension {{ cable: {} }}", id);
  }
  // Reached only if kind holds a value outside its enumerators.
  return {};
}

// The text is the rule that was broken, and message() puts the prefix in front: "bad reglage
// options: max_outer must be >= 1".
ReglageError ReglageError::bad_options(std::string check) {
  ReglageError e(Kind::BadOptions);
  e.text_ = std::move(check);
  return e;
}
ReglageError ReglageError::no_unknown() { return ReglageError(Kind::NoUnknown); }
ReglageError ReglageError::no_target() { return ReglageError(Kind::NoTarget); }
// Both counts have the same type, so the order matters: unknowns go to n0_ and targets to n1_, as
// message() prints them.
ReglageError ReglageError::size_caps(uint64_t unknowns, uint64_t targets) {
  ReglageError e(Kind::SizeCaps);
  e.n0_ = unknowns;
  e.n1_ = targets;
  return e;
}
// The zero-based index of the later of the two equal unknowns: for A, B, A it is 2.
ReglageError ReglageError::duplicate_unknown(uint64_t index) {
  ReglageError e(Kind::DuplicateUnknown);
  e.n0_ = index;
  return e;
}
ReglageError ReglageError::bad_weight(uint64_t index, double weight) {
  ReglageError e(Kind::BadWeight);
  e.n0_ = index;
  e.x0_ = weight;
  return e;
}
ReglageError ReglageError::bad_bounds(uint64_t index) {
  ReglageError e(Kind::BadBounds);
  e.n0_ = index;
  return e;
}
ReglageError ReglageError::missing_case(int64_t id) {
  ReglageError e(Kind::MissingCase);
  e.id_ = id;
  return e;
}
ReglageError ReglageError::missing_cable(int64_t id) {
  ReglageError e(Kind::MissingCable);
  e.id_ = id;
  return e;
}
ReglageError ReglageError::missing_node(int64_t id) {
  ReglageError e(Kind::MissingNode);
  e.id_ = id;
  return e;
}
ReglageError ReglageError::missing_bar(int64_t id) {
  ReglageError e(Kind::MissingBar);
  e.id_ = id;
  return e;
}
// Kept apart from missing_cable so that the text tells whether a target or an unknown holds the
// bad id.
ReglageError ReglageError::missing_target_cable(int64_t id) {
  ReglageError e(Kind::MissingTargetCable);
  e.id_ = id;
  return e;
}
ReglageError ReglageError::target(uint64_t index, std::string reason) {
  ReglageError e(Kind::Target);
  e.n0_ = index;
  e.text_ = std::move(reason);
  return e;
}
// The DOF travels in n0_, the slot other kinds use for an index; blocked_displacement does the
// same.
ReglageError ReglageError::reaction_not_rigid(int64_t node, uint64_t dof) {
  ReglageError e(Kind::ReactionNotRigid);
  e.id_ = node;
  e.n0_ = dof;
  return e;
}
ReglageError ReglageError::blocked_displacement(int64_t node, uint64_t dof) {
  ReglageError e(Kind::BlockedDisplacement);
  e.id_ = node;
  e.n0_ = dof;
  return e;
}
ReglageError ReglageError::rotated_reaction(int64_t node) {
  ReglageError e(Kind::RotatedReaction);
  e.id_ = node;
  return e;
}
ReglageError ReglageError::unilateral_support(int64_t node) {
  ReglageError e(Kind::UnilateralSupport);
  e.id_ = node;
  return e;
}
ReglageError ReglageError::cases_left(uint64_t count) {
  ReglageError e(Kind::CasesLeft);
  e.n0_ = count;
  return e;
}
// The load kind arrives as finished text, so this class needs no knowledge of the load types.
ReglageError ReglageError::non_nodal_unknown_case(int64_t id, std::string load_kind) {
  ReglageError e(Kind::NonNodalUnknownCase);
  e.id_ = id;
  e.text_ = std::move(load_kind);
  return e;
}
ReglageError ReglageError::over_determined(uint64_t equalities, uint64_t unknowns) {
  ReglageError e(Kind::OverDetermined);
  e.n0_ = equalities;
  e.n1_ = unknowns;
  return e;
}
// The indices are positions in the caller's target list, not node or bar ids.
ReglageError ReglageError::dependent_equalities(std::vector<uint64_t> targets) {
  ReglageError e(Kind::DependentEqualities);
  e.indices_ = std::move(targets);
  return e;
}
ReglageError ReglageError::contradictory_equalities(std::vector<uint64_t> targets) {
  ReglageError e(Kind::ContradictoryEqualities);
  e.indices_ = std::move(targets);
  return e;
}
ReglageError ReglageError::infeasible_set(std::vector<std::string> descriptions) {
  ReglageError e(Kind::InfeasibleSet);
  e.texts_ = std::move(descriptions);
  return e;
}
ReglageError ReglageError::svd_not_converged(uint64_t sweeps) {
  ReglageError e(Kind::SvdNotConverged);
  e.n0_ = sweeps;
  return e;
}
// Must store the inner error, because message() dereferences optim_ for this kind without testing
// it. The same bond holds for cable_equilibrium with cable_ and linear_analysis with analysis_;
// the private constructor keeps other code from setting such a kind without its inner error.
ReglageError ReglageError::optimizer(optim::OptimError err) {
  ReglageError e(Kind::Optimizer);
  e.optim_ = std::move(err);
  return e;
}
ReglageError ReglageError::cable_equilibrium(cable_static::CableStaticError err) {
  ReglageError e(Kind::CableEquilibrium);
  e.cable_ = std::move(err);
  return e;
}
ReglageError ReglageError::linear_analysis(AnalysisError err) {
  ReglageError e(Kind::LinearAnalysis);
  e.analysis_ = std::move(err);
  return e;
}
// The violation goes to x0_ and the drift to x1_. The trace is not printed: callers read it
// through trace(), which is empty for the other kinds.
ReglageError ReglageError::no_convergence(uint64_t passes, double violation, double drift,
                                          std::vector<double> trace) {
  ReglageError e(Kind::NoConvergence);
  e.n0_ = passes;
  e.x0_ = violation;
  e.x1_ = drift;
  e.trace_ = std::move(trace);
  return e;
}

ReglageError ReglageError::interrupted() { return ReglageError(Kind::Interrupted); }

// Reads just the slots that the factory of this kind filled; the rest still hold their defaults.
std::string ReglageError::message() const {
  switch (kind_) {
    case Kind::BadOptions: return format("bad reglage options: {}", text_);
    case Kind::NoUnknown: return "reglage needs at least one unknown";
    case Kind::NoTarget: return "reglage needs at least one target";
    // The caps are printed from the constants, so the text follows them: 300 unknowns and 10
    // targets read "300 unknowns x 10 targets exceeds the dense caps (256 x 1024)".
    case Kind::SizeCaps:
      return format("{} unknowns x {} targets exceeds the dense caps ({} x {})", n0_, n1_, kMaxUnknowns, kMaxTargets);
    case Kind::DuplicateUnknown: return format("duplicate unknown at index {}", n0_);
    case Kind::BadWeight: return format("weight {} at unknown {}: must be finite and > 0", x0_, n0_);
    case Kind::BadBounds: return format("unknown {}: lower bound exceeds upper bound", n0_);
    case Kind::MissingCase: return format("unknown references missing load case {}", id_);
    case Kind::MissingCable: return format("unknown references missing cable element {}", id_);
    case Kind::MissingNode: return format("target references missing node {}", id_);
    case Kind::MissingBar: return format("target references missing bar {}", id_);
    case Kind::MissingTargetCable: return format("target references missing cable element {}", id_);
    case Kind::Target: return format("target {}: {}", n0_, text_);
    case Kind::ReactionNotRigid:
      return format(
          "reaction target on node {} dof {}: the DOF is not rigidly blocked — the reaction there is the equilibrium "
          "residual",
          id_, n0_);
    case Kind::BlockedDisplacement:
      return format("displacement target on node {} dof {}: blocked DOF — zero sensitivity row on the cable path", id_,
                    n0_);
    case Kind::RotatedReaction:
      return format("reaction target on ROT-rotated support node {} is not supported on the cable path", id_);
    case Kind::UnilateralSupport:
      return format(
          "unilateral (DECOL) support on node {}: reglage rejects — the response is not a linearizable function of "
          "the unknowns",
          id_);
    case Kind::CasesLeft:
      return format(
          "cable path: {} non-unknown load cases remain — cable statics is nonlinear, combine them into one base case",
          n0_);
    case Kind::NonNodalUnknownCase:
      return format(
          "cable path: unknown case {} carries a {} load — unknown template cases are restricted to nodal forces there",
          id_, text_);
    case Kind::OverDetermined:
      return format("{} equality targets for {} unknowns: over-determined — use ranges or drop targets", n0_, n1_);
    case Kind::DependentEqualities:
      return format("equality targets {:?} are linearly dependent (redundant): drop one or replace with ranges",
                    indices_);
    case Kind::ContradictoryEqualities:
      return format("equality targets {:?} contradict each other (dependent rows, inconsistent values)", indices_);
    // The braces give the local string its own scope, as the later case labels may not jump past
    // its initialisation.
    case Kind::InfeasibleSet: {
      std::string s = "infeasible constraint set; offending: ";
      for (size_t i = 0; i < texts_.size(); ++i) {
        // The separator goes before each entry but the first, so one entry has no comma and an
        // empty list ends the text after "offending: ".
        if (i) s += ", ";
        s += texts_[i];
      }
      return s;
    }
    case Kind::SvdNotConverged: return format("Jacobi SVD did not converge in {} sweeps", n0_);
    case Kind::Optimizer: return format("optimizer: {}", optim_->message());
    case Kind::CableEquilibrium: return format("cable equilibrium solve failed: {}", cable_->message());
    case Kind::LinearAnalysis: return format("linear analysis failed: {}", analysis_->message());
    case Kind::NoConvergence:
      return format(
          "reglage: no convergence after {} outer passes (max scaled violation {:.3e}, factor drift {:.3e}; trace "
          "attached)",
          n0_, x0_, x1_);
    case Kind::Interrupted: return "reglage interrupted";
  }
  return {};
}

}  // namespace vlx_analysis::reglage
