// The outer fixed point of the suspension-span driver.
#include "analysis/form_finding/uelm.hpp"

#include <cmath>
#include <unordered_set>

namespace vlx_analysis::form_finding {

using vlx_base::Err;
using vlx_base::Result;
using E = FormFindingError;
namespace cs = cable_static;

Result<UelmResults, FormFindingError> solve_uelm(const vlx_model::Model& model, const UelmSpan& span,
                                                 const UelmMap& map, const FormFindingOptions& options,
                                                 const cs::StopRequest& stop) {
  if (options.max_iterations == 0) return Err{E::bad_options("max_iterations must be >= 1")};
  if (!std::isfinite(options.tol_dev_rel) || !(options.tol_dev_rel > 0.0))
    return Err{E::bad_options("tol_dev_rel must be finite and > 0")};
  const size_t n = span.hanger_x.size();
  if (map.segment_cables.size() != n + 1)
    return Err{E::bad_uelm_layout("segment_cables must have hanger_x.len() + 1 entries")};
  if (map.cable_nodes.size() != n) return Err{E::bad_uelm_layout("cable_nodes must have hanger_x.len() entries")};

  vlx_model::Model working = model.clone();
  std::vector<size_t> segment_pos;
  segment_pos.reserve(n + 1);
  std::unordered_set<size_t> used;
  for (int64_t id : map.segment_cables) {
    size_t p = 0;
    while (p < working.cable_elements.size() && working.cable_elements[p].id != id) ++p;
    if (p == working.cable_elements.size()) return Err{E::missing_cable(id)};
    if (!used.insert(p).second) return Err{E::bad_uelm_layout("duplicate cable id in segment_cables")};
    segment_pos.push_back(p);
  }
  std::vector<size_t> node_pos;
  node_pos.reserve(n);
  for (int64_t id : map.cable_nodes) {
    size_t p = 0;
    while (p < working.nodes.size() && working.nodes[p].id != id) ++p;
    if (p == working.nodes.size()) return Err{E::missing_target_node(id)};
    if (working.nodes[p].pos.y != 0.0)
      return Err{E::bad_uelm_layout(
          "UELM span must lie in the global X-Z plane (y = 0); use solve_initial_state for spatial problems")};
    node_pos.push_back(p);
  }
  const double scale = span_scale(working);
  const double tol = options.tol_dev_rel * scale;

  auto first = stage1_with(span, std::nullopt, options.inner.catenary);
  if (!first) return Err{std::move(first).error()};
  const std::vector<double> target_z = first->node_z;
  const double sag_x = span.hanger_x[span.sag_node];
  UelmCorrection corr{std::vector<double>(n, 0.0), span.sag, sag_x};
  std::vector<double> trace;

  for (uint64_t passes = 0;; ++passes) {
    if (stop && stop()) return Err{E::interrupted()};
    auto s1 = stage1_with(span, corr, options.inner.catenary);
    if (!s1) return Err{std::move(s1).error()};
    for (size_t j = 0; j <= n; ++j) working.cable_elements[segment_pos[j]].l0 = s1->segment_l0[j];
    auto st = cs::solve_cable_static_impl(working, options.inner, nullptr, stop);
    if (!st) return Err{E::equilibrium(std::move(st).error())};
    const auto& u = st->results.cases.front().u_full;
    std::vector<double> dev(n + 1);
    for (size_t i = 0; i < n; ++i) dev[i] = working.nodes[node_pos[i]].pos.z + u[6 * node_pos[i] + 2] - target_z[i];
    const size_t ps = node_pos[span.sag_node];
    dev[n] = working.nodes[ps].pos.x + u[6 * ps] - sag_x;
    const double d = max_abs_deviation(dev);
    trace.push_back(d);
    if (d <= tol) {
      UelmResults out;
      out.segment_l0 = std::move(s1->segment_l0);
      out.target_z = target_z;
      out.deviations = std::move(dev);
      out.deviation_trace = std::move(trace);
      out.state = std::move(st).value();
      out.h = s1->h;
      out.sag_x = sag_x;
      out.max_deviation = d;
      out.span_scale = scale;
      out.passes = passes;
      return out;
    }
    if (passes == options.max_iterations)
      return Err{E::no_convergence(options.max_iterations, d, tol, std::move(trace))};
    for (size_t i = 0; i < n; ++i) {
      if (i == span.sag_node)
        corr.sag += dev[i];
      else
        corr.dz[i] -= dev[i];
    }
    corr.sag_x -= dev[n];
  }
}

}  // namespace vlx_analysis::form_finding
