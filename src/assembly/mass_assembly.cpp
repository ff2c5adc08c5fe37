// Assembly of the consistent mass matrix.
#include "assembly/mass_assembly.hpp"

#include <new>

#include "base/out_of_memory.hpp"
#include "elements/foundation_block.hpp"
#include "elements/frame_transform.hpp"
#include "elements/line_mass.hpp"
#include "pool/pool.hpp"
#include "text/format.hpp"

namespace vlx_assembly {
namespace {

void add_linear_pair(vlx_elements::Mat12& m, int i, int j, double c, double L) {
  const double f = c * L / 6.0;
  m(i, i) += 2.0 * f;
  m(j, j) += 2.0 * f;
  m(i, j) += f;
  m(j, i) += f;
}

// 8 n^2, saturated rather than wrapped.
double dense_bytes(size_t n) { return 8.0 * static_cast<double>(n) * static_cast<double>(n); }

}  // namespace

namespace {

// The local mass of a prismatic bar, in closed form.
vlx_elements::Mat12 prismatic_mass(const BarKinematics& bar) {
  using namespace vlx_elements;
  const double L = bar.length;
  const double m = bar.rho * bar.area;
  Mat12 me = Mat12::Zero();
  if (!(m == 0.0)) add_linear_pair(me, 0, 6, m, L);
  const double rx = bar.ipol > 0.0 ? bar.rho * bar.ipol : bar.rho * (bar.iy + bar.iz);
  if (!(rx == 0.0)) add_linear_pair(me, 3, 9, rx, L);
  if (!(m == 0.0)) {
    add_foundation_block(me, kPlaneXY, m, L, kSignXY);
    add_foundation_block(me, kPlaneXZ, m, L, kSignXZ);
  }
  const double rz = bar.rho * bar.iz, ry = bar.rho * bar.iy;
  if (!(rz == 0.0)) add_linear_pair(me, 5, 11, rz, L);
  if (!(ry == 0.0)) add_linear_pair(me, 4, 10, ry, L);
  return me;
}

}  // namespace

vlx_elements::Mat12 bar_local_mass(const BarKinematics& bar) {
  using namespace vlx_elements;
  const Mat12 me = bar.section_kind().index() == 0 ? prismatic_mass(bar)
                                                 : local_mass_varying(bar.section_kind(), bar.rho, bar.length);
  // A released end rotation is not the node's: it follows the bar's own
  // static shape, the one the stiffness was condensed with.  The mass is
  // condensed with the same operator (T^T M T), so the released end's
  // rotary and bending mass moves with the bar, not with the node.
  return bar.release.congruence12(me);
}

vlx_elements::Mat12 bar_mass_matrix(const BarKinematics& bar, const NodeRotations& rotations) {
  using namespace vlx_elements;
  Mat12 mg = transform_to_global(bar_local_mass(bar), bar.frame);
  // The mass sits on the flexible part; the rigid arms carry it to the
  // nodes as they carry the stiffness.
  if (bar.ecc_transform) mg = congruence12(mg, *bar.ecc_transform);
  return apply_nodal_rot(mg, rotations, bar.n1, bar.n2);
}

Eigen::MatrixXd assemble_mass(const std::vector<BarKinematics>& bars, const DofMap& map,
                              const NodeRotations& rotations) {
  const Eigen::Index n = static_cast<Eigen::Index>(map.n_free);
  Eigen::MatrixXd mass;
  std::vector<vlx_elements::Mat12> elems;
  bool out_of_memory = false;
  // The zero matrix is allocated while the element matrices are formed.
  vlx_pool::parallel_for(2, [&](size_t half) {
    if (half == 0) {
      try {
        mass = Eigen::MatrixXd::Zero(n, n);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
    } else {
      elems = vlx_pool::parallel_map<vlx_elements::Mat12>(
          bars.size(), [&](size_t b) { return bar_mass_matrix(bars[b], rotations); });
    }
  });
  // Thrown here, on the calling thread, not from the pool's task; callers
  // that know the whole computation replace the text with its full need.
  if (out_of_memory)
    throw vlx_base::OutOfMemory(vlx_text::format("the dense mass matrix of {} free DOFs does not fit in memory ({})",
                                                 map.n_free, vlx_base::bytes_text(dense_bytes(map.n_free))));
  for (size_t b = 0; b < bars.size(); ++b) {
    const BarKinematics& bar = bars[b];
    size_t eq[12];
    for (size_t i = 0; i < 6; ++i) {
      eq[i] = map.entries[map.full_index(bar.n1, i)];
      eq[6 + i] = map.entries[map.full_index(bar.n2, i)];
    }
    for (int i = 0; i < 12; ++i) {
      if (eq[i] == DofMap::kFixed) continue;
      for (int j = 0; j < 12; ++j) {
        if (eq[j] == DofMap::kFixed) continue;
        mass(static_cast<Eigen::Index>(eq[i]), static_cast<Eigen::Index>(eq[j])) += elems[b](i, j);
      }
    }
  }
  return mass;
}

}  // namespace vlx_assembly
