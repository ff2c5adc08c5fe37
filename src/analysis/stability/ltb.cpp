#include "analysis/stability/ltb.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>

#include <Eigen/Core>

#include "analysis/statics/static_pipeline.hpp"
#include "assembly/node_rotations.hpp"
#include "base/out_of_memory.hpp"
#include "elements/local_frame.hpp"
#include "elements/ltb_block.hpp"
#include "model/validate.hpp"
#include "solver/generalized_eigen.hpp"
#include "text/format.hpp"

namespace vlx_analysis::stability {

namespace {

using vlx_base::Err;
using vlx_model::Model;

constexpr int kElemsPerBar = 40;

AnalysisError refuse(std::string text) { return AnalysisError(vlx_assembly::AssemblyError::unsupported(std::move(text))); }

struct P3 {
  double x, y, z;
};
P3 sub(const vlx_model::Vec3& a, const vlx_model::Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double norm(const P3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
P3 cross(const P3& a, const P3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

vlx_base::Result<LtbResult, AnalysisError> uniform_moment_member(double ei_weak, double gj, double ei_w,
                                                                 double beta_x, double l, size_t n);

// Whether the rigid supports of a node block every node-axis component of
// the global direction v among its translations (base 0) or rotations
// (base 3).  Elastic and unilateral supports hold nothing here.
bool restrains(const Model& model, const vlx_assembly::NodeRotations& rotations, size_t node_pos, vlx_model::Id node,
               const std::array<double, 3>& v, int base) {
  std::array<bool, 6> blocked{};
  for (const vlx_model::Support& s : model.supports) {
    if (s.node != node || !std::holds_alternative<vlx_model::SupportRigid>(s.kind)) continue;
    for (int k = 0; k < 6; ++k) blocked[k] = blocked[k] || s.blocked[k];
  }
  // v in node axes: Q^T v, Q turning node components into global ones.
  std::array<double, 3> w = v;
  if (node_pos < rotations.size() && rotations[node_pos]) {
    const auto& q = *rotations[node_pos];
    for (int a = 0; a < 3; ++a) {
      w[a] = 0.0;
      for (int b = 0; b < 3; ++b) w[a] += q[6 * (base + b) + base + a] * v[b];
    }
  }
  for (int a = 0; a < 3; ++a)
    if (std::abs(w[a]) > 1e-9 && !blocked[base + a]) return false;
  return true;
}

}  // namespace

vlx_base::Result<LtbResult, AnalysisError> ltb_solve(const LtbElements& el, const std::vector<bool>& w_mask,
                                                      const std::vector<bool>& phi_mask) {
  const size_t ne = el.length.size();
  if (ne == 0) return Err{refuse("LTB: empty member")};
  const Eigen::Index nd = static_cast<Eigen::Index>(4 * ne + 4);
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(nd, nd);
  Eigen::MatrixXd g = Eigen::MatrixXd::Zero(nd, nd);
  for (size_t e = 0; e < ne; ++e) {
    const vlx_elements::Mat8 ke = vlx_elements::ltb_elastic_stiffness(el.ei_weak[e], el.gj[e], el.ei_w[e], el.length[e]);
    const vlx_elements::Mat8 ge =
        vlx_elements::ltb_geometric_stiffness(el.m1[e], el.m2[e], el.n[e], el.r0_sq[e], el.beta_x[e], el.length[e]);
    const Eigen::Index o = static_cast<Eigen::Index>(4 * e);
    k.block<8, 8>(o, o) += ke;
    g.block<8, 8>(o, o) += ge;
  }
  std::vector<Eigen::Index> free;
  for (size_t node = 0; node <= ne; ++node) {
    const Eigen::Index b = static_cast<Eigen::Index>(4 * node);
    if (!w_mask[node]) free.push_back(b);
    free.push_back(b + 1);
    if (!phi_mask[node]) free.push_back(b + 2);
    free.push_back(b + 3);
  }
  const Eigen::Index nf = static_cast<Eigen::Index>(free.size());
  Eigen::MatrixXd kr(nf, nf), gr(nf, nf);
  for (Eigen::Index i = 0; i < nf; ++i)
    for (Eigen::Index j = 0; j < nf; ++j) {
      kr(i, j) = k(free[i], free[j]);
      gr(i, j) = g(free[i], free[j]);
    }
  auto sol = vlx_solver::generalized_eigen_sym(gr, kr);
  if (!sol) return Err{refuse("LTB: the elastic stiffness is not positive-definite (check restraints / rigidities)")};
  std::optional<size_t> best;
  for (size_t i = 0; i < sol->values.size(); ++i) {
    const double mu = sol->values[i];
    if (!(mu > 1e-9)) continue;
    if (!best || 1.0 / mu < 1.0 / sol->values[*best]) best = i;
  }
  if (!best)
    return Err{refuse("LTB: no positive critical multiplier — the reference state does not buckle laterally-torsionally")};
  const std::vector<double>& v = sol->vectors[*best];
  size_t at = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (std::abs(v[i]) > std::abs(v[at])) at = i;
  const double crest = v.empty() || v[at] == 0.0 ? 1.0 : v[at];
  LtbResult out;
  out.critical_multiplier = 1.0 / sol->values[*best];
  out.mode.assign(static_cast<size_t>(nd), 0.0);
  for (size_t i = 0; i < free.size(); ++i) out.mode[static_cast<size_t>(free[i])] = v[i] / crest;
  out.warping_admitted = true;
  return out;
}

vlx_base::Result<LtbResult, AnalysisError> ltb_critical_uniform_moment(double ei_weak, double gj, double ei_w,
                                                                       double beta_x, double l, uint64_t n_elem) {
  if (n_elem == 0) return Err{refuse("LTB: n_elem must be >= 1")};
  if (!(ei_weak > 0.0 && gj > 0.0 && ei_w > 0.0 && l > 0.0))
    return Err{refuse("LTB: ei_weak, gj, ei_w and l must all be > 0")};
  // The member is solved as one dense problem of 4 n + 4 DOFs: a count
  // whose square matrices cannot even be indexed is refused, one that cannot
  // be allocated is reported with the memory it needs.
  const double nd = 4.0 * static_cast<double>(n_elem) + 4.0;
  if (nd * nd > static_cast<double>(std::numeric_limits<std::ptrdiff_t>::max() / 8))
    return Err{refuse(vlx_text::format(
        "LTB: n_elem {} is too large: the dense problem of 4·n_elem + 4 DOFs cannot be sized", n_elem))};
  try {
    return uniform_moment_member(ei_weak, gj, ei_w, beta_x, l, static_cast<size_t>(n_elem));
  } catch (const std::bad_alloc&) {
    throw vlx_base::OutOfMemory(vlx_text::format(
        "LTB: n_elem {} does not fit in memory: its dense matrices need {} (4 x 8 x (4·n_elem + 4)² bytes)", n_elem,
        vlx_base::bytes_text(32.0 * nd * nd)));
  }
}

namespace {

vlx_base::Result<LtbResult, AnalysisError> uniform_moment_member(double ei_weak, double gj, double ei_w,
                                                                 double beta_x, double l, size_t n) {
  LtbElements el;
  el.length.assign(n, l / static_cast<double>(n));
  el.ei_weak.assign(n, ei_weak);
  el.gj.assign(n, gj);
  el.ei_w.assign(n, ei_w);
  el.m1.assign(n, 1.0);
  el.m2.assign(n, 1.0);
  el.n.assign(n, 0.0);
  el.r0_sq.assign(n, 0.0);
  el.beta_x.assign(n, beta_x);
  std::vector<bool> mask(n + 1, false);
  mask.front() = mask.back() = true;
  return ltb_solve(el, mask, mask);
}

}  // namespace

vlx_base::Result<LtbResult, AnalysisError> lateral_torsional_buckling(const Model& model,
                                                                      const std::vector<int64_t>& member_bars,
                                                                      size_t ref_case, vlx_base::StopCheck& stop) {
  if (member_bars.empty()) return Err{refuse("LTB: the member has no bars")};
  auto index = vlx_model::validate(model);
  if (!index) return Err{AnalysisError(std::move(index).error())};
  const vlx_model::Index& ix = index.value();
  std::vector<size_t> pos;
  for (int64_t id : member_bars) {
    auto p = vlx_model::lookup(ix.bars, id);
    if (!p) return Err{refuse(vlx_text::format("LTB: unknown bar id {}", id))};
    pos.push_back(*p);
  }
  const vlx_model::Bar& first = model.bars[pos.front()];
  for (size_t p : pos)
    if (model.bars[p].section != first.section || model.bars[p].material != first.material)
      return Err{refuse("LTB: the member must share one section and one material across all its bars")};
  const vlx_model::Section& sec = model.sections[ix.sections.at(first.section)];
  const vlx_model::Material& mat = model.materials[ix.materials.at(first.material)];
  const auto* constant = std::get_if<vlx_model::SectionConstant>(&sec.kind);
  if (!constant)
    return Err{refuse(
        "LTB: the member section must be constant (prismatic) — variable sections are not supported by the reduced "
        "LTB element")};
  const vlx_model::WarpingSection* warp = nullptr;
  for (const auto& w : model.warping_sections)
    if (w.section == sec.id) {
      warp = &w;
      break;
    }
  if (!warp)
    return Err{refuse(vlx_text::format(
        "LTB: section {} has no warping constants (Iw, βx) — add a Model::warping_sections entry; the 12-DOF frame "
        "element cannot form the Wagner term without the warping DOF (diagnostics, not silence)",
        sec.id))};
  const vlx_model::Props& pr = constant->props;
  if (!(pr.iy > 0.0 && pr.iz > 0.0)) return Err{refuse("LTB: the section needs positive iy and iz (both bending inertias)")};
  if (!(pr.ix > 0.0)) return Err{refuse("LTB: the section needs a positive ix (St-Venant torsion constant)")};
  if (std::abs(pr.iy - pr.iz) <= std::max(pr.iy, pr.iz) * 0x1p-52)
    return Err{refuse("LTB: iy == iz — the major/minor bending axis is ambiguous for this section")};

  const double g_mod = mat.e / (2.0 * (1.0 + mat.nu));
  const double ei_weak = mat.e * std::min(pr.iy, pr.iz);
  const double gj = g_mod * pr.ix;
  const double ei_w = mat.e * warp->iw;
  const double beta_x = warp->beta_x;
  const double r0_sq = pr.sx > 0.0 ? pr.ipol.value_or(pr.iy + pr.iz) / pr.sx : 0.0;
  const size_t major = pr.iz > pr.iy ? 5 : 4;

  // The member's own geometry and its ends are checked before the
  // reference solve: an end the reduced model would hold that the supports
  // do not can make the frame a mechanism, and the refusal should say why.
  if (ref_case >= model.load_cases.size())
    return Err{refuse(vlx_text::format("LTB: reference load case {} out of range", ref_case))};
  auto node_pos = [&](vlx_model::Id id) { return model.nodes[ix.nodes.at(id)].pos; };
  const P3 d = sub(node_pos(model.bars[pos.back()].n2), node_pos(first.n1));
  const double dl = norm(d);
  if (dl == 0.0) return Err{refuse("LTB: degenerate (zero-length) member bar")};
  const double t = 1e-9 * dl;
  std::vector<double> lengths;
  for (size_t k = 0; k < pos.size(); ++k) {
    const vlx_model::Bar& bar = model.bars[pos[k]];
    if (k > 0 && bar.n1 != model.bars[pos[k - 1]].n2)
      return Err{refuse("LTB: the member bars are not connected end-to-end (chain order matters)")};
    // The reduced model runs from node to node with forks at the end nodes;
    // a rigid offset would put part of that length in a rigid arm, which
    // turns with the node and carries the bar end sideways.
    for (const auto& e : {bar.ecc_or, bar.ecc_ex})
      if (e && (e->x != 0.0 || e->y != 0.0 || e->z != 0.0))
        return Err{refuse(vlx_text::format(
            "LTB: bar {} has rigid end offsets, which the reduced model (the member between its end nodes, held by "
            "forks there) does not represent; give the member its nodes at the ends of its flexible part",
            bar.id))};
    const P3 z = sub(node_pos(bar.n2), node_pos(bar.n1));
    const double zl = norm(z);
    if (zl == 0.0) return Err{refuse("LTB: degenerate (zero-length) member bar")};
    if (norm(cross(d, z)) > t * zl) return Err{refuse("LTB: the member is not straight (its bars are not collinear)")};
    lengths.push_back(zl);
  }

  // The reduced model holds w and phi at both member ends (fork supports):
  // an end the supports do not restrain that way would be given a restraint
  // the structure does not have.
  auto frame = vlx_elements::local_frame(node_pos(first.n1), node_pos(first.n2), first.beta);
  if (!frame) return Err{refuse("LTB: degenerate (zero-length) member bar")};
  const vlx_elements::Mat3 axes = frame->rotation();
  const std::array<double, 3> axis{axes(0, 0), axes(0, 1), axes(0, 2)};
  const int lateral_row = major == 5 ? 2 : 1;
  const std::array<double, 3> lateral{axes(lateral_row, 0), axes(lateral_row, 1), axes(lateral_row, 2)};
  const vlx_assembly::NodeRotations rotations = vlx_assembly::node_rotations(model, ix);
  for (vlx_model::Id end : {first.n1, model.bars[pos.back()].n2}) {
    const bool holds_w = restrains(model, rotations, ix.nodes.at(end), end, lateral, 0);
    const bool holds_phi = restrains(model, rotations, ix.nodes.at(end), end, axis, 3);
    if (holds_w && holds_phi) continue;
    const char* missing = !holds_w && !holds_phi ? "its lateral displacement nor its twist"
                          : !holds_w             ? "its lateral displacement"
                                                 : "its twist";
    return Err{refuse(vlx_text::format(
        "LTB: member end node {} does not restrain {} \xe2\x80\x94 the reduced model has fork supports (lateral "
        "displacement and twist held by rigid supports at both member ends); a free or partly held end, such as a "
        "cantilever tip, is not supported",
        end, missing))};
  }

  auto solved = statics::solve_static(model);
  if (!solved) return Err{std::move(solved).error()};
  if (ref_case >= solved->cases.size())
    return Err{refuse(vlx_text::format("LTB: reference load case {} out of range", ref_case))};
  const statics::CaseResult& cr = solved->cases[ref_case];

  LtbElements el;
  for (size_t k = 0; k < pos.size(); ++k) {
    const double zl = lengths[k];
    const statics::BarForces& bf = cr.bar_forces[pos[k]];
    for (int l = 0; l < kElemsPerBar; ++l) {
      const double x0 = static_cast<double>(l) / kElemsPerBar;
      const double x1 = static_cast<double>(l + 1) / kElemsPerBar;
      el.length.push_back(zl / kElemsPerBar);
      el.ei_weak.push_back(ei_weak);
      el.gj.push_back(gj);
      el.ei_w.push_back(ei_w);
      el.r0_sq.push_back(r0_sq);
      el.beta_x.push_back(beta_x);
      el.m1.push_back(bf.force_at(major, x0));
      el.m2.push_back(bf.force_at(major, x1));
      el.n.push_back(bf.force_at(0, (l + 0.5) / kElemsPerBar));
    }
  }
  std::vector<bool> mask(el.length.size() + 1, false);
  mask.front() = mask.back() = true;
  if (stop.requested()) return Err{AnalysisError::interrupted()};
  try {
    return ltb_solve(el, mask, mask);
  } catch (const std::bad_alloc&) {
    const double nd = 4.0 * static_cast<double>(el.length.size()) + 4.0;
    throw vlx_base::OutOfMemory(vlx_text::format(
        "LTB: the member's {} elements ({} per bar) do not fit in memory: its dense matrices need {} "
        "(4 x 8 x (4·elements + 4)² bytes)",
        el.length.size(), kElemsPerBar, vlx_base::bytes_text(32.0 * nd * nd)));
  }
}

}  // namespace vlx_analysis::stability
