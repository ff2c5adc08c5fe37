// The `Timeline` class: one method per event kind, each appending exactly
// one event after converting its arguments (a failing call appends nothing).
// Only the events a run can apply have their methods here.
#include "py/timeline.hpp"

#include "py/binding/class_builder.hpp"
#include "py/phase_loads.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ev = vlx_analysis::phasing::events;

// Used for arguments only. The methods below receive their own timeline as a mutable `self` and do
// not pass through here.
Borrowed<PyTimeline> extract_timeline_argument(const Args& a, size_t i) { return a.instance<PyTimeline>(i); }

namespace {

using TimelineObj = Obj<PyTimeline>;

// This must stay constexpr because make_spec also passes it as a template argument to the
// constructor trampoline, besides using its text as the class documentation.
constexpr Lit kTimelineDoc =
    "Timeline()\n--\n\n"
    "A construction-phasing timeline (`vantelorix.Timeline`): one method per event kind, the events applied in\n"
    "call order when the timeline is run by `Model.solve_phasage`. Bars and supports are activated and\n"
    "deactivated (a deactivation releases what the removed parts carried onto the remaining structure as one\n"
    "spring-back increment), load increments are given as `PhaseLoads` lists, and `etat` records the\n"
    "accumulated state as one result case. A timeline only describes a sequence: it looks at no model, and a\n"
    "run reads it without changing it.";

PyTimeline timeline_new(Args&) { return PyTimeline{}; }

// Both lists are converted before the push, so a bad `supports` cannot leave an event holding only
// the bars. An omitted argument becomes an empty list, and a call with neither still appends an
// event, which event_count counts. The ids are not checked here, since a timeline knows no model.
PyObject* activate(PyTimeline& self, Args& a) {
  auto bars = a.get_or<std::vector<int64_t>>(0, {});
  auto supports = a.get_or<std::vector<int64_t>>(1, {});
  self.events.push_back(ev::Activate{std::move(bars), std::move(supports)});
  return py_none();
}

PyObject* deactivate(PyTimeline& self, Args& a) {
  auto bars = a.get_or<std::vector<int64_t>>(0, {});
  auto supports = a.get_or<std::vector<int64_t>>(1, {});
  self.events.push_back(ev::Deactivate{std::move(bars), std::move(supports)});
  return py_none();
}

PyObject* charg(PyTimeline& self, Args& a) {
  auto loads = a.instance<PyPhaseLoads>(0);
  // The loads are copied out of the borrowed object, not moved, because the caller's list must
  // stay intact and may be used for further events.
  self.events.push_back(ev::Charg{loads->loads});
  return py_none();
}

PyObject* etat(PyTimeline& self, Args& a) {
  auto label = a.get<std::string>(0);
  self.events.push_back(ev::Etat{std::move(label)});
  return py_none();
}

// The group's events are copied, so the group can be spliced again and later additions to it do
// not reach this timeline. The two must be distinct objects, as the loop reads one vector while it
// appends to the other; this function makes no identity test, and the refusal comes from the read
// borrow conflicting with the mutable `self`.
PyObject* splice(PyTimeline& self, Args& a) {
  auto group = extract_timeline_argument(a, 0);
  auto& events = self.events;
  // The vector grows once, before the first append: with 3 events here and 2 in the group, room
  // for 5 is reserved and the loop never reallocates.
  events.reserve(events.size() + group->events.size());
  for (const auto& e : group->events) events.push_back(e);
  return py_none();
}

PyObject* event_count(const PyTimeline& self) {
  return py_u64(self.events.size());
}

// The text up to the `--` line follows the CPython convention for a signature that `inspect` can
// read, so its layout has to be kept when a docstring is edited. The null entry ends the table.
PyMethodDef timeline_methods[] = {
    method<"activate($self, bars=..., supports=...)\n--\n\n"
           "Activate bars and supports (ids). Bars enter the structure cast stress-free, their creep clock started\n"
           "at the current date; supports enter the structure.",
           activate>(),
    method<"deactivate($self, bars=..., supports=...)\n--\n\n"
           "Deactivate bars and supports (ids). What they carried is released onto the remaining structure as\n"
           "one spring-back increment; a removed support's reactions become zero.",
           deactivate>(),
    method<"charg($self, loads)\n--\n\n"
           "Apply the `PhaseLoads` list `loads` as one sustained load increment on the active structure (the list\n"
           "is copied: later additions to it do not reach this event).",
           charg>(),
    method<"etat($self, label)\n--\n\n"
           "Record the accumulated state under `label` as one result case of the run's `Phasage`.",
           etat>(),
    method<"splice($self, group)\n--\n\n"
           "Append the events of the `Timeline` `group` as if their methods had been called here, so a timeline\n"
           "built with groups is identical to the flat one. Splicing a timeline into itself is refused.",
           splice>(),
    method_noargs<"event_count($self)\n--\n\nThe number of events appended so far.", event_count>(),
    {nullptr, nullptr, 0, nullptr},
};

ClassSpec make_spec() {
  ClassSpec s = class_spec<PyTimeline>("builtins.Timeline", kTimelineDoc.s);
  s.methods = timeline_methods;
  s.tp_new = new_tramp<PyTimeline, kTimelineDoc, timeline_new>;
  return s;
}

}  // namespace

// Both statics are set up on the first call and live until the process ends, so later calls go
// through the same slot and specification.
PyTypeObject* PyTimeline::py_type() {
  static ClassSlot slot;
  static ClassSpec spec = make_spec();
  return slot.get(spec);
}

}  // namespace vantelorix
