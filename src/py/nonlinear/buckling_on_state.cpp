// Buckling about a saved state: the tangent's provenance is checked by the
// engine; the additional loads come whole from one PhaseLoads object.  The
// analysis runs without the interpreter lock and stops on Ctrl-C.
#include "py/nonlinear/buckling_on_state.hpp"

#include "analysis/stability/buckling.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/memory_error.hpp"
#include "py/phasing/phase_loads.hpp"
#include "py/nonlinear/stability.hpp"
#include "py/statics/tangent_state.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;

namespace {

vlx_base::Result<std::vector<vlx_analysis::stability::BucklingMode>, vlx_analysis::AnalysisError> on_state(
    const PyModel& self, Args& a) {
  auto tangent = extract_tangent_argument(a, 0);
  auto loads = a.instance<PyPhaseLoads>(1);
  const vlx_model::Model& model = self.model;
  const auto& t = tangent->tangent;
  const auto& add = loads->loads;
  return raising_memory_error([&] {
    return without_gil([&](vlx_base::StopCheck& stop) {
      return vlx_analysis::stability::buckling_on_state(model, t, add, stop);
    });
  });
}

}  // namespace

PyObject* model_buckling_on_state(const PyModel& self, Args& a) {
  auto r = on_state(self, a);
  if (!r) raise_value_error(vlx_text::format("on-state buckling failed: {}", r.error().message()));
  std::vector<double> lambdas;
  for (const auto& m : r.value()) lambdas.push_back(m.lambda);
  return py_f64_list(lambdas);
}

PyObject* model_buckling_modes_on_state(const PyModel& self, Args& a) {
  auto r = on_state(self, a);
  if (!r) raise_value_error(r.error().message());
  return py_list(r.value(), [](const vlx_analysis::stability::BucklingMode& m) { return wrap(PyBucklingMode{m}); });
}

}  // namespace vantelorix
