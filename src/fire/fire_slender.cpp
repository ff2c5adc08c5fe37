#include "fire/fire_slender.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "analysis/stability/buckling.hpp"

namespace vlx_fire::newton::detail {

namespace vm = vlx_model;
namespace sec = vlx_fiber::section;

namespace {

// Each fire bar is read as this many pieces, so that the critical load of a
// member drawn as one bar is found as closely as one drawn as many (one
// cubic element alone reads a pinned strut's 21 % high, four 0.05 %).
constexpr size_t kBucklingPieces = 4;

template <class T>
vm::Id slender_next_id(const std::vector<T>& items) {
  vm::Id top = 0;
  for (const T& t : items) top = std::max(top, t.id);
  return static_cast<vm::Id>(static_cast<uint64_t>(top) + 1u);
}

vm::Id slender_plus(vm::Id base, size_t k) {
  return static_cast<vm::Id>(static_cast<uint64_t>(base) + static_cast<uint64_t>(k));
}

// The tension-positive mean axial force of a record of end forces.
double slender_mean_axial(const std::array<double, 12>& f) { return 0.5 * (f[6] - f[0]); }

// The hot section of a fire bar at the initial moduli of its hot laws, as
// the props and modulus of a linear bar; none without elastic rigidity.
struct ElasticHot {
  vm::Props props;
  double e = 0.0;
};
std::optional<ElasticHot> elastic_hot(const BarSetup& su) {
  std::vector<sec::CompositeFiber> fibers = su.fibers;
  const std::vector<double> e = su.initial_moduli();
  for (size_t i = 0; i < fibers.size(); ++i) fibers[i].e = e[i];
  const auto cs = sec::CompositeSection::integrate(fibers);
  if (!cs || !(cs->es > 0.0) || !(su.cold_props.sx > 0.0)) return std::nullopt;
  ElasticHot out;
  out.e = cs->es / su.cold_props.sx;
  out.props = su.cold_props;
  out.props.iy = cs->ei_yy / out.e;
  out.props.iz = cs->ei_zz / out.e;
  if (!(out.props.iy > 0.0 && out.props.iz > 0.0 && std::isfinite(out.props.iy) && std::isfinite(out.props.iz)))
    return std::nullopt;
  // Shear and torsion keep their cold stiffness under the new modulus.
  const double r = su.cold_material.e / out.e;
  if (out.props.sy) *out.props.sy *= r;
  if (out.props.sz) *out.props.sz *= r;
  out.props.ix *= r;
  return out;
}

}  // namespace

std::optional<FireError> slender_member(const vm::Model& model, const std::vector<BarSetup>& setups,
                                        const FireSolution& solution, vlx_base::StopCheck& stop) {
  const auto& forces = solution.case_result.bar_forces;
  if (forces.size() != model.bars.size()) return std::nullopt;
  // The most compressed fire bar; nothing to check where every fire bar's
  // compression is a rounding of its elastic axial rigidity.
  size_t worst = setups.size();
  double n_worst = 0.0;
  std::vector<std::optional<ElasticHot>> hot(setups.size());
  for (size_t k = 0; k < setups.size(); ++k) {
    hot[k] = elastic_hot(setups[k]);
    if (!hot[k]) continue;
    const double n = slender_mean_axial(forces.f_local(setups[k].position));
    if (n < n_worst && -n > 1e-7 * hot[k]->e * setups[k].cold_props.sx) n_worst = n, worst = k;
  }
  if (worst == setups.size()) return std::nullopt;
  // Of fire bars carrying the same force within rounding, the first named.
  for (size_t k = 0; k < worst; ++k) {
    if (!hot[k]) continue;
    const double n = slender_mean_axial(forces.f_local(setups[k].position));
    if (n <= n_worst * (1.0 - 1e-9)) {
      worst = k;
      n_worst = n;
      break;
    }
  }

  // The frame with every fire bar at the elastic rigidity of its hot
  // section, each cut into pieces carrying its mean axial force.
  vm::Model m = model.clone();
  std::vector<std::array<double, 12>> end_forces(forces.f_locals().begin(), forces.f_locals().end());
  const vm::Id s0 = slender_next_id(model.sections), m0 = slender_next_id(model.materials);
  vm::Id next_node = slender_next_id(model.nodes), next_bar = slender_next_id(model.bars);
  for (size_t k = 0; k < setups.size(); ++k) {
    if (!hot[k]) continue;
    const BarSetup& su = setups[k];
    const vm::Id sid = slender_plus(s0, k), mid = slender_plus(m0, k);
    m.sections.push_back({sid, std::nullopt, vm::SectionConstant{hot[k]->props}});
    vm::Material mat = su.cold_material;
    mat.id = mid;
    mat.name.reset();
    mat.alpha_temp.reset();
    mat.e = hot[k]->e;
    m.materials.push_back(std::move(mat));
    vm::Bar& bar = m.bars[su.position];
    bar.section = sid;
    bar.material = mid;
    // Pieces only where the bar runs straight between its nodes.
    if (bar.ecc_or || bar.ecc_ex || bar.soil || !bar.soil_zones.empty()) continue;
    const auto a = std::find_if(m.nodes.begin(), m.nodes.end(), [&](const vm::Node& n) { return n.id == bar.n1; });
    const auto b = std::find_if(m.nodes.begin(), m.nodes.end(), [&](const vm::Node& n) { return n.id == bar.n2; });
    if (a == m.nodes.end() || b == m.nodes.end()) continue;
    const vm::Vec3 pa = a->pos, pb = b->pos;
    const double n = slender_mean_axial(end_forces[su.position]);
    std::array<double, 12> piece_forces{};
    piece_forces[0] = -n;
    piece_forces[6] = n;
    const vm::Bar whole = bar;
    vm::Id from = whole.n1;
    for (size_t p = 1; p <= kBucklingPieces; ++p) {
      vm::Id to = whole.n2;
      if (p < kBucklingPieces) {
        const double t = static_cast<double>(p) / static_cast<double>(kBucklingPieces);
        vm::Node node;
        node.id = next_node;
        next_node = slender_plus(next_node, 1);
        node.pos = {pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y), pa.z + t * (pb.z - pa.z)};
        to = node.id;
        m.nodes.push_back(node);
      }
      vm::Bar piece = whole;
      piece.n1 = from;
      piece.n2 = to;
      piece.releases.ry_ex = p == kBucklingPieces && whole.releases.ry_ex;
      piece.releases.rz_ex = p == kBucklingPieces && whole.releases.rz_ex;
      piece.releases.ry_or = p == 1 && whole.releases.ry_or;
      piece.releases.rz_or = p == 1 && whole.releases.rz_or;
      if (p == 1) {
        m.bars[su.position] = piece;
        end_forces[su.position] = piece_forces;
      } else {
        piece.id = next_bar;
        next_bar = slender_plus(next_bar, 1);
        m.bars.push_back(piece);
        end_forces.push_back(piece_forces);
      }
      from = to;
    }
  }
  auto loads = vlx_analysis::stability::buckling_loads_of_forces(m, end_forces, stop);
  if (!loads) {
    // Interrupted: the kernel's error.  A frame the elastic pencil cannot
    // read (a mechanism of its cold parts) says nothing about slenderness.
    if (stop.requested()) {
      FireError e;
      e.kind = FireError::Kind::Kernel;
      e.inner = std::move(loads).error();
      return e;
    }
    return std::nullopt;
  }
  if (loads->empty() || !(loads->front() < 1.0 / slender_share)) return std::nullopt;
  FireError e;
  e.kind = FireError::Kind::Slender;
  e.bar = setups[worst].bar;
  e.value = n_worst;
  e.capacity = loads->front() * n_worst;
  return e;
}

}  // namespace vlx_fire::newton::detail

namespace vlx_fire::newton {

FireError plain_concrete_failure(FireError error, const std::vector<FireBar>& bars) {
  using K = FireError::Kind;
  const auto* section = std::get_if<vlx_fiber::section::SectionError>(&error.inner);
  const bool dead = error.kind == K::Section && section && section->kind == vlx_fiber::section::SectionError::Kind::DeadSection;
  const bool nothing = error.kind == K::Mechanism && !(std::fabs(error.capacity) > 1e-9 * std::fabs(error.value));
  const bool axial = error.kind == K::AxialCapacity;
  if (!(error.kind == K::SingularRigidity || dead || nothing || axial)) return error;
  for (const FireBar& b : bars)
    if (b.bar == error.bar && b.rebar.empty()) {
      if (axial) {
        // An axial force no plane carries is the member's crushing where it
        // is a compression beyond rounding of the hot squash load; anything
        // else is the missing tension.
        double squash = 0.0;
        for (size_t i = 0; i < b.mesh->areas.size() && i < b.temps_c.size(); ++i)
          squash += b.mesh->areas[i] * vlx_fiber::material::kc(b.material->calcareous, b.temps_c[i]) *
                    b.material->fck_20;
        if (error.value < -1e-9 * squash) return error;
      }
      FireError e;
      e.kind = K::PlainConcrete;
      e.bar = error.bar;
      return e;
    }
  return error;
}

}  // namespace vlx_fire::newton
