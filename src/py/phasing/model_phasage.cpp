// Model.solve_phasage: the kernel word, the run without the interpreter lock
// (taken back between events to look for a pending signal: Ctrl-C stops the
// run with KeyboardInterrupt, model and timeline unchanged), and its Phasage.
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/phasing/concrete.hpp"
#include "py/model/parsers.hpp"
#include "py/phasing/phasage.hpp"
#include "py/phasing/phasing_options.hpp"
#include "py/phasing/timeline.hpp"
#include "py/binding/unlocked.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;

namespace {

ph::CreepKernel parse_kernel(const std::string& word, const vlx_model::creep::TimeDependentConcrete& law) {
  const std::string w = ascii_lower(word);
  if (w == "one_shot" || w == "oneshot") return ph::CreepKernel::one_shot();
  if (w == "volterra") return ph::CreepKernel::volterra();
  if (w == "kelvin_chain" || w == "kelvin") {
    auto kernel = ph::CreepKernel::kelvin_chain_for(law);
    if (!kernel) raise_value_error(vlx_text::format("kelvin_chain kernel fit failed: {}", kernel.error().message()));
    return std::move(kernel).value();
  }
  raise_value_error(
      vlx_text::format("unknown creep kernel '{}' (expected one_shot / volterra / kelvin_chain)", w));
}

}  // namespace

PyObject* model_solve_phasage(const PyModel& self, Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const double t0 = a.get<double>(1);
  auto timeline = extract_timeline_argument(a, 2);
  const std::string kernel_word = options_from(a, phasing_options::phasage_kernel).kernel;
  ph::CreepKernel kernel = parse_kernel(kernel_word, concrete->law);

  const vlx_model::Model& model = self.model;
  std::optional<vlx_base::Result<ph::PhasageResult, ph::PhasingError>> result;
  // An interrupted run leaves `result` empty; without_gil then raises.
  vlx_py::without_gil([&](vlx_base::StopCheck& stop) {
    auto run = ph::PhasageRun::make(model, concrete->law, std::move(kernel), t0);
    if (!run) {
      result.emplace(vlx_base::Err{std::move(run).error()});
    } else {
      auto r = run->run(timeline->events, stop);
      if (!r) result.emplace(vlx_base::Err{std::move(r).error()});
      else if (!run->was_interrupted()) result.emplace(std::move(run).value().into_result());
    }
  });
  if (!*result) raise_value_error(vlx_text::format("phasage failed: {}", result->error().message()));
  return wrap(phasage_to_py(model, std::move(*result).value()));
}

}  // namespace vantelorix
