// Beam on an elastic foundation by Gauss collocation on short pieces.
//
// Along a line the state y = [d; F] holds the displacements d (in the local
// DOF sense) and the internal forces F, which equal minus the origin end
// force and plus the extremity end force:
//   axial    u' = N/EA + eps,      N' = kfx u - qx
//   torsion  thx' = Mx/GJ + kx,    Mx' = kmx thx
//   plane xy v' = thz, thz' = Mz/EIz + kappa_z, Ty' = kfy v - qy, Mz' = -Ty
//   plane xz w' = -thy, thy' = My/EIy - kappa_y, Tz' = kfz w - qz, My' = Tz
// A piece [x0, x1] maps y(x0) to y(x1) = Phi y(x0) + p; each piece becomes a
// two-node stiffness with clamped forces, and the nodes between the pieces
// are condensed one after the other.
#include "elements/bed_solution.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include <Eigen/Dense>

#include "base/panic.hpp"
#include "elements/area_load.hpp"
#include "elements/force_flow.hpp"
#include "elements/foundation_block.hpp"
#include "elements/gauss_legendre.hpp"
#include "elements/pressure_load.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_elements {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Collocation matrix a_ij = integral over [0, c_i] of the Lagrange
// polynomial of node j (4-point Gauss nodes c): exact for the cubics.
struct Butcher {
  double a[4][4];
};

const Butcher& gauss4() {
  static const Butcher b = [] {
    Butcher out{};
    const auto& c = kGauss4Nodes;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double sum = 0.0;
        for (int q = 0; q < 4; ++q) {
          const double s = c[i] * c[q];
          double l = 1.0;
          for (int m = 0; m < 4; ++m)
            if (m != j) l *= (s - c[m]) / (c[j] - c[m]);
          sum += kGauss4Weights[q] * l;
        }
        out.a[i][j] = c[i] * sum;
      }
    return out;
  }();
  return b;
}

int states(BedLine line) { return line == BedLine::Axial || line == BedLine::Torsion ? 2 : 4; }

double modulus(const vlx_model::SoilProps& k, BedLine line) {
  switch (line) {
    case BedLine::Axial: return k.kfx;
    case BedLine::Torsion: return k.kmx;
    case BedLine::PlaneXY: return k.kfy;
    default: return k.kfz;
  }
}

double rigidity_at(const BedBar& bar, BedLine line, double xi) {
  if (bar.varying) {
    const vlx_model::Props p = vlx_model::props_at(*bar.varying, xi);
    switch (line) {
      case BedLine::Axial: return bar.e * p.sx;
      case BedLine::Torsion: return bar.g * p.ix;
      case BedLine::PlaneXY: return bar.e * p.iz;
      default: return bar.e * p.iy;
    }
  }
  switch (line) {
    case BedLine::Axial: return bar.ea;
    case BedLine::Torsion: return bar.gj;
    case BedLine::PlaneXY: return bar.eiz;
    default: return bar.eiy;
  }
}

// The bed modulus of a line at distance x (stretches are cut at the piece
// ends, so a piece's midpoint names its stretch).
double modulus_at(const BedBar& bar, BedLine line, double x) {
  for (const BedStretch& s : bar.bed)
    if (x >= s.a && x <= s.b) return modulus(s.k, line);
  return 0.0;
}

// The state matrix of a line at distance x with bed modulus k.
MatrixXd state_matrix(const BedBar& bar, BedLine line, double x, double k) {
  const int n = states(line);
  MatrixXd a = MatrixXd::Zero(n, n);
  const double r = rigidity_at(bar, line, x / bar.length);
  switch (line) {
    case BedLine::Axial:
    case BedLine::Torsion:
      a(0, 1) = 1.0 / r;
      a(1, 0) = k;
      break;
    case BedLine::PlaneXY:
      a(0, 1) = 1.0;
      a(1, 3) = 1.0 / r;
      a(2, 0) = k;
      a(3, 2) = -1.0;
      break;
    case BedLine::PlaneXZ:
      a(0, 1) = -1.0;
      a(1, 3) = 1.0 / r;
      a(2, 0) = k;
      a(3, 2) = 1.0;
      break;
  }
  return a;
}

double poly(const SpanAction& a, int comp, double xi) {
  return a.c[3 * comp] + xi * (a.c[3 * comp + 1] + xi * a.c[3 * comp + 2]);
}

bool is_point(const SpanAction& a) { return a.kind == SpanAction::Kind::Jump || a.lo == a.hi; }

// The distributed source of a line at relative abscissa xi, from every
// action spread over a range holding xi (the piece containing xi lies in it).
VectorXd source_at(const BedBar& bar, BedLine line, const std::vector<SpanAction>& actions, double xi,
                   double piece_mid) {
  const std::optional<vlx_model::SectionKind>& section = bar.varying;
  VectorXd b = VectorXd::Zero(states(line));
  for (const SpanAction& a : actions) {
    if (is_point(a) || piece_mid < a.lo || piece_mid > a.hi) continue;
    if (a.kind == SpanAction::Kind::Area) {
      if (!section) vlx_base::panic("a load following the section's area on a bar whose section does not vary");
      const double area = section_area_at(*section, xi);
      switch (line) {
        case BedLine::Axial: b[1] -= a.c[0] * area; break;
        case BedLine::Torsion: break;
        case BedLine::PlaneXY: b[2] -= a.c[1] * area; break;
        case BedLine::PlaneXZ: b[2] -= a.c[2] * area; break;
      }
    } else if (a.kind == SpanAction::Kind::Pressure) {
      const std::array<double, 4> q = pressure_force_at(a, xi);
      switch (line) {
        case BedLine::Axial: b[1] -= q[0]; break;
        case BedLine::Torsion: b[1] -= q[3]; break;
        case BedLine::PlaneXY: b[2] -= q[1]; break;
        case BedLine::PlaneXZ: b[2] -= q[2]; break;
      }
    } else if (a.kind == SpanAction::Kind::Load) {
      switch (line) {
        case BedLine::Axial: b[1] -= poly(a, 0, xi); break;
        case BedLine::Torsion: break;
        case BedLine::PlaneXY: b[2] -= poly(a, 1, xi); break;
        case BedLine::PlaneXZ: b[2] -= poly(a, 2, xi); break;
      }
    } else if (a.kind == SpanAction::Kind::ShapeStrain) {
      if (!section) continue;
      const vlx_model::Props p = vlx_model::props_at(*section, xi);
      const std::array<double, 3> n = shape_strain_numerators(a.c, *section, xi);
      auto strain = [](double num, double r) { return r != 0.0 ? num / r : 0.0; };
      switch (line) {
        case BedLine::Axial: b[0] += strain(n[0], bar.e * p.sx); break;
        case BedLine::Torsion: break;
        case BedLine::PlaneXY: b[1] += strain(n[2], bar.e * p.iz); break;
        case BedLine::PlaneXZ: b[1] -= strain(n[1], bar.e * p.iy); break;
      }
    } else if (a.kind == SpanAction::Kind::ShearTwistStrain || a.kind == SpanAction::Kind::ShearStepStrain) {
      // The twist over the bar's own GJ; a bedded bar has no shear deformation.
      if (line != BedLine::Torsion) continue;
      const double gj = section ? bar.g * vlx_model::props_at(*section, xi).ix : bar.gj;
      if (gj != 0.0) b[0] += poly(a, 1, xi) / gj;
    } else {  // Strain: (eps_x, kappa_x, kappa_y, kappa_z), or those times the rigidities
      double r[4] = {1.0, 1.0, 1.0, 1.0};
      if (a.kind == SpanAction::Kind::RigidityStrain) {
        if (section) {
          const vlx_model::Props p = vlx_model::props_at(*section, xi);
          r[0] = bar.e * p.sx;
          r[1] = bar.g * p.ix;
          r[2] = bar.e * p.iy;
          r[3] = bar.e * p.iz;
        } else {
          r[0] = bar.ea;
          r[1] = bar.gj;
          r[2] = bar.eiy;
          r[3] = bar.eiz;
        }
      }
      auto strain = [&](int k) { return r[k] != 0.0 ? poly(a, k, xi) / r[k] : 0.0; };
      switch (line) {
        case BedLine::Axial: b[0] += strain(0); break;
        case BedLine::Torsion: b[0] += strain(1); break;
        case BedLine::PlaneXY: b[1] += strain(3); break;
        case BedLine::PlaneXZ: b[1] -= strain(2); break;
      }
    }
  }
  return b;
}

// The jump of the state of a line across a point action.
VectorXd jump_of(BedLine line, const SpanAction& a) {
  VectorXd j = VectorXd::Zero(states(line));
  if (a.kind == SpanAction::Kind::Load) {
    switch (line) {
      case BedLine::Axial: j[1] = -a.c[0]; break;
      case BedLine::Torsion: break;
      case BedLine::PlaneXY: j[2] = -a.c[3]; break;
      case BedLine::PlaneXZ: j[2] = -a.c[6]; break;
    }
  } else if (a.kind == SpanAction::Kind::Jump) {
    // (axial gap, twist, jump of w', jump of v', slip along y, slip along z)
    switch (line) {
      case BedLine::Axial: j[0] = a.c[0]; break;
      case BedLine::Torsion: j[0] = a.c[1]; break;
      case BedLine::PlaneXY:
        j[0] = a.c[4];
        j[1] = a.c[3];
        break;
      case BedLine::PlaneXZ:
        j[0] = a.c[5];
        j[1] = -a.c[2];
        break;
    }
  }
  return j;
}

// A two-node stiffness on [d_a; d_b] with the forces of its clamped state.
struct Condensed {
  MatrixXd k;
  VectorXd f;
};

// The collocation map of [x0, x1] (x0 < x1, no point action inside):
// y(x1) = phi y(x0) + p for the distributed sources alone.
struct StateMap {
  MatrixXd phi;
  VectorXd p;
};

StateMap state_map(const BedBar& bar, BedLine line, double x0, double x1, const std::vector<SpanAction>& actions) {
  const int n = states(line);
  const double h = x1 - x0, L = bar.length;
  const double k = modulus_at(bar, line, 0.5 * (x0 + x1));
  const double mid = 0.5 * (x0 + x1) / L;
  const Butcher& bt = gauss4();
  MatrixXd sys = MatrixXd::Identity(4 * n, 4 * n);
  MatrixXd rhs = MatrixXd::Zero(4 * n, n + 1);
  for (int i = 0; i < 4; ++i) {
    const double x = x0 + h * kGauss4Nodes[static_cast<size_t>(i)];
    const MatrixXd a = state_matrix(bar, line, x, k);
    for (int j = 0; j < 4; ++j) sys.block(i * n, j * n, n, n) -= h * bt.a[i][j] * a;
    rhs.block(i * n, 0, n, n) = a;
    rhs.block(i * n, n, n, 1) = source_at(bar, line, actions, x / L, mid);
  }
  const MatrixXd kk = sys.partialPivLu().solve(rhs);
  MatrixXd phi = MatrixXd::Identity(n, n);
  VectorXd p = VectorXd::Zero(n);
  for (int i = 0; i < 4; ++i) {
    const double w = h * kGauss4Weights[static_cast<size_t>(i)];
    phi += w * kk.block(i * n, 0, n, n);
    p += w * kk.block(i * n, n, n, 1);
  }
  return {phi, p};
}

// The pieces of one line of a bar under one list of actions, each formed
// once for all the places read along the bar: a piece's collocation map is
// a function of its ends alone, its stiffness and clamped forces a function
// of its ends and of the jumps there (by their bits), so that a read finds
// each as it would form it.
using PieceKey = std::array<uint64_t, 10>;
struct PieceMemo {
  std::map<std::pair<uint64_t, uint64_t>, StateMap> maps;
  std::map<PieceKey, Condensed> plain;
};

PieceKey piece_key(double x0, double x1, const VectorXd& jump_start, const VectorXd& jump_end) {
  PieceKey k{};
  k[0] = std::bit_cast<uint64_t>(x0);
  k[1] = std::bit_cast<uint64_t>(x1);
  for (Eigen::Index i = 0; i < jump_start.size(); ++i) {
    k[2 + static_cast<size_t>(i)] = std::bit_cast<uint64_t>(jump_start[i]);
    k[6 + static_cast<size_t>(i)] = std::bit_cast<uint64_t>(jump_end[i]);
  }
  return k;
}

Condensed form_piece(const BedBar& bar, BedLine line, double x0, double x1, const std::vector<SpanAction>& actions,
                     const VectorXd& jump_start, const VectorXd& jump_end, PieceMemo* memo);

// The piece [x0, x1]: collocation map, then its stiffness.  `jump_start`
// and `jump_end` are the state jumps just after x0 and at x1.
Condensed piece(const BedBar& bar, BedLine line, double x0, double x1, const std::vector<SpanAction>& actions,
                const VectorXd& jump_start, const VectorXd& jump_end, PieceMemo* memo = nullptr) {
  if (!memo) return form_piece(bar, line, x0, x1, actions, jump_start, jump_end, memo);
  const PieceKey key = piece_key(x0, x1, jump_start, jump_end);
  const auto it = memo->plain.find(key);
  if (it != memo->plain.end()) return it->second;
  return memo->plain.emplace(key, form_piece(bar, line, x0, x1, actions, jump_start, jump_end, memo)).first->second;
}

Condensed form_piece(const BedBar& bar, BedLine line, double x0, double x1, const std::vector<SpanAction>& actions,
                     const VectorXd& jump_start, const VectorXd& jump_end, PieceMemo* memo) {
  const int n = states(line), m = n / 2;
  const StateMap* found = nullptr;
  std::optional<StateMap> own;
  if (memo) {
    const std::pair<uint64_t, uint64_t> key{std::bit_cast<uint64_t>(x0), std::bit_cast<uint64_t>(x1)};
    auto it = memo->maps.find(key);
    if (it == memo->maps.end()) it = memo->maps.emplace(key, state_map(bar, line, x0, x1, actions)).first;
    found = &it->second;
  } else {
    found = &own.emplace(state_map(bar, line, x0, x1, actions));
  }
  const StateMap& map = *found;
  const MatrixXd& phi = map.phi;
  VectorXd p = map.p + phi * jump_start + jump_end;

  const MatrixXd pdd = phi.topLeftCorner(m, m), pdf = phi.topRightCorner(m, m);
  const MatrixXd pfd = phi.bottomLeftCorner(m, m), pff = phi.bottomRightCorner(m, m);
  const MatrixXd x = pdf.inverse();
  Condensed c;
  c.k.resize(n, n);
  c.k.topLeftCorner(m, m) = x * pdd;
  c.k.topRightCorner(m, m) = -x;
  c.k.bottomLeftCorner(m, m) = pfd - pff * x * pdd;
  c.k.bottomRightCorner(m, m) = pff * x;
  c.f.resize(n);
  c.f.head(m) = x * p.head(m);
  c.f.tail(m) = p.tail(m) - pff * x * p.head(m);
  return c;
}

// Largest piece length of a line: a quarter of the bed's characteristic
// length 1 / lambda, and a 32nd of the bar on a varying section.
double piece_limit(const BedBar& bar, BedLine line) {
  const double L = bar.length;
  double kmax = 0.0;
  for (const BedStretch& s : bar.bed) kmax = std::max(kmax, std::fabs(modulus(s.k, line)));
  double rmin = std::fabs(rigidity_at(bar, line, 0.5));
  if (bar.varying)
    for (double xi : {0.0, 0.25, 0.75, 1.0}) rmin = std::min(rmin, std::fabs(rigidity_at(bar, line, xi)));
  double lambda = 0.0;
  if (kmax > 0.0 && rmin > 0.0)
    lambda = states(line) == 2 ? std::sqrt(kmax / rmin) : std::pow(kmax / (4.0 * rmin), 0.25);
  // On a constant section a quarter of the characteristic length alone
  // keeps the collocation at rounding: (lambda h)^9 / 2.6e7 per piece.
  double h = L;
  if (bar.varying) h = L / 32.0;
  if (lambda > 0.0) h = std::min(h, 0.25 / lambda);
  return h;
}

// The line condensed over [xa, xb] (distances), with the actions: jumps at
// a point p in [xa, xb) act just after p, jumps at the bar's extremity at it.
// The nodes of the pieces of [xa, xb]: its ends, the stretch ends and the
// action abscissae inside (a pressure load's cuts among them), and enough
// nodes between them to keep every piece within piece_limit.
constexpr int kBedPressureDepth = 20;

// The places in (xa, xb) where the actions and the bed cut the mesh,
// ascending (repeats kept).
std::vector<double> inside_cuts(const BedBar& bar, double xa, double xb, const std::vector<SpanAction>& actions) {
  const double L = bar.length;
  std::vector<double> cuts;
  auto cut = [&](double x) {
    if (x > xa && x < xb) cuts.push_back(x);
  };
  for (const BedStretch& s : bar.bed) {
    cut(s.a);
    cut(s.b);
  }
  for (const SpanAction& a : actions) {
    cut(a.lo * L);
    cut(a.hi * L);
    // A load following the wind's pressure: at its kinks, and closer
    // together towards its singular points, down to pieces of 2^-20 of a
    // stretch: shorter ones would be so much stiffer than their neighbours
    // that their condensation would lose more digits than they add.
    if (a.kind == SpanAction::Kind::Pressure && a.pressure)
      for (double c : pressure_cuts(a.pressure->along(), kBedPressureDepth))
        if (c > a.lo && c < a.hi) cut(c * L);
  }
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

// The nodes of [xa, xb] from the cuts strictly inside it, ascending.
std::vector<double> mesh_of(const BedBar& bar, BedLine line, double xa, double xb, std::span<const double> cuts) {
  const double L = bar.length;
  // Cuts closer than 1e-10 L (a zone reaching the bar's end to rounding, a
  // load at a zone's end) are one: a piece of rounding length would be all
  // round-off.
  const double tol = 1e-10 * L;
  std::vector<double> kept{xa};
  for (double c : cuts)
    if (c - kept.back() > tol && xb - c > tol) kept.push_back(c);
  kept.push_back(xb);
  const double hmax = piece_limit(bar, line);
  std::vector<double> nodes;
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    const double len = kept[i + 1] - kept[i];
    const int pieces = std::max(1, static_cast<int>(std::ceil(len / hmax - 1e-9)));
    for (int p = 0; p < pieces; ++p) nodes.push_back(kept[i] + len * p / pieces);
  }
  nodes.push_back(xb);
  return nodes;
}

std::vector<double> mesh(const BedBar& bar, BedLine line, double xa, double xb,
                         const std::vector<SpanAction>& actions) {
  return mesh_of(bar, line, xa, xb, inside_cuts(bar, xa, xb, actions));
}

// The nodes of [xa, xb] from the cuts of the whole bar (ascending): those of
// `mesh`, without sorting them again.
std::vector<double> mesh_within(const BedBar& bar, BedLine line, double xa, double xb,
                                const std::vector<double>& whole) {
  const auto lo = std::upper_bound(whole.begin(), whole.end(), xa);
  const auto hi = std::lower_bound(lo, whole.end(), xb);
  return mesh_of(bar, line, xa, xb, std::span<const double>(lo, hi));
}

// The node each point action acting in [xa, xb) acts just after: the node
// of `nodes` (those of [xa, xb]) nearest to it, the first of two as near;
// none (nodes.size()) for the others.
std::vector<size_t> point_nodes(const BedBar& bar, double xa, double xb, const std::vector<double>& nodes,
                                const std::vector<SpanAction>& actions) {
  const double L = bar.length;
  std::vector<size_t> out(actions.size(), nodes.size());
  for (size_t j = 0; j < actions.size(); ++j) {
    const SpanAction& a = actions[j];
    if (!is_point(a)) continue;
    const double p = a.lo * L;
    if (p == xb && xb == L) continue;
    if (p >= xa && p < xb) {
      // The nodes ascend: the nearest is one of the two around p (the
      // last one excluded), found by a search and taken as a walk from the
      // first would take it, the first of two as near.
      const size_t last = nodes.size() - 1;
      const size_t up = static_cast<size_t>(std::lower_bound(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(last), p) -
                                            nodes.begin());
      size_t best = up > 1 ? up - 2 : 0;
      for (size_t i = best + 1; i < std::min(last, up + 2); ++i)
        if (std::fabs(nodes[i] - p) < std::fabs(nodes[best] - p)) best = i;
      out[j] = best;
    }
  }
  return out;
}

// The line condensed over [xa, xb] on the nodes of `mesh`.  With `memo`,
// the pieces free of point actions are integrated once for every read of
// the bar; with `folded`, the condensation over [xa, nodes[i + 1]] after
// each piece i (the condensation of every shorter stretch from xa).
Condensed condense(const BedBar& bar, BedLine line, double xa, double xb, const std::vector<SpanAction>& actions,
                   PieceMemo* memo = nullptr, std::vector<Condensed>* folded = nullptr,
                   const std::vector<double>* meshed = nullptr) {
  const double L = bar.length;
  const std::vector<double> nodes = meshed ? *meshed : mesh(bar, line, xa, xb, actions);
  const int n = states(line), m = n / 2;
  // Point actions: those in [xa, xb) act just after the node nearest to
  // them, those at the bar's extremity at its end.
  std::vector<VectorXd> jump_after(nodes.size(), VectorXd::Zero(n));
  VectorXd jump_end = VectorXd::Zero(n);
  const std::vector<size_t> at = point_nodes(bar, xa, xb, nodes, actions);
  for (size_t j = 0; j < actions.size(); ++j) {
    const SpanAction& a = actions[j];
    if (!is_point(a)) continue;
    if (a.lo * L == xb && xb == L)
      jump_end += jump_of(line, a);
    else if (at[j] < nodes.size())
      jump_after[at[j]] += jump_of(line, a);
  }
  if (folded) {
    folded->clear();
    folded->reserve(nodes.size() - 1);
  }
  Condensed s;
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    const bool last = i + 2 == nodes.size();
    const VectorXd zero = VectorXd::Zero(n);
    const Condensed pc =
        piece(bar, line, nodes[i], nodes[i + 1], actions, jump_after[i], last ? jump_end : zero, memo);
    if (i == 0) {
      s = pc;
      if (folded) folded->push_back(s);
      continue;
    }
    // Nodes (origin, shared, next): eliminate the shared one.
    const MatrixXd s00 = s.k.topLeftCorner(m, m), s0k = s.k.topRightCorner(m, m);
    const MatrixXd sk0 = s.k.bottomLeftCorner(m, m), skk = s.k.bottomRightCorner(m, m);
    const MatrixXd paa = pc.k.topLeftCorner(m, m), pab = pc.k.topRightCorner(m, m);
    const MatrixXd pba = pc.k.bottomLeftCorner(m, m), pbb = pc.k.bottomRightCorner(m, m);
    const Eigen::PartialPivLU<MatrixXd> lu(skk + paa);
    const VectorXd r = s.f.tail(m) + pc.f.head(m);
    const MatrixXd xk0 = lu.solve(sk0), xab = lu.solve(pab);
    const VectorXd xr = lu.solve(r);
    Condensed next;
    next.k.resize(n, n);
    next.k.topLeftCorner(m, m) = s00 - s0k * xk0;
    next.k.topRightCorner(m, m) = -s0k * xab;
    next.k.bottomLeftCorner(m, m) = -pba * xk0;
    next.k.bottomRightCorner(m, m) = pbb - pba * xab;
    next.f.resize(n);
    next.f.head(m) = s.f.head(m) - s0k * xr;
    next.f.tail(m) = pc.f.tail(m) - pba * xr;
    s = std::move(next);
    if (folded) folded->push_back(s);
  }
  return s;
}

VectorXd line_end_values(const LineDofs& ld, const Vec12& d, bool extremity) {
  VectorXd v(ld.count);
  for (int i = 0; i < ld.count; ++i) v[i] = d[(extremity ? ld.extremity : ld.origin)[static_cast<size_t>(i)]];
  return v;
}

}  // namespace

std::vector<BedStretch> bed_stretches(const std::vector<vlx_model::SoilZone>& zones, double L) {
  std::vector<BedStretch> out;
  double prev = 0.0;
  for (const vlx_model::SoilZone& z : zones) {
    const double a = std::clamp(prev, 0.0, L);
    // The last zone reaches the bar's end to 1e-6 L (validation's rule).
    const double b = z.x_end >= L * (1.0 - 1e-6) ? L : std::clamp(z.x_end, 0.0, L);
    prev = z.x_end;
    if (a < b) out.push_back({a, b, z.props});
  }
  return out;
}

LineDofs line_dofs(BedLine line) {
  switch (line) {
    case BedLine::Axial: return {1, {0, 0}, {6, 6}};
    case BedLine::Torsion: return {1, {3, 3}, {9, 9}};
    case BedLine::PlaneXY: return {2, {1, 5}, {7, 11}};
    default: return {2, {2, 4}, {8, 10}};
  }
}

void mark_exact_lines(BedBar& bar) {
  for (BedLine line : kBedLines) {
    bool bedded = false;
    for (const BedStretch& s : bar.bed) bedded = bedded || modulus(s.k, line) != 0.0;
    bar.exact[static_cast<size_t>(line)] = bedded && rigidity_at(bar, line, 0.5) != 0.0;
  }
}

Mat12 bed_stiffness(const BedBar& bar) {
  Mat12 out = Mat12::Zero();
  const std::vector<SpanAction> none;
  for (BedLine line : kBedLines) {
    if (!bar.exact[static_cast<size_t>(line)]) continue;
    const Condensed c = condense(bar, line, 0.0, bar.length, none);
    const MatrixXd k = 0.5 * (c.k + c.k.transpose());
    const LineDofs ld = line_dofs(line);
    const int m = ld.count;
    for (int i = 0; i < 2 * m; ++i)
      for (int j = 0; j < 2 * m; ++j) {
        const int r = i < m ? ld.origin[static_cast<size_t>(i)] : ld.extremity[static_cast<size_t>(i - m)];
        const int s = j < m ? ld.origin[static_cast<size_t>(j)] : ld.extremity[static_cast<size_t>(j - m)];
        out(r, s) = k(i, j);
      }
  }
  return out;
}

Mat12 stiffness_on_bed(const Mat12& k0, const BedBar& bar) {
  Mat12 out = k0;
  for (BedLine line : kBedLines) {
    const LineDofs ld = line_dofs(line);
    const size_t l = static_cast<size_t>(line);
    if (bar.exact[l]) {
      for (int i = 0; i < ld.count; ++i)
        for (int dof : {ld.origin[static_cast<size_t>(i)], ld.extremity[static_cast<size_t>(i)]}) {
          out.row(dof).setZero();
          out.col(dof).setZero();
        }
      continue;
    }
    for (const BedStretch& s : bar.bed) {
      const double k = modulus(s.k, line);
      if (k == 0.0) continue;
      const double kk[4] = {line == BedLine::Axial ? k : 0.0, line == BedLine::PlaneXY ? k : 0.0,
                            line == BedLine::PlaneXZ ? k : 0.0, line == BedLine::Torsion ? k : 0.0};
      out += foundation_stiffness_zone(kk[0], kk[1], kk[2], kk[3], bar.length, s.a, s.b);
    }
  }
  return out + bed_stiffness(bar);
}

namespace {

// A bar on a bed carries a tendon force varying along it as its pieces, and
// the couple of the force's change as a record of that couple alone
// (flow_couple_part): it moves no section, so the bed's lines take it by
// its shear alone.  The actions the lines integrate are the others.
bool couple_flow(const SpanAction& a) { return a.kind == SpanAction::Kind::Flow; }

void no_force_flow_on_bed(const std::vector<SpanAction>& actions) {
  for (const SpanAction& a : actions) {
    if (a.kind == SpanAction::Kind::FlowStrain || a.kind == SpanAction::Kind::FlowRigidityStrain)
      vlx_base::panic("a tendon force flow's creep strain on a bar lying on a bed");
    if (couple_flow(a) && (!a.flow || flow_carries_force(*a.flow)))
      vlx_base::panic("a tendon force flow record on a bar lying on a bed");
  }
}

bool any_couple_flow(const std::vector<SpanAction>& actions) {
  return std::any_of(actions.begin(), actions.end(), couple_flow);
}

std::vector<SpanAction> without_couple_flows(const std::vector<SpanAction>& actions) {
  std::vector<SpanAction> out;
  out.reserve(actions.size());
  for (const SpanAction& a : actions)
    if (!couple_flow(a)) out.push_back(a);
  return out;
}

// The shear forces (Ty, Tz) of the couple flows at xi.
std::array<double, 2> couple_flow_shear(const std::vector<SpanAction>& actions, double xi) {
  std::array<double, 2> t{};
  for (const SpanAction& a : actions) {
    if (!couple_flow(a)) continue;
    const double s = flow_slope_force_at(*a.flow, xi);
    t[0] -= a.c[1] * s;
    t[1] -= a.c[2] * s;
  }
  return t;
}

}  // namespace

namespace {

Vec12 clamped_forces(const BedBar& bar, const std::vector<SpanAction>& all) {
  const bool couples = any_couple_flow(all);
  const std::vector<SpanAction> own = couples ? without_couple_flows(all) : std::vector<SpanAction>{};
  const std::vector<SpanAction>& actions = couples ? own : all;
  Vec12 out = Vec12::Zero();
  for (BedLine line : kBedLines) {
    if (!bar.exact[static_cast<size_t>(line)]) continue;
    const Condensed c = condense(bar, line, 0.0, bar.length, actions);
    const LineDofs ld = line_dofs(line);
    for (int i = 0; i < ld.count; ++i) {
      out[ld.origin[static_cast<size_t>(i)]] = c.f[i];
      out[ld.extremity[static_cast<size_t>(i)]] = c.f[ld.count + i];
    }
  }
  if (!couples) return out;
  // Clamped, the couple flows leave the bar straight: the forces on it at
  // its ends are the sections' shear there, minus at the origin.
  const std::array<double, 2> t0 = couple_flow_shear(all, 0.0), t1 = couple_flow_shear(all, 1.0);
  if (bar.exact[static_cast<size_t>(BedLine::PlaneXY)]) {
    out[1] -= t0[0];
    out[7] += t1[0];
  }
  if (bar.exact[static_cast<size_t>(BedLine::PlaneXZ)]) {
    out[2] -= t0[1];
    out[8] += t1[1];
  }
  return out;
}

// The clamped forces of single actions on the bar last closed by the thread,
// by the bits of the action: a case's loads are closed load by load once
// for its solve and once more for the recovery of its bars, and a strand's
// force read along a bar on a bed lays hundreds of loads there.  Actions
// following a pressure are formed each time.
struct ClampedMemo {
  using Key = std::array<uint64_t, 15>;
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = 0xcbf29ce484222325ULL;
      for (uint64_t v : k) h = (h ^ v) * 0x100000001b3ULL;
      return static_cast<size_t>(h);
    }
  };
  static constexpr size_t kMost = 1 << 14;
  std::optional<BedBar> bar;
  std::unordered_map<Key, Vec12, KeyHash> forces;

  static Key key_of(const SpanAction& a) {
    Key k{};
    k[0] = static_cast<uint64_t>(a.kind);
    k[1] = std::bit_cast<uint64_t>(a.lo);
    k[2] = std::bit_cast<uint64_t>(a.hi);
    for (size_t i = 0; i < a.c.size(); ++i) k[3 + i] = std::bit_cast<uint64_t>(a.c[i]);
    return k;
  }
};

}  // namespace

Vec12 bed_clamped_forces(const BedBar& bar, const std::vector<SpanAction>& actions) {
  no_force_flow_on_bed(actions);
  if (actions.size() != 1 || actions[0].pressure || actions[0].flow) return clamped_forces(bar, actions);
  // Held by pointer: a thread's static storage is scarce in a module.
  thread_local std::unique_ptr<ClampedMemo> held;
  if (!held) held = std::make_unique<ClampedMemo>();
  ClampedMemo& memo = *held;
  if (!memo.bar || !(*memo.bar == bar) || memo.forces.size() >= ClampedMemo::kMost) {
    memo.forces.clear();
    if (!memo.bar || !(*memo.bar == bar)) memo.bar = bar;
  }
  const ClampedMemo::Key key = ClampedMemo::key_of(actions[0]);
  const auto it = memo.forces.find(key);
  if (it != memo.forces.end()) return it->second;
  const Vec12 out = clamped_forces(bar, actions);
  memo.forces.emplace(key, out);
  return out;
}

namespace {

// What the reads of one line of a bar share: the line's mesh over the whole
// bar, the node each point action acts just after and, where several places
// are read (`shared`), the pieces integrated so far and the condensation
// from the origin to each node.  A place read alone forms its two stretches
// as they are, without the whole bar's condensation or the memo, which it
// would not use.
struct LineReader {
  const BedBar& bar;
  BedLine line;
  const std::vector<SpanAction>& actions;
  bool shared;
  PieceMemo memo;
  std::vector<double> cuts;  // those of the whole bar, ascending
  std::vector<double> nodes;
  std::vector<Condensed> folded;  // folded[i]: over [0, nodes[i + 1]], formed on first use
  std::vector<size_t> at;

  LineReader(const BedBar& b, BedLine l, const std::vector<SpanAction>& a, bool many)
      : bar(b), line(l), actions(a), shared(many) {
    cuts = inside_cuts(bar, 0.0, bar.length, actions);
    nodes = mesh_of(bar, line, 0.0, bar.length, cuts);
    at = point_nodes(bar, 0.0, bar.length, nodes, actions);
  }

  PieceMemo* pieces() { return shared ? &memo : nullptr; }

  // The line condensed over the whole bar.
  const Condensed& whole() {
    if (folded.empty()) condense(bar, line, 0.0, bar.length, actions, pieces(), &folded, &nodes);
    return folded.back();
  }

  // The line condensed over [nodes[k], L].
  Condensed after(size_t k) {
    const std::vector<double> own = mesh_within(bar, line, nodes[k], bar.length, cuts);
    return condense(bar, line, nodes[k], bar.length, actions, pieces(), nullptr, &own);
  }

  // The line condensed over [0, nodes[k]] (0 < k < last): when several
  // places are read, the whole bar's condensation up to that node where
  // [0, nodes[k]] meshes as the bar does up to it and each point action
  // before it acts after the same node, else formed over that stretch.
  Condensed before(size_t k) {
    const double a = nodes[k], L = bar.length;
    const std::vector<double> own = mesh_within(bar, line, 0.0, a, cuts);
    bool same = shared && own.size() == k + 1 && std::equal(own.begin(), own.end(), nodes.begin());
    for (size_t j = 0; same && j < actions.size(); ++j) {
      const double p = actions[j].lo * L;
      if (is_point(actions[j]) && p >= 0.0 && p < a && !(at[j] < k)) same = false;
    }
    if (same) {
      whole();
      return folded[k - 1];
    }
    return condense(bar, line, 0.0, a, actions, pieces(), nullptr, &own);
  }
};

// The state [d; F] of a line at x strictly inside the bar.
VectorXd line_state_at(LineReader& r, const VectorXd& d0, const VectorXd& d1, double x) {
  const BedBar& bar = r.bar;
  const BedLine line = r.line;
  const std::vector<SpanAction>& actions = r.actions;
  const double L = bar.length;
  const int m = static_cast<int>(d0.size()), n = 2 * m;
  // The state just before the mesh node nearest x, then carried over the
  // short way to x: splitting the bar at x itself would make a piece of
  // any length, however short, and its stiffness all round-off.
  const std::vector<double>& nodes = r.nodes;
  size_t k = 0;
  for (size_t i = 1; i < nodes.size(); ++i)
    if (std::fabs(nodes[i] - x) < std::fabs(nodes[k] - x)) k = i;
  const double a = nodes[k];
  VectorXd y(n);
  if (k == 0 || k + 1 == nodes.size()) {
    const Condensed& whole = r.whole();
    VectorXd ends(n);
    ends << d0, d1;
    const VectorXd f = whole.k * ends + whole.f;
    if (k == 0) {
      y << d0, -f.head(m);
    } else {
      // Before the extremity: less what acts at it.
      y << d1, f.tail(m);
      for (const SpanAction& act : actions)
        if (is_point(act) && act.lo * L == L) y -= jump_of(line, act);
    }
  } else {
    const Condensed left = r.before(k);
    const Condensed right = r.after(k);
    const MatrixXd kmid = left.k.bottomRightCorner(m, m) + right.k.topLeftCorner(m, m);
    const VectorXd rr = left.k.bottomLeftCorner(m, m) * d0 + right.k.topRightCorner(m, m) * d1 +
                        left.f.tail(m) + right.f.head(m);
    const VectorXd da = kmid.partialPivLu().solve(-rr);
    y << da, left.k.bottomLeftCorner(m, m) * d0 + left.k.bottomRightCorner(m, m) * da + left.f.tail(m);
  }
  if (x > a) {
    // Forward from a: what acts at a acts just after it.
    for (const SpanAction& act : actions)
      if (is_point(act) && act.lo * L == a && a < L) y += jump_of(line, act);
    const StateMap sm = state_map(bar, line, a, x, actions);
    y = sm.phi * y + sm.p;
  } else if (x < a) {
    // Back from a: nothing acts in (x, a) and the node's own actions come
    // after it.  The collocation run backwards (Gauss collocation is
    // symmetric: its map from a to x is the inverse of the one from x to
    // a), not a solve with that map, whose rows mix displacements and
    // forces of very different sizes: pivoting on a bed's large modulus
    // there costs the displacement its digits.
    const StateMap sm = state_map(bar, line, a, x, actions);
    y = sm.phi * y + sm.p;
  }
  return y;
}

}  // namespace

BedValues bed_values_at(const BedBar& bar, const Vec12& d, const std::vector<SpanAction>& actions, double xi) {
  return bed_values_along(bar, d, actions, std::span<const double>(&xi, 1))[0];
}

std::vector<BedValues> bed_values_along(const BedBar& bar, const Vec12& d, const std::vector<SpanAction>& all,
                                        std::span<const double> xis) {
  no_force_flow_on_bed(all);
  const bool couples = any_couple_flow(all);
  const std::vector<SpanAction> own = couples ? without_couple_flows(all) : std::vector<SpanAction>{};
  const std::vector<SpanAction>& actions = couples ? own : all;
  std::vector<BedValues> out(xis.size());
  if (xis.empty()) return out;
  const double L = bar.length;
  for (BedLine line : kBedLines) {
    if (!bar.exact[static_cast<size_t>(line)]) continue;
    const LineDofs ld = line_dofs(line);
    const int m = ld.count;
    const VectorXd d0 = line_end_values(ld, d, false), d1 = line_end_values(ld, d, true);
    LineReader reader(bar, line, actions, xis.size() > 1);
    for (size_t q = 0; q < xis.size(); ++q) {
      const VectorXd y = line_state_at(reader, d0, d1, xis[q] * L);
      for (int i = 0; i < m; ++i) {
        out[q].disp[static_cast<size_t>(ld.origin[static_cast<size_t>(i)])] = y[i];
        out[q].forces[static_cast<size_t>(ld.origin[static_cast<size_t>(i)])] = y[m + i];
      }
      // The couple flows' shear, beside the bending they do not change.
      if (couples && (line == BedLine::PlaneXY || line == BedLine::PlaneXZ)) {
        const bool xy = line == BedLine::PlaneXY;
        out[q].forces[xy ? 1 : 2] += couple_flow_shear(all, xis[q])[xy ? 0 : 1];
      }
    }
  }
  return out;
}

namespace {

// The integrals of the area (the pressure) and of xi times it over an Area
// (a Pressure) action's range.
std::array<double, 2> distributed_integrals(const SpanAction& a, const vlx_model::SectionKind* section) {
  if (!(a.hi > a.lo)) return {0.0, 0.0};
  if (a.kind == SpanAction::Kind::Pressure) {
    if (!a.pressure) vlx_base::panic("a load following the wind's pressure without its pressure");
    return a.pressure->over(a.lo, a.hi);
  }
  if (!section) vlx_base::panic("a load following the section's area on a bar whose section does not vary");
  return AreaMoments(*section, a.lo, a.hi).over(a.lo, a.hi);
}

}  // namespace

std::array<double, 3> action_force_total(const std::vector<SpanAction>& actions, double length,
                                         const vlx_model::SectionKind* section) {
  no_force_flow_on_bed(actions);
  std::array<double, 3> out{};
  for (const SpanAction& a : actions) {
    if (couple_flow(a)) {
      const FlowSide w = flow_origin_side(*a.flow, 1.0);
      out[0] += a.c[0] * w.force[0] * length;
      out[1] += a.c[1] * w.force[1] * length;
      out[2] += a.c[2] * w.force[1] * length;
      continue;
    }
    if (a.kind == SpanAction::Kind::Area || a.kind == SpanAction::Kind::Pressure) {
      const double i0 = distributed_integrals(a, section)[0];
      for (size_t k = 0; k < 3; ++k) out[k] += a.c[k] * i0 * length;
      continue;
    }
    if (a.kind != SpanAction::Kind::Load) continue;
    for (int k = 0; k < 3; ++k) {
      if (a.lo == a.hi) {
        out[static_cast<size_t>(k)] += a.c[3 * k];
        continue;
      }
      double s = 0.0;
      for (int j = 0; j < 3; ++j)
        s += a.c[3 * k + j] * (std::pow(a.hi, j + 1) - std::pow(a.lo, j + 1)) / (j + 1);
      out[static_cast<size_t>(k)] += s * length;
    }
  }
  return out;
}

std::array<double, 3> action_force_moment(const std::vector<SpanAction>& actions, double length,
                                          const vlx_model::SectionKind* section) {
  no_force_flow_on_bed(actions);
  std::array<double, 3> out{};
  for (const SpanAction& a : actions) {
    if (couple_flow(a)) {
      // Its forces' moments and its couples about the origin: the whole
      // bar's sums less their moments about the extremity.
      const FlowSide w = flow_origin_side(*a.flow, 1.0);
      const double l2 = length * length;
      out[0] += a.c[0] * (w.force[0] - w.arm[0]) * l2;
      out[1] += a.c[1] * (w.force[1] - w.arm[1]) * l2;
      out[2] += a.c[2] * (w.force[1] - w.arm[1]) * l2;
      continue;
    }
    if (a.kind == SpanAction::Kind::Area || a.kind == SpanAction::Kind::Pressure) {
      const double i1 = distributed_integrals(a, section)[1];
      for (size_t k = 0; k < 3; ++k) out[k] += a.c[k] * i1 * length * length;
      continue;
    }
    if (a.kind != SpanAction::Kind::Load) continue;
    for (int k = 0; k < 3; ++k) {
      if (a.lo == a.hi) {
        out[static_cast<size_t>(k)] += a.c[3 * k] * a.lo * length;
        continue;
      }
      double s = 0.0;
      for (int j = 0; j < 3; ++j)
        s += a.c[3 * k + j] * (std::pow(a.hi, j + 2) - std::pow(a.lo, j + 2)) / (j + 2);
      out[static_cast<size_t>(k)] += s * length * length;
    }
  }
  return out;
}

}  // namespace vlx_elements
