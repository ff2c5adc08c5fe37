// The `Timeline` class: one method per event kind, each appending exactly
// one event after converting its arguments (a failing call appends nothing).
#include "py/phasing/timeline.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/options.hpp"
#include "py/phasing/phase_loads.hpp"
#include "py/phasing/phasing_options.hpp"
#include "py/phasing/timeline_cables.hpp"
#include "py/phasing/timeline_prestress.hpp"
#include "py/phasing/timeline_structural.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ev = vlx_analysis::phasing::events;

// Gives access to the `Timeline` at argument position `i` without copying its events. It stands
// outside the unnamed namespace, so it can be called from other source files; here `splice` uses
// it.
Borrowed<PyTimeline> extract_timeline_argument(const Args& a, size_t i) { return a.instance<PyTimeline>(i); }

namespace {

using TimelineObj = Obj<PyTimeline>;

// The object behind this text is one vector of events, and its order is the only thing that
// expresses time. The methods therefore convert and store, while the conditions on the model, on
// active parts and on the clock that the method texts describe are checked by the run.
constexpr Lit kTimelineDoc =
    "Timeline()\n--\n\n"
    "A construction-phasing timeline (`vantelorix.Timeline`): one method per event kind, the events applied in\n"
    "call order when the timeline is run by `Model.solve_phasage`. Bars and supports are activated and\n"
    "deactivated (a deactivation releases what the removed parts carried onto the remaining structure as one\n"
    "spring-back increment), load increments are given as `PhaseLoads` lists, tendons are tensioned (at\n"
    "constant force or through their loss chain), grouted, released from the bench and de-tensioned, `date`\n"
    "advances the clock (creep, shrinkage and the deferred prestress losses), supports are jacked and\n"
    "redefined, phase hinges placed and closed, sections swapped and segments placed, `etat` records the\n"
    "accumulated state as one result case and `sauver` takes a full resumable save point, read back as JSON\n"
    "with `Phasage.snapshot_json`. A timeline only describes a sequence: it looks at no model, and a run\n"
    "reads it without changing it.";

// Starts with no events. No model, start date or creep kernel is asked for, so one timeline can be
// run on different models or with different run settings.
PyTimeline timeline_new(Args&) { return PyTimeline{}; }

// Both id lists of a call go into one event, so bars and supports named together are activated in
// the same step, while two calls make two events that the run handles one after the other. The ids
// are not compared with earlier events here.
PyObject* activate(PyTimeline& self, Args& a) {
  // All three arguments are read through one option table into a local record. If one of them
  // cannot be converted, the call leaves at this line and the timeline is unchanged.
  auto o = options_from(a, phasing_options::activate);
  // The lists are moved, since `o` is a local that is not used again. Bars and supports are told
  // apart only by their place in the braces, so the order must follow the members of
  // `ev::Activate`. The age is passed on unresolved because only the run knows its clock: with a
  // start of t0 = 28, a bar activated at the start without an age is 28 days old, but with `age=0`
  // it is 0 days old.
  self.events.push_back(ev::Activate{std::move(o.targets.bars), std::move(o.targets.supports), o.age});
  return py_none();
}

// Mirrors `activate` without an age. Nothing is released at this moment: what the parts carried is
// known only during a run, so the event holds ids alone.
PyObject* deactivate(PyTimeline& self, Args& a) {
  auto t = options_from(a, phasing_options::deactivate);
  // Bars come first and supports second, as in `activate`. Swapping them would turn bar ids into
  // support ids, so keep the order in line with the members of `ev::Deactivate`.
  self.events.push_back(ev::Deactivate{std::move(t.bars), std::move(t.supports)});
  return py_none();
}

// Takes a ready `PhaseLoads` object instead of building loads from keywords, so all loads in it
// form one increment. Passing two lists in two calls gives two increments, which are separate
// steps of the run.
PyObject* charg(PyTimeline& self, Args& a) {
  // An argument that is not a `PhaseLoads` fails here, before the event vector is touched.
  auto loads = a.instance<PyPhaseLoads>(0);
  // The load list is copied, not moved as the locals in the other methods are, because it belongs
  // to the caller's object. A move would empty that object, and a second `charg` with the same
  // `PhaseLoads` would then apply nothing.
  self.events.push_back(ev::Charg{loads->loads});
  return py_none();
}

// Marks a place in the sequence: the recorded state is the one reached by the events before this
// one, so moving the call changes what the case contains. Labels are not compared here, so using
// one twice appends two events.
PyObject* etat(PyTimeline& self, Args& a) {
  auto label = a.get<std::string>(0);
  // The converted label is a local string and can be moved into the event. The conversion on the
  // line before is the step that can reject the argument.
  self.events.push_back(ev::Etat{std::move(label)});
  return py_none();
}

// Built like `etat` but with its own event type, because the run takes a full save point for it
// instead of a result case. The call is accepted for any timeline: whether the creep kernel and
// the regime allow a save point is known only to the run.
PyObject* sauver(PyTimeline& self, Args& a) {
  auto label = a.get<std::string>(0);
  // `Etat` and `Sauver` both hold just a label, so the event type alone decides what the run does
  // with it.
  self.events.push_back(ev::Sauver{std::move(label)});
  return py_none();
}

// Copies the group's events to the end of this timeline, in their order. Nothing marks where the
// group began, so the run cannot tell a spliced timeline from one written out. The group is left
// as it was: it can be spliced again, which repeats its events, and events added to it later do
// not appear here.
PyObject* splice(PyTimeline& self, Args& a) {
  // The body has no test of its own for a timeline spliced into itself, so that refusal has to
  // come from this extraction, while `self` is already in use by the method. Keep this step before
  // any change to the vector.
  auto group = extract_timeline_argument(a, 0);
  auto& events = self.events;
  // Makes room for the final count in one step: 2 events here and 3 in the group reserve 5, so the
  // loop below does not reallocate the vector. If this allocation fails, no event has been
  // appended yet.
  events.reserve(events.size() + group->events.size());
  // The two vectors must be different objects. The range loop fixes its end iterator at the start,
  // and `push_back` invalidates that iterator on the vector it appends to. Each element is read
  // through a const reference and copied, so the group keeps its own.
  for (const auto& e : group->events) events.push_back(e);
  return py_none();
}

// Counts events, not calls or ids. `activate` with ten bars adds 1, while a `splice` adds as many
// as the group holds, which is 0 for an empty group. A call that raised during conversion adds
// nothing, so comparing the count before and after a call shows whether it took effect.
PyObject* event_count(const PyTimeline& self) {
  return py_u64(self.events.size());
}

// The rows named `timeline_...` are bound to functions declared in the cable, prestress and
// structural headers; the others are bound to the functions above. A new event kind needs its
// function and one row, placed before the null entry, because CPython stops reading there. The
// first line of each text is the Python signature, and its parameter order must match the
// positions or option table that the bound function reads.
PyMethodDef timeline_methods[] = {
    method<"activate($self, bars=..., supports=..., age=None)\n--\n\n"
           "Activate bars and supports (ids). Bars enter the structure cast stress-free, their creep clock started\n"
           "at the current date: a bar activated while the clock reads its start `t0` is `t0` days old, one\n"
           "activated later is cast then (age 0), and `age` (days, >= 0) gives instead the age its concrete has\n"
           "when activated (a precast segment's age at placing); each bar creeps and shrinks at its own age.\n"
           "Supports enter the structure.",
           activate>(),
    method<"deactivate($self, bars=..., supports=...)\n--\n\n"
           "Deactivate bars and supports (ids). What they carried is released onto the remaining structure as\n"
           "one spring-back increment; a removed support's reactions become zero.",
           deactivate>(),
    method<"activate_placed($self, bars=..., supports=..., mode=\"rel\", rule=\"rigid_lever\", carrier=None, "
           "age=None)\n--\n\n"
           "Activate like `activate` (numerically the same, `age` included: placement solves nothing) and record\n"
           "how every node entering the structure through these bars was placed. \"rel\" continues the deformed structure: the\n"
           "node's frozen offset repeats its carrier's effective displacement, chaining from segment to segment;\n"
           "\"abs\" places it on the theoretical geometry (zero offset). Rule \"rigid_lever\" carries the carrier's\n"
           "displacement through a rigid lever (u + rotation x lever arm); \"qvd_compat\" copies it unchanged.\n"
           "`carrier` names the one node every fresh node levers from; without it each fresh node levers from\n"
           "its nearest placed neighbour, and two distinct carriers at the same distance are refused by the\n"
           "run. Read the records with `Phasage.placements()`.",
           timeline_activate_placed>(),
    method<"modify_section($self, bar, section)\n--\n\n"
           "Switch the active bar `bar` to the section `section` of the model's pool, without a solve: the\n"
           "forces accumulated so far stay with the old section (the locked-in layer), later increments are\n"
           "solved on the new one. Each switch is read back with `Phasage.section_stages()`. The run refuses an\n"
           "inactive bar, an unknown section, and a bar covered by the run's time-dependent concrete law;\n"
           "switching to the current section does nothing.",
           timeline_modify_section>(),
    method<"charg($self, loads)\n--\n\n"
           "Apply the `PhaseLoads` list `loads` as one sustained load increment on the active structure (the list\n"
           "is copied: later additions to it do not reach this event).",
           charg>(),
    method<"date($self, t)\n--\n\n"
           "Advance the global clock to `t` days: creep and shrinkage on every active bar (each at its own loading\n"
           "age), then the deferred prestress losses of the live tendons. The run refuses a date before the\n"
           "clock and a date that is not finite.",
           timeline_date>(),
    method<"etat($self, label)\n--\n\n"
           "Record the accumulated state under `label` as one result case of the run's `Phasage`.",
           etat>(),
    method<"sauver($self, label)\n--\n\n"
           "Capture the full resumable state under `label`, with no numeric effect: read it as JSON with\n"
           "`Phasage.snapshot_json(label)` and continue from it with `Model.resume_phasage`. Only runs with the\n"
           "one-shot creep kernel take save points.",
           sauver>(),
    method<"jack($self, node, dof, value, mode=\"relatif\")\n--\n\n"
           "Impose a displacement at the rigidly blocked DOF `dof` of the active support at `node`: \"absolu\"\n"
           "drives the accumulated displacement to `value`, \"relatif\" adds `value` to it, \"fois\" scales it by\n"
           "`value` (refused by the run when it is exactly zero). On a support turned by `rot_alpha` `dof` and the\n"
           "displacement are along the support's own axes.",
           timeline_jack>(),
    method<"jack_to_zero($self, node)\n--\n\n"
           "Drive the blocked-DOF displacements of the active support at `node` back to zero in one jack\n"
           "increment.",
           timeline_jack_to_zero>(),
    method<"jack_reaction_to_zero($self, node, dof)\n--\n\n"
           "Jack the blocked DOF `dof` of the active support at `node` until its accumulated reaction is zero:\n"
           "a unit jack gives the reaction S it causes, and the jack amount is -R/S for the reaction R.",
           timeline_jack_reaction_to_zero>(),
    method<"replace_support($self, node, dofs)\n--\n\n"
           "Redefine the active rigid support at `node` on the deformed structure with the DOF names of `dofs`\n"
           "(separated by white space) as its blocked set. Released DOFs hand their accumulated reactions to the\n"
           "structure (spring-back); newly blocked DOFs hold the current deformed position (a following\n"
           "`jack_to_zero` brings them back to zero). On a support turned by `rot_alpha` the DOF names are along\n"
           "its own axes, and the new support keeps its turn.",
           timeline_replace_support>(),
    method<"place_hinge($self, bar, end, ry=False, rz=False)\n--\n\n"
           "Place a phase hinge at the end `end` (\"origin\" or \"extremity\") of an active bar, releasing the\n"
           "local rotations selected by `ry` and `rz` from here on; the run allows it only at a moment-free\n"
           "joint.",
           timeline_place_hinge>(),
    method<"close_hinge($self, bar, end)\n--\n\n"
           "Close the open hinge at (`bar`, `end`) (clavage): the relative rotation gathered while it was open\n"
           "stays locked in and later loads see the continuous structure; re-opening is refused.",
           timeline_close_hinge>(),
    method<"replace_hinge($self, bar, end, ry=False, rz=False)\n--\n\n"
           "Replace the released set of the open hinge at (`bar`, `end`): DOFs leaving the set are closed as by\n"
           "`close_hinge`, DOFs entering it must be moment-free.",
           timeline_replace_hinge>(),
    method<"set_regime($self, regime)\n--\n\n"
           "Select the analysis regime of every following increment until the next `set_regime`: \"linear\" (the\n"
           "default of a run), \"second_order\" (the tangent includes the geometric stiffness of the accumulated\n"
           "plus increment axial state; a stage load beyond the critical load is refused, never iterated) or\n"
           "\"corotational\" (large-displacement increments of nodal forces, each solved stress-free on the\n"
           "displaced shape the earlier increments left). Every increment's regime is stamped in\n"
           "`Phasage.regime_stamps()`. Under a non-linear regime the run accepts only `activate`,\n"
           "`activate_placed`, `modify_section`, `charg`, `etat` and `set_regime` (and `date` on a \"kelvin_chain\"\n"
           "run under \"second_order\", unless a live tendon relaxes over it: tendon losses are solved in the\n"
           "linear regime only); prestress, jack, hinge, cable and other `date` events are refused, and so\n"
           "are `sauver` on a timeline that holds non-linear increments and `Phasage.weighted(...)` after any of\n"
           "them. The switch itself is refused on a run with the \"volterra\" creep kernel, \"corotational\" on a\n"
           "\"kelvin_chain\" run, and either with open phase hinges, active cables or live loss-tracked tendons\n"
           "(tensioned with a steel modulus `ep`).",
           timeline_set_regime>(),
    method<"prestress($self, tendon)\n--\n\n"
           "Tension the `Tendon` `tendon` at constant force, with no loss chain.",
           timeline_prestress>(),
    method<"prestress_losses($self, tendon, p0=0.0, mu=0.0, alpha=0.0, k=0.0, s=0.0, delta=0.0, ep=0.0, ap=0.0, "
           "relaxation=None, sigma_pi=0.0, fpk=0.0, bonded=True, pretension=None, l_bt=0.0, bond_lg1=0.0, "
           "bond_alpha=0.0, on_bench=False, origin_transfer=False, origin_offset=0.0, extremity_transfer=False, "
           "extremity_offset=0.0, tendon_length=None)\n--\n\n"
           "Tension the `Tendon` `tendon` with the full loss chain: friction (`mu`, `alpha`, `k`, `s`), anchorage\n"
           "set-back (`delta`), elastic shortening (`ep`, `ap`) and relaxation by EC2 class \"1\", \"2\" or \"3\"\n"
           "with `sigma_pi` and `fpk`; later `date` events accrue the deferred shrinkage, creep and relaxation\n"
           "losses. `bonded` selects the coupling with the concrete: true (the default) reads the concrete stress\n"
           "change at the mid section, along the bar for a strand (post-grout, EN 1992-1-1 §5.10.8); false is the unbonded post-tensioned\n"
           "coupling, where the strand slides in its duct and the mean stress change over the free length is\n"
           "read; a later `grout` turns a live unbonded tendon bonded. `pretension` makes the strand\n"
           "pre-tensioned and names its bond law (\"lineaire\", \"parabol\" or \"bilineaire\" with `bond_lg1` and\n"
           "`bond_alpha`); None leaves it post-tensioned (mechanical anchors, constant section force N = -P). For\n"
           "a pre-tensioned strand the section force builds from 0 to P over the transmission length `l_bt` from\n"
           "each free (cut) bar end: `origin_transfer` ramps from the bar's first node, `origin_offset` into the\n"
           "cable, and `extremity_transfer` from its second node, `extremity_offset` into the cable; a bar with\n"
           "neither end free is fully bonded. `on_bench` true starts the strand tensioned against the casting\n"
           "bench: it gives nothing to the member until a later `release_bench`; false starts it transferred.\n"
           "`tendon_length` is the length of the whole tendon when it runs over several bars (one call per bar,\n"
           "each with its own `s` and `alpha` from the jack): consecutive calls, nothing between them, that give\n"
           "the same `tendon_length`, jacking force, `ap`, `ep`, `mu`, `k` and `delta`, their `s` all growing or\n"
           "all shrinking, on bars that together fit in that length, are one tendon; its friction profile runs\n"
           "through their (`s`, `alpha`), linear in\n"
           "between, from 0 at the jack, and its one draw-in sets the force along each bar; its calls are stressed in one\n"
           "operation (no piece loses to the others' shortening). A single call whose tendon is its bar's own\n"
           "(`tendon_length` None or the bar's length, `s` inside the bar, `ep` and `ap` given) is jacked at the\n"
           "bar's origin and gets that profile from its own (`s`, `alpha`), its force varying along the bar; any\n"
           "other single call decides the draw-in on its own `s` and keeps that force along its bar. None takes\n"
           "the bar's own length. The run refuses a `delta` without `ap` and `ep`, an `ep` without\n"
           "`ap`, a relaxation class without `fpk` or `ap`, a `sigma_pi` or a jacking stress (p0, or without it\n"
           "the force, over `ap`) above `fpk`, a negative `s`, `mu`, `k` or `alpha` and a `tendon_length`\n"
           "shorter than the bar.",
           timeline_prestress_losses>(),
    method<"prestress_with_losses($self, tendon, losses)\n--\n\n"
           "The same tensioning with a ready `TendonLosses` object carrying the friction, anchorage, elastic and\n"
           "relaxation inputs, the `bonded` flag and an optional `PretensionBond`; equivalent to the keyword\n"
           "form, with the loss profile and the bond assembled, inspected and reused as objects.",
           timeline_prestress_with_losses>(),
    method<"prestress_loss_ratio($self, bars, ratio)\n--\n\n"
           "Apply now, whatever the clock, the fraction `ratio` of the full deferred loss (shrinkage, creep and\n"
           "five-sixths relaxation from tensioning to the design-life horizon, BPEL 91 §3.3,24) of the live\n"
           "loss-bearing tendons (ap > 0) of the named bars, as one increment. The applied share is credited on\n"
           "the tendon, so later `date` events complete only the remainder: a manual 30 % followed by a full\n"
           "`date` ends exactly where the `date` alone would. A tendon drawn over several bars takes the share\n"
           "whole, whichever of its bars is named: each piece what the concrete at its level gives (an unbonded\n"
           "tendon, sliding in its duct, the mean over its length, one share all along); so does a\n"
           "pre-tensioned strand drawn bar by bar, through every node where neither piece has a free end. The\n"
           "run refuses a ratio outside (0, 1] or not finite, an empty bar list, and a bar with no live\n"
           "loss-bearing tendon. A named bar names every tendon on it: where two tendons share a bar, naming it\n"
           "takes the share on both, naming a bar of one only takes it on that one.",
           timeline_prestress_loss_ratio>(),
    method<"detension($self, bars)\n--\n\n"
           "De-tension the live internal tendons of the named bars: the negative of each tendon's current loads\n"
           "is applied as one increment, the tendon leaves the live ledger (no further `date` loss accrues on\n"
           "it) and the remaining live tendons feel the spring-back through the elastic redistribution. A\n"
           "tendon drawn over several bars is released whole: naming any one of its bars releases all its\n"
           "pieces, as cutting its anchorage releases the whole tendon; so is a pre-tensioned strand drawn bar by\n"
           "bar, through every node where neither piece has a free end. A named bar names every tendon on it.\n"
           "The run refuses an empty bar list and a bar with no live tendon.",
           timeline_detension>(),
    method<"grout($self, bars)\n--\n\n"
           "Bond every live unbonded tendon of the named bars, without a solve: the coupling of later increments\n"
           "switches from the free-length mean to the sectional read. A tendon drawn over several bars is grouted\n"
           "whole, whichever of its bars is named, and a named bar names every tendon on it. The run refuses a\n"
           "bar with no live tendon and a bar whose live tendons are all bonded already (grouted before, through\n"
           "this bar or another of the same tendon, or tensioned bonded).",
           timeline_grout>(),
    method<"release_bench($self, bars)\n--\n\n"
           "Cut the casting bench for the live pre-tensioned strands of the named bars still on it: their bond\n"
           "loads are applied as one increment, then the elastic-shortening redistribution runs over every live\n"
           "tendon (the released strands lose (Ep/Ec)·sigma_c·Ap). A strand drawn bar by bar is released whole,\n"
           "through every node where neither piece has a free end, whichever of its bars is named; a named bar\n"
           "names every strand on it. The run refuses an empty bar list and a bar with no live strand on the\n"
           "bench.",
           timeline_release_bench>(),
    method<"activate_cables($self, cables)\n--\n\n"
           "The named cables join the active structure, each at its pool unstrained length L0 (installed as\n"
           "fabricated); the cable's exact catenary pull on the structure is this event's coupled cable-and-frame\n"
           "increment, solved about the accumulated state. A cable is either out or wholly in: the run refuses to\n"
           "activate a cable that is active already, refuses to tension one that is not active (first tensioning\n"
           "does not activate), and requires both anchors to belong to the active structure. Cable events run in\n"
           "`Model.solve_phasage_cables` only.",
           timeline_activate_cables>(),
    method<"tension_cables($self, orders)\n--\n\n"
           "Re-tension active cables in one simultaneous coupled increment: `orders` is a list of tuples\n"
           "`(cable, kind, value)`, every order resolved against the same state before the event. \"l0\" sets the\n"
           "unstrained length directly; it depends on no state and never invalidates the run's origin ledgers.\n"
           "\"h\", \"t1\" and \"t2\" are tension targets (horizontal tension, end tension at the first or the second\n"
           "anchor), turned into an unstrained length by a Brent root search against the anchor chord\n"
           "accumulated before the event (the jack's lock-off view); the coupled re-equilibration then moves the\n"
           "anchors, so the tension reached equals the target exactly only when both anchors are blocked. A\n"
           "tension target depends on the state: when its anchors carry prestress content it invalidates the\n"
           "origin ledgers (explained by `Phasage.ledger_note`).",
           timeline_tension_cables>(),
    method<"cable_thermal($self, cables, dt, alpha)\n--\n\n"
           "Multiply the current unstrained length of each named cable by 1 + alpha times dt (heating slackens,\n"
           "cooling tightens), then re-equilibrate the structure in one coupled increment. Successive events\n"
           "compound on the current length. Cables take thermal action only through this event; the frame's\n"
           "thermal load acts on bars only.",
           timeline_cable_thermal>(),
    method<"splice($self, group)\n--\n\n"
           "Append the events of the `Timeline` `group` as if their methods had been called here, so a timeline\n"
           "built with groups is identical to the flat one. Splicing a timeline into itself is refused.",
           splice>(),
    method_noargs<"event_count($self)\n--\n\nThe number of events appended so far.", event_count>(),
    {nullptr, nullptr, 0, nullptr},
};

// Puts the spec together in a function, so that the static in `PyTimeline::py_type` can be
// initialised by a single expression and is complete before it is used.
ClassSpec make_timeline_spec() {
  ClassSpec s = class_spec<PyTimeline>("builtins.Timeline", kTimelineDoc.s);
  // Stores the address of the table and does not copy its rows, so the table must live as long as
  // the class; its namespace scope provides that.
  s.methods = timeline_methods;
  // The constructor wrapper takes the class text as a template argument beside `timeline_new`. The
  // signature at the head of that text is empty, in keeping with a factory that reads no
  // arguments.
  s.tp_new = new_tramp<PyTimeline, kTimelineDoc, timeline_new>;
  return s;
}

}  // namespace

// Spells out with a slot and a spec what the other classes of this folder get from `class_object`.
// Code that needs the Python class should go through this function, so that it works with the one
// slot held here.
PyTypeObject* PyTimeline::py_type() {
  // Static, so the slot keeps its content between calls. A plain local would start empty each time
  // and could not stand for one lasting class, on which instance checks depend.
  static ClassSlot slot;
  // Initialised on the first call only, and C++ makes that initialisation safe when threads arrive
  // together. Because it happens inside the function and not at program load, it does not depend
  // on the order in which source files set up their globals.
  static ClassSpec spec = make_timeline_spec();
  // The spec is passed on every call, also after the first, so it has to remain valid for the life
  // of the program; hence it is static like the slot.
  return slot.get(spec);
}

}  // namespace vantelorix
