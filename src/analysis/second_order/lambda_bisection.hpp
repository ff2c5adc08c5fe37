// The critical multiplier of a two-state stability problem: the smallest
// lambda > 0 at which K_e - G(N_cte) - lambda G(N_var) stops being positive
// definite, found without an eigen solve by growing a bracket and bisecting
// on the inertia of an LDLT factor (Sylvester's law).
#pragma once
#include <cstddef>
#include <optional>

#include "analysis/second_order/second_order_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::second_order {

// Case positions; without a constant case the result is the first linear
// buckling multiplier of the variable case within lambda_tol_rel.  `stop`
// is asked before every probe.
vlx_base::Result<double, SecondOrderError> buckling_lambda_bisection(
    const vlx_model::Model& model, std::optional<size_t> cte_case, size_t var_case, const SecondOrderOptions& options,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::second_order
