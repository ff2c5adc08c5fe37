// Cable Timeline methods.  Arguments are converted in signature order, then
// the order kinds are read in list order; only then is the one event
// appended.
#include "py/phasing/timeline_cables.hpp"

#include "py/binding/error.hpp"
#include "text/format.hpp"

namespace vantelorix {
namespace {

// One tension order as given: (cable, kind word, value), a tuple proper.
struct RawOrder {
  int64_t cable = 0;
  std::string kind;
  double value = 0.0;
};

}  // namespace
}  // namespace vantelorix

namespace vlx_py {
// This specialization has to be declared ahead of timeline_tension_cables, whose list conversion
// relies on it.
template <>
struct Conv<vantelorix::RawOrder> {
  static vantelorix::RawOrder from(PyObject* o) {
    // Tuple subclasses such as named tuples pass, but a list of three items is refused. Both
    // checks must come before the reads below, because PyTuple_GET_SIZE and PyTuple_GET_ITEM check
    // neither type nor bounds.
    if (!PyTuple_Check(o)) raise_type_error("'" + type_name(o) + "' object cannot be converted to 'PyTuple'");
    const size_t n = static_cast<size_t>(PyTuple_GET_SIZE(o));
    if (n != 3) raise_type_error("expected tuple of length 3, but got tuple of length " + std::to_string(n));
    vantelorix::RawOrder r;
    r.cable = to_i64(PyTuple_GET_ITEM(o, 0));
    r.kind = to_text(PyTuple_GET_ITEM(o, 1));
    r.value = to_f64(PyTuple_GET_ITEM(o, 2));
    return r;
  }
};
}  // namespace vlx_py

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;
namespace ev = vlx_analysis::phasing::events;

namespace {

// Matches kind words exactly, case included. Only the two end tensions set `end`: (7, "t2", 350.0)
// becomes EndTension with end 1, while "h" and "l0" leave it at its default.
ph::TensionOrder parse_order(const RawOrder& r) {
  ph::TensionOrder o;
  o.cable = r.cable;
  o.value = r.value;
  if (r.kind == "h") {
    o.kind = ph::TensionOrderKind::Horizontal;
  } else if (r.kind == "t1" || r.kind == "t2") {
    o.kind = ph::TensionOrderKind::EndTension;
    o.end = r.kind == "t1" ? 0 : 1;
  } else if (r.kind == "l0") {
    o.kind = ph::TensionOrderKind::UnstrainedLength;
  } else {
    raise_value_error(
        vlx_text::format("unknown tension order kind '{}' (expected 'l0', 'h', 't1' or 't2')", r.kind));
  }
  return o;
}

}  // namespace

PyObject* timeline_activate_cables(PyTimeline& self, Args& a) {
  auto cables = a.get<std::vector<int64_t>>(0);
  self.events.push_back(ev::ActivateCables{std::move(cables)});
  return py_none();
}

PyObject* timeline_tension_cables(PyTimeline& self, Args& a) {
  // The whole list is converted before any kind word is looked at, so [(1, "x", 2.0), (3, "h")]
  // fails on the length of its second tuple, not on "x".
  const auto raw = a.get<std::vector<RawOrder>>(0);
  std::vector<ph::TensionOrder> orders;
  orders.reserve(raw.size());
  // Orders keep the list order, and repeated cables are not merged. An unknown kind raises here,
  // while the event list is still untouched.
  for (const auto& r : raw) orders.push_back(parse_order(r));
  self.events.push_back(ev::TensionCables{std::move(orders)});
  return py_none();
}

PyObject* timeline_cable_thermal(PyTimeline& self, Args& a) {
  auto cables = a.get<std::vector<int64_t>>(0);
  const double dt = a.get<double>(1);
  const double alpha = a.get<double>(2);
  // One dt and one alpha serve the whole cable list, and neither is range-checked here.
  self.events.push_back(ev::CableThermal{std::move(cables), dt, alpha});
  return py_none();
}

}  // namespace vantelorix
