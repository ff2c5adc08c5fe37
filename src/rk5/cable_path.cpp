// The path of a CABLE along its bars.
#include "rk5/cable_path.hpp"

#include <cmath>

#include "elements/local_frame.hpp"
#include "model/bar_chord.hpp"
#include "rk5/emit_index.hpp"

namespace vlx_rk5 {

namespace {

// The up vector loses its component along the bar; what remains is normalised and read on the
// frame's local y and z axes.
std::optional<std::array<double, 2>> up_direction(const vlx_model::Bar& bar, const vlx_model::Vec3& p1,
                                                  const vlx_model::Vec3& p2, vlx_model::AnalysisOption option) {
  const auto frame = vlx_elements::flexible_frame(option, p1, p2, bar);
  if (!frame.ok()) return std::nullopt;
  const vlx_elements::Vec3d up = option == vlx_model::AnalysisOption::Plane ? vlx_elements::Vec3d(0, 1, 0)
                                                                            : vlx_elements::Vec3d(0, 0, 1);
  const vlx_elements::Vec3d w = up - up.dot(frame->x) * frame->x;
  const double norm = w.norm();
  // Nothing of up is left after the projection when the bar is vertical, and the division below
  // needs a non-zero length.
  if (norm < 1e-9) return std::nullopt;
  double cy = w.dot(frame->y) / norm, cz = w.dot(frame->z) / norm;
  if (std::abs(std::abs(cy) - 1.0) <= 1e-9) {
    cy = cy > 0.0 ? 1.0 : -1.0, cz = 0.0;
  } else if (std::abs(std::abs(cz) - 1.0) <= 1e-9) {
    cz = cz > 0.0 ? 1.0 : -1.0, cy = 0.0;
  }
  return std::array<double, 2>{cy, cz};
}

}  // namespace

std::vector<CablePathBar> cable_path(const CableDef& cable,
                                     const std::unordered_map<int64_t, const vlx_model::Bar*>& bars,
                                     const std::unordered_map<int64_t, const vlx_model::Node*>& nodes,
                                     vlx_model::AnalysisOption option) {
  using vlx_model::Vec3;
  const bool plane = option == vlx_model::AnalysisOption::Plane;
  const size_t n = cable.bars.size();
  std::vector<CablePathBar> out(n);
  for (size_t k = 0; k < n; ++k) {
    auto& c = out[k];
    c.id = cable.bars[k];
    const vlx_model::Bar* b = find_in(bars, c.id);
    const vlx_model::Node* a = b ? find_in(nodes, b->n1) : nullptr;
    const vlx_model::Node* z = b ? find_in(nodes, b->n2) : nullptr;
    // The entry keeps its place and id, so out[k] still matches cable.bars[k], and the null bar
    // makes the later loops skip it.
    if (!a || !z) continue;
    c.bar = b, c.n1 = a, c.n2 = z;
    c.up = up_direction(*b, a->pos, z->pos, option);
    const double dx = z->pos.x - a->pos.x, dy = z->pos.y - a->pos.y;
    // Plan unit direction from n1 to n2 (a plane deck's bar along X either
    // way, a vertical one taken along +X; none for a vertical spatial bar).
    double tx = 0.0, ty = 0.0;
    if (plane) {
      c.plan = std::abs(dx);
      tx = dx < 0.0 ? -1.0 : 1.0;
    } else {
      c.plan = std::hypot(dx, dy);
      if (c.plan > 0.0) tx = dx / c.plan, ty = dy / c.plan;
    }
    // Projecting on the n1 to n2 direction makes an offset towards the inside of the bar positive
    // at either end. A plane bar from X = 10 to X = 4 with X offsets -0.3 at n1 and 0.2 at n2 has
    // tx = -1, which gives arms of 0.3 and 0.2.
    if (b->ecc_or) c.arm_or = plane ? tx * b->ecc_or->x : b->ecc_or->x * tx + b->ecc_or->y * ty;
    if (b->ecc_ex) c.arm_ex = plane ? -tx * b->ecc_ex->x : -(b->ecc_ex->x * tx + b->ecc_ex->y * ty);
  }
  // Which way each bar runs along the cable.
  for (size_t k = 0; k < n; ++k) {
    const vlx_model::Bar* b = out[k].bar;
    if (!b) continue;
    if (k > 0 && out[k - 1].bar) {
      // The node where the previous bar ends depends on its own flag, so bars are settled in cable
      // order. With bars 1-2, 3-2 and 3-4, the second is reversed and ends at node 3, from which
      // the third runs forward.
      const int64_t end = out[k - 1].reversed ? out[k - 1].bar->n1 : out[k - 1].bar->n2;
      out[k].reversed = b->n1 != end && b->n2 == end;
    } else if (k + 1 < n && out[k + 1].bar) {
      const vlx_model::Bar* next = out[k + 1].bar;
      auto on_next = [&](int64_t node) { return next->n1 == node || next->n2 == node; };
      out[k].reversed = on_next(b->n1) && !on_next(b->n2);
    }
  }
  if (plane) {
    for (auto& c : out) {
      if (!c.bar) continue;
      c.s_or = vlx_model::bar_end(c.n1->pos, c.bar->ecc_or).x;
      c.s_ex = vlx_model::bar_end(c.n2->pos, c.bar->ecc_ex).x;
    }
    return out;
  }
  bool started = false;
  double s = 0.0;
  Vec3 last{};
  for (auto& c : out) {
    if (!c.bar) continue;
    const Vec3& a = c.reversed ? c.n2->pos : c.n1->pos;
    const Vec3& z = c.reversed ? c.n1->pos : c.n2->pos;
    if (!started) {
      // Projection of the start node on the first bar's direction: from (3, 4) to (6, 8) it is (9
      // + 16) / 5 = 5. A vertical first bar has no such direction and leaves s at 0.
      if (c.plan > 0.0) s = (a.x * (z.x - a.x) + a.y * (z.y - a.y)) / c.plan;
      started = true;
    } else {
      // Adds nothing when this bar starts where the last built one ended.
      s += std::hypot(a.x - last.x, a.y - last.y);
    }
    if (c.reversed) {
      // A reversed bar meets its extremity first. With s = 10, plan = 5, arm_or = 0.2 and arm_ex =
      // 0.3, s_ex is 10.3 and s_or is 14.8.
      c.s_ex = s + c.arm_ex;
      c.s_or = s + c.plan - c.arm_or;
    } else {
      c.s_or = s + c.arm_or;
      c.s_ex = s + c.plan - c.arm_ex;
    }
    s += c.plan;
    last = z;
  }
  return out;
}

double cable_start_abscissa(const std::vector<CablePathBar>& path, vlx_model::AnalysisOption option) {
  for (const auto& c : path) {
    if (!c.bar) continue;
    if (option == vlx_model::AnalysisOption::Plane) return (c.reversed ? c.n2 : c.n1)->pos.x;
    // Taking the arm off again gives back the s at which the walk entered this bar.
    return c.reversed ? c.s_ex - c.arm_ex : c.s_or - c.arm_or;
  }
  return 0.0;
}

}  // namespace vlx_rk5
