// The camber fixed point.
#include "analysis/suspension/deck_camber.hpp"

#include <cmath>
#include <unordered_set>

#include "analysis/form_finding/initial_state.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/dof_map.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::suspension {

using vlx_base::Err;
using vlx_base::Result;
using E = SuspensionError;

Result<CamberResults, SuspensionError> solve_deck_camber(const vlx_model::Model& model,
                                                         const std::vector<CamberTarget>& targets,
                                                         const CamberOptions& options,
                                                         vlx_base::StopCheck& stop) {
  if (options.max_iterations == 0) return Err{E::bad_options("max_iterations must be >= 1")};
  if (!std::isfinite(options.tol_dev_rel) || !(options.tol_dev_rel > 0.0))
    return Err{E::bad_options("tol_dev_rel must be finite and > 0")};
  if (targets.empty()) return Err{E::no_camber_target()};
  {
    std::unordered_set<int64_t> seen;
    for (size_t i = 0; i < targets.size(); ++i) {
      if (!seen.insert(targets[i].first).second) return Err{E::duplicate_camber_node(i)};
      if (!std::isfinite(targets[i].second)) return Err{E::bad_options("target value must be finite")};
    }
  }
  if (model.load_cases.size() != 1) return Err{E::case_count(model.load_cases.size())};
  auto index = vlx_model::validate(model);
  if (!index) return Err{E::consumer(AnalysisError(std::move(index).error()))};
  auto map = vlx_assembly::DofMap::build(model, *index);
  if (!map) return Err{E::consumer(AnalysisError(std::move(map).error()))};
  std::vector<size_t> pos;
  pos.reserve(targets.size());
  for (const auto& [node, z] : targets) {
    const auto p = vlx_model::lookup(index->nodes, node);
    if (!p) return Err{E::missing_node(node)};
    if (!map->is_free(6 * *p + 2)) return Err{E::blocked_target(node)};
    pos.push_back(*p);
  }

  const double scale = form_finding::span_scale(model);
  const double tol = options.tol_dev_rel * scale;
  const size_t n = targets.size();
  std::vector<double> z0(n), camber(n, 0.0), dev(n);
  for (size_t k = 0; k < n; ++k) z0[k] = model.nodes[pos[k]].pos.z;
  vlx_model::Model copy = model.clone();
  const bool cables = !copy.cable_elements.empty();
  std::vector<double> trace;

  for (uint64_t pass = 0;; ++pass) {
    if (stop.requested()) return Err{E::interrupted()};
    for (size_t k = 0; k < n; ++k) copy.nodes[pos[k]].pos.z = z0[k] + camber[k];
    CamberState state;
    if (cables) {
      auto st = cable_static::solve_cable_static_impl(copy, options.inner, nullptr, stop);
      if (!st) return Err{E::dead_load_failed(pass, std::move(st).error())};
      state = std::move(st).value();
    } else {
      auto st = solve_static(copy);
      if (!st) return Err{E::frame_solve_failed(pass, std::move(st).error())};
      state = std::move(st).value();
    }
    const StaticResults& frame = cables ? std::get<0>(state).results : std::get<1>(state);
    const auto& u = frame.cases.front().u_full;
    for (size_t k = 0; k < n; ++k) dev[k] = copy.nodes[pos[k]].pos.z + u[6 * pos[k] + 2] - targets[k].second;
    const double d = form_finding::max_abs_deviation(dev);
    trace.push_back(d);
    if (d <= tol) {
      CamberResults out;
      out.state = std::move(state);
      out.camber = std::move(camber);
      out.deviations = std::move(dev);
      out.deviation_trace = std::move(trace);
      out.max_deviation = d;
      out.span_scale = scale;
      out.passes = pass;
      return out;
    }
    if (pass == options.max_iterations) return Err{E::not_converged(options.max_iterations, d, tol, std::move(trace))};
    for (size_t k = 0; k < n; ++k) camber[k] -= dev[k];
  }
}

}  // namespace vlx_analysis::suspension
