// Reinforced-concrete sections from Python: `RcSection` (law, fibres,
// rebars; state, capacity, utilization, verdict, minimum steel),
// `RebarLayout` and its `LayoutProperties`.  Engine failures are raised as
// ValueError with the engine's text.
#pragma once
#include <optional>

#include "py/binding/obj.hpp"
#include "rc/section.hpp"

namespace vantelorix {

struct PyRcSection {
  std::optional<vlx_rc::RcConcreteLaw> law;
  double steel_e = 0.0;
  std::vector<vlx_rc::ConcreteFibre> fibres;
  vlx_rc::RebarLayout rebars;
  // The last capacity searched and the action it was for: checking one
  // action (its utilization, then its verdict) searches once.  Written with
  // the interpreter lock held; every setter clears it.
  struct Memo {
    vlx_rc::Action action, capacity;
  };
  mutable std::optional<Memo> last_capacity;
  static PyTypeObject* py_type();
};

struct PyRebarLayout {
  vlx_rc::RebarLayout layout;
  static PyTypeObject* py_type();
};

struct PyLayoutProperties {
  double total_area = 0.0, centroid_y = 0.0, centroid_z = 0.0;
  uint64_t bar_count = 0;
  static PyTypeObject* py_type();
};

}  // namespace vantelorix
