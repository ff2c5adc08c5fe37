// The cable increment about an accumulated state and the coupled tangent of
// a cable state: increments add up to direct solves, a null event is
// exactly null, and the tangent is the derivative of the coupled residual.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/cable_static/cable_increment.hpp"
#include "analysis/cable_static/cable_setup.hpp"
#include "analysis/cable_static/cable_static.hpp"
#include "analysis/phasing/phasing_error.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "analysis/tangent/tangent_state.hpp"
#include "assembly/node_rotations.hpp"
#include "cable_models.hpp"
#include "model/validate.hpp"

namespace {

using vlx_analysis::statics::CaseResult;
using vlx_analysis::cable_static::CableSpec;
using vlx_analysis::cable_static::solve_cable_increment;
using vlx_analysis::cable_static::solve_cable_static_impl;
using vlx_model::Model;

// Checks cable steps and tangents against independent computations. The increment tests solve a
// base state, apply an event with solve_cable_increment and compare the sum with one solve of the
// final model. The tangent tests build a TangentState from a solved case and compare its matrix
// with differences of a residual assembled here from frame and cable parts. These options go to
// the increment, the cable evaluation and the tangent alike, so both sides of the derivative check
// use the same cable law.
const vlx_cable::kernel::CableSolveOptions kCatenary{};

// The text users read: the increment's failure as phasing carries it.
std::string text(const vlx_analysis::cable_static::IncrementError& e) {
  return vlx_analysis::phasing::PhasingError(e).message();
}

// Solves the model from scratch and moves out its one case; the cable solver takes exactly one
// combined load case, so index 0 is the whole result.
CaseResult static_case(const Model& m) {
  auto r = solve_cable_static_impl(m, {});
  if (!r) ADD_FAILURE() << r.error().message();
  return std::move(r.value().results.cases[0]);
}

// Describes the cables of the model after the event, paired by position, not by id, with their
// unstressed lengths before it. Any difference between base_l0[i] and the model's l0 is the length
// change the event applies.
std::vector<CableSpec> increment_cables(const Model& m, const std::vector<double>& base_l0) {
  std::vector<CableSpec> out;
  for (size_t i = 0; i < m.cable_elements.size(); ++i) {
    const auto& c = m.cable_elements[i];
    CableSpec ic;
    // A short list or a NaN entry leaves l0_prev at its default, which marks a cable that was not
    // acting before the event; an empty base_l0 therefore makes every cable new.
    if (i < base_l0.size() && !std::isnan(base_l0[i])) ic.l0_prev = base_l0[i];
    ic.id = c.id;
    // Turns node ids into positions in m.nodes. Stay 13 of the stayed deck runs from node 4 to
    // node 6 and gets pos1 = 3 and pos2 = 5.
    for (size_t p = 0; p < m.nodes.size(); ++p) {
      if (m.nodes[p].id == c.n1) ic.pos1 = p;
      if (m.nodes[p].id == c.n2) ic.pos2 = p;
    }
    ic.ea = c.ea;
    ic.w = c.w;
    ic.l0 = c.l0;
    out.push_back(ic);
  }
  return out;
}

// Holds only what the event adds: node 4 already carries fz = -1e5 in the base case, so the direct
// solve sees -4e5 there. The id 7 differs from the base case's 1, so the test can tell whose id
// the increment reports.
vlx_model::LoadCase extra_loads() {
  vlx_model::LoadCase lc{7, std::nullopt, {}};
  vlx_model::NodalForce f;
  f.node = 4;
  f.fz = -3e5;
  f.fx = 1e4;
  lc.loads.push_back(f);
  return lc;
}

TEST(CableIncrement, BasePlusIncrementIsTheDirectSolve) {
  const Model base_model = vlx_test::stayed_deck();
  const CaseResult base = static_case(base_model);

  // The event adds loads and shortens stay 12 by 2 cm.
  Model after = base_model;
  after.cable_elements[1].l0 -= 0.02;
  // Lengths come from the base model; taken from the shortened one, they would equal the new
  // lengths and the 2 cm change would vanish from the event.
  std::vector<double> base_l0;
  for (const auto& c : base_model.cable_elements) base_l0.push_back(c.l0);
  auto inc = solve_cable_increment(after, extra_loads(), base.u_full, increment_cables(after, base_l0), kCatenary);
  ASSERT_TRUE(inc) << text(inc.error());
  EXPECT_TRUE(inc->non_superposable);
  EXPECT_EQ(inc->case_id, 7);

  // Starts from the shortened model and appends the extra loads to its existing case, since a
  // second load case would be refused.
  Model direct_model = after;
  for (const auto& l : extra_loads().loads) direct_model.load_cases[0].loads.push_back(l);
  const CaseResult direct = static_case(direct_model);
  // Tolerances are relative to the largest displacement and reaction, so components near zero are
  // not held to their own tiny size.
  double scale = 0.0, rscale = 0.0;
  for (double x : direct.u_full) scale = std::max(scale, std::fabs(x));
  for (double x : direct.reactions) rscale = std::max(rscale, std::fabs(x));
  for (size_t i = 0; i < direct.u_full.size(); ++i) {
    EXPECT_NEAR(base.u_full[i] + inc->u_full[i], direct.u_full[i], 1e-7 * scale) << i;
    EXPECT_NEAR(base.reactions[i] + inc->reactions[i], direct.reactions[i], 1e-7 * rscale) << i;
  }
  for (size_t b = 0; b < direct.bar_forces.size(); ++b)
    for (int k = 0; k < 12; ++k)
      EXPECT_NEAR(base.bar_forces[b].f_local[k] + inc->bar_forces[b].f_local[k], direct.bar_forces[b].f_local[k],
                  1e-6 * rscale);
}

// Exact equality is the point: the base comes from an iterative solve, and a leftover residual
// there must not leak into a step that changes nothing.
TEST(CableIncrement, UnchangedCablesAndAnEmptyCaseGiveExactlyZero) {
  const Model m = vlx_test::stayed_deck();
  const CaseResult base = static_case(m);
  std::vector<double> base_l0;
  for (const auto& c : m.cable_elements) base_l0.push_back(c.l0);
  auto inc = solve_cable_increment(m, {3, std::nullopt, {}}, base.u_full, increment_cables(m, base_l0), kCatenary);
  ASSERT_TRUE(inc) << text(inc.error());
  for (double x : inc->u_full) EXPECT_EQ(x, 0.0);
  for (double x : inc->reactions) EXPECT_EQ(x, 0.0);
}

TEST(CableIncrement, ActivatedCableAndBlockedStages) {
  // A cable the event activates pulls with its whole force.
  const Model m = vlx_test::stayed_deck();
  Model frame_only = m;
  frame_only.cable_elements.clear();
  const std::vector<double> zero(6 * m.nodes.size(), 0.0);
  // One NaN per stay, so all three count as newly activated on an undeformed frame.
  const std::vector<double> none(3, std::nan(""));
  auto inc = solve_cable_increment(m, {3, std::nullopt, {}}, zero, increment_cables(m, none), kCatenary);
  ASSERT_TRUE(inc) << text(inc.error());
  double moved = 0.0;
  for (double x : inc->u_full) moved = std::max(moved, std::fabs(x));
  // The case has no loads, so movement can only come from the cable pulls; stays taken as already
  // acting would give zero, as in the test above.
  EXPECT_GT(moved, 1e-4);

  // Every DOF fixed: the reactions are the change of the cable pulls, in
  // global axes whatever the anchor's support frame.
  Model blocked = vlx_test::hung_node();
  // Node 3 is the only free node of this model, so blocking its six components leaves nothing to
  // solve. The 0.9 turns its support axes, and the plain copy below drops that turn as the
  // reference.
  blocked.supports[2] = vlx_members::support(3, {0, 1, 2, 3, 4, 5}, 0.9);
  Model blocked_plain = blocked;
  blocked_plain.supports[2].rot_alpha.reset();
  // Cable 1 was 5 cm longer before the event and cable 2 is unchanged, so only cable 1 alters its
  // pull.
  std::vector<double> shorter = {blocked.cable_elements[0].l0 + 0.05, blocked.cable_elements[1].l0};
  const std::vector<double> base_u(18, 0.0);
  auto a = solve_cable_increment(blocked, {3, std::nullopt, {}}, base_u, increment_cables(blocked, shorter), kCatenary);
  auto b = solve_cable_increment(blocked_plain, {3, std::nullopt, {}}, base_u,
                                 increment_cables(blocked_plain, shorter), kCatenary);
  ASSERT_TRUE(a) << text(a.error());
  ASSERT_TRUE(b) << text(b.error());
  // With no free DOF the result carries -1 instead of the id 3 passed in.
  EXPECT_EQ(a->case_id, -1);
  EXPECT_TRUE(a->bar_forces.empty());
  // Index 14 is 6 * 2 + 2, the vertical reaction of node 3. It must be nonzero because it scales
  // the tolerance below, and two all-zero results would otherwise agree trivially.
  EXPECT_NE(a->reactions[14], 0.0);
  for (size_t i = 0; i < 18; ++i) EXPECT_NEAR(a->reactions[i], b->reactions[i], 1e-9 * std::fabs(a->reactions[14]));
  // The same stage with a load in the case has no free DOF to carry it.
  vlx_model::NodalForce f;
  f.node = 3;
  f.fz = 1.0;
  auto loaded = solve_cable_increment(blocked, {3, std::nullopt, {f}}, base_u, increment_cables(blocked, shorter),
                                      kCatenary);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(text(loaded.error()), "assembly error: no free DOFs after supports");

  // A node reached only by a cable, its rotations free.
  Model loose = vlx_test::hung_node();
  // Removes the rotation blocks of node 3. Component 3, its first rotation, is the one reported,
  // because the cables do hold the translations.
  loose.supports[2] = vlx_members::support(3, {});
  auto rejected = solve_cable_increment(loose, {3, std::nullopt, {}}, base_u, increment_cables(loose, {}), kCatenary);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(text(rejected.error()),
            "phasage cable event rejected: node 3 component 3 is free but carries no stiffness source (no bar, no "
            "spring; cables carry no moment and no rotational stiffness) \u2014 block it with a support");
}

// K u plus the cables' resisting forces on the free DOFs, at free vector u.
Eigen::VectorXd coupled_resisting(const Model& m, const vlx_analysis::tangent::TangentState& t,
                                  const Eigen::VectorXd& u) {
  auto index = vlx_model::validate(m);
  const auto rotations = vlx_assembly::node_rotations(m, *index);
  // Expands the free vector to six values per node, turning skew nodes back to global axes, as the
  // cable ends need global positions.
  const auto full = vlx_analysis::statics::scatter_full_displacements(t.dofs, rotations, u, {});
  std::vector<vlx_analysis::cable_static::CableSetup> cables;
  for (const auto& c : m.cable_elements)
    cables.push_back({{}, c.id, *vlx_model::lookup(index->nodes, c.n1), *vlx_model::lookup(index->nodes, c.n2), c.l0,
                      c.ea, c.w});
  auto forces = vlx_analysis::cable_static::eval_cables(vlx_analysis::cable_static::node_coords(m), cables, full, kCatenary);
  EXPECT_TRUE(forces);
  // Starts at zero because the cable forces are accumulated into it; the rotations bring them to
  // node axes, where the equations live.
  std::vector<double> c(full.size(), 0.0);
  vlx_analysis::cable_static::cable_resisting_full(cables, *forces, rotations, c);
  Eigen::VectorXd r = Eigen::VectorXd::Zero(u.size());
  // The frame part: the linear operator of the model alone.
  Model frame = m;
  // Cables are taken out here so that their force enters once, through c, and not through the
  // matrix as well.
  frame.cable_elements.clear();
  auto op = vlx_analysis::tangent::linear_operator(frame);
  EXPECT_TRUE(op);
  std::vector<double> ku(static_cast<size_t>(u.size()), 0.0);
  vlx_analysis::statics::sparse_matvec(op->stiffness, std::span<const double>(u.data(), ku.size()), ku);
  // Frame terms are indexed by the frame model's equations and cable terms by those of t, so both
  // must number the free DOFs alike. Removing cables leaves nodes and supports unchanged.
  for (size_t e = 0; e < ku.size(); ++e) r[static_cast<Eigen::Index>(e)] = ku[e];
  for (size_t i = 0; i < c.size(); ++i)
    if (auto e = t.dofs.equation(i)) r[static_cast<Eigen::Index>(*e)] += c[i];
  // Applied loads are left out: they do not depend on u and would cancel in the differences.
  return r;
}

TEST(CableStateTangent, IsTheDerivativeOfTheCoupledResidual) {
  const Model m = vlx_test::stayed_deck(0.3);
  auto solved = solve_cable_static_impl(m, {});
  ASSERT_TRUE(solved) << solved.error().message();
  auto t = vlx_analysis::tangent::TangentState::of_cable_state(m, solved->results, kCatenary);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(vlx_analysis::tangent::source_text(t->provenance.source), "cable_state:1");
  EXPECT_TRUE(t->converged);
  EXPECT_FALSE(t->regularized);
  EXPECT_FALSE(t->provenance.active.has_value());

  // The state's free vector, in node axes.
  auto index = vlx_model::validate(m);
  const auto rotations = vlx_assembly::node_rotations(m, *index);
  const auto& g = t->state.u_full;
  Eigen::VectorXd u = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(t->n_free()));
  for (size_t p = 0; p < m.nodes.size(); ++p)
    for (size_t i = 0; i < 6; ++i) {
      double v = g[6 * p + i];
      if (rotations[p]) {
        v = 0.0;
        // Applies the transpose of the row-major 6x6 rotation, summing down column i, to go from
        // global to node axes; this undoes the turn made when scattering. The skew roller at node
        // 5 exercises it.
        for (size_t j = 0; j < 6; ++j) v += (*rotations[p])[j * 6 + i] * g[6 * p + j];
      }
      // Blocked components have no equation and are dropped.
      if (auto e = t->dofs.equation(6 * p + i)) u[static_cast<Eigen::Index>(*e)] = v;
    }

  const Eigen::Index n = u.size();
  Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(n, n);
  const auto& k = t->stiffness;
  // Expands the compressed columns into a dense matrix. The comparison below covers every (i, j),
  // so both triangles must be stored.
  for (uint64_t j = 0; j < k.cols(); ++j)
    for (uint64_t q = k.col_ptr()[j]; q < k.col_ptr()[j + 1]; ++q)
      dense(static_cast<Eigen::Index>(k.row_idx()[q]), static_cast<Eigen::Index>(j)) += k.values()[q];
  const double big = dense.cwiseAbs().maxCoeff();
  const double h = 1e-6;
  for (Eigen::Index j = 0; j < n; ++j) {
    Eigen::VectorXd up = u, dn = u;
    up[j] += h;
    dn[j] -= h;
    // Central difference, with an error of order h squared. The frame part is linear and comes
    // back up to rounding, so this mainly tests the cable stiffness. One column is one perturbed
    // free DOF.
    const Eigen::VectorXd col = (coupled_resisting(m, *t, up) - coupled_resisting(m, *t, dn)) / (2 * h);
    for (Eigen::Index i = 0; i < n; ++i) EXPECT_NEAR(dense(i, j), col[i], 1e-6 * big) << i << "," << j;
  }
}

TEST(CableStateTangent, RefusesResultsOfAnotherModel) {
  const Model m = vlx_test::stayed_deck();
  auto solved = solve_cable_static_impl(m, {});
  ASSERT_TRUE(solved);
  Model renumbered = m;
  // Only an id changes, so the vector lengths still agree and the refusal has to come from
  // comparing ids.
  renumbered.bars[0].id = 99;
  Model fewer = m;
  // Adds a seventh node, so the model needs 42 values while the results hold 36. It is fully
  // blocked because no bar reaches it.
  fewer.nodes.push_back({50, {60.0, 0.0, 0.0}});
  fewer.supports.push_back(vlx_members::support(50, {0, 1, 2, 3, 4, 5}));
  Model no_cables = m;
  no_cables.cable_elements.clear();
  vlx_analysis::statics::StaticResults empty;
  // Stay 11 displaced far beyond its strain cap.
  vlx_analysis::statics::StaticResults stretched = solved->results.clone();
  // Index 32 is the vertical displacement of node 6, the pylon top. Raising it by 5 takes the
  // chord of stay 11 from about 32.0 to 36.1, some 13 percent.
  stretched.cases[0].u_full[6 * 5 + 2] += 5.0;

  struct Case {
    const char* name;
    const Model* model;
    const vlx_analysis::statics::StaticResults* results;
    std::string expected;
  };
  const Case cases[] = {
      {"cable-free", &no_cables, &solved->results,
       "assembly error: unsupported: of_cable_state on a cable-free model: the coupled tangent degenerates to the "
       "frame operator \u2014 use of_static_case"},
      {"empty", &m, &empty, "assembly error: unsupported: of_cable_state: empty results"},
      {"length", &fewer, &solved->results,
       "phasing snapshot field cable-state u_full has length 36 but the model layout requires 42 \u2014 the snapshot "
       "does not fit this model"},
      {"bar ids", &renumbered, &solved->results,
       "assembly error: unsupported: of_cable_state: the results do not belong to this model (node or bar ids "
       "differ)"},
  };
  for (const auto& c : cases) {
    auto t = vlx_analysis::tangent::TangentState::of_cable_state(*c.model, *c.results, kCatenary);
    // Stops at the first accepted case, since error() is read next.
    ASSERT_FALSE(t) << c.name;
    EXPECT_EQ(t.error().message(), c.expected) << c.name;
  }
  auto t = vlx_analysis::tangent::TangentState::of_cable_state(m, stretched, kCatenary);
  ASSERT_FALSE(t);
  // Searching backwards from position 0 matches only a prefix, so the kernel's own detail after
  // the element number stays free to vary. All three stays meet at the raised node, and the first
  // one is named.
  EXPECT_EQ(t.error().message().rfind("assembly error: unsupported: of_cable_state: cable kernel rejected the supplied "
                                      "state (cable element 11: ",
                                      0),
            0u)
      << t.error().message();
}

}  // namespace
