// The outer loop of the suspension-span driver: stage 1 with a correction,
// the statics with its lengths, and a Newton update of the correction on
// the deviations from the first profile.
#include "analysis/form_finding/uelm.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <Eigen/Dense>

namespace vlx_analysis::form_finding {

using vlx_base::Err;
using vlx_base::Result;
using E = FormFindingError;
namespace cs = cable_static;

namespace {

// The correction as one vector x: the elevation corrections with the
// virtual sag in the sag node's place, then the virtual abscissa.
std::vector<double> as_vector(const UelmCorrection& c, size_t sag_node) {
  std::vector<double> x = c.dz;
  x[sag_node] = c.sag;
  x.push_back(c.sag_x);
  return x;
}

UelmCorrection from_vector(const std::vector<double>& x, size_t sag_node) {
  UelmCorrection c{std::vector<double>(x.begin(), x.end() - 1), x[sag_node], x.back()};
  c.dz[sag_node] = 0.0;
  return c;
}

// The inverse of the unit-gain update (the sag rises with its node's
// deviation, every other entry falls by its own), by rows.
Eigen::MatrixXd unit_gain(size_t m, size_t sag_node) {
  Eigen::MatrixXd g = Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
  g(static_cast<Eigen::Index>(sag_node), static_cast<Eigen::Index>(sag_node)) = -1.0;
  return g;
}

Eigen::VectorXd to_eigen(const std::vector<double>& v) {
  return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Broyden's update of the inverse Jacobian G after the step dx moved the
// deviations by dd: G += (dx - G dd) dx^T G / (dx^T G dd).  A degenerate
// denominator leaves G as it is.
void broyden_update(Eigen::MatrixXd& g, const Eigen::VectorXd& dx, const Eigen::VectorXd& dd) {
  const Eigen::VectorXd gdd = g * dd;
  const double den = dx.dot(gdd);
  if (!std::isfinite(den) || !(std::abs(den) > 1e-12 * dx.norm() * gdd.norm())) return;
  const Eigen::RowVectorXd xg = dx.transpose() * g;
  g += ((dx - gdd) / den) * xg;
}

struct Pass {
  UelmStage1 s1;
  cs::CableStaticResults state;
  std::vector<double> dev;
};

}  // namespace

Result<UelmResults, FormFindingError> solve_uelm(const vlx_model::Model& model, const UelmSpan& span,
                                                 const UelmMap& map, const FormFindingOptions& options,
                                                 vlx_base::StopCheck& stop) {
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
  // The statics is solved to a tenth of the deviation tolerance, no tighter:
  // a relative residual tau moves the cable nodes by about tau times the
  // span, and stiff cables with weight carry catenary forces whose rounding
  // lies above 1e-12 of the tension, which a tighter residual never reaches.
  cs::CableStaticOptions inner = options.inner;
  inner.tol_rel = std::max(inner.tol_rel, options.tol_dev_rel / 10.0);

  auto first = stage1_with(span, std::nullopt, options.inner.catenary);
  if (!first) return Err{std::move(first).error()};
  const std::vector<double> target_z = first->node_z;
  const double sag_x = span.hanger_x[span.sag_node];

  // Stage 1 with a correction, the statics with its lengths, the deviations.
  auto run = [&](const UelmCorrection& corr) -> Result<Pass, FormFindingError> {
    if (stop.requested()) return Err{E::interrupted()};
    auto s1 = stage1_with(span, corr, options.inner.catenary);
    if (!s1) return Err{std::move(s1).error()};
    for (size_t j = 0; j <= n; ++j) working.cable_elements[segment_pos[j]].l0 = s1->segment_l0[j];
    auto st = cs::solve_cable_static_impl(working, inner, nullptr, stop);
    if (!st) return Err{E::equilibrium(std::move(st).error())};
    const auto& u = st->results.cases.front().u_full;
    std::vector<double> dev(n + 1);
    for (size_t i = 0; i < n; ++i) dev[i] = working.nodes[node_pos[i]].pos.z + u[6 * node_pos[i] + 2] - target_z[i];
    const size_t ps = node_pos[span.sag_node];
    dev[n] = working.nodes[ps].pos.x + u[6 * ps] - sag_x;
    return Pass{std::move(s1).value(), std::move(st).value(), std::move(dev)};
  };

  // The deviations hardly follow the stage-1 elevations of the nodes other
  // than the sag node (the lengths they set mostly move those nodes along
  // the span), so a unit-gain update crawls.  The correction takes Newton
  // steps instead: the Jacobian of the deviations in the correction by
  // forward differences, then Broyden's secant updates while each pass at
  // least halves the largest deviation, and differences again when one
  // does not.
  UelmCorrection corr{std::vector<double>(n, 0.0), span.sag, sag_x};
  const size_t m = n + 1;
  const double h = 1e-6 * scale;
  Eigen::MatrixXd g;
  Eigen::VectorXd x_step, dev_prev;
  double d_prev = 0.0;
  std::vector<double> trace;

  for (uint64_t passes = 0;; ++passes) {
    auto pass = run(corr);
    if (!pass) return Err{std::move(pass).error()};
    const double d = max_abs_deviation(pass->dev);
    trace.push_back(d);
    if (d <= tol) {
      UelmResults out;
      out.segment_l0 = std::move(pass->s1.segment_l0);
      out.target_z = target_z;
      out.deviations = std::move(pass->dev);
      out.deviation_trace = std::move(trace);
      out.state = std::move(pass->state);
      out.h = pass->s1.h;
      out.sag_x = sag_x;
      out.max_deviation = d;
      out.span_scale = scale;
      out.passes = passes;
      return out;
    }
    if (passes == options.max_iterations)
      return Err{E::no_convergence(options.max_iterations, d, tol, std::move(trace))};

    const Eigen::VectorXd dev = to_eigen(pass->dev);
    const std::vector<double> x = as_vector(corr, span.sag_node);
    if (g.size() == 0 || !(d <= 0.5 * d_prev)) {
      Eigen::MatrixXd jac(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
      for (size_t j = 0; j < m; ++j) {
        std::vector<double> xj = x;
        xj[j] += h;
        auto probe = run(from_vector(xj, span.sag_node));
        if (!probe) return Err{std::move(probe).error()};
        jac.col(static_cast<Eigen::Index>(j)) = (to_eigen(probe->dev) - dev) / h;
      }
      Eigen::FullPivLU<Eigen::MatrixXd> lu(jac);
      g = lu.isInvertible() && jac.allFinite() ? Eigen::MatrixXd(lu.inverse()) : unit_gain(m, span.sag_node);
    } else {
      broyden_update(g, x_step, dev - dev_prev);
    }
    x_step = -(g * dev);
    std::vector<double> next = x;
    for (size_t i = 0; i < m; ++i) next[i] += x_step[static_cast<Eigen::Index>(i)];
    corr = from_vector(next, span.sag_node);
    dev_prev = dev;
    d_prev = d;
  }
}

}  // namespace vlx_analysis::form_finding
