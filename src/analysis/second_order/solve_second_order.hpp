// Second-order elastic (P-Delta) analysis of one load case: the fixed point
// of [K_e - G(N(u))] u = F, with the geometric stiffness G of the axial
// field N(u) inside the factored tangent.  The tangent's pattern is fixed
// before the loop, so one symbolic LDLT analysis serves every iteration; a
// tangent with a negative pivot (the load is above the critical load of the
// current axial state) ends the run at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/second_order/second_order_error.hpp"
#include "analysis/statics/static_results.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::second_order {

struct SecondOrderResults {
  // One case, flagged non-superposable; its reactions carry the geometric
  // correction, its bar end forces are the elastic ones at the converged u.
  statics::StaticResults results;
  std::vector<std::pair<double, double>> trace;  // (rel_du, rel_res) per iteration
  uint64_t iterations = 0;  // tangent factorisations; 0 when the linear axial field is zero
};

// Case `case_index` (a position) of the model as given; `stop` is asked
// before every iteration.
vlx_base::Result<SecondOrderResults, SecondOrderError> solve_second_order(
    const vlx_model::Model& model, size_t case_index, const SecondOrderOptions& options,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::second_order
