// Small hand-made static results for the result-algebra suites: two nodes
// (ids 10 and 20), two bars (ids 7 and 8) and three superposable cases with
// distinct values in every field.
#pragma once
#include "analysis/statics/static_results.hpp"

namespace vlx_test {

inline vlx_analysis::statics::CaseResult make_case(int64_t id, double seed) {
  vlx_analysis::statics::CaseResult c;
  c.case_id = id;
  for (int k = 0; k < 12; ++k) {
    c.u_full.push_back(seed * (k + 1) - 0.37 * k * k);
    c.reactions.push_back(seed * 3.0 - 1.1 * k);
  }
  for (int b = 0; b < 2; ++b) {
    vlx_analysis::statics::BarForces f;
    f.bar = 7 + b;
    f.length = 4.0 + b;
    f.eiy = 1e6 + b;
    f.eiz = 2e6 + b;
    for (int k = 0; k < 12; ++k) {
      f.f_local[k] = seed * (k - 5.5) + b * 0.75;
      f.d_local[k] = seed * 0.001 * (k + b);
    }
    for (int k = 0; k < 9; ++k) f.span_load[k] = seed * (k % 3);
    c.bar_forces.push_back(f);
  }
  return c;
}

// Cases with ids 1, 2, 3 and seeds 1.0, -2.5, 0.4.
inline vlx_analysis::statics::StaticResults make_results() {
  vlx_analysis::statics::StaticResults r;
  r.node_index = {{10, 0}, {20, 1}};
  r.cases = {make_case(1, 1.0), make_case(2, -2.5), make_case(3, 0.4)};
  return r;
}

}  // namespace vlx_test
