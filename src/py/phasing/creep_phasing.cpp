#include "py/phasing/creep_phasing.hpp"

#include "analysis/statics/combinations.hpp"
#include "analysis/phasing/creep_phasing.hpp"
#include "model/mesh_digest.hpp"
#include "py/binding/error.hpp"
#include "py/binding/options.hpp"
#include "py/binding/unlocked.hpp"
#include "py/phasing/concrete.hpp"
#include "py/phasing/phasing_options.hpp"
#include "py/model/parsers.hpp"
#include "py/statics/results.hpp"
#include "text/format.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace ph = vlx_analysis::phasing;

namespace {

PyObject* to_results(const vlx_model::Model& model,
                     vlx_base::Result<ph::CreepPhasingResult, ph::PhasingError> r) {
  if (!r) raise_value_error(vlx_text::format("creep phasing failed: {}", r.error().message()));
  return wrap(PyResults{vlx_analysis::statics::from_snapshots(model, std::move(r->states)), vlx_model::mesh_digest(model), {}});
}

}  // namespace

PyObject* model_solve_creep_phasing(const PyModel& self, Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const double t0 = a.get<double>(1);
  const auto dates = a.get<std::vector<double>>(2);
  const uint64_t case_index = options_from(a, phasing_options::creep_phasing).case_index.value;
  const vlx_model::Model& model = self.model;
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return ph::solve_creep_phasing(model, concrete->law, dates, case_index, t0, stop);
  });
  return to_results(model, std::move(r));
}

PyObject* model_solve_creep_phasing_auto(const PyModel& self, Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  const double t0 = a.get<double>(1);
  const double t_end = a.get<double>(2);
  const auto dates = options_from(a, phasing_options::creep_phasing_auto);
  const std::string scheme_word = ascii_lower(dates.scheme);
  const double d0 = dates.d0;
  const uint64_t case_index = dates.case_index.value;
  ph::DateScheme scheme;
  if (scheme_word == "construction") scheme = ph::DateScheme::Construction;
  else if (scheme_word == "aging") scheme = ph::DateScheme::Aging;
  else raise_value_error(vlx_text::format("date scheme must be 'construction' or 'aging', got '{}'", scheme_word));
  const vlx_model::Model& model = self.model;
  auto r = without_gil([&](vlx_base::StopCheck& stop) {
    return ph::solve_creep_phasing_auto(model, concrete->law, scheme, case_index, t0, t_end, d0, stop);
  });
  return to_results(model, std::move(r));
}

}  // namespace vantelorix
