// Model.solve: runs the static pipeline on the model record without the
// interpreter lock and moves the results into a new Results object that keeps
// no tie to the model.
#include "py/statics/model_solve.hpp"

#include "analysis/statics/static_pipeline.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/error.hpp"
#include "py/binding/unlocked.hpp"
#include "py/statics/results.hpp"
#include "text/format.hpp"

namespace vantelorix {

PyObject* model_solve(const PyModel& self) {
  auto r = vlx_py::without_gil(
      [&](vlx_base::StopCheck& stop) { return vlx_analysis::statics::solve_static(self.model, stop); });
  if (!r) vlx_py::raise_value_error(vlx_text::format("analysis failed: {}", r.error().message()));
  return vlx_py::wrap(PyResults{std::move(r).value(), vlx_model::mesh_digest(self.model), {}});
}

}  // namespace vantelorix
