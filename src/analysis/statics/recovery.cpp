// Result recovery: displacements, bar end forces, released-end rotations and
// span-load polynomials.
#include "analysis/statics/recovery.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include "assembly/force_loads.hpp"
#include "base/prefault.hpp"
#include "model/section_along_bar.hpp"
#include "pool/pool.hpp"

namespace vlx_analysis::statics {

using vlx_assembly::BarKinematics;
using vlx_assembly::DofMap;
using vlx_assembly::NodeRotations;
using vlx_elements::Mat3;
using vlx_elements::Vec12;
using vlx_elements::Vec3d;

namespace {

// u <- Q u for the six entries at p (Q row by row).
void rotate_node(const vlx_assembly::NodeRotation& q, double* u) {
  double out[6];
  for (int r = 0; r < 6; ++r) {
    double s = 0.0;
    for (int c = 0; c < 6; ++c) s += q[6 * r + c] * u[c];
    out[r] = s;
  }
  for (int r = 0; r < 6; ++r) u[r] = out[r];
}

}  // namespace

namespace {

// The free entries from the solution and the imposed values, before any
// node is turned.
std::vector<double> unturned_full_displacements(const DofMap& map, const Eigen::Ref<const Eigen::VectorXd>& solution,
                                                const ImposedList& imposed) {
  // Each entry written once, in one pass over fresh memory.
  const size_t n = map.n_full();
  std::vector<double> u;
  u.reserve(n);
  vlx_base::prefault(u.data(), sizeof(double) * n);
  for (size_t j = 0; j < n; ++j) {
    const size_t e = map.entries[j];
    u.push_back(e == vlx_assembly::DofMap::kFixed ? 0.0 : solution[static_cast<Eigen::Index>(e)]);
  }
  for (const auto& [j, v] : imposed) u[j] = v;
  return u;
}

}  // namespace

std::vector<double> scatter_full_displacements(const DofMap& map, const NodeRotations& rotations,
                                               const Eigen::Ref<const Eigen::VectorXd>& solution,
                                               const ImposedList& imposed) {
  std::vector<double> u = unturned_full_displacements(map, solution, imposed);
  for (size_t p = 0; p < rotations.size(); ++p)
    if (rotations[p]) rotate_node(*rotations[p], &u[6 * p]);
  return u;
}

std::vector<double> scatter_full_displacements(const DofMap& map, const NodeRotations& rotations,
                                               const std::vector<size_t>& turned,
                                               const Eigen::Ref<const Eigen::VectorXd>& solution,
                                               const ImposedList& imposed) {
  std::vector<double> u = unturned_full_displacements(map, solution, imposed);
  for (size_t p : turned) rotate_node(*rotations[p], &u[6 * p]);
  return u;
}

std::array<double, 6> node_displacements(const DofMap& map, const NodeRotations& rotations,
                                         const Eigen::Ref<const Eigen::VectorXd>& solution,
                                         const ImposedList& imposed, size_t p) {
  std::array<double, 6> u{};
  for (size_t c = 0; c < 6; ++c)
    if (auto e = map.equation(6 * p + c)) u[c] = solution[static_cast<Eigen::Index>(*e)];
  for (const auto& [j, v] : imposed)
    if (j >= 6 * p && j < 6 * p + 6) u[j - 6 * p] = v;
  if (p < rotations.size() && rotations[p]) rotate_node(*rotations[p], u.data());
  return u;
}

BarConstants bar_constants(int64_t bar_id, const BarKinematics& bar) {
  BarConstants c;
  c.bar = bar_id;
  c.length = bar.length;
  c.ea = bar.e * bar.area;
  c.eiy = bar.e * bar.iy;
  c.eiz = bar.e * bar.iz;
  c.gasy = bar.shear_area_y ? bar.g * *bar.shear_area_y : 0.0;
  c.gasz = bar.shear_area_z ? bar.g * *bar.shear_area_z : 0.0;
  return c;
}

SharedBarConstants bar_constants_table(const vlx_model::Model& model, const std::vector<BarKinematics>& bars) {
  auto table = std::make_shared<BarConstantsTable>();
  table->reserve(bars.size());
  for (const BarKinematics& bk : bars) table->push_back(bar_constants(model.bars[bk.bar].id, bk));
  return table;
}

void bar_end_values(const BarRecovery& rec, const Vec12& bar_end_loads, BarResults::Block& f_local,
                    BarResults::Block& d_local) {
  const Vec12 f = rec.f_e - bar_end_loads;
  for (int k = 0; k < 12; ++k) {
    f_local[k] = f[k];
    d_local[k] = rec.d_local[k];
  }
}

BarForces bar_forces_record(int64_t bar_id, const BarKinematics& bar, const BarRecovery& rec,
                            const Vec12& bar_end_loads) {
  BarForces bf;
  const BarConstants c = bar_constants(bar_id, bar);
  bf.bar = c.bar;
  bf.length = c.length;
  bar_end_values(rec, bar_end_loads, bf.f_local, bf.d_local);
  bf.ea = c.ea;
  bf.eiy = c.eiy;
  bf.eiz = c.eiz;
  bf.gasy = c.gasy;
  bf.gasz = c.gasz;
  return bf;
}

namespace {

// k * d, each row's products summed from zero in column order: what the
// linear-algebra library's matrix-vector product does for these sizes, the
// same bits without its call.
void local_stiffness_product(const vlx_elements::Mat12& k, const double* d, double* out) {
  const double* kc = k.data();  // column-major
  for (int i = 0; i < 12; ++i) {
    double s = 0.0;
    for (int j = 0; j < 12; ++j) s += kc[i + 12 * j] * d[j];
    out[i] = s;
  }
}

// The local DOFs of each family a frame element's stiffness keeps apart:
// stretching, twisting, bending in x-y, bending in x-z.
constexpr int kFamily[12] = {0, 2, 3, 1, 3, 2, 0, 2, 3, 1, 3, 2};
constexpr int kStretch[2] = {0, 6}, kTwist[2] = {3, 9};
constexpr int kBendXY[4] = {1, 5, 7, 11}, kBendXZ[4] = {2, 4, 8, 10};

// Rows `set` of k * d over the columns of `set` alone, in column order.
template <int N>
inline void family_rows(const double* kc, const int (&set)[N], const double* d, double* out) {
  for (int a = 0; a < N; ++a) {
    double s = 0.0;
    for (int b = 0; b < N; ++b) s += kc[set[a] + 12 * set[b]] * d[set[b]];
    out[set[a]] = s;
  }
}

}  // namespace

bool families_apart(const vlx_elements::Mat12& k) {
  const double* kc = k.data();
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i)
      if (kFamily[i] != kFamily[j] && !(kc[i + 12 * j] == 0.0)) return false;
  return true;
}

void recover_plain_bar(const BarKinematics& bar, const double* node_disp, double* d_local, double* f_e, double* g,
                       bool apart) {
  turn_to_local(bar.frame, node_disp, d_local);
  bool finite = true;
  for (int k = 0; k < 12; ++k) finite = finite && std::isfinite(d_local[k]);
  if (apart && finite) {
    // Each row's sum from zero in column order without the products of
    // the zeros that couple the families: such a product is a zero of
    // either sign, and adding it changes no sum that starts from +0 (a sum
    // of finite products is never -0), so these are the bits of the whole
    // row's sum.
    const double* kc = bar.k_local().data();
    family_rows(kc, kStretch, d_local, f_e);
    family_rows(kc, kTwist, d_local, f_e);
    family_rows(kc, kBendXY, d_local, f_e);
    family_rows(kc, kBendXZ, d_local, f_e);
  } else {
    local_stiffness_product(bar.k_local(), d_local, f_e);
  }
  turn_to_global(bar.frame, f_e, g);
}

BarRecovery recover_bar_forces(const BarKinematics& bar, const Vec12& node_disp) {
  BarRecovery out;
  if (!bar.ecc_transform) {
    recover_plain_bar(bar, node_disp.data(), out.d_local.data(), out.f_e.data(), out.g.data(), false);
    return out;
  }
  out.d_local = local_end_displacements(bar.frame, bar.ecc_transform.get(), node_disp);
  local_stiffness_product(bar.k_local(), out.d_local.data(), out.f_e.data());
  Vec12 g;
  turn_to_global(bar.frame, out.f_e.data(), g.data());
  out.g = Vec12(bar.ecc_transform->transpose() * g);
  return out;
}

void recover_released_rotations(const BarKinematics& bar, const Vec12& unreleased_loads, Vec12& d_local) {
  const auto& steps = bar.release.steps();
  if (steps.empty()) return;
  // The load entry each step eliminated, as it stood when that step ran.
  std::vector<double> eliminated(steps.size());
  Vec12 v = unreleased_loads;
  for (size_t s = 0; s < steps.size(); ++s) {
    const auto& st = steps[s];
    eliminated[s] = v[st.dof];
    const double ratio = v[st.dof] / st.pivot;
    v -= st.col * ratio;
    v[st.dof] = 0.0;
  }
  // Each step's row is the zero end-moment condition of its DOF given the
  // DOFs still present after it, so the steps solve back in reverse order.
  for (size_t s = steps.size(); s-- > 0;) {
    const auto& st = steps[s];
    double coupled = 0.0;
    for (int j = 0; j < 12; ++j)
      if (j != st.dof) coupled += st.col[j] * d_local[j];
    d_local[st.dof] = (eliminated[s] - coupled) / st.pivot;
  }
}

bool is_span_load(const vlx_model::Load& load) {
  using namespace vlx_model;
  switch (kind_of(load)) {
    case LoadKind::BarUniform:
    case LoadKind::BarParabolic:
    case LoadKind::SelfWeight: return true;
    case LoadKind::BarLinear: {
      const auto& l = std::get<BarLinear>(load);
      return l.x1 <= 1e-12 && l.x2 >= 0.999999999999;
    }
    default: return false;
  }
}

namespace {

using Coef = std::array<double, 9>;

// Bars per pool task where the work per bar is small.
constexpr size_t kBarsPerTask = 1024;

void add_constant(Coef& c, const Vec3d& q) {
  for (int k = 0; k < 3; ++k) c[3 * k] += q[k];
}
void add_linear(Coef& c, const Vec3d& q1, const Vec3d& q2) {
  for (int k = 0; k < 3; ++k) {
    c[3 * k] += q1[k];
    c[3 * k + 1] += q2[k] - q1[k];
  }
}
// The quadratic through q0, qm, q1 at xi = 0, 0.5, 1.
void add_parabolic(Coef& c, const Vec3d& q0, const Vec3d& qm, const Vec3d& q1) {
  for (int k = 0; k < 3; ++k) {
    c[3 * k] += q0[k];
    c[3 * k + 1] += 4.0 * qm[k] - 3.0 * q0[k] - q1[k];
    c[3 * k + 2] += 2.0 * (q0[k] + q1[k]) - 4.0 * qm[k];
  }
}

}  // namespace

namespace {

std::optional<size_t> bar_position(const vlx_model::IdMap& bar_positions, vlx_model::Id id, size_t n_bars) {
  auto p = vlx_model::lookup(bar_positions, id);
  if (!p || *p >= n_bars) return std::nullopt;
  return p;
}

// The bar named by a uniform, linear or parabolic span load.
vlx_model::Id span_load_bar(const vlx_model::Load& load) {
  using namespace vlx_model;
  if (const auto* u = std::get_if<BarUniform>(&load)) return u->bar;
  if (const auto* l = std::get_if<BarLinear>(&load)) return l->bar;
  return std::get<BarParabolic>(load).bar;
}

// Adds a uniform, linear or parabolic span load to the coefficients of the
// bar it names.
void add_bar_span_load(Coef& c, const vlx_model::Load& load, const BarKinematics& bar) {
  using namespace vlx_model;
  const Mat3& r = bar.frame;
  if (const auto* u = std::get_if<BarUniform>(&load)) {
    add_constant(c, vlx_assembly::to_local_load(Vec3d(u->wx, u->wy, u->wz), u->frame, r));
  } else if (const auto* l = std::get_if<BarLinear>(&load)) {
    add_linear(c, vlx_assembly::to_local_load(Vec3d(l->wx1, l->wy1, l->wz1), l->frame, r),
               vlx_assembly::to_local_load(Vec3d(l->wx2, l->wy2, l->wz2), l->frame, r));
  } else if (const auto* q = std::get_if<BarParabolic>(&load)) {
    add_parabolic(c, vlx_assembly::to_local_load(Vec3d(q->wx0, q->wy0, q->wz0), q->frame, r),
                  vlx_assembly::to_local_load(Vec3d(q->wxm, q->wym, q->wzm), q->frame, r),
                  vlx_assembly::to_local_load(Vec3d(q->wx1, q->wy1, q->wz1), q->frame, r));
  }
}

void add_self_weight(Coef& c, const SelfWeightStations& s) {
  switch (s.count) {
    case 0: break;
    case 1: add_constant(c, s.w[0]); break;
    case 2: add_linear(c, s.w[0], s.w[1]); break;
    default: add_parabolic(c, s.w[0], s.w[1], s.w[2]); break;
  }
}

Vec3d gravity_of(const vlx_model::SelfWeight& sw) { return Vec3d(sw.gx, sw.gy, sw.gz); }

// Gravity vectors are told apart by their bits, so that every case finds the
// stations formed from exactly its own numbers.
bool same_bits(const Vec3d& a, const Vec3d& b) { return std::memcmp(a.data(), b.data(), sizeof(double) * 3) == 0; }

}  // namespace

SelfWeightStations self_weight_stations(const BarKinematics& b, const Vec3d& g) {
  SelfWeightStations s;
  if (b.rho == 0.0) return s;
  auto w = [&](double xi) -> Vec3d { return b.frame * (b.rho * vlx_model::props_at(b.section_kind(), xi).sx * g); };
  switch (b.section_kind().index()) {
    case 0:
      s.w[0] = w(0.5);
      s.count = 1;
      break;
    case 1:
      s.w[0] = w(0.0);
      s.w[1] = w(1.0);
      s.count = 2;
      break;
    default:
      // The area law of a 1/P-parabolic section is no polynomial: its weight
      // acts on the bar as a span action (case_span_actions).
      break;
  }
  return s;
}

std::optional<std::vector<std::array<double, 9>>> span_load_polynomials(const std::vector<BarKinematics>& bars,
                                                                       const std::vector<vlx_model::Load>& loads,
                                                                       const vlx_model::IdMap& bar_positions) {
  using namespace vlx_model;
  bool any = false;
  for (const auto& l : loads) any = any || is_span_load(l);
  if (!any) return std::nullopt;

  std::vector<Coef> out(bars.size(), Coef{});
  for (const auto& load : loads) {
    if (!is_span_load(load)) continue;
    if (const auto* sw = std::get_if<SelfWeight>(&load)) {
      const Vec3d g = gravity_of(*sw);
      for (size_t p = 0; p < bars.size(); ++p) add_self_weight(out[p], self_weight_stations(bars[p], g));
    } else if (auto p = bar_position(bar_positions, span_load_bar(load), bars.size())) {
      add_bar_span_load(out[*p], load, bars[*p]);
    }
  }
  return out;
}

SelfWeightTable::SelfWeightTable(const std::vector<BarKinematics>& bars, const std::vector<vlx_model::LoadCase>& cases) {
  for (const auto& lc : cases)
    for (const auto& load : lc.loads)
      if (const auto* sw = std::get_if<vlx_model::SelfWeight>(&load)) {
        const Vec3d g = gravity_of(*sw);
        if (!find(g)) {
          gravities_.push_back(g);
          stations_.emplace_back();
        }
      }
  for (size_t k = 0; k < gravities_.size(); ++k) {
    std::vector<SelfWeightStations>& s = stations_[k];
    s.resize(bars.size());
    const Vec3d g = gravities_[k];
    vlx_pool::parallel_for((bars.size() + kBarsPerTask - 1) / kBarsPerTask, [&](size_t t) {
      const size_t end = std::min(bars.size(), (t + 1) * kBarsPerTask);
      for (size_t b = t * kBarsPerTask; b < end; ++b) s[b] = self_weight_stations(bars[b], g);
    });
  }
}

const std::vector<SelfWeightStations>* SelfWeightTable::find(const Vec3d& g) const {
  for (size_t k = 0; k < gravities_.size(); ++k)
    if (same_bits(gravities_[k], g)) return &stations_[k];
  return nullptr;
}

CaseSpanLoads::CaseSpanLoads(const std::vector<BarKinematics>& bars, const std::vector<vlx_model::Load>& loads,
                             const vlx_model::IdMap& bar_positions, const SelfWeightTable* table)
    : bars_(bars), loads_(loads) {
  for (size_t i = 0; i < loads.size(); ++i) {
    const vlx_model::Load& load = loads[i];
    if (!is_span_load(load)) continue;
    any_ = true;
    if (const auto* sw = std::get_if<vlx_model::SelfWeight>(&load)) {
      self_weights_.emplace_back(i, table ? table->find(gravity_of(*sw)) : nullptr);
    } else if (auto p = bar_position(bar_positions, span_load_bar(load), bars.size())) {
      bar_loads_.push_back({*p, i});
    }
  }
  std::stable_sort(bar_loads_.begin(), bar_loads_.end(),
                   [](const BarLoad& a, const BarLoad& b) { return a.bar < b.bar; });
}

std::vector<size_t> CaseSpanLoads::named_bars() const {
  std::vector<size_t> out;
  for (const BarLoad& l : bar_loads_)
    if (out.empty() || out.back() != l.bar) out.push_back(l.bar);
  return out;
}

bool CaseSpanLoads::same_weights(const CaseSpanLoads& o) const {
  if (self_weights_.size() != o.self_weights_.size()) return false;
  for (size_t k = 0; k < self_weights_.size(); ++k) {
    const auto& a = std::get<vlx_model::SelfWeight>(loads_[self_weights_[k].first]);
    const auto& b = std::get<vlx_model::SelfWeight>(o.loads_[o.self_weights_[k].first]);
    if (!same_bits(gravity_of(a), gravity_of(b))) return false;
  }
  return true;
}

std::array<double, 9> CaseSpanLoads::at(size_t bar) const {
  Coef c{};
  if (!any_) return c;
  auto it = std::lower_bound(bar_loads_.begin(), bar_loads_.end(), bar,
                             [](const BarLoad& a, size_t b) { return a.bar < b; });
  auto sw = self_weights_.begin();
  // Both lists are in load order; merging them adds each load where the
  // whole-case table would have added it.
  while (true) {
    const bool own = it != bar_loads_.end() && it->bar == bar;
    const bool weight = sw != self_weights_.end();
    if (!own && !weight) break;
    if (own && (!weight || it->load < sw->first)) {
      add_bar_span_load(c, loads_[it->load], bars_[bar]);
      ++it;
    } else {
      if (sw->second) {
        add_self_weight(c, (*sw->second)[bar]);
      } else {
        add_self_weight(c, self_weight_stations(bars_[bar], gravity_of(std::get<vlx_model::SelfWeight>(loads_[sw->first]))));
      }
      ++sw;
    }
  }
  return c;
}

}  // namespace vlx_analysis::statics
