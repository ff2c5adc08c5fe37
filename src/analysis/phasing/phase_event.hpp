// One construction event of a phasing timeline.  The variants come in a fixed
// order (the order of the event's index); every id is a model id, never a
// position, and an event owns its lists and texts, so a copy is independent.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/phasing/phasing_reasons.hpp"
#include "model/model.hpp"
#include "model/prestress_tendon.hpp"
#include "model/prestress_tendon_losses.hpp"

namespace vlx_analysis::phasing {

enum class JackMode : uint8_t { Absolu, Relatif, Fois };
enum class PlacementMode : uint8_t { Rel, Abs };
enum class RepercussionRule : uint8_t { RigidLever, QvdCompat };
// A value added here needs its word in regime_word.
enum class AnalysisRegime : uint8_t { Linear, SecondOrder, Corotational };

// "linear", "second_order" or "corotational".
const char* regime_word(AnalysisRegime r);

// Equality compares dof whatever the kind, so two Displacement forms with different dof are
// unequal; leave it at 0 there.
struct JackToZeroForm {
  enum class Kind : uint8_t { Displacement, Reaction } kind = Kind::Displacement;
  uint8_t dof = 0;  // read by the Reaction form only
  bool operator==(const JackToZeroForm&) const = default;
};

enum class TensionOrderKind : uint8_t { Horizontal, EndTension, UnstrainedLength };

// The one value field serves all three kinds, so it means nothing without kind.
struct TensionOrder {
  int64_t cable = 0;
  TensionOrderKind kind = TensionOrderKind::Horizontal;
  uint8_t end = 0;  // 0 first end, 1 second end (EndTension only)
  double value = 0.0;
  bool operator==(const TensionOrder&) const = default;
};

namespace events {

using vlx_model::prestress::Tendon;
using vlx_model::prestress::TendonLosses;

// First in PhaseEvent, so a default-constructed event is an Activate with empty lists. Equality
// follows list order: bars {1, 2} and {2, 1} make different events, and an age of 0 differs from
// no age.
struct Activate {
  std::vector<int64_t> bars, supports;
  std::optional<double> age;  // the bars' concrete age (days) when activated; none: cast then
  bool operator==(const Activate&) const = default;
};
struct Deactivate {
  std::vector<int64_t> bars, supports;
  bool operator==(const Deactivate&) const = default;
};
struct Charg {
  std::vector<vlx_model::Load> loads;
  bool operator==(const Charg&) const = default;
};
struct Prestress {
  std::vector<Tendon> tendons;
  bool operator==(const Prestress&) const = default;
};
// Each tendon travels with its own losses. Which calls belong to one tendon drawn over several
// bars is not stored here: run() works it out over the whole event list and hands it to apply
// beside the event.
struct PrestressLosses {
  std::vector<std::pair<Tendon, TendonLosses>> tendons;
  bool operator==(const PrestressLosses&) const = default;
};
struct PrestressLossRatio {
  std::vector<int64_t> bars;
  double ratio = 0.0;
  bool operator==(const PrestressLossRatio&) const = default;
};
struct Detension {
  std::vector<int64_t> bars;
  bool operator==(const Detension&) const = default;
};
struct Grout {
  std::vector<int64_t> bars;
  bool operator==(const Grout&) const = default;
};
// The list names bars, not tendons; a strand drawn bar by bar is released whole even when only one
// of its bars is named.
struct ReleaseBench {
  std::vector<int64_t> bars;
  bool operator==(const ReleaseBench&) const = default;
};
// A day on the run's clock, not a duration: with the clock at 28, t = 90 covers 62 days, possibly
// through several sub-steps.
struct Date {
  double t = 0.0;  // days
  bool operator==(const Date&) const = default;
};
struct Etat {
  std::string label;
  bool operator==(const Etat&) const = default;
};
// Same shape as Etat but its own type, which is how run() recognises it and adds the tendons and
// strand still open to the snapshot just taken.
struct Sauver {
  std::string label;
  bool operator==(const Sauver&) const = default;
};
// The default mode is Relatif, whereas a value-initialised JackMode is Absolu, the first
// enumerator.
struct Jack {
  JackMode mode = JackMode::Relatif;
  double value = 0.0;
  int64_t node = 0;
  uint8_t dof = 0;
  bool operator==(const Jack&) const = default;
};
// The dof sits inside form, not beside node as in Jack, because only one of the two forms reads
// it.
struct JackToZero {
  JackToZeroForm form;
  int64_t node = 0;
  bool operator==(const JackToZero&) const = default;
};
// Holds a whole support by value rather than an id, so the event alone carries the new definition.
struct ReplaceSupport {
  vlx_model::Support support;
  bool operator==(const ReplaceSupport&) const = default;
};
struct PlaceHinge {
  int64_t bar = 0;
  BarEnd end = BarEnd::Origin;
  bool ry = false, rz = false;
  bool operator==(const PlaceHinge&) const = default;
};
// Names only a bar end, so it cannot single out ry or rz.
struct CloseHinge {
  int64_t bar = 0;
  BarEnd end = BarEnd::Origin;
  bool operator==(const CloseHinge&) const = default;
};
// Same fields as PlaceHinge, but a separate type so that the variant leads to a different arm.
struct ReplaceHinge {
  int64_t bar = 0;
  BarEnd end = BarEnd::Origin;
  bool ry = false, rz = false;
  bool operator==(const ReplaceHinge&) const = default;
};
// No carrier is distinct from a carrier with id 0, so test the optional and not the number.
struct ActivatePlaced {
  std::optional<int64_t> carrier;
  std::vector<int64_t> bars, supports;
  PlacementMode mode = PlacementMode::Rel;
  RepercussionRule rule = RepercussionRule::RigidLever;
  std::optional<double> age;  // as Activate's
  bool operator==(const ActivatePlaced&) const = default;
};
// Both fields are model ids of the same type: swapping them in a braced initialiser still
// compiles.
struct ModifySection {
  int64_t bar = 0;
  int64_t section = 0;
  bool operator==(const ModifySection&) const = default;
};
struct ActivateCables {
  std::vector<int64_t> cables;
  bool operator==(const ActivateCables&) const = default;
};
struct TensionCables {
  std::vector<TensionOrder> orders;
  bool operator==(const TensionCables&) const = default;
};
// One dt and one alpha hold for the whole list; cables that need different values take separate
// events.
struct CableThermal {
  std::vector<int64_t> cables;
  double dt = 0.0;
  double alpha = 0.0;
  bool operator==(const CableThermal&) const = default;
};
// Changes the run's regime rather than solving under it once, so its place in the timeline
// matters: the events after it are the ones affected.
struct SetRegime {
  AnalysisRegime regime = AnalysisRegime::Linear;
  bool operator==(const SetRegime&) const = default;
};

}  // namespace events

using PhaseEvent =
    std::variant<events::Activate, events::Deactivate, events::Charg, events::Prestress, events::PrestressLosses,
                 events::PrestressLossRatio, events::Detension, events::Grout, events::ReleaseBench, events::Date,
                 events::Etat, events::Sauver, events::Jack, events::JackToZero, events::ReplaceSupport,
                 events::PlaceHinge, events::CloseHinge, events::ReplaceHinge, events::ActivatePlaced,
                 events::ModifySection, events::ActivateCables, events::TensionCables, events::CableThermal,
                 events::SetRegime>;

// The variant's name as messages print it ("Activate", ..., "SetRegime").
const char* event_name(const PhaseEvent& e);

}  // namespace vlx_analysis::phasing
