#include "fire/fire_turns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "analysis/statics/bar_reads.hpp"
#include "fire/fire_station.hpp"


namespace vlx_fire::newton::detail {

namespace vm = vlx_model;
namespace sec = vlx_fiber::section;
namespace sf = vlx_fiber::steel_fire;
using K = FireError::Kind;

namespace {

// The largest relative residual of the turns below which rounding rules.
constexpr double kTurnNoise = 1e-13;

}  // namespace

TurnSteps fire_solve_turns(const std::vector<TurnRow>& rows, const std::vector<double>& moved, double s_ref,
                           double eps_dead) {
  const size_t h = rows.size();
  TurnSteps out{std::vector<double>(h, 0.0), std::vector<double>(h, 0.0)};
  std::vector<double>& turn = out.step;
  // The residuals at the turns t, and the slopes of the zone stations'
  // moments along their rays there; false where a plane carries no axial
  // force.
  std::vector<double> res(h, 0.0), slope(h, 0.0);
  auto evaluate = [&](const std::vector<double>& t, std::vector<double>& r, std::vector<double>* sl) {
    for (size_t a = 0; a < h; ++a) {
      r[a] = 0.0;
      if (!rows[a].active) continue;
      double change = 0.0;
      for (size_t b = 0; b < h; ++b) change += moved[a * h + b] * t[b];
      const Station& st = *rows[a].st;
      if (!rows[a].zone) {
        r[a] = st.excess + change;
        continue;
      }
      const double s = st.s_zone + st.flex * change + t[a] / rows[a].wl;
      const double axial = (*st.forces)[0];
      const auto p = detail::hinge_ray_point(*rows[a].su, eps_dead, axial, st.ray, s, st.eps0_zone);
      if (!p) return false;
      r[a] = st.moment + change - p->moment;
      if (sl) {
        const double d = 1e-6 * std::max(std::fabs(s), 1e-3 * std::fabs(st.cap.s));
        const auto up = detail::hinge_ray_point(*rows[a].su, eps_dead, axial, st.ray, s + d, p->eps0);
        const auto down = detail::hinge_ray_point(*rows[a].su, eps_dead, axial, st.ray, s - d, p->eps0);
        (*sl)[a] = up && down ? (up->moment - down->moment) / (2.0 * d) : 0.0;
      }
    }
    return true;
  };
  auto worst = [&](const std::vector<double>& r) {
    double w = 0.0;
    for (size_t a = 0; a < h; ++a)
      if (rows[a].active) w = std::max(w, std::fabs(r[a]) / std::max(std::fabs(rows[a].st->cap.moment), 1e-300));
    return w;
  };
  if (!evaluate(turn, res, &slope)) return out;
  std::vector<double> jac(h * h), rhs(h), trial(h), res_trial(h);
  for (int it = 0; it < 60 && worst(res) > 1e-15; ++it) {
    for (size_t a = 0; a < h; ++a) {
      rhs[a] = -res[a];
      for (size_t b = 0; b < h; ++b) {
        double v = moved[a * h + b];
        if (rows[a].active && rows[a].zone) {
          v *= 1.0 - slope[a] * rows[a].st->flex;
          if (a == b) v -= slope[a] / rows[a].wl;
        }
        jac[a * h + b] = v;
      }
    }
    const std::vector<double> step = detail::min_norm_solve(jac, rhs, 1e-9 * s_ref);
    if (it == 0) out.first = step;
    const double now = worst(res);
    bool taken = false;
    // Residuals within a thousand roundings of the capacities are noise: a
    // step that no longer lowers them within a few halvings is not sought
    // down to a trillionth.
    const double least = now <= kTurnNoise ? 1.0 / 64.0 : 1e-12;
    for (double alpha = 1.0; alpha >= least && !taken; alpha *= 0.5) {
      for (size_t a = 0; a < h; ++a) trial[a] = turn[a] + alpha * step[a];
      taken = evaluate(trial, res_trial, nullptr) && worst(res_trial) < now;
    }
    if (!taken) break;
    turn = trial;
    evaluate(turn, res, &slope);
  }
  return out;
}

std::vector<double> fire_mechanism_overload(const std::vector<TurnRow>& rows, const std::vector<double>& moved,
                                            const std::vector<double>& left) {
  const size_t h = rows.size();
  double g_scale = 0.0, m_scale = 0.0;
  for (size_t a = 0; a < h; ++a) {
    if (!rows[a].active || rows[a].zone) continue;
    m_scale = std::max(m_scale, std::fabs(rows[a].st->cap.moment));
    for (size_t b = 0; b < h; ++b) g_scale = std::max(g_scale, std::fabs(moved[a * h + b]));
  }
  // Copies of one hinge: the same moment and the same response to every
  // turn (read from the bars on either side of a node, within a millionth).
  std::vector<size_t> group(h, h);
  for (size_t a = 0; a < h; ++a) {
    if (!rows[a].active || rows[a].zone) continue;
    group[a] = a;
    for (size_t g = 0; g < a && group[a] == a; ++g) {
      if (group[g] != g || std::fabs(rows[a].st->excess - rows[g].st->excess) > 1e-6 * m_scale) continue;
      bool same = true;
      for (size_t b = 0; b < h && same; ++b) same = std::fabs(moved[a * h + b] - moved[g * h + b]) <= 1e-6 * g_scale;
      if (same) group[a] = g;
    }
  }
  std::vector<double> motion(h, 0.0);
  for (size_t a = 0; a < h; ++a)
    if (group[a] < h) motion[group[a]] += left[a];
  double work = 0.0, norm = 0.0;
  for (size_t a = 0; a < h; ++a)
    if (group[a] == a) {
      work += motion[a] * rows[a].st->excess;
      norm += motion[a] * motion[a];
    }
  std::vector<double> out(h, 0.0);
  for (size_t a = 0; a < h; ++a)
    if (group[a] < h && norm > 0.0) out[a] = motion[group[a]] * work / norm;
  return out;
}

}  // namespace vlx_fire::newton::detail
