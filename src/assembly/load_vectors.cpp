// Case assembly of the equivalent nodal loads and imposed displacements.
#include "assembly/load_vectors.hpp"

#include <algorithm>

#include "assembly/exact_end_loads.hpp"
#include "assembly/force_loads.hpp"
#include "assembly/strain_loads.hpp"
#include "base/panic.hpp"
#include "elements/force_flow.hpp"
#include "text/format.hpp"

namespace vlx_assembly {
namespace {

using vlx_base::Err;

Vec3d vec3(double x, double y, double z) { return Vec3d(x, y, z); }

// The equivalent loads of a couple on the bar at one of its ends: the
// couple itself at that end (local; the release condensation then carries
// it into the bar where the end is released).
Vec12 end_couple_local_load(const BarKinematics& b, const vlx_model::BarConcentrated& l) {
  if (l.fx != 0.0 || l.fy != 0.0 || l.fz != 0.0 || !(l.at == 0.0 || l.at == 1.0))
    vlx_base::panic("a bar couple with a force beside it or away from the bar's ends");
  const Vec3d m = to_local_load(vec3(l.mx, l.my, l.mz), l.frame, b.frame);
  Vec12 f = Vec12::Zero();
  const int at = l.at == 0.0 ? 3 : 9;
  for (int k = 0; k < 3; ++k) f[at + k] = m[k];
  return f;
}

// Strains times rigidities read at the bar's mid-length rigidities: the
// Hermite loads of such a strain, which a varying bar then closes by its
// flexibility along it.
vlx_model::Strain4 mid_strains(const BarKinematics& b, const vlx_model::Strain4& v) {
  const double r[4] = {b.e * b.area, b.g * b.ix, b.e * b.iy, b.e * b.iz};
  vlx_model::Strain4 e{};
  for (size_t k = 0; k < 4; ++k) e[k] = r[k] != 0.0 ? v[k] / r[k] : 0.0;
  return e;
}

// The global part of S at nodes n1 and n2 of `full`.
void add_global(std::vector<double>& full, size_t n1, size_t n2, const ScatteredBarLoad& s, size_t dofs_per_node) {
  for (size_t i = 0; i < 6; ++i) {
    full[n1 * dofs_per_node + i] += s.global[i];
    full[n2 * dofs_per_node + i] += s.global[6 + i];
  }
}

class CaseAssembler {
 public:
  CaseAssembler(const vlx_model::Index& index, const std::vector<BarKinematics>& bars, const DofMap& map,
                const SelfWeightTable* self_weight, BarEndLoadTerms* terms = nullptr, bool end_loads = true)
      : index_(index), bars_(bars), map_(map), self_weight_(self_weight), terms_(terms), end_loads_(end_loads) {
    if (!terms_ && end_loads_) out_.bar_end_loads.assign(bars.size(), vlx_elements::Vec12::Zero());
  }

  // The position of the load `add` is given next in the case's list.
  void at_load(size_t pos) { pos_ = pos; }
  vlx_base::Status<AssemblyError> add(const vlx_model::Load& load);
  // `turned`, when given, lists the positions whose rotation is present
  // (turned_nodes).
  LoadVectors finish(const NodeRotations& rotations, const std::vector<size_t>* turned = nullptr);
  LoadVectors& loads() {
    full();
    return out_;
  }

 private:
  vlx_base::Result<const BarKinematics*, AssemblyError> bar(vlx_model::Id id, const char* what) const {
    const auto pos = vlx_model::lookup(index_.bars, id);
    if (!pos) return Err{AssemblyError::bad_reference(vlx_text::format("{} {}", what, id))};
    if (*pos >= bars_.size()) vlx_base::panic("bar records do not match the model's bars");
    return &bars_[*pos];
  }
  vlx_base::Result<size_t, AssemblyError> node(vlx_model::Id id) const {
    const auto pos = vlx_model::lookup(index_.nodes, id);
    if (!pos) return Err{AssemblyError::bad_reference(vlx_text::format("load node {}", id))};
    return *pos;
  }
  // The full vector, all zeros until a load adds to it.  It is formed at
  // the first load that does (or at the end, when none does), so that a
  // case whose self weight comes first copies the weight's own sum into it
  // once rather than over zeros written before.
  std::vector<double>& full() {
    if (!full_formed_) out_.full.assign(map_.n_full(), 0.0);
    full_formed_ = true;
    return out_.full;
  }
  void scatter(const BarKinematics& b, const Vec12& f) {
    if (!terms_ && end_loads_) return scatter_bar_equiv(full(), out_.bar_end_loads, b, f, map_.dofs_per_node, true);
    const ScatteredBarLoad s = scattered_bar_load(b, f, true);
    if (terms_) terms_->add_term(b.bar, pos_, s.local);
    add_global(full(), b.n1, b.n2, s, map_.dofs_per_node);
  }
  // F of `load` on b, closed by the bar's flexibility where the Hermite
  // functions do not hold (shear areas, a varying section).
  void scatter(const BarKinematics& b, const Vec12& f, const vlx_model::Load& load) {
    if (needs_flexibility_closure(b))
      if (const auto a = span_action_of(load, b)) return scatter(b, closed_by_flexibility(b, f, *a));
    scatter(b, f);
  }
  vlx_base::Status<AssemblyError> support_disp(const vlx_model::SupportDisp& d);

  const vlx_model::Index& index_;
  const std::vector<BarKinematics>& bars_;
  const DofMap& map_;
  const SelfWeightTable* self_weight_;
  BarEndLoadTerms* terms_;  // bar end loads as terms, not dense, when given
  bool end_loads_;          // false: the bar end loads are not kept at all
  bool untouched_ = true;   // nothing added to out_.full yet
  bool full_formed_ = false;  // out_.full has its n_full entries (it may have been moved out since)
  size_t pos_ = 0;
  LoadVectors out_;
  std::vector<double> imposed_dense_;  // formed at the first imposed displacement
};

vlx_base::Status<AssemblyError> CaseAssembler::support_disp(const vlx_model::SupportDisp& d) {
  VLX_TRY(p, node(d.node));
  for (size_t c = 0; c < 6; ++c) {
    if (!d.d[c]) continue;
    const size_t j = map_.full_index(p, c);
    // Blocking the component is the advice for a free node; where a spring
    // holds it (a foundation on springs settling) blocking would take the
    // spring away, so the message says how to keep it.
    if (map_.is_free(j))
      return Err{AssemblyError::unsupported(vlx_text::format(
          "imposed displacement on a free DOF (node {} comp {}); block it with a support, or, where a spring holds "
          "it (a foundation on springs settling), keep the spring: draw it as a short bar from a blocked "
          "node and impose the settlement at that foot, or apply the nodal force k·d",
          d.node, c))};
    if (!terms_) {
      if (imposed_dense_.empty()) imposed_dense_.assign(map_.n_full(), 0.0);
      imposed_dense_[j] = *d.d[c];
    }
    out_.imposed.emplace_back(j, *d.d[c]);
  }
  return vlx_base::Unit{};
}

vlx_base::Status<AssemblyError> CaseAssembler::add(const vlx_model::Load& load) {
  using namespace vlx_model;
  // Whether no load before this one has added to the full vector.
  const bool first = untouched_;
  if (kind_of(load) != LoadKind::SupportDisp) untouched_ = false;
  switch (kind_of(load)) {
    case LoadKind::NodalForce: {
      const auto& l = std::get<NodalForce>(load);
      VLX_TRY(p, node(l.node));
      const double v[6] = {l.fx, l.fy, l.fz, l.mx, l.my, l.mz};
      std::vector<double>& f = full();
      for (size_t c = 0; c < 6; ++c) f[map_.full_index(p, c)] += v[c];
      break;
    }
    case LoadKind::BarUniform: {
      const auto& l = std::get<BarUniform>(load);
      VLX_TRY(b, bar(l.bar, "load bar"));
      scatter(*b, uniform_local_load(to_local_load(vec3(l.wx, l.wy, l.wz), l.frame, b->frame), b->length), load);
      break;
    }
    case LoadKind::BarLinear: {
      const auto& l = std::get<BarLinear>(load);
      VLX_TRY(b, bar(l.bar, "load bar"));
      const Vec3d q1 = to_local_load(vec3(l.wx1, l.wy1, l.wz1), l.frame, b->frame);
      const Vec3d q2 = to_local_load(vec3(l.wx2, l.wy2, l.wz2), l.frame, b->frame);
      scatter(*b, linear_local_load(q1, q2, l.x1, l.x2, b->length), load);
      break;
    }
    case LoadKind::BarParabolic: {
      const auto& l = std::get<BarParabolic>(load);
      VLX_TRY(b, bar(l.bar, "load bar"));
      const Vec3d q0 = to_local_load(vec3(l.wx0, l.wy0, l.wz0), l.frame, b->frame);
      const Vec3d qm = to_local_load(vec3(l.wxm, l.wym, l.wzm), l.frame, b->frame);
      const Vec3d q1 = to_local_load(vec3(l.wx1, l.wy1, l.wz1), l.frame, b->frame);
      scatter(*b, parabolic_local_load(q0, qm, q1, b->length), load);
      break;
    }
    case LoadKind::ImposedStrain: {
      const auto& l = std::get<ImposedStrain>(load);
      VLX_TRY(b, bar(l.bar, "defor bar"));
      scatter(*b, imposed_strain_local_load(*b, {l.eps_x, l.kappa_x, l.kappa_y, l.kappa_z}), load);
      break;
    }
    case LoadKind::ImposedStrainLinear: {
      const auto& l = std::get<ImposedStrainLinear>(load);
      VLX_TRY(b, bar(l.bar, "defor-lin bar"));
      if (l.shear_twist) {
        if (const auto a = span_action_of(load, *b)) scatter(*b, shear_twist_local_load(*b, *a));
        break;
      }
      if (l.over_rigidity) {
        const Strain4 e1 = mid_strains(*b, l.e1), e2 = mid_strains(*b, l.e2);
        scatter(*b, imposed_strain_linear_local_load(*b, l.x1, l.x2, e1, e2), load);
        break;
      }
      scatter(*b, imposed_strain_linear_local_load(*b, l.x1, l.x2, l.e1, l.e2), load);
      break;
    }
    case LoadKind::ImposedStrainParabolic: {
      const auto& l = std::get<ImposedStrainParabolic>(load);
      VLX_TRY(b, bar(l.bar, "defor-para bar"));
      // The twist and shear strains of creep: over the bar's own torsional
      // and shear rigidities, clamped where it deforms in shear.
      if (l.shear_twist) {
        if (const auto a = span_action_of(load, *b)) scatter(*b, shear_twist_local_load(*b, *a));
        break;
      }
      // A strain following a tendon force flow: the clamped end loads its
      // own integration gives, on any bar (from the integrals its record
      // formed, when it did).
      if (l.flow) {
        if (const auto a = span_action_of(load, *b))
          scatter(*b, flow_strain_local_load(*b, *a, l.flow_integrals.get()));
        break;
      }
      // Its end loads are the clamped ones the bar's own rigidities give,
      // which replace these on a varying bar.
      if (l.shape) {
        scatter(*b, vlx_elements::Vec12::Zero(), load);
        break;
      }
      if (l.over_rigidity) {
        scatter(*b, imposed_strain_parabolic_local_load(*b, mid_strains(*b, l.e0), mid_strains(*b, l.emid),
                                                        mid_strains(*b, l.e1)),
                load);
        break;
      }
      scatter(*b, imposed_strain_parabolic_local_load(*b, l.e0, l.emid, l.e1), load);
      break;
    }
    case LoadKind::Dislocation: {
      const auto& l = std::get<Dislocation>(load);
      VLX_TRY(b, bar(l.bar, "dislocation bar"));
      scatter(*b, dislocation_local_load(*b, l.at, l.jump), load);
      break;
    }
    case LoadKind::ShearDislocation: {
      const auto& l = std::get<ShearDislocation>(load);
      VLX_TRY(b, bar(l.bar, "shear-dislocation bar"));
      scatter(*b, shear_dislocation_local_load(*b, l.at, l.vy, l.vz), load);
      break;
    }
    case LoadKind::SupportDisp: return support_disp(std::get<SupportDisp>(load));
    case LoadKind::Thermal: {
      const auto& l = std::get<Thermal>(load);
      VLX_TRY(b, bar(l.bar, "thermal bar"));
      scatter(*b, imposed_strain_local_load(*b, thermal_strains(b->alpha_temp, l.dt, l.gy, l.gz)), load);
      break;
    }
    case LoadKind::SelfWeight: {
      const auto& l = std::get<SelfWeight>(load);
      if (const std::vector<SelfWeightEntry>* formed = self_weight_ ? self_weight_->find(bars_, l) : nullptr) {
        if (terms_ || !end_loads_) {
          if (terms_) terms_->add_list(pos_, formed);
          // Added to a vector still all zeros, the weight gives the table's
          // own sum, formed once for every case.
          const std::vector<double>* alone = first ? self_weight_->full(bars_, l) : nullptr;
          if (alone && alone->size() == map_.n_full() && map_.dofs_per_node == 6) {
            out_.full.assign(alone->begin(), alone->end());
            full_formed_ = true;
            break;
          }
          std::vector<double>& f = full();
          for (const SelfWeightEntry& e : *formed)
            if (e.weighs) add_global(f, e.n1, e.n2, e.load, map_.dofs_per_node);
          break;
        }
        std::vector<double>& f = full();
        for (const SelfWeightEntry& e : *formed)
          if (e.weighs) add_scattered(f, out_.bar_end_loads, e.bar, e.n1, e.n2, e.load, map_.dofs_per_node);
        break;
      }
      const Vec3d g = vec3(l.gx, l.gy, l.gz);
      // Through the rigid offsets like every other bar load: the weight acts
      // on the bar between its offset ends, not at the nodes.
      for (const BarKinematics& b : bars_)
        if (weighs(b)) scatter(b, self_weight_local_load(b, g));
      break;
    }
    case LoadKind::BarWindLoad: {
      const auto& l = std::get<BarWindLoad>(load);
      VLX_TRY(b, bar(l.bar, "load bar"));
      const Vec3d w = to_local_load(vec3(l.wx, l.wy, l.wz), LoadFrame::Global, b->frame);
      scatter(*b, pressure_local_load(w, l.mx, l.along, b->length), load);
      break;
    }
    case LoadKind::BarConcentrated: {
      const auto& l = std::get<BarConcentrated>(load);
      VLX_TRY(b, bar(l.bar, "load bar"));
      // A couple at an end: the clamp there takes it whole, whatever the
      // section between.
      if (l.has_couple()) scatter(*b, end_couple_local_load(*b, l));
      else
        scatter(*b, concentrated_local_load(to_local_load(vec3(l.fx, l.fy, l.fz), l.frame, b->frame), l.at,
                                            b->length), load);
      break;
    }
    case LoadKind::BarForceFlow: {
      const auto& l = std::get<BarForceFlow>(load);
      VLX_TRY(b, bar(l.bar, "load bar"));
      if (!l.flow) vlx_base::panic("a tendon force flow load without its record");
      // A bar on a bed carries such a force as its pieces, and as a record
      // only the couple of its change, which bends no line.
      if (b->bed && b->bed->any_exact() && vlx_elements::flow_carries_force(*l.flow))
        return Err{AssemblyError::unsupported(
            vlx_text::format("the force of a tendon varying along bar {} as one record on a bar lying on a bed", l.bar))};
      scatter(*b, force_flow_local_load(l), load);
      break;
    }
  }
  return vlx_base::Unit{};
}

LoadVectors CaseAssembler::finish(const NodeRotations& rotations, const std::vector<size_t>* turned) {
  // Without the end loads only the right-hand side is wanted: no copy.
  full();
  std::vector<double> w = end_loads_ ? out_.full : std::move(out_.full);
  if (!end_loads_) out_.full.clear();
  const std::vector<size_t> found = turned ? std::vector<size_t>() : turned_nodes(rotations);
  for (size_t p : turned ? *turned : found) {
    if (p >= map_.n_nodes) break;
    const auto& q = *rotations[p];
    double t[6];
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int k = 0; k < 6; ++k) s += q[k * 6 + i] * w[6 * p + k];
      t[i] = s;
    }
    for (int i = 0; i < 6; ++i) w[6 * p + i] = t[i];
  }
  out_.rhs.assign(map_.n_free, 0.0);
  for (size_t j = 0; j < w.size(); ++j)
    if (map_.is_free(j)) out_.rhs[map_.entries[j]] = w[j];
  if (!out_.imposed.empty()) {
    for (const BarKinematics& b : bars_) {
      size_t dof[12];
      for (size_t i = 0; i < 6; ++i) {
        dof[i] = map_.full_index(b.n1, i);
        dof[6 + i] = map_.full_index(b.n2, i);
      }
      // A bar with no imposed motion at its ends adds nothing: its stiffness
      // is not formed.
      bool moved = false;
      for (int j = 0; j < 12; ++j) moved = moved || imposed_dense_[dof[j]] != 0.0;
      if (!moved) continue;
      const vlx_elements::Mat12 kg = b.global_stiffness();
      for (int i = 0; i < 12; ++i) {
        if (!map_.is_free(dof[i])) continue;
        double s = 0.0;
        for (int j = 0; j < 12; ++j) {
          const double u = imposed_dense_[dof[j]];
          if (u == 0.0) continue;
          s += kg(i, j) * u;
        }
        out_.rhs[map_.entries[dof[i]]] -= s;
      }
    }
  }
  return std::move(out_);
}

}  // namespace

void add_scattered(std::vector<double>& full, std::vector<vlx_elements::Vec12>& bar_end_loads, size_t bar, size_t n1,
                   size_t n2, const ScatteredBarLoad& s, size_t dofs_per_node) {
  bar_end_loads[bar] += s.local;
  add_global(full, n1, n2, s, dofs_per_node);
}

void scatter_bar_equiv(std::vector<double>& full, std::vector<vlx_elements::Vec12>& bar_end_loads,
                       const BarKinematics& bar, const vlx_elements::Vec12& f0, size_t dofs_per_node,
                       bool with_ecc) {
  add_scattered(full, bar_end_loads, bar.bar, bar.n1, bar.n2, scattered_bar_load(bar, f0, with_ecc), dofs_per_node);
}

ScatteredBarLoad scattered_concentrated(const BarKinematics& bar, const vlx_model::BarConcentrated& l) {
  if (l.has_couple()) return scattered_bar_load(bar, end_couple_local_load(bar, l), true);
  Vec12 f = concentrated_local_load(to_local_load(vec3(l.fx, l.fy, l.fz), l.frame, bar.frame), l.at, bar.length);
  if (needs_flexibility_closure(bar))
    if (const auto a = span_action_of(vlx_model::Load(l), bar)) f = closed_by_flexibility(bar, f, *a);
  return scattered_bar_load(bar, f, true);
}

ScatteredBarLoad scattered_linear(const BarKinematics& bar, const vlx_model::BarLinear& l) {
  const Vec3d q1 = to_local_load(vec3(l.wx1, l.wy1, l.wz1), l.frame, bar.frame);
  const Vec3d q2 = to_local_load(vec3(l.wx2, l.wy2, l.wz2), l.frame, bar.frame);
  Vec12 f = linear_local_load(q1, q2, l.x1, l.x2, bar.length);
  if (needs_flexibility_closure(bar))
    if (const auto a = span_action_of(vlx_model::Load(l), bar)) f = closed_by_flexibility(bar, f, *a);
  return scattered_bar_load(bar, f, true);
}

vlx_base::Result<LoadVectors, AssemblyError> assemble_loads(const vlx_model::LoadCase& lc,
                                                            const vlx_model::Index& index,
                                                            const std::vector<BarKinematics>& bars,
                                                            const DofMap& map, const NodeRotations& rotations,
                                                            const SelfWeightTable* self_weight) {
  CaseAssembler a(index, bars, map, self_weight);
  for (const vlx_model::Load& load : lc.loads) {
    auto s = a.add(load);
    if (!s) return Err{std::move(s).error()};
  }
  return a.finish(rotations);
}

vlx_base::Result<LoadVectors, AssemblyError> assemble_rhs(const vlx_model::LoadCase& lc, const vlx_model::Index& index,
                                                          const std::vector<BarKinematics>& bars, const DofMap& map,
                                                          const NodeRotations& rotations,
                                                          const SelfWeightTable* self_weight,
                                                          const std::vector<size_t>* turned) {
  CaseAssembler a(index, bars, map, self_weight, nullptr, false);
  for (const vlx_model::Load& load : lc.loads) {
    auto s = a.add(load);
    if (!s) return Err{std::move(s).error()};
  }
  return a.finish(rotations, turned);
}

void BarEndLoadTerms::settle() {
  // Terms come grouped by bar as a rule (a tendon's loads, a bar's loads):
  // sorted only when they are not.
  const auto by_bar = [](const Term& a, const Term& b) { return a.bar < b.bar; };
  if (!std::is_sorted(terms_.begin(), terms_.end(), by_bar)) std::stable_sort(terms_.begin(), terms_.end(), by_bar);
  next_ = 0;
}

vlx_elements::Vec12 BarEndLoadTerms::at(size_t b) {
  while (next_ < terms_.size() && terms_[next_].bar < b) ++next_;
  vlx_elements::Vec12 sum = vlx_elements::Vec12::Zero();
  for (const List& l : lists_) {
    for (; next_ < terms_.size() && terms_[next_].bar == b && terms_[next_].pos < l.pos; ++next_)
      sum += terms_[next_].local;
    const SelfWeightEntry& e = (*l.entries)[b];
    if (e.weighs) sum += e.load.local;
  }
  for (; next_ < terms_.size() && terms_[next_].bar == b; ++next_) sum += terms_[next_].local;
  return sum;
}

vlx_base::Result<RecoveryLoads, AssemblyError> assemble_recovery_loads(const vlx_model::LoadCase& lc,
                                                                       const vlx_model::Index& index,
                                                                       const std::vector<BarKinematics>& bars,
                                                                       const DofMap& map,
                                                                       const SelfWeightTable* self_weight) {
  RecoveryLoads out;
  CaseAssembler a(index, bars, map, self_weight, &out.bar_end_loads);
  for (size_t k = 0; k < lc.loads.size(); ++k) {
    a.at_load(k);
    auto s = a.add(lc.loads[k]);
    if (!s) return Err{std::move(s).error()};
  }
  out.full = std::move(a.loads().full);
  out.imposed = std::move(a.loads().imposed);
  out.bar_end_loads.settle();
  return out;
}

}  // namespace vlx_assembly
