// Element records of the bars: sequential resolution, then per-bar work on the pool.
#include "assembly/bar_kinematics.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "assembly/varying_section_stiffness.hpp"
#include "elements/eccentricity.hpp"
#include "elements/frame_stiffness.hpp"
#include "elements/frame_transform.hpp"
#include "elements/local_frame.hpp"
#include "model/bar_chord.hpp"
#include "model/section_along_bar.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_assembly {
namespace {

using vlx_elements::Mat12;

// Turns bars into element records in two stages. Resolution is where a lookup or the frame can
// fail; the ResolvedBar it gives holds checked positions, so element_work indexes the model
// directly and has no error to report. bar_kinematics then forms each distinct stiffness of the
// bars off a bed once and fills the records on the pool, every task writing its own slot.
// bar_kinematics_of takes the same steps for one bar, with no sharing. The release mask and the
// list of released DOFs must cover the same flags, since sharing rests on the mask.
struct ResolvedBar {
  size_t n1 = 0, n2 = 0, section = 0, material = 0;
  double length = 0.0;
  vlx_elements::Mat3 r;
};

// Nodes, section, material and frame are tried in this order, so a bar with several faults reports
// the first: with both nodes unknown, the message names n1.
vlx_base::Result<ResolvedBar, AssemblyError> resolve(const vlx_model::Model& model, const vlx_model::Index& index,
                                                     const vlx_model::Bar& bar) {
  auto bad = [](std::string t) { return vlx_base::Err{AssemblyError::bad_reference(std::move(t))}; };
  ResolvedBar rb;
  const auto n1 = vlx_model::lookup(index.nodes, bar.n1);
  if (!n1) return bad(vlx_text::format("bar {} node {}", bar.id, bar.n1));
  const auto n2 = vlx_model::lookup(index.nodes, bar.n2);
  if (!n2) return bad(vlx_text::format("bar {} node {}", bar.id, bar.n2));
  const auto sec = vlx_model::lookup(index.sections, bar.section);
  if (!sec) return bad(vlx_text::format("bar {} section", bar.id));
  const auto mat = vlx_model::lookup(index.materials, bar.material);
  if (!mat) return bad(vlx_text::format("bar {} material", bar.id));
  const vlx_model::Vec3& p1 = model.nodes[*n1].pos;
  const vlx_model::Vec3& p2 = model.nodes[*n2].pos;
  // The flexible part runs between the bar ends; unequal offsets give it a
  // length and axes of its own, rolled by beta like any bar's.
  auto frame = vlx_elements::flexible_frame(model.option, p1, p2, bar);
  if (!frame) return bad(vlx_text::format("bar {}: {}", bar.id, frame.error().message()));
  rb.n1 = *n1;
  rb.n2 = *n2;
  rb.section = *sec;
  rb.material = *mat;
  rb.length = frame->length;
  rb.r = frame->rotation();
  return rb;
}

// The local stiffness of a bar off a bed, releases condensed, with the
// condensation record: a function of the section, the material, the length
// and the released DOFs alone.
struct LocalStiffness {
  std::shared_ptr<const Mat12> k;
  vlx_elements::ReleaseOp release;
};

// Index 0 has to be SectionConstant, the first alternative of the variant: std::get throws if the
// two stop matching. Every other kind goes to the varying form.
Mat12 unreleased_stiffness(const vlx_model::Section& section, double E, double G, double L) {
  return section.kind.index() == 0
             ? vlx_elements::local_stiffness_constant(std::get<vlx_model::SectionConstant>(section.kind).props, E, G, L)
             : local_stiffness_varying(section.kind, E, G, L);
}

// The isotropic relation: e = 210 and nu = 0.3 give 210 / 2.6, about 80.8. Bars on and off a bed
// both take their G from here.
double shear_modulus(const vlx_model::Material& mat) { return mat.e / (2.0 * (1.0 + mat.nu)); }

// Without releases the matrix is kept as it is and the release record stays empty; otherwise
// matrix and record come from one condensation and belong together.
LocalStiffness condensed(const Mat12& k0, const std::vector<int>& released) {
  LocalStiffness out;
  if (released.empty()) {
    out.k = std::make_shared<const Mat12>(k0);
  } else {
    vlx_elements::Condensed c = vlx_elements::condense_releases(k0, released);
    out.k = std::make_shared<const Mat12>(c.k);
    out.release = std::move(c.op);
  }
  return out;
}

LocalStiffness free_bar_stiffness(const vlx_model::Bar& bar, const ResolvedBar& rb, const vlx_model::Section& section,
                                  const vlx_model::Material& mat) {
  return condensed(unreleased_stiffness(section, mat.e, shear_modulus(mat), rb.length),
                   released_local_dofs(bar.releases));
}

// Decides whether a stiffness may be shared. When it is true and soil_zones is empty, soil is set,
// which element_work relies on when it dereferences soil.
bool on_bed(const vlx_model::Bar& bar) { return bar.soil || !bar.soil_zones.empty(); }

// `shared` is the stiffness of a bar off a bed, formed once for every bar
// with the same key; null to form it here.
void element_work(size_t pos, const vlx_model::Bar& bar, const ResolvedBar& rb, const vlx_model::Section& section,
                  std::shared_ptr<const vlx_model::SectionKind> kind, const vlx_model::Material& mat,
                  const NodeRotations& rotations, const LocalStiffness* shared, BarKinematics& k) {
  k.bar = pos;
  k.n1 = rb.n1;
  k.n2 = rb.n2;
  k.length = rb.length;
  k.frame = rb.r;
  k.section = std::move(kind);
  const double L = rb.length;
  const double E = mat.e;
  const double G = shear_modulus(mat);

  // The scalar section fields and the bed's rigidities are taken at mid-span even for a varying
  // section; its variation is carried by section.kind.
  const vlx_model::Props mid = vlx_model::props_at(section.kind, 0.5);

  if (shared) {
    // Copies the pointer, not the matrix, so the record keeps the stiffness alive after the
    // caller's list is gone.
    k.k_shared = shared->k;
    k.release = shared->release;
  } else if (!on_bed(bar)) {
    LocalStiffness own = free_bar_stiffness(bar, rb, section, mat);
    k.k_shared = std::move(own.k);
    k.release = std::move(own.release);
  } else {
    Mat12 k0 = unreleased_stiffness(section, E, G, L);
    auto bed = std::make_shared<vlx_elements::BedBar>();
    bed->length = L;
    bed->ea = E * mid.sx;
    bed->gj = G * mid.ix;
    bed->eiy = E * mid.iy;
    bed->eiz = E * mid.iz;
    bed->e = E;
    bed->g = G;
    if (section.kind.index() != 0) bed->varying = section.kind;
    // Zones win when both are given; a single soil becomes one zone with the length L.
    const std::vector<vlx_model::SoilZone> zones =
        bar.soil_zones.empty() ? std::vector<vlx_model::SoilZone>{{*bar.soil, L}} : bar.soil_zones;
    bed->bed = vlx_elements::bed_stretches(zones, L);
    vlx_elements::mark_exact_lines(*bed);
    k0 = vlx_elements::stiffness_on_bed(k0, *bed);
    k.bed = std::move(bed);
    // Releases are condensed after the bed is added, so the released end rotations are eliminated
    // from bar and bed together.
    LocalStiffness own = condensed(k0, released_local_dofs(bar.releases));
    k.k_shared = std::move(own.k);
    k.release = std::move(own.release);
  }

  if (bar.ecc_or || bar.ecc_ex)
    k.ecc_transform = std::make_shared<const Mat12>(vlx_elements::exc_transform(bar.ecc_or, bar.ecc_ex));
  if (rotations[rb.n1]) k.q1 = std::make_shared<const NodeRotation>(*rotations[rb.n1]);
  if (rotations[rb.n2]) k.q2 = std::make_shared<const NodeRotation>(*rotations[rb.n2]);

  k.e = E;
  k.g = G;
  k.rho = mat.rho.value_or(0.0);
  k.alpha_temp = mat.alpha_temp.value_or(0.0);
  k.area = mid.sx;
  k.ix = mid.ix;
  k.iy = mid.iy;
  k.iz = mid.iz;
  k.ipol = mid.ipol.value_or(0.0);
  k.shear_area_y = mid.sy;
  k.shear_area_z = mid.sz;
}

// Holds what free_bar_stiffness depends on. Lengths are compared by their bits, so two that differ
// only in the last bit get separate matrices. A new input to that stiffness must be added here
// too, or bars would share a wrong one.
struct StiffnessKey {
  size_t section = 0, material = 0;
  uint64_t length_bits = 0;
  unsigned releases = 0;
  bool operator==(const StiffnessKey&) const = default;
};

// Reads the same four fields as the comparison, so equal keys hash alike; a collision costs only
// time, as the map still compares the keys.
struct StiffnessKeyHash {
  size_t operator()(const StiffnessKey& k) const {
    size_t h = std::hash<uint64_t>()(k.length_bits);
    for (size_t v : {k.section, k.material, static_cast<size_t>(k.releases)})
      h ^= std::hash<size_t>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

constexpr size_t kNoSlot = SIZE_MAX;

// One bit per release, so different sets give different masks: rz_or with rz_ex gives 2 + 8 = 10,
// the set released_local_dofs lists as 5 and 11.
unsigned release_mask(const vlx_model::EndReleases& r) {
  return (r.ry_or ? 1u : 0u) | (r.rz_or ? 2u : 0u) | (r.ry_ex ? 4u : 0u) | (r.rz_ex ? 8u : 0u);
}

// Storage for n records whose pages the workers have already touched.  The
// records are large (a 12x12 matrix each); first touches of hundreds of
// megabytes on the calling thread alone, as constructing the vector would
// do them, cost more than forming the records on the pool.
std::vector<BarKinematics> prefaulted_records(size_t n) {
  std::vector<BarKinematics> out;
  out.reserve(n);
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  const size_t total = n * sizeof(BarKinematics);
  constexpr size_t kChunk = size_t{1} << 20, kPage = 4096;
  vlx_pool::parallel_for((total + kChunk - 1) / kChunk, [&](size_t c) {
    const size_t end = std::min(total, (c + 1) * kChunk);
    for (size_t at = c * kChunk; at < end; at += kPage) bytes[at] = 0;
  });
  // The capacity is already n, so this constructs the records in the touched storage without
  // moving it.
  out.resize(n);
  return out;
}

}  // namespace

const Mat12& BarKinematics::k_local() const {
  static const Mat12 kZero = Mat12::Zero();
  return k_shared ? *k_shared : kZero;
}

const vlx_model::SectionKind& BarKinematics::section_kind() const {
  static const vlx_model::SectionKind kNone{};
  return section ? *section : kNone;
}

Mat12 BarKinematics::global_stiffness() const {
  Mat12 kg = vlx_elements::transform_to_global(k_local(), frame);
  if (ecc_transform) kg = vlx_elements::congruence12(kg, *ecc_transform);
  if (!q1 && !q2) return kg;
  // diag(Q1, Q2), the identity at an end in global axes.
  Mat12 t = Mat12::Zero();
  // Both blocks must be filled even when only one end is skew: a block left at zero would wipe out
  // that end's stiffness. Q is stored row by row, entry (i, j) at 6 i + j.
  for (int blk = 0; blk < 2; ++blk) {
    const NodeRotation* q = (blk == 0 ? q1 : q2).get();
    const int o = 6 * blk;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) t(o + i, o + j) = q ? (*q)[i * 6 + j] : (i == j ? 1.0 : 0.0);
  }
  return vlx_elements::congruence12(kg, t);
}

std::vector<int> released_local_dofs(const vlx_model::EndReleases& r) {
  std::vector<int> out;
  if (r.ry_or) out.push_back(4);
  if (r.rz_or) out.push_back(5);
  if (r.ry_ex) out.push_back(10);
  if (r.rz_ex) out.push_back(11);
  return out;
}

vlx_base::Result<std::vector<BarKinematics>, AssemblyError> bar_kinematics(const vlx_model::Model& model,
                                                                            const vlx_model::Index& index,
                                                                            const NodeRotations& rotations) {
  std::vector<ResolvedBar> resolved;
  resolved.reserve(model.bars.size());
  for (const vlx_model::Bar& bar : model.bars) {
    VLX_TRY(rb, resolve(model, index, bar));
    resolved.push_back(rb);
  }
  // Bars off a bed share their stiffness by section, material, length
  // (its bits) and releases: each distinct one is formed once, by the first
  // bar that has it, from exactly the numbers that bar would use.
  std::unordered_map<StiffnessKey, size_t, StiffnessKeyHash> slot_of;
  std::vector<size_t> slot(model.bars.size(), kNoSlot);
  std::vector<size_t> first_bar;
  for (size_t b = 0; b < model.bars.size(); ++b) {
    const vlx_model::Bar& bar = model.bars[b];
    // A bed changes the stiffness but is not in the key, so these bars keep kNoSlot and
    // element_work forms theirs.
    if (on_bed(bar)) continue;
    const ResolvedBar& rb = resolved[b];
    const StiffnessKey key{rb.section, rb.material, std::bit_cast<uint64_t>(rb.length), release_mask(bar.releases)};
    // The size is read before the push below, so a new key's slot is the index its bar takes in
    // first_bar. Three bars with keys A, B, A get slots 0, 1, 0, and first_bar holds 0, 1.
    auto [it, fresh] = slot_of.try_emplace(key, first_bar.size());
    if (fresh) first_bar.push_back(b);
    slot[b] = it->second;
  }
  // Sized beforehand, so the tasks write distinct elements without a lock, and pointers into it
  // stay valid while the records are filled.
  std::vector<LocalStiffness> shared(first_bar.size());
  vlx_pool::parallel_for(first_bar.size(), [&](size_t s) {
    const size_t b = first_bar[s];
    const ResolvedBar& rb = resolved[b];
    shared[s] = free_bar_stiffness(model.bars[b], rb, model.sections[rb.section], model.materials[rb.material]);
  });
  // One section record for the bars of each section.
  std::vector<std::shared_ptr<const vlx_model::SectionKind>> kinds(model.sections.size());
  // Done before the parallel loop, where bars of one section would race to create the same entry.
  // Sections without bars stay null.
  for (const ResolvedBar& rb : resolved)
    if (!kinds[rb.section]) kinds[rb.section] = std::make_shared<const vlx_model::SectionKind>(model.sections[rb.section].kind);
  // Fill the records in place, slot b for bar b.
  std::vector<BarKinematics> out = prefaulted_records(model.bars.size());
  vlx_pool::parallel_for(model.bars.size(), [&](size_t b) {
    const ResolvedBar& rb = resolved[b];
    element_work(b, model.bars[b], rb, model.sections[rb.section], kinds[rb.section], model.materials[rb.material],
                 rotations, slot[b] == kNoSlot ? nullptr : &shared[slot[b]], out[b]);
  });
  return out;
}

vlx_base::Result<BarKinematics, AssemblyError> bar_kinematics_of(const vlx_model::Model& model,
                                                                 const vlx_model::Index& index,
                                                                 const NodeRotations& rotations, size_t b) {
  const vlx_model::Bar& bar = model.bars[b];
  VLX_TRY(rb, resolve(model, index, bar));
  const vlx_model::Section& section = model.sections[rb.section];
  const vlx_model::Material& mat = model.materials[rb.material];
  std::optional<LocalStiffness> own;
  // A bar on a bed leaves this empty, and the null pointer passed below sends element_work to its
  // bed branch.
  if (!on_bed(bar)) own = free_bar_stiffness(bar, rb, section, mat);
  BarKinematics out;
  element_work(b, bar, rb, section, std::make_shared<const vlx_model::SectionKind>(section.kind), mat, rotations,
               own ? &*own : nullptr, out);
  return out;
}

}  // namespace vlx_assembly
