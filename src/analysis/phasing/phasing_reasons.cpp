// Display texts of the refusal reasons of the phasing events.
#include "analysis/phasing/phasing_reasons.hpp"

#include <cmath>

#include "text/format.hpp"

namespace vlx_analysis::phasing {

using vlx_text::format;

// Turns the structured refusal reasons of the phasing events into the last part of a phasing
// error's text. Hinges, placements and section swaps choose their wording by kind, while a tendon
// force refusal chooses it by its cause, the direction of the change and whether a strength is
// given. PhasingError calls these functions while it is being built and keeps the string, so the
// fields must be complete before that point.
const char* bar_end_name(BarEnd end) { return end == BarEnd::Origin ? "Origin" : "Extremity"; }

std::string HingeRejectKind::message() const {
  switch (kind) {
    case Kind::NoDof: return "the hinge releases no DOF (set ry and/or rz; to remove a hinge use CloseHinge)";
    case Kind::BarNotActive: return "the bar is not an active bar of the model at this event (activate it first)";
    case Kind::OpenHingeExists:
      return "an OPEN phase hinge already exists at this bar end (use ReplaceHinge to swap its released DOF set)";
    case Kind::NoOpenHinge: return "no OPEN phase hinge exists at this bar end (nothing to close / replace)";
    case Kind::ClosedNoReopen:
      return "the hinge here was closed (clavage); re-opening would have to spring back the moment locked in "
             "since closure, which is not implemented";
    case Kind::ArtRelease:
      return "the DOF is already released by the bar's own static end releases (ART); a later clavage would "
             "stiffen a model-declared permanent release";
    // The label decides the axis letter: "ry" reads as y and whatever else as z, so it must be
    // "ry" or "rz". The text separates the moment at this end, that of the other bars and that of
    // the node, to show where the moment comes from.
    case Kind::EndForceNonZero: {
      std::string text = format(
          "the accumulated end force at {} is non-zero ({} at this end about the bar's local {}; the other active "
          "bars at node {} carry {} about that axis and the node itself {}: a moment applied at the node, such as "
          "a tendon's eccentric anchorage or a nodal moment, or a support's reaction); placing a hinge there must "
          "release it (spring-back), which is not implemented — place hinges on moment-free joints or before "
          "loading",
          label, moment, label == "ry" ? "y" : "z", node, others, at_node);
      // When another bar end can take the hinge, the text offers it, and dof becomes the argument
      // to set: for bar 7, Origin and "rz" it ends with (rz=True). Without a candidate the text
      // stops before this.
      if (free_end)
        text += format(
            "; the {} end of bar {} at this node carries no moment about that axis and takes the hinge there "
            "({}=True)",
            bar_end_name(free_end->end), free_end->bar, free_end->dof);
      return text;
    }
  }
  return {};
}

std::string PlacementRejectKind::message() const {
  // The meaning of id follows the kind: a bar for UnknownBar, a carrier node for the next two, and
  // for EquidistantCarriers the node to be placed, with the carriers in their own fields.
  switch (kind) {
    case Kind::UnknownBar:
      return format(
          "bar {} is not a bar of the model (the placement ledger needs the bar's geometry; unlike plain Activate, "
          "ActivatePlaced rejects unknown ids)",
          id);
    case Kind::UnknownCarrier: return format("carrier node {} is not a node of the model", id);
    case Kind::CarrierNotPlaced:
      return format(
          "carrier node {} is not part of the placed structure at this event (not incident to an active bar, not "
          "an active support) — there is no deformed state to lever the placement from",
          id);
    case Kind::EquidistantCarriers:
      return format(
          "node {} would be placed from two distinct equidistant carriers ({} and {}) whose repercussions disagree "
          "in general — split the activation into ordered events or name an explicit carrier",
          id, carrier1, carrier2);
  }
  return {};
}

std::string SectionRejectKind::message() const {
  switch (kind) {
    case Kind::BarNotActive: return "the bar is not an active bar of the model at this event (activate it first)";
    case Kind::UnknownSection: return format("section {} does not exist in the model's section pool", section);
    case Kind::LawCoversBar:
      return format(
          "the bar is subject to the run's time-dependent law (live creep clock t0 = {} days spans the swap): a "
          "later Date would creep the OLD layer's locked-in forces on the NEW section's rigidities — rejected (creep is "
          "not tracked per layer); scope the law away from this bar (concrete.material) or swap before "
          "activation under the law",
          t0);
  }
  return {};
}

std::string TendonForceRejectKind::message() const {
  // The last branch takes whatever is not one of the two causes tested, so a cause added to the
  // enumeration needs a test of its own here.
  const char* what = cause == TendonForceCause::ElasticStrain    ? "the elastic strain of the concrete at its level"
                     : cause == TendonForceCause::DeferredLosses ? "creep, shrinkage and relaxation"
                                                                 : "the manual fraction of its deferred loss";
  // A positive change is a loss. A force going from 100 to -20 reads "lose 120 to" its cause, and
  // one going from 100 to 250 reads "gain 150 from" it; the sign goes into the verb and abs keeps
  // it out of the number.
  const double change = before - after;
  const std::string head = format("the tendon on bar {} tensioned at day {} (live tendon {}) would {} {} {} {}, "
                                  "from a force of {} to {}",
                                  bar, t0, index, change >= 0.0 ? "lose" : "gain", std::abs(change),
                                  change >= 0.0 ? "to" : "from", what, before, after);
  const char* check =
      "check the loads against the tendon's force (their size and their units) and its ap and ep against the "
      "model's units";
  // The strength also selects the case. With 200 and a force after the change of 250 the text says
  // the steel is overstressed; with 0 it says that no prestress would remain.
  if (strength > 0.0)
    return format("{}, above what its steel carries (fpk * ap = {}): {}", head, strength, check);
  return format("{}: no prestress would remain; {}", head, check);
}

}  // namespace vlx_analysis::phasing
