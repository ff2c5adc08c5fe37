// Class objects and methods of `KelvinChain` and `KelvinState`.  Neither has
// a constructor: chains come from the fits, states from `KelvinChain.state`.
#include "py/phasing/kelvin_chain.hpp"

#include <vector>

#include "py/binding/class_builder.hpp"
#include "py/binding/error.hpp"
#include "py/phasing/concrete.hpp"

namespace vantelorix {

using namespace vlx_py;
namespace hd = vlx_model::hereditary;

namespace {

PyObject* chain_result(vlx_base::Result<hd::KelvinChain, hd::HereditaryError> fitted) {
  if (!fitted) verr(fitted.error());
  return wrap(PyKelvinChain{std::move(*fitted)});
}

PyObject* fit(Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  hd::KelvinFitOptions options;
  options.ages = a.get<std::vector<double>>(1);
  options.taus = a.get<std::vector<double>>(2);
  options.durations = a.get<std::vector<double>>(3);
  return chain_result(hd::KelvinChain::fit(concrete->law, options));
}

PyObject* fit_default(Args& a) {
  auto concrete = extract_concrete_argument(a, 0);
  return chain_result(hd::KelvinChain::fit_default(concrete->law));
}

PyObject* taus(const PyKelvinChain& self) { return py_f64_list(self.chain.taus); }

PyObject* coeffs_at(const PyKelvinChain& self, Args& a) {
  const double t0 = a.get<double>(0);
  auto row = self.chain.coeffs_at(t0);
  if (!row) verr(row.error());
  return py_f64_list(*row);
}

PyObject* state(const PyKelvinChain& self) { return wrap(PyKelvinState{self.chain.state()}); }

PyMethodDef chain_methods[] = {
    static_method<"fit(concrete, ages, taus, durations)\n--\n\n"
                  "Fit a chain to a `Concrete` on explicit grids (days): the loading `ages`, the retardation times\n"
                  "`taus` and the sample `durations` after loading, each non-empty, strictly ascending and positive.\n"
                  "Raises `ValueError` when a grid is malformed or no non-negative series fits.",
                  fit>(),
    static_method<"fit_default(concrete)\n--\n\n"
                  "Fit a chain to a `Concrete` on the production grids: 12 loading ages from 1 to 3650 days, 15\n"
                  "half-decade retardation times from 0.01 to 100000 days and 64 log-spaced durations from 0.01\n"
                  "to 30000 days (the rows the \"kelvin_chain\" creep kernel reads at those ages; the kernel\n"
                  "carries the chain on to younger and older concrete, see `Model.solve_phasage`).",
                  fit_default>(),
    method_noargs<"taus($self)\n--\n\nThe retardation times (days), a copy.", taus>(),
    method<"coeffs_at($self, t0)\n--\n\n"
           "The per-unit chain coefficients for a load applied at age `t0` (days): the first or last fitted\n"
           "row outside the fitted ages, interpolated linearly in ln(age) between them.",
           coeffs_at>(),
    method_noargs<"state($self)\n--\n\nA fresh rate-type state of this chain, every unit at rest.", state>(),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* advance(PyKelvinState& self, Args& a) {
  const double dt = a.get<double>(0);
  self.state.advance(dt);
  return py_none();
}

PyObject* add_stress(PyKelvinState& self, Args& a) {
  const auto coeffs = a.get<std::vector<double>>(0);
  const double dsigma = a.get<double>(1);
  self.state.add_stress(coeffs, dsigma);
  return py_none();
}

PyObject* creep(const PyKelvinState& self) { return py_f64(self.state.creep()); }

PyMethodDef state_methods[] = {
    method<"advance($self, dt)\n--\n\n"
           "Advance the internal variables by `dt` days (exact for the stresses applied so far); nothing\n"
           "happens when dt <= 0.",
           advance>(),
    method<"add_stress($self, coeffs, dsigma)\n--\n\n"
           "Apply a stress increment `dsigma` at the chain coefficients `coeffs` of the current age\n"
           "(normally `coeffs_at` of that age). It shows in `creep` after the next `advance`.",
           add_stress>(),
    method_noargs<"creep($self)\n--\n\nThe accumulated creep strain: the sum of the units' creep.", creep>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* PyKelvinChain::py_type() {
  return class_object<PyKelvinChain>(
      {.name = "builtins.KelvinChain",
       .doc = "A fitted Kelvin (rate-type) creep chain (`vantelorix.KelvinChain`), the production hereditary\n"
              "integrator: phi(t, t0) ~ sum of a_i(t0) (1 - exp(-(t - t0) / tau_i)) on fixed retardation times\n"
              "with non-negative coefficients. Build it with `KelvinChain.fit(concrete, ...)` or\n"
              "`KelvinChain.fit_default(concrete)`.",
       .methods = chain_methods});
}

PyTypeObject* PyKelvinState::py_type() {
  return class_object<PyKelvinState>(
      {.name = "builtins.KelvinState",
       .doc = "The evolving rate-type creep state of a Kelvin chain (`vantelorix.KelvinState`): one internal\n"
              "variable per retardation time. Made by `KelvinChain.state()`.",
       .methods = state_methods});
}

}  // namespace vantelorix
