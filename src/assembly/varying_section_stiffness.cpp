// Flexibility integration of varying sections.
#include "assembly/varying_section_stiffness.hpp"

#include "elements/frame_stiffness.hpp"
#include "elements/gauss_legendre.hpp"
#include "model/section_along_bar.hpp"

namespace vlx_assembly {
namespace {

// End-rotation flexibilities of one bending plane: moments vary linearly
// between the ends, the shear force (M1 + M2) / L is constant.
struct PlaneFlex {
  double f11 = 0.0, f22 = 0.0, f12 = 0.0;
  // Tells a plane with no inertia at all, which emit skips, from one whose flexibilities can be
  // inverted.
  bool any_inertia = false;

  void add(double xi, double dx, double E, double I, const std::optional<double>& as, double G, double L) {
    if (I != 0.0) any_inertia = true;
    const double b = dx / (E * I);
    f11 += (1.0 - xi) * (1.0 - xi) * b;
    f22 += xi * xi * b;
    // Unit end moments give 1 - xi and -xi, hence the minus sign; the shear 1/L is the same for
    // both, so its term below adds positively.
    f12 += -xi * (1.0 - xi) * b;
    // Without a shear area the plane has no shear deformation.
    if (as) {
      const double s = dx / (G * *as * L * L);
      f11 += s;
      f22 += s;
      f12 += s;
    }
  }

  void emit(vlx_elements::Mat12& k, const vlx_elements::BlockIndex& idx, double e) const {
    // A plane without inertia anywhere is inactive: no bending, no shear.
    if (!any_inertia) return;
    // Inverts the 2x2 flexibility. A uniform bar without shear has f11 = f22 = L/(3EI) and f12 =
    // -L/(6EI), giving the familiar 4EI/L and 2EI/L.
    const double d = f11 * f22 - f12 * f12;
    vlx_elements::add_bending_block_general(k, idx, f22 / d, -f12 / d, f11 / d, e);
  }
};

}  // namespace

vlx_elements::Mat12 local_stiffness_varying(const vlx_model::SectionKind& kind, double E, double G, double L) {
  double a = 0.0, t = 0.0;
  PlaneFlex xy, xz;
  const std::vector<double> pieces = vlx_model::rigidity_pieces(kind);
  // Each piece gets its own 16-point rule, so no rule straddles a boundary between pieces.
  for (size_t q = 0; q + 1 < pieces.size(); ++q) {
    const double lo = pieces[q], h = pieces[q + 1] - pieces[q];
    for (size_t i = 0; i < vlx_elements::kGauss16Nodes.size(); ++i) {
      const double xi = lo + vlx_elements::kGauss16Nodes[i] * h;
      const double dx = vlx_elements::kGauss16Weights[i] * h * L;
      const vlx_model::Props p = vlx_model::props_at(kind, xi);
      // Flexibilities add in series: halves of area A and 2A give a = 3L/(4EA), hence a stiffness
      // of 4EA/(3L).
      a += dx / (E * p.sx);
      t += dx / (G * p.ix);
      xy.add(xi, dx, E, p.iz, p.sy, G, L);
      xz.add(xi, dx, E, p.iy, p.sz, G, L);
    }
  }
  vlx_elements::Mat12 k = vlx_elements::Mat12::Zero();
  k(0, 0) = 1.0 / a;
  k(6, 6) = 1.0 / a;
  k(0, 6) = -1.0 / a;
  k(6, 0) = -1.0 / a;
  k(3, 3) = 1.0 / t;
  k(9, 9) = 1.0 / t;
  k(3, 9) = -1.0 / t;
  k(9, 3) = -1.0 / t;
  xy.emit(k, vlx_elements::kPlaneXY, 1.0 / L);
  // The sign flips in this plane because the rotation about y is opposite to the slope of w.
  xz.emit(k, vlx_elements::kPlaneXZ, -1.0 / L);
  return k;
}

}  // namespace vlx_assembly
