// Elastic lateral-torsional buckling of a straight prismatic member on the
// reduced one-dimensional model with the warping DOF: per member node the
// lateral deflection w, its slope w', the twist phi and the twist rate phi'.
// Fork supports: w and phi restrained at the two member ends only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/analysis_error.hpp"
#include "base/result.hpp"
#include "base/stop.hpp"
#include "model/model.hpp"

namespace vlx_analysis::stability {

struct LtbResult {
  double critical_multiplier = 0.0;  // Mcr = critical_multiplier * M_ref
  std::vector<double> mode;          // 4 per member node, restrained DOFs 0, unit crest
  bool warping_admitted = true;
};

// Per-element data of the reduced model, element e joining member nodes e
// and e + 1; the masks (length n_elem + 1) restrain w and phi.
struct LtbElements {
  std::vector<double> length, ei_weak, gj, ei_w, m1, m2, n, r0_sq, beta_x;
  // The shear centre's offset from the centroid along the depth axis (on
  // which beta_x is measured), r0_sq then being taken about the shear
  // centre.  Empty: 0 throughout (a doubly symmetric section).
  std::vector<double> y0;
  // The axial force at each element's ends, n being its value midway: the
  // force is the parabola through the three (a distributed axial load makes
  // it vary).  Empty: n throughout.
  std::vector<double> n1, n2;
  // An element read along its bar is integrated part by part, between the
  // points where a load inside it kinks its moment diagram (a point load, a
  // partial load's end): on [a, b] of element `elem` (relative abscissae)
  // the moment is the parabola through m_a, m_c (midway) and m_b (a
  // distributed load bends it), and the axial force that through n_a, n
  // (midway) and n_b.  The parts of an element replace its m1, m2, n, n1
  // and n2.
  struct Part {
    size_t elem = 0;
    double a = 0.0, b = 1.0, m_a = 0.0, m_c = 0.0, m_b = 0.0, n = 0.0, n_a = 0.0, n_b = 0.0;
  };
  std::vector<Part> parts;  // ascending elem
};

// The smallest positive multiplier of the chain: the matrices are banded
// (one element couples two neighbouring nodes), so K is factored in its band
// and the largest eigenvalue mu of KG phi = mu K phi is found by Lanczos on
// L^-1 KG L^-T (K = L L^T, scaled to a unit diagonal), in time and memory
// linear in the elements.
vlx_base::Result<LtbResult, AnalysisError> ltb_solve(const LtbElements& elems, const std::vector<bool>& w_mask,
                                                      const std::vector<bool>& phi_mask,
                                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The member `member_bars` (bar ids in chain order) of the model under the
// major-axis moment and axial force of load case position `ref_case`, read
// along each bar with the loads inside it; each bar is cut into 40
// elements, or fewer where its share of about 320 over the member is
// smaller (a member of more than 8 bars into about 320 in all, each bar by
// its share of the length, at least one), an element under a point load or
// a partial load's end integrated in parts.  `stop` is asked between
// Lanczos steps; bands that cannot be allocated throw
// vlx_base::OutOfMemory with the memory they need.
vlx_base::Result<LtbResult, AnalysisError> lateral_torsional_buckling(
    const vlx_model::Model& model, const std::vector<int64_t>& member_bars, size_t ref_case,
    vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// A fork-supported member of length l under a uniform unit major-axis
// moment, in n_elem elements: the multiplier is Mcr itself.
vlx_base::Result<LtbResult, AnalysisError> ltb_critical_uniform_moment(double ei_weak, double gj, double ei_w,
                                                                       double beta_x, double l, uint64_t n_elem);

}  // namespace vlx_analysis::stability
