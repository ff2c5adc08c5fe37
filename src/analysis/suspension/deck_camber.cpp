// The camber passes: a fixed point for a linear frame, a sensitivity-
// driven (Newton / Broyden) update when cables hold the deck.
#include "analysis/suspension/deck_camber.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include <Eigen/Dense>

#include "analysis/form_finding/initial_state.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/suspension/camber_sensitivity.hpp"
#include "assembly/dof_map.hpp"
#include "model/validate.hpp"

namespace vlx_analysis::suspension {

using vlx_base::Err;
using vlx_base::Result;
using E = SuspensionError;

namespace {

// A camber target whose deformed elevation moves by at most this fraction
// of a camber anywhere (the norm of its sensitivity row) is held by the
// cables; a free deck node moves one for one with its own camber.
constexpr double kHeldSensitivity = 0.1;

// One dead-load solve at a camber: the state and the signed deviations.
struct Pass {
  CamberState state;
  std::vector<double> dev;
  double max = 0.0;
};

}  // namespace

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
  std::vector<double> z0(n), camber(n, 0.0);
  for (size_t k = 0; k < n; ++k) z0[k] = model.nodes[pos[k]].pos.z;
  vlx_model::Model copy = model.clone();
  const bool cables = !copy.cable_elements.empty();
  // Every pass re-solves from zero displacements, so the result never
  // depends on the path the passes took.
  cable_static::CableStaticOptions inner = options.inner;

  auto run = [&](uint64_t pass, const std::vector<double>& c) -> Result<Pass, SuspensionError> {
    if (stop.requested()) return Err{E::interrupted()};
    for (size_t k = 0; k < n; ++k) copy.nodes[pos[k]].pos.z = z0[k] + c[k];
    Pass out;
    if (cables) {
      auto st = cable_static::solve_cable_static_impl(copy, inner, nullptr, stop);
      if (!st) return Err{E::dead_load_failed(pass, std::move(st).error())};
      out.state = std::move(st).value();
    } else {
      auto st = statics::solve_static(copy);
      if (!st) return Err{E::frame_solve_failed(pass, std::move(st).error())};
      out.state = std::move(st).value();
    }
    const statics::StaticResults& frame = cables ? std::get<0>(out.state).results : std::get<1>(out.state);
    const auto& u = frame.cases.front().u_full;
    out.dev.resize(n);
    std::vector<double> terms(n);
    for (size_t k = 0; k < n; ++k) {
      const double z = copy.nodes[pos[k]].pos.z, d = u[6 * pos[k] + 2];
      out.dev[k] = z + d - targets[k].second;
      terms[k] = std::fabs(z) + std::fabs(d) + std::fabs(targets[k].second);
    }
    out.max = form_finding::max_abs_deviation(out.dev, terms);
    return out;
  };
  auto done = [&](Pass&& p, std::vector<double>&& c, std::vector<double>&& trace, uint64_t passes) {
    CamberResults out;
    out.state = std::move(p.state);
    out.camber = std::move(c);
    out.deviations = std::move(p.dev);
    out.deviation_trace = std::move(trace);
    out.max_deviation = p.max;
    out.span_scale = scale;
    out.passes = passes;
    return out;
  };

  auto first = run(0, camber);
  if (!first) return Err{std::move(first).error()};
  Pass cur = std::move(first).value();
  std::vector<double> trace{cur.max};
  if (cur.max <= tol) return done(std::move(cur), std::move(camber), std::move(trace), 0);

  if (!cables) {
    // The frame is linear: a camber moves its node one for one, and the
    // fixed point with unit gain is the Newton step.
    for (uint64_t pass = 1;; ++pass) {
      if (pass > options.max_iterations)
        return Err{E::not_converged(options.max_iterations, cur.max, tol, std::move(trace))};
      for (size_t k = 0; k < n; ++k) camber[k] -= cur.dev[k];
      auto next = run(pass, camber);
      if (!next) return Err{std::move(next).error()};
      cur = std::move(next).value();
      trace.push_back(cur.max);
      if (cur.max <= tol) return done(std::move(cur), std::move(camber), std::move(trace), pass);
    }
  }

  // With cables the gain is the sensitivity J of the deformed elevations to
  // the camber, taken from the coupled tangent of the current state and
  // refined by Broyden updates from each pass.  A pass is accepted when it
  // lowers the Euclidean norm of the deviations; otherwise it is retried,
  // first with the sensitivity taken afresh from the tangent, then along
  // the same step cut back by a quadratic model of that norm (between a
  // tenth and a half of the last fraction; a quarter after a failed solve).
  // Each new step starts at twice the fraction the last accepted one took.
  auto sensitivity = [&](const Pass& p) -> Result<Eigen::MatrixXd, SuspensionError> {
    for (size_t k = 0; k < n; ++k) copy.nodes[pos[k]].pos.z = z0[k] + camber[k];  // p's geometry
    auto j = camber_sensitivity(copy, std::get<0>(p.state).results, pos, inner.catenary, stop);
    if (!j) return Err{E::consumer(std::move(j).error())};
    if (!*j) return Err{E::interrupted()};
    return Eigen::MatrixXd(Eigen::Map<const Eigen::MatrixXd>((*j)->data(), static_cast<Eigen::Index>(n),
                                                             static_cast<Eigen::Index>(n)));
  };
  const auto norm2 = [](const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return s;
  };
  // A failure to converge with some targets all but insensitive to the
  // camber has one cause worth naming: cables hold those nodes, and their
  // lengths, not the camber, set where the nodes sit.
  auto no_convergence = [&](uint64_t passes, const Eigen::MatrixXd& j) -> SuspensionError {
    std::vector<int64_t> held;
    double largest = 0.0;
    for (size_t k = 0; k < n; ++k) {
      // Row k: how target k answers a camber anywhere.
      const double c = j.row(static_cast<Eigen::Index>(k)).norm();
      if (!(c <= kHeldSensitivity)) continue;
      held.push_back(targets[k].first);
      largest = std::max(largest, c);
    }
    if (!held.empty()) return E::held_by_stays(std::move(held), largest, passes);
    return E::not_converged(passes, cur.max, tol, std::move(trace));
  };
  auto j0 = sensitivity(cur);
  if (!j0) return Err{std::move(j0).error()};
  Eigen::MatrixXd jac = std::move(j0).value();
  bool fresh = true;  // jac is the tangent's, at the current state
  constexpr uint64_t kMaxCuts = 8;
  uint64_t cuts = 0;
  double lambda = 1.0;
  // Where full steps overshoot, the next step starts at twice the fraction
  // the last accepted one needed.
  double reach = 1.0;
  Eigen::VectorXd step;
  std::optional<SuspensionError> failed;  // the statics failure of the last pass, if it failed
  for (uint64_t pass = 1;; ++pass) {
    if (pass > options.max_iterations) {
      // A geometry the passes made invalid is reported as it is.
      if (failed) return Err{std::move(*failed)};
      if (!fresh) {
        auto j = sensitivity(cur);
        if (!j) return Err{std::move(j).error()};
        jac = std::move(j).value();
      }
      return Err{no_convergence(options.max_iterations, jac)};
    }
    const Eigen::Map<const Eigen::VectorXd> d(cur.dev.data(), static_cast<Eigen::Index>(n));
    if (cuts == 0) {
      step = jac.partialPivLu().solve(-d);
      if (!step.allFinite()) step = -d;  // a singular sensitivity: the unit gain
      lambda = reach;
    }
    std::vector<double> trial_camber(n);
    for (size_t k = 0; k < n; ++k) trial_camber[k] = camber[k] + lambda * step[static_cast<Eigen::Index>(k)];
    auto trial = run(pass, trial_camber);
    failed.reset();
    const double f0 = norm2(cur.dev);
    double next_lambda = 0.25 * lambda;
    if (!trial) {
      if (trial.error().kind() == SuspensionError::Kind::Interrupted || cuts == kMaxCuts)
        return Err{std::move(trial).error()};
      failed = std::move(trial).error();
      trace.push_back(std::numeric_limits<double>::infinity());
    } else {
      trace.push_back(trial->max);
      if (trial->max <= tol) return done(std::move(trial).value(), std::move(trial_camber), std::move(trace), pass);
      const double f1 = norm2(trial->dev);
      if (f1 < f0) {
        // A pass that cut the largest deviation tenfold keeps the
        // sensitivity, with the Broyden update of what the pass showed;
        // slower progress takes it afresh from the tangent at the new state.
        const bool slow = trial->max > 0.1 * cur.max;
        if (slow) {
          camber = std::move(trial_camber);
          cur = std::move(trial).value();
          auto j = sensitivity(cur);
          if (!j) return Err{std::move(j).error()};
          jac = std::move(j).value();
        } else {
          const Eigen::Map<const Eigen::VectorXd> dt(trial->dev.data(), static_cast<Eigen::Index>(n));
          const Eigen::VectorXd dc = lambda * step;
          jac += ((dt - d) - jac * dc) * dc.transpose() / dc.squaredNorm();
          camber = std::move(trial_camber);
          cur = std::move(trial).value();
        }
        fresh = slow;
        cuts = 0;
        reach = std::min(1.0, 2.0 * lambda);
        continue;
      }
      // f(l) ~ f0 (1 - l)^2 along the step: fit f0 - 2 f0 l + a l^2 through f1.
      const double a = (f1 - f0 + 2.0 * f0 * lambda) / (lambda * lambda);
      const double best = a > 0.0 ? f0 / a : 0.1 * lambda;
      next_lambda = std::clamp(best, 0.1 * lambda, 0.5 * lambda);
    }
    if (!fresh) {
      auto j = sensitivity(cur);
      if (!j) return Err{std::move(j).error()};
      jac = std::move(j).value();
      fresh = true;
      cuts = 0;
    } else if (cuts == kMaxCuts) {
      return Err{no_convergence(pass, jac)};
    } else {
      ++cuts;
      lambda = next_lambda;
    }
  }
}

}  // namespace vlx_analysis::suspension
