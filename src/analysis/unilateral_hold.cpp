/*
 * Lists the DOFs at which unilateral supports act and tests whether the reactions of a linear
 * solution keep the sign each one admits. unilateral_dofs builds the list; unilateral_pull and
 * unilateral_buckling_refusal then walk it in order and stop at the first DOF that fails. Both
 * read reactions through at(), which turns them into the node's axes, and scale their tolerances
 * by the largest force or moment of the whole vector. The vectors must therefore keep six
 * components per node, in the order of the node positions stored in the list.
 */
#include "analysis/unilateral_hold.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "text/format.hpp"

namespace vlx_analysis {

namespace {

// Relative, since it multiplies the largest value of the same kind: with a largest force of 1e6, a
// wrong-signed reaction of 5e-4 still passes as rounding.
constexpr double kRounding = 1e-9;
constexpr const char* kDofNames[6] = {"dx", "dy", "dz", "rx", "ry", "rz"};

// The largest magnitude per kind of DOF (0: forces, 1: moments) of a
// full-layout vector, NaN skipped.
std::array<double, 2> kind_max(const std::vector<double>& r) {
  std::array<double, 2> m{0.0, 0.0};
  // (i % 6) / 3 picks the kind: index 10 is component 4 of the second node, and 4 / 3 = 1, a
  // moment. An empty vector leaves both maxima at zero.
  for (size_t i = 0; i < r.size(); ++i)
    if (const double a = std::abs(r[i]); a > m[(i % 6) / 3]) m[(i % 6) / 3] = a;
  return m;
}

double at(const std::vector<double>& r, const UnilateralDof& d) {
  const size_t i = d.node_pos * 6;
  // A vector too short to hold the node reads as zero, which is how an empty r0 or u0 comes to
  // mean no state.
  return i + 6 <= r.size() ? vlx_assembly::in_node_axes(d.frame, &r[i], d.dof) : 0.0;
}

// The DOF's name, and the axes it runs along where the node's are turned.
std::string dof_name(const UnilateralDof& d) {
  return d.frame ? vlx_text::format("{} (along the node's turned support axes)", kDofNames[d.dof])
                 : std::string(kDofNames[d.dof]);
}

const char* admits(double sign) { return sign > 0.0 ? "R >= 0" : "R <= 0"; }

}  // namespace

std::vector<UnilateralDof> unilateral_dofs(std::span<const vlx_model::Support> supports,
                                           std::span<const vlx_model::Support> frames,
                                           const vlx_model::IdMap& nodes) {
  std::vector<UnilateralDof> out;
  for (const auto& s : supports) {
    const auto* u = std::get_if<vlx_model::SupportUnilateral>(&s.kind);
    if (!u) continue;
    const auto pos = vlx_model::lookup(nodes, s.node);
    if (!pos) continue;
    // The node's axes, as the assembly turns them: the last support of the
    // node whose rot_alpha is given and not zero.
    std::optional<vlx_assembly::NodeRotation> frame;
    for (const auto& f : frames)
      if (f.node == s.node && f.rot_alpha && *f.rot_alpha != 0.0) frame = vlx_assembly::skew_rotation(*f.rot_alpha);
    // A component needs both a block and a sign to be listed, so one support may yield several
    // entries or none.
    for (size_t k = 0; k < 6; ++k)
      if (s.blocked[k] && u->sign[k]) out.push_back({s.node, *pos, k, *u->sign[k], frame});
  }
  return out;
}

std::optional<UnilateralPull> unilateral_pull(const std::vector<UnilateralDof>& dofs,
                                              const std::vector<double>& reactions) {
  const auto scale = kind_max(reactions);
  for (const auto& d : dofs) {
    const double r = at(reactions, d);
    // Multiplying by the sign makes a negative product mean a pull for either direction: -5 under
    // sign +1 and +5 under sign -1 both give -5. The strict comparison lets an all-zero vector
    // pass.
    if (d.sign * r < -kRounding * scale[d.dof / 3]) return UnilateralPull{d, r};
  }
  return std::nullopt;
}

std::string unilateral_stage_refusal(const std::string& where, const UnilateralPull& pull) {
  return vlx_text::format(
      "{}: the unilateral (compression-only) support at node {} takes a reaction {} on {}, of the sign it cannot "
      "carry (it admits only {}): a linear stage holds it both ways, so this state is that of a structure pulled "
      "onto the support — resolve the contact with solve_uplift of the same loads, or deactivate the prop before "
      "this stage",
      where, pull.dof.node, pull.reaction, dof_name(pull.dof), admits(pull.dof.sign));
}

std::optional<std::string> unilateral_buckling_refusal(const char* route, const std::vector<UnilateralDof>& dofs,
                                                       const std::vector<double>& r0, const std::vector<double>& u0,
                                                       const std::vector<double>& r1, double first) {
  const auto s0 = kind_max(r0), s1 = kind_max(r1), su = kind_max(u0);
  const bool found = std::isfinite(first);
  for (const auto& d : dofs) {
    const size_t kind = d.dof / 3;
    const double t0 = kRounding * s0[kind], t1 = kRounding * s1[kind];
    // Signed so that positive means pressed. With a = 10 and b = -2, a first multiplier of 4
    // leaves 10 - 8 = 2 and the DOF holds, while 6 leaves -2 and it is refused.
    const double a = d.sign * at(r0, d), b = d.sign * at(r1, d);
    // Without a finite multiplier this test of the state is the only one on the reaction, as there
    // is no end point at which to evaluate a + first * b.
    bool holds = a >= -t0;
    // Engaged just above lambda = 0 and still at the first multiplier; the
    // reaction is linear in lambda, so it holds in between.
    if (holds && found) holds = (a > t0 || b > t1) && a + first * b > t0 + first * t1;
    // Unpressed in the state and standing off its seat: lifted off there.
    const double gap = at(u0, d);
    // A DOF that presses is not lifted however far it has moved. With an empty u0 both the gap and
    // its limit are zero, so the strict comparison reports nothing as lifted.
    const bool lifted = !(a > t0) && std::abs(gap) > kRounding * su[kind];
    if (holds && !lifted) continue;
    const char* mend =
        "a buckling pencil holds a unilateral support both ways and would miss a buckle away from it — where the "
        "support carries nothing, take it away (the structure is then free to leave it; a restraint that holds "
        "both ways is Model.support); where it pulls, resolve the contact with solve_uplift and analyse the "
        "structure on the supports that stay engaged";
    if (r0.empty())
      return vlx_text::format(
          "{}: the unilateral (compression-only) support at node {} does not hold {} under the reference load "
          "(reaction {}; it admits only {} and holds only while it carries load): {}",
          route, d.node, dof_name(d), at(r1, d), admits(d.sign), mend);
    return vlx_text::format(
        "{}: the unilateral (compression-only) support at node {} does not hold {} under the load the analysis "
        "amplifies (reaction {} in the locked-in state{}, {} per unit multiplier{}; it admits only {} and holds "
        "only while it carries load): {}",
        route, d.node, dof_name(d), at(r0, d),
        lifted ? vlx_text::format(", which stands {} off the support's seat (lifted off)", gap) : std::string(),
        at(r1, d),
        found ? vlx_text::format(", {} at the first multiplier {}", at(r0, d) + first * at(r1, d), first)
              : std::string(),
        admits(d.sign), mend);
  }
  return std::nullopt;
}

}  // namespace vlx_analysis
