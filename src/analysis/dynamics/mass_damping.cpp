// Mass blocks and mode selection.
#include "analysis/dynamics/mass_damping.hpp"

#include "analysis/dynamics/equal_modes.hpp"
#include "base/panic.hpp"
#include "elements/line_mass.hpp"
#include "text/format.hpp"

namespace vlx_analysis::dynamics {

namespace {

// Six-point Gauss-Legendre on [0, 1]: exact to degree 11, enough for a
// quadratic density times two cubic shapes.
constexpr std::array<double, 6> kXi = {0.03376524289842399, 0.16939530676686776, 0.3806904069584015,
                                       0.6193095930415985,  0.8306046932331324,  0.966234757101576};
// The weights add up to 1, the length of [0, 1], so the six points of a uniform density a carry a
// total mass of a times l.
constexpr std::array<double, 6> kW = {0.08566224618958517, 0.18038078652406930, 0.23395696728634552,
                                      0.23395696728634552, 0.18038078652406930, 0.08566224618958517};

// The law sampled at the six points, each weight times l times the density.
std::array<vlx_elements::MassPoint, 6> points(const LineMassLaw& law, double l) {
  std::array<vlx_elements::MassPoint, 6> out;
  for (size_t k = 0; k < 6; ++k) out[k] = {kXi[k], kW[k] * l * law.at(kXi[k])};
  return out;
}

vlx_elements::Mat12 to_mat(const Block12& b) {
  vlx_elements::Mat12 m;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) m(i, j) = b[static_cast<size_t>(i)][static_cast<size_t>(j)];
  return m;
}

Block12 to_block(const vlx_elements::Mat12& m) {
  Block12 b{};
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) b[static_cast<size_t>(i)][static_cast<size_t>(j)] = m(i, j);
  return b;
}

}  // namespace

// The parabola is the one through the three values at xi = 0, 1/2 and 1. With values 1, 2 and 5
// the linear coefficient is 8 - 5 - 3 = 0 and the quadratic one 2 (1 + 5 - 4) = 4, which gives 1 +
// 4/4 = 2 at the middle and 5 at the end.
double LineMassLaw::at(double xi) const {
  const auto [a, b, c] = values;
  switch (kind) {
    case Kind::Uniform:
      return a;
    case Kind::Linear:
      return a * (1.0 - xi) + b * xi;
    case Kind::Parabolic:
      return a + (4.0 * b - c - 3.0 * a) * xi + 2.0 * (a + c - 2.0 * b) * xi * xi;
  }
  return a;
}

void add_hermite_block(Block12& block, const std::array<size_t, 4>& dofs, const LineMassLaw& law, double l,
                       double sign) {
  // The indices are unsigned, so the upper bound is the whole range check. It comes before the
  // narrowing to int and before the matrix is indexed.
  for (size_t d : dofs)
    if (d >= 12) vlx_base::panic(vlx_text::format("add_hermite_block: DOF index {} outside a 12x12 block", d));
  // The block's present terms go into the matrix first, so the new ones add to them and several
  // laws can be put on one block in turn.
  vlx_elements::Mat12 m = to_mat(block);
  const vlx_elements::BlockIndex idx{static_cast<int>(dofs[0]), static_cast<int>(dofs[1]), static_cast<int>(dofs[2]),
                                     static_cast<int>(dofs[3])};
  vlx_elements::add_hermite_mass(m, idx, points(law, l), l, sign);
  block = to_block(m);
}

Block12 consistent_line_mass_block(const LineMassLaw& mu, const LineMassLaw& iota, const LineMassLaw& riy,
                                   const LineMassLaw& riz, double l) {
  vlx_elements::Mat12 m = vlx_elements::Mat12::Zero();
  // One set of points serves the axial and both bending terms, so the three translations see the
  // same sampled mass.
  const auto pm = points(mu, l);
  vlx_elements::add_linear_mass(m, 0, 6, pm);
  vlx_elements::add_linear_mass(m, 3, 9, points(iota, l));
  vlx_elements::add_linear_mass(m, 4, 10, points(riy, l));
  vlx_elements::add_linear_mass(m, 5, 11, points(riz, l));
  vlx_elements::add_hermite_mass(m, vlx_elements::kPlaneXY, pm, l, 1.0);
  // The sign is reversed in this plane because a positive ry lowers z along +x: the slope dw/dx is
  // -ry, while in the XY plane dv/dx is +rz.
  vlx_elements::add_hermite_mass(m, vlx_elements::kPlaneXZ, pm, l, -1.0);
  return to_block(m);
}

Block6 eccentric_point_mass(double m, const std::array<double, 3>& d, const std::array<double, 3>& j) {
  const auto [dx, dy, dz] = d;
  Block6 b{};
  for (size_t i = 0; i < 3; ++i) b[i][i] = m;
  auto sym = [&](size_t r, size_t c, double v) {
    b[r][c] = v;
    b[c][r] = v;
  };
  // The coupling terms come from the motion of the mass point, u + r x d: its x part is ux + ry dz
  // - rz dy, hence +m dz at (0, 4) and -m dy at (0, 5). With m = 2 and d = (3, 0, 0), only (1, 5)
  // = 6 and (2, 4) = -6 are nonzero among them.
  sym(0, 4, m * dz);
  sym(0, 5, -m * dy);
  sym(1, 3, -m * dz);
  sym(1, 5, m * dx);
  sym(2, 3, m * dy);
  sym(2, 4, -m * dx);
  // The parallel-axis terms: own inertia plus m times the squared distance to each axis. The
  // products of inertia below take a minus sign.
  b[3][3] = j[0] + m * (dy * dy + dz * dz);
  b[4][4] = j[1] + m * (dx * dx + dz * dz);
  b[5][5] = j[2] + m * (dx * dx + dy * dy);
  sym(3, 4, -m * dx * dy);
  sym(3, 5, -m * dx * dz);
  sym(4, 5, -m * dy * dz);
  return b;
}

std::string LowerTermCount::message() const {
  return vlx_text::format("nodal_mass_from_lower: expected 6 (plane) or 21 (spatial) lower-triangle terms, got {}",
                          count);
}

vlx_base::Result<Block6, LowerTermCount> nodal_mass_from_lower(const std::vector<double>& terms) {
  size_t rows = 0;
  // A triangle of n rows has n (n + 1) / 2 terms: 21 for six rows, 6 for three. With three rows
  // the rotational part of the block stays zero.
  if (terms.size() == 21)
    rows = 6;
  else if (terms.size() == 6)
    rows = 3;
  else
    return vlx_base::Err{LowerTermCount{terms.size()}};
  Block6 b{};
  // k runs on across the rows, so the terms are read as (0,0), (1,0), (1,1), (2,0) and so on.
  size_t k = 0;
  for (size_t i = 0; i < rows; ++i)
    for (size_t c = 0; c <= i; ++c, ++k) {
      b[i][c] = terms[k];
      b[c][i] = terms[k];
    }
  return b;
}

std::array<double, 2> lumped_end_masses(const LineMassLaw& law, double l) {
  const auto [p0, p1, p2] = law.values;
  // mean is the integral of the density over [0, 1] and v that of xi times the density. For a
  // linear law from 0 to 6 with l = 2, mean = 3 and v = 2, so the total is 6 and the ends get 2
  // and 4.
  double mean = 0.0, v = 0.0;
  switch (law.kind) {
    case LineMassLaw::Kind::Uniform:
      mean = p0;
      v = 0.5 * p0;
      break;
    case LineMassLaw::Kind::Linear:
      mean = (p0 + p1) * 0.5;
      v = p1 / 3.0 + p0 / 6.0;
      break;
    case LineMassLaw::Kind::Parabolic:
      mean = (4.0 * p1 + p0 + p2) / 6.0;
      v = 0.5 * p0 + ((4.0 * p1 - p2 - 3.0 * p0) / 3.0 + 2.0 * (p0 + p2 - 2.0 * p1) * 0.25);
      break;
  }
  if (l == 0.0) return {0.0, 0.0};
  const double total = mean * l;
  if (total == 0.0) return {0.0, 0.0};
  // Centroid v l^2 / M, as a fraction of l, times M.
  const double m_ex = ((((v * l) * l) / total) / l) * total;
  return {total - m_ex, m_ex};
}

std::array<double, 2> rayleigh_coefficients(double z1, double w1, double z2, double w2) {
  // Solves alpha / (2 w) + beta w / 2 = z at the two frequencies. For z1 = z2 = 0.05, w1 = 10 and
  // w2 = 30, g = 800, alpha = 0.75 and beta = 0.0025; at w = 10 this gives back 0.0375 + 0.0125 =
  // 0.05.
  const double g = w2 * w2 - w1 * w1;
  const double alpha = 2.0 * w1 * w2 * (z1 * w2 - z2 * w1) / g;
  const double beta = 2.0 * (z2 * w2 - z1 * w1) / g;
  return {alpha, beta};
}

double rayleigh_modal_ratio(double alpha, double beta, double omega, double pond) {
  if (omega <= 0.0) return 0.0;
  return (beta * omega * 0.5 + alpha / (omega + omega)) * pond;
}

double modal_strain_energy(const std::vector<double>& phi, const std::vector<std::vector<double>>& k) {
  double e = 0.0;
  for (size_t i = 0; i < phi.size() && i < k.size(); ++i) {
    double row = 0.0;
    for (size_t j = 0; j < phi.size() && j < k[i].size(); ++j) row += k[i][j] * phi[j];
    e += phi[i] * row;
  }
  return 0.5 * e;
}

double strain_energy_damping(const std::vector<std::tuple<double, double>>& contributions) {
  double num = 0.0, den = 0.0;
  for (const auto& [xi, e] : contributions) {
    num += xi * e;
    den += e;
  }
  // Without energy there is nothing to weigh the ratios by, and the quotient would be 0/0.
  // Otherwise ratios 0.02 and 0.10 with energies 3 and 1 give 0.16 / 4 = 0.04.
  if (den == 0.0) return 0.0;
  return num / den;
}

size_t select_modes_each_direction(const ModalResult& result, double target,
                                   const std::vector<size_t>& directions) {
  std::vector<size_t> kept;
  for (size_t d : directions)
    if (d <= 5 && result.total_mass[d] > 0.0) kept.push_back(d);
  if (kept.empty()) return 0;
  // The share of the whole mass (what the supports hold included) the
  // leading modes activate, summed as the cumulative ratio is.
  std::array<double, 6> sum{};
  for (size_t i = 0; i < result.modes.size(); ++i) {
    bool all = true;
    // The loop does not stop at the first direction that falls short: the sums of the others must
    // still take in this mode.
    for (size_t d : kept) {
      sum[d] += result.modes[i].effective_mass[d];
      // Written as a negated >= so that a NaN ratio counts as not reached.
      if (!(sum[d] / result.total_mass_with_supports[d] >= target)) all = false;
    }
    if (all) return whole_groups(i + 1, mode_omegas(result));
  }
  return result.modes.size();
}

}  // namespace vlx_analysis::dynamics
