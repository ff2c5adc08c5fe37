// Model.model_fingerprint and Model.tangent_of_case.
#include "py/statics/model_tangent.hpp"

#include "analysis/tangent/fingerprint.hpp"
#include "py/binding/error.hpp"
#include "py/statics/results.hpp"
#include "py/statics/tangent_state.hpp"
#include "text/format.hpp"

namespace vantelorix {

// Gives Python the model's fingerprint as an unsigned 64-bit integer and the saved tangent of one
// solved case. Both only read the model.
PyObject* model_model_fingerprint(const PyModel& self) {
  return vlx_py::py_u64(vlx_analysis::tangent::model_fingerprint(self.model));
}

PyObject* model_tangent_of_case(const PyModel& self, vlx_py::Args& a) {
  auto results = extract_results_argument(a, 0);
  const uint64_t case_index = a.get<vlx_py::CaseIndex>(1).value;
  auto t = vlx_analysis::tangent::TangentState::of_static_case(self.model, results->results, case_index);
  // A refused snapshot arrives as an error value; the raise does not return, so `t` holds a state
  // below and can be moved out.
  if (!t) vlx_py::raise_value_error(vlx_text::format("tangent snapshot failed: {}", t.error().message()));
  return vlx_py::wrap(PyTangentState{std::move(t).value()});
}

}  // namespace vantelorix
