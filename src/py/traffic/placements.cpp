// The placement result classes: properties copy out of the record, so a
// returned list belongs to the caller.
#include "py/traffic/placements.hpp"

#include "py/binding/class_builder.hpp"
#include "py/binding/methods.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace tr = vlx_analysis::traffic;

// The order is max first, then min. The per-lane lists, the LM3 vehicle term and the EN residual
// go through here, so swapping the two would silently flip each of them for callers that unpack
// the pair.
PyObject* extremes_to_python(const vlx_analysis::Extremes& e) { return py_tuple(py_f64(e.max), py_f64(e.min)); }

// A load of 9.0 with axles at 0 and 1.2 of 300 each becomes `(9.0, [(0.0, 300.0), (1.2, 300.0)])`.
// A lane without axles gives an empty list as second entry, so the tuple has two entries in either
// case.
PyObject* lane_load_to_python(const tr::LaneLoad& l) {
  // The list is held by a Ref while the rest is built, so it is dropped again if the function is
  // left early.
  Ref axles = checked(py_list(l.axles, [](const std::pair<double, double>& a) {
    return py_tuple(py_f64(a.first), py_f64(a.second));
  }));
  // release() hands the list over to the tuple. Passing the Ref's pointer without releasing it
  // would leave two owners for one reference.
  return py_tuple(py_f64(l.udl), axles.release());
}

// The list keeps the order of the vector, so a list index is the lane index of the record. An
// empty vector gives an empty list.
PyObject* lane_loads_to_python(const std::vector<tr::LaneLoad>& l) { return py_list(l, lane_load_to_python); }

namespace {

PyObject* pairs(const std::vector<vlx_analysis::Extremes>& v) { return py_list(v, extremes_to_python); }
PyObject* counts(const std::vector<uint64_t>& v) { return py_list(v, [](uint64_t k) { return py_u64(k); }); }

// These templates fit a wrapper whose record `p` has the member they read. Each instantiation is a
// plain function on one wrapper class, which lets the tables below pass it to `property` or
// `method_noargs` as a template argument.
template <class R>
PyObject* max_of(const R& s) {
  return py_f64(s.p.max);
}
template <class R>
PyObject* min_of(const R& s) {
  return py_f64(s.p.min);
}
template <class R>
PyObject* weights_of(const R& s) {
  return py_f64_list(s.p.lane_weights);
}
// Used for the governing and LM3 placements. The EN LM1 class reports its lanes through the
// numberings instead.
template <class R>
PyObject* per_lane_of(const R& s) {
  return pairs(s.p.per_lane);
}
// Reads the same two members as `max` and `min`, so `extremes()` agrees with the properties. The
// pair is built here because the record holds max and min directly and not as an Extremes.
template <class R>
PyObject* extremes_of(const R& s) {
  return py_tuple(py_f64(s.p.max), py_f64(s.p.min));
}

PyObject* lm3_vehicle_term(const PyLm3Placement& s) { return extremes_to_python(s.p.vehicle_term); }
PyObject* en_residual(const PyEnLm1Placement& s) { return extremes_to_python(s.p.residual); }
// A result of [1, 2, 0] means lane 1 stands at the first position, lane 2 at the second, and the
// third carries only the un-numbered density. The numberings for max and min are separate vectors
// and can differ.
PyObject* en_max_numbering(const PyEnLm1Placement& s) { return counts(s.p.max_numbering); }
PyObject* en_min_numbering(const PyEnLm1Placement& s) { return counts(s.p.min_numbering); }
PyObject* loads_lanes(const PyEnLm1Loads& s) { return lane_loads_to_python(s.p.lanes); }
// The residual area is a LaneLoad too, so it takes the same `(udl, axles)` form as a lane and
// callers can read both alike.
PyObject* loads_residual(const PyEnLm1Loads& s) { return lane_load_to_python(s.p.residual); }

// The getset tables keep these pointers, so the texts must live as long as the types do; string
// literals do.
constexpr const char* kMaxDoc = "Governing maximum.";
constexpr const char* kMinDoc = "Governing minimum.";
constexpr const char* kWeightsDoc = "The transverse weight used per lane position (given, or 1.0 each).";

// CPython walks such a table until it meets an entry with a null name, so the last row must stay
// last. The descriptors point into the array, which therefore needs static storage.
PyGetSetDef governing_getsets[] = {
    property<PyGoverningPlacement, max_of<PyGoverningPlacement>>("max", kMaxDoc),
    property<PyGoverningPlacement, min_of<PyGoverningPlacement>>("min", kMinDoc),
    property<PyGoverningPlacement, weights_of<PyGoverningPlacement>>("lane_weights", kWeightsDoc),
    property<PyGoverningPlacement, per_lane_of<PyGoverningPlacement>>(
        "per_lane", "Each lane's own `(max, min)` before its transverse weight."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// In a docstring, CPython takes the part before the `--` line as the text signature and the rest
// as the documentation. Changing that marker would lose the signature shown by `inspect`.
PyMethodDef governing_methods[] = {
    method_noargs<"extremes($self)\n--\n\n`(max, min)`.", extremes_of<PyGoverningPlacement>>(),
    {nullptr, nullptr, 0, nullptr},
};

// `vehicle_term` and `per_lane` are values before the transverse weight, while `max` and `min` are
// the governing results, so the lane entries need not add up to them.
PyGetSetDef lm3_getsets[] = {
    property<PyLm3Placement, max_of<PyLm3Placement>>("max", kMaxDoc),
    property<PyLm3Placement, min_of<PyLm3Placement>>("min", kMinDoc),
    property<PyLm3Placement, lm3_vehicle_term>(
        "vehicle_term",
        "`(max, min)` of the VS lane: the vehicle plus the accompanying frequent uniform load outside the\n"
        "exclusion zone, before the lane's transverse weight."),
    property<PyLm3Placement, per_lane_of<PyLm3Placement>>(
        "per_lane", "`(max, min)` per carriageway lane: the vehicle term on the VS lane, the frequent LM1 elsewhere."),
    property<PyLm3Placement, weights_of<PyLm3Placement>>("lane_weights", kWeightsDoc),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyMethodDef lm3_methods[] = {
    method_noargs<"extremes($self)\n--\n\n`(max, min)`.", extremes_of<PyLm3Placement>>(),
    {nullptr, nullptr, 0, nullptr},
};

// `residual` is a breakdown of the totals. Adding it to `max` or `min` again would count the area
// twice.
PyGetSetDef en_getsets[] = {
    property<PyEnLm1Placement, max_of<PyEnLm1Placement>>("max", kMaxDoc),
    property<PyEnLm1Placement, min_of<PyEnLm1Placement>>("min", kMinDoc),
    property<PyEnLm1Placement, en_residual>(
        "residual", "The residual area's contribution `(max, min)`, already included in `max` and `min`."),
    property<PyEnLm1Placement, weights_of<PyEnLm1Placement>>("lane_weights",
                                                             "The transverse weight per notional lane position."),
    property<PyEnLm1Placement, en_max_numbering>(
        "max_numbering",
        "Per notional-lane position, the lane number 1, 2 or 3 placed there for the maximum; 0 where the\n"
        "position carries only the un-numbered lane density."),
    property<PyEnLm1Placement, en_min_numbering>("min_numbering", "The same numbering for the minimum."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyMethodDef en_methods[] = {
    method_noargs<"extremes($self)\n--\n\n`(max, min)`.", extremes_of<PyEnLm1Placement>>(),
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef loads_getsets[] = {
    property<PyEnLm1Loads, loads_lanes>(
        "lanes",
        "One `(udl, axles)` per notional lane: the uniform line load (kN/m) and the tandem `[(offset, load), ...]`\n"
        "(empty where the lane has none)."),
    property<PyEnLm1Loads, loads_residual>(
        "residual", "`(udl, [])` of the residual area (udl 0.0 when the width is a whole number of lanes)."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The spec gives no `tp_new`, unlike Vehicle and Convoy; objects of this class come from methods
// that return a filled record. The designated initializers must follow the declaration order of
// the spec's fields, as C++20 requires.
PyTypeObject* PyGoverningPlacement::py_type() {
  return class_object<PyGoverningPlacement>(
      {.name = "builtins.GoverningPlacement",
       .doc = "The governing traffic placement (`vantelorix.GoverningPlacement`) returned by the worst-placement\n"
              "methods of `InfluenceLine`: the carriageway's governing extremes and each lane's own.",
       .methods = governing_methods,
       .getsets = governing_getsets});
}

PyTypeObject* PyLm3Placement::py_type() {
  return class_object<PyLm3Placement>(
      {.name = "builtins.Lm3Placement",
       .doc = "The governing LM3 placement (`vantelorix.Lm3Placement`): the special vehicle at its worst position\n"
              "on the designated lane plus the accompanying LM1 at its frequent value on the other lanes, with the\n"
              "clearance exclusion around the vehicle.",
       .methods = lm3_methods,
       .getsets = lm3_getsets});
}

PyTypeObject* PyEnLm1Placement::py_type() {
  return class_object<PyEnLm1Placement>(
      {.name = "builtins.EnLm1Placement",
       .doc = "The governing EN LM1 placement on the notional-lane model (`vantelorix.EnLm1Placement`): the most\n"
              "adverse lane numbering and count plus the residual-area loading.",
       .methods = en_methods,
       .getsets = en_getsets});
}

// This class has properties only, so `.methods` is left out of the spec and keeps its default.
PyTypeObject* PyEnLm1Loads::py_type() {
  return class_object<PyEnLm1Loads>(
      {.name = "builtins.EnLm1Loads",
       .doc = "The LM1 loads of the notional lanes (`vantelorix.EnLm1Loads`): one lane load per notional lane\n"
              "(index 0 is lane 1, the heaviest; lanes are numbered by load magnitude, not by transverse position)\n"
              "plus the residual-area load.",
       .getsets = loads_getsets});
}

}  // namespace vantelorix
