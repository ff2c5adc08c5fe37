// The concrete stress at a tendon's level, from a bar's forces or from the
// actions a creep history holds; the one change of force of an unbonded
// tendon over several bars; the rigidities of a bar's section in force.
#include "analysis/phasing/tendon_level_stress.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/statics/span_recovery.hpp"
#include "base/panic.hpp"
#include "elements/area_load.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_analysis::phasing {

using vlx_model::prestress::Tendon;

namespace {

// The strain at the tendon's level times E: N / A minus the bending at the
// level y = e cy, z = e cz (a zero inertia reads no bending).  `rig` is
// (EA, EIy, EIz), scaled by the section along a varying bar.
double tendon_level_strain(const Tendon& t, double xi, const std::array<double, 3>& rig,
                           const vlx_model::SectionKind* varying, const vlx_model::Props& mid, double length, double n,
                           double my, double mz) {
  double a = rig[0], iy = rig[1], iz = rig[2];
  if (varying) {
    const vlx_model::Props p = vlx_model::props_at(*varying, xi);
    if (mid.sx != 0.0) a = rig[0] * (p.sx / mid.sx);
    if (mid.iy != 0.0) iy = rig[1] * (p.iy / mid.iy);
    if (mid.iz != 0.0) iz = rig[2] * (p.iz / mid.iz);
  }
  const double axial = a == 0.0 ? 0.0 : n / a;
  const double e = t.e_at(xi, length);
  double bending = iz == 0.0 ? 0.0 : (e * t.dir_y) * mz / iz;
  if (!t.in_xy_plane() && iy != 0.0) bending -= (e * t.dir_z) * my / iy;
  return axial - bending;
}

}  // namespace

std::vector<double> tendon_level_stresses_at(const statics::CaseResult& c, size_t pos, const Tendon& t,
                                             std::span<const double> xis, double modulus,
                                             const std::array<double, 3>& rig, const vlx_model::SectionKind* varying) {
  const statics::BarForces bf = c.bar_forces[pos];
  const bool ends_only = std::binary_search(c.ends_only.begin(), c.ends_only.end(), pos);
  const statics::SpanBar* span = ends_only ? nullptr : c.spans.find(pos);
  std::vector<std::array<double, 6>> forces;
  if (span) {
    forces = statics::span_forces_along(bf, span, xis);
  } else {
    for (double xi : xis) forces.push_back(bf.forces_at(xi));
  }
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  const double length = c.bar_forces.length(pos);
  std::vector<double> out;
  out.reserve(xis.size());
  for (size_t k = 0; k < xis.size(); ++k)
    out.push_back(modulus *
                  tendon_level_strain(t, xis[k], rig, varying, mid, length, forces[k][0], forces[k][4], forces[k][5]));
  return out;
}

double tendon_level_stress_at(const statics::CaseResult& c, size_t pos, const Tendon& t, double xi, double modulus,
                              const std::array<double, 3>& rig, const vlx_model::SectionKind* varying) {
  return tendon_level_stresses_at(c, pos, t, std::span<const double>(&xi, 1), modulus, rig, varying)[0];
}

namespace {

// The level strain `sigma(xi)` read as the creep of a tendon reads it: at
// mid-span for a bonded tendon, the 3-point Gauss mean over the bar (piece by
// piece along a polyline) for an unbonded one.  `breaks`: where the forces
// along the bar kink inside it (the knots of force profiles), between
// which the mean is read piece by piece too: the strain is a polynomial of
// degree five at most between kinks, which the 3-point rule reads exactly.
template <class Sigma>
double tendon_coupled_level(const Tendon& t, bool bonded, double length, const Sigma& sigma,
                            std::span<const double> breaks = {}) {
  if (bonded) return sigma(0.5);
  const double h = std::sqrt(15.0) / 10.0;
  if (t.points.empty() && breaks.empty())
    return 5.0 / 18.0 * sigma(0.5 - h) + 8.0 / 18.0 * sigma(0.5) + 5.0 / 18.0 * sigma(0.5 + h);
  const auto gauss = [&](double lo, double hi) {
    const double m = 0.5 * (lo + hi), r = hi - lo;
    return r * (5.0 / 18.0 * sigma(m - h * r) + 8.0 / 18.0 * sigma(m) + 5.0 / 18.0 * sigma(m + h * r));
  };
  // A polyline kinks at its points: the mean is read piece by piece.
  std::vector<std::pair<double, double>> pieces;
  if (t.points.empty())
    pieces.emplace_back(0.0, 1.0);
  else
    for (const auto& q : t.pieces(length)) pieces.emplace_back(q.lo, q.hi);
  double mean = 0.0;
  for (const auto& [lo, hi] : pieces) {
    double from = lo;
    for (double x : breaks)
      if (x > from && x < hi) {
        mean += gauss(from, x);
        from = x;
      }
    mean += gauss(from, hi);
  }
  return mean;
}

}  // namespace

std::vector<size_t> unbonded_tendon_heads(std::span<const LiveTendon> tendons) {
  std::vector<size_t> heads(tendons.size(), kNoUnbondedTendon);
  const auto unbonded = [&](size_t k) { return !tendons[k].losses.bonded && !tendons[k].losses.pretension; };
  for (size_t k = 0; k < tendons.size();) {
    size_t end = k + 1;
    while (end < tendons.size() && tendons[end].goes_on) ++end;
    // One tendon: pieces k..end; its unbonded pieces share their mean (a
    // grouted piece is bonded to its bar).
    size_t head = kNoUnbondedTendon, count = 0;
    for (size_t j = k; j < end; ++j)
      if (unbonded(j)) {
        if (head == kNoUnbondedTendon) head = j;
        ++count;
      }
    if (count > 1)
      for (size_t j = k; j < end; ++j)
        if (unbonded(j)) heads[j] = head;
    k = end;
  }
  return heads;
}

bool unbonded_mean_along(const LiveTendon& tendon, size_t head) {
  if (head != kNoUnbondedTendon) return true;
  return !tendon.losses.bonded && !tendon.losses.pretension && !tendon.profile.empty();
}

std::vector<double> force_profile_breaks(std::span<const LiveTendon> tendons, int64_t bar) {
  std::vector<double> breaks;
  for (const LiveTendon& t : tendons)
    if (t.tendon.bar == bar && !t.losses.pretension)
      for (const ForceKnot& q : t.profile)
        if (q[0] > 0.0 && q[0] < 1.0) breaks.push_back(q[0]);
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  return breaks;
}

bool unbonded_tendon_means(std::span<const size_t> heads, std::span<const double> lengths,
                           const std::vector<bool>& counted, std::span<double> values) {
  bool any = false;
  for (size_t k = 0; k < heads.size(); ++k) {
    if (heads[k] != k) continue;
    double sum = 0.0, length = 0.0;
    for (size_t j = k; j < heads.size(); ++j)
      if (heads[j] == k && counted[j]) {
        sum += lengths[j] * values[j];
        length += lengths[j];
      }
    if (!(length > 0.0)) continue;
    const double mean = sum / length;
    for (size_t j = k; j < heads.size(); ++j)
      if (heads[j] == k && counted[j]) {
        values[j] = mean;
        any = true;
      }
  }
  return any;
}

double tendon_level_stress_coupled(const statics::CaseResult& c, size_t pos, const Tendon& t, bool bonded,
                                   double modulus, const std::array<double, 3>& rig,
                                   const vlx_model::SectionKind* varying, std::span<const double> breaks) {
  const statics::BarForces bf = c.bar_forces[pos];
  const bool ends_only = std::binary_search(c.ends_only.begin(), c.ends_only.end(), pos);
  const statics::SpanBar* span = ends_only ? nullptr : c.spans.find(pos);
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  const double length = c.bar_forces.length(pos);
  auto sigma = [&](double xi) {
    if (!span) return tendon_level_strain(t, xi, rig, varying, mid, length, bf.force_at(0, xi), bf.force_at(4, xi),
                                   bf.force_at(5, xi));
    // The bar's forces at xi read once: N, My and Mz from the same sweep.
    const std::array<double, 6> f = statics::span_forces_at(bf, span, xi);
    return tendon_level_strain(t, xi, rig, varying, mid, length, f[0], f[4], f[5]);
  };
  return modulus * tendon_coupled_level(t, bonded, length, sigma, breaks);
}

double tendon_level_stress_of_actions(const Tendon& t, bool bonded, double xi, double length,
                                      const StationActions& s, const PointParts& points,
                                      const ShapeAmplitudes& shape, double modulus, const std::array<double, 3>& rig,
                                      const vlx_model::SectionKind* varying, std::span<const FlowPart> flows,
                                      std::span<const double> breaks) {
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  // What a varying bar's loads leave out of the parabola, scaled as its
  // creep loads scale them.
  std::array<double, 12> amp{};
  bool shaped = false;
  if (varying) {
    amp = {-length * shape[0], length * length * shape[1], length * length * shape[2],
           -length * shape[3] / 3.0, length * length * shape[4] / 6.0, length * length * shape[5] / 6.0};
    for (size_t c = 0; c < 6; ++c) shaped = shaped || !(amp[c] == 0.0);
  }
  auto sigma = [&](double x) {
    // The parabola through the stations, exact at them.
    const double w0 = (1.0 - x) * (1.0 - 2.0 * x), w1 = 4.0 * x * (1.0 - x), w2 = x * (2.0 * x - 1.0);
    const auto station = [&](size_t k) {
      if (x == 0.0) return s[k];
      if (x == 0.5) return s[3 + k];
      if (x == 1.0) return s[6 + k];
      return w0 * s[k] + w1 * s[3 + k] + w2 * s[6 + k];
    };
    double n = station(0), my = station(1), mz = station(2);
    for (const PointPart& p : points) {
      if (!(x > p.at)) continue;
      n -= p.f[0];
      my -= length * (x - p.at) * p.f[2];
      mz += length * (x - p.at) * p.f[1];
    }
    if (shaped) {
      const std::array<double, 3> d = vlx_elements::shape_strain_numerators(amp, *varying, x);
      n += d[0];
      my -= d[1];
      mz += d[2];
    }
    for (const FlowPart& f : flows) {
      const std::array<double, 3> r = flow_residual(f, length, x);
      n += r[0];
      my += r[1];
      mz += r[2];
    }
    return tendon_level_strain(t, x, rig, varying, mid, length, n, my, mz);
  };
  return modulus * (std::isnan(xi) ? tendon_coupled_level(t, bonded, length, sigma, breaks) : sigma(xi));
}

std::array<double, 3> tendon_level_per_action(const Tendon& t, double xi, double length, double modulus,
                                              const std::array<double, 3>& rig, const vlx_model::SectionKind* varying) {
  const vlx_model::Props mid = varying ? vlx_model::props_at(*varying, 0.5) : vlx_model::Props{};
  return {modulus * tendon_level_strain(t, xi, rig, varying, mid, length, 1.0, 0.0, 0.0),
          modulus * tendon_level_strain(t, xi, rig, varying, mid, length, 0.0, 1.0, 0.0),
          modulus * tendon_level_strain(t, xi, rig, varying, mid, length, 0.0, 0.0, 1.0)};
}

std::array<double, 3> effective_rig(const vlx_model::Model& model, const vlx_model::Index& index,
                                    const std::vector<double>& bar_e,
                                    const std::vector<std::array<double, 3>>& rigidities,
                                    const std::map<int64_t, int64_t>& section_overrides, size_t pos) {
  if (!section_overrides.empty()) {
    auto it = section_overrides.find(model.bars[pos].id);
    if (it != section_overrides.end()) {
      auto s = vlx_model::lookup(index.sections, it->second);
      if (!s) vlx_base::panic("ModifySection validated the section id at event time");
      const vlx_model::Props p = vlx_model::props_at(model.sections[*s].kind, 0.5);
      const double e = bar_e[pos];
      return {e * p.sx, e * p.iy, e * p.iz};
    }
  }
  return rigidities[pos];
}

}  // namespace vlx_analysis::phasing
