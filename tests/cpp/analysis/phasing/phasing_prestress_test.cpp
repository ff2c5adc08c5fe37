// Tendons and time in phasing runs, against closed forms and recomputations:
// the camber and shortening of a parabolic tendon, the immediate-loss chain,
// elastic shortening of earlier tendons, pre-tensioned strands, creep and
// shrinkage of a determinate cantilever under the three kernels, the Kelvin
// bank against the chain's own series and folding a strand's force flows,
// deferred losses, the manual loss fraction, de-tensioning and the refusal
// texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/beam_models.hpp"
#include "analysis/phasing_law.hpp"
#include "analysis/stability_models.hpp"
#include "analysis/phasing/date_event.hpp"
#include "analysis/phasing/hereditary_state.hpp"
#include "analysis/phasing/phasage_run.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "assembly/exact_end_loads.hpp"
#include "elements/force_flow.hpp"
#include "members.hpp"
#include "model/section_along_bar.hpp"

using namespace vlx_analysis;
using namespace vlx_analysis::statics;
using namespace vlx_analysis::phasing;
using vlx_model::Model;
using vlx_model::prestress::BenchState;
using vlx_model::prestress::BondLaw;
using vlx_model::prestress::PretensionBond;
using vlx_model::prestress::Tendon;
using vlx_model::prestress::TendonLosses;
using vlx_test::kE;
using vlx_test::kIz;
using vlx_test::plane_beam;

namespace {

constexpr double kA = 0.01;  // section area of the test beams

const vlx_model::creep::TimeDependentConcrete& law_ec2() { return vlx_test::c40_rh60(); }

PhasageRun make_run(const Model& m, const vlx_model::creep::TimeDependentConcrete& law,
                    CreepKernel k = CreepKernel::one_shot(), double t0 = 0.0) {
  auto run = PhasageRun::make(m, law, std::move(k), t0);
  EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().message());
  return std::move(run).value();
}

std::vector<int64_t> ids(const Model& m) {
  std::vector<int64_t> v;
  for (const auto& b : m.bars) v.push_back(b.id);
  return v;
}

void ok(vlx_base::Status<PhasingError> r) { ASSERT_TRUE(r.ok()) << r.error().message(); }

// A cantilever along X of n 2 m bars, fixed at node 1.
Model cantilever(int n) { return vlx_stab::cantilever(n, 2.0 * n); }

double max_abs(const std::vector<double>& v, size_t comp) {
  double s = 0.0;
  for (size_t i = comp; i < v.size(); i += 6) s = std::max(s, std::abs(v[i]));
  return s;
}

}  // namespace

TEST(PhasingPrestress, ParabolicTendonCambersAndShortensASimpleBeam) {
  // One parabola of sag f over two bars (L = 4 m): e = 4 f x (L - x) / L^2.
  Model m = plane_beam(2, {1, 3});
  const double P = 1.0e6, f = 0.2, L = 4.0;
  auto run = make_run(m, law_ec2());
  ok(run.apply(events::Activate{ids(m), {1, 3}, {}}));
  ok(run.apply(events::Prestress{{Tendon{1, 0.0, 0.75 * f, f, P, {}}}}));
  ok(run.apply(events::Prestress{{Tendon{2, f, 0.75 * f, 0.0, P, {}}}}));
  const auto& acc = run.state().acc;
  const double ei = kE * kIz, ea = kE * kA;
  EXPECT_NEAR(acc.u_full[6 + 1], -5.0 * P * f * L * L / (48.0 * ei), 1e-9 * std::abs(5.0 * P * f * L * L / (48.0 * ei)));
  EXPECT_NEAR(acc.u_full[12] - acc.u_full[0], -P * L / ea, 1e-9 * P * L / ea);
  for (double r : acc.reactions) EXPECT_LE(std::abs(r), 1e-9 * P);
  ASSERT_EQ(run.state().regime_stamps.size(), 2u);
  EXPECT_STREQ(run.state().regime_stamps[0].first, "prestress");
}

TEST(PhasingPrestress, ImmediateLossChainMatchesItsRecomputation) {
  // One 2 m bar; the tendon force after friction and set-back per regime.
  struct Case {
    const char* name;
    TendonLosses l;
  };
  auto base = [] {
    TendonLosses l;
    l.p0 = 1.2e6;
    l.ap = 1.0e-3;
    l.ep = 1.95e11;
    return l;
  };
  std::vector<Case> cases;
  {
    TendonLosses l = base();  // wedge: steep friction, small draw-in
    l.mu = 0.2, l.alpha = 0.3, l.k = 0.01, l.s = 0.5, l.delta = 1e-4;
    cases.push_back({"wedge", l});
  }
  {
    TendonLosses l = base();  // full length: draw-in reaches the dead end
    l.mu = 0.02, l.alpha = 0.01, l.k = 0.001, l.s = 0.5, l.delta = 6e-3;
    cases.push_back({"full-length", l});
  }
  {
    TendonLosses l = base();  // frictionless: uniform loss ap ep delta / L
    l.s = 1.0, l.delta = 2e-3;
    cases.push_back({"frictionless", l});
  }
  {
    TendonLosses l;  // default record: the tendon's own force
    cases.push_back({"default", l});
  }
  for (const auto& c : cases) {
    Model m = plane_beam(1, {1, 2});
    auto run = make_run(m, law_ec2());
    ok(run.apply(events::Activate{{1}, {1, 2}, {}}));
    ok(run.apply(events::PrestressLosses{{{Tendon{1, 0.0, 0.0, 0.0, 1.0e6, {}}, c.l}}}));
    const TendonLosses& l = c.l;
    const double L = 2.0;
    const double p0 = l.p0 > 0.0 ? l.p0 : 1.0e6;
    const double F = std::exp(-(l.mu * std::abs(l.alpha) + l.k * l.s));
    double dpset = 0.0;
    if (l.ap > 0.0 && l.ep > 0.0 && l.delta > 0.0) {
      const double p = l.s > 0.0 ? p0 / l.ap * (l.mu * std::abs(l.alpha) + l.k * l.s) / l.s : 0.0;
      const double omega = p > 0.0 ? std::sqrt(l.ep * l.delta / p) : INFINITY;
      const double ds = omega < L ? 2.0 * p * (omega - l.s) : p * L + l.ep * l.delta / L - 2.0 * p * l.s;
      dpset = l.ap * std::max(ds, 0.0);
      if (std::string(c.name) == "wedge") { EXPECT_LT(omega, L); }
      if (std::string(c.name) == "full-length") { EXPECT_GT(omega, L); }
    }
    if (std::string(c.name) == "frictionless") { EXPECT_DOUBLE_EQ(dpset, l.ap * l.ep * l.delta / L); }
    ASSERT_EQ(run.state().live_tendons.size(), 1u);
    const auto& live = run.state().live_tendons[0];
    EXPECT_NEAR(live.tendon.force, p0 * F - dpset, 1e-12 * p0) << c.name;
    if (l.ap > 0.0) { EXPECT_DOUBLE_EQ(live.losses.sigma_pi, live.tendon.force / l.ap) << c.name; }
    if (l.ap == 0.0) { EXPECT_EQ(live.losses.sigma_pi, 0.0); }
  }
}

TEST(PhasingPrestress, SecondTendonShortensTheFirstByElasticShortening) {
  Model m = plane_beam(1, {1, 2});  // pinned + roller: determinate
  TendonLosses l;
  l.ap = 1.5e-3;
  l.ep = 1.95e11;
  const double P1 = 1.0e6, P2 = 0.8e6;
  auto run = make_run(m, law_ec2());
  ok(run.apply(events::Activate{{1}, {1, 2}, {}}));
  ok(run.apply(events::PrestressLosses{{{Tendon{1, 0, 0, 0, P1, {}}, l}}}));
  EXPECT_EQ(run.state().live_tendons[0].tendon.force, P1);  // a tendon costs itself nothing
  ok(run.apply(events::PrestressLosses{{{Tendon{1, 0, 0, 0, P2, {}}, l}}}));
  const auto& lt = run.state().live_tendons;
  EXPECT_NEAR(lt[0].tendon.force, P1 - l.ap * l.ep * P2 / (kE * kA), 1e-9 * P1);
  EXPECT_EQ(lt[1].tendon.force, P2);
  EXPECT_STREQ(run.state().regime_stamps.back().first, "redistribution");
}

TEST(PhasingPrestress, PretensionedStrands) {
  PretensionBond bond;
  bond.law = BondLaw::lineaire();
  bond.l_bt = 0.7;
  bond.origin_transfer = true;
  bond.extremity_transfer = true;
  const double P = 5.0e5;
  const Tendon strand{1, 0.02, 0.05, 0.02, P, {}};
  auto run_with = [&](BenchState state, double ap, bool release) {
    Model m = plane_beam(1, {1, 2});
    auto run = make_run(m, law_ec2());
    ok(run.apply(events::Activate{{1}, {1, 2}, {}}));
    TendonLosses l;
    l.ap = ap;
    l.ep = ap > 0.0 ? 1.95e11 : 0.0;
    l.pretension = bond;
    l.pretension->state = state;
    ok(run.apply(events::PrestressLosses{{{strand, l}}}));
    if (release) ok(run.apply(events::ReleaseBench{{1}}));
    return run;
  };
  // Both ends free: self-equilibrated, no reactions.
  auto born = run_with(BenchState::Transferred, 0.0, false);
  for (double r : born.state().acc.reactions) EXPECT_LE(std::abs(r), 1e-9 * P);
  EXPECT_GT(max_abs(born.state().acc.u_full, 0), 0.0);
  // On the bench: nothing moves, nothing is stamped.
  auto bench = run_with(BenchState::OnBench, 1e-3, false);
  EXPECT_EQ(max_abs(bench.state().acc.u_full, 0) + max_abs(bench.state().acc.u_full, 1), 0.0);
  EXPECT_TRUE(bench.state().regime_stamps.empty());
  // Released with ap = 0: the strand born transferred.
  auto released = run_with(BenchState::OnBench, 0.0, true);
  for (size_t i = 0; i < born.state().acc.u_full.size(); ++i)
    EXPECT_NEAR(released.state().acc.u_full[i], born.state().acc.u_full[i], 1e-12 * max_abs(born.state().acc.u_full, i % 6) + 1e-300);
  // With ap, ep > 0 the released strand loses its own elastic shortening.
  auto lossy = run_with(BenchState::OnBench, 1e-3, true);
  EXPECT_LT(lossy.state().live_tendons[0].tendon.force, P);
  EXPECT_STREQ(lossy.state().regime_stamps.back().first, "redistribution");
}

TEST(PhasingDate, CantileverCreepsByTheCreepCoefficientUnderEachKernel) {
  const auto law = law_ec2();
  const double t0 = 28.0, P = 1.0e4;
  const std::vector<double> dates = {60.0, 365.0, 3650.0};
  auto chain = vlx_model::hereditary::KelvinChain::fit_default(law);
  ASSERT_TRUE(chain.ok());
  struct K {
    const char* name;
    CreepKernel kernel;
  };
  const std::vector<K> kernels = {{"one_shot", CreepKernel::one_shot()},
                                  {"volterra", CreepKernel::volterra()},
                                  {"kelvin_chain", CreepKernel::kelvin_chain(*chain)}};
  std::vector<double> one_shot_tip;
  for (const auto& k : kernels) {
    Model m = cantilever(3);
    auto run = make_run(m, law, k.kernel, t0);
    ok(run.apply(events::Activate{ids(m), {1}, {}}));
    ok(run.apply(events::Charg{{vlx_model::NodalForce{4, 0, -P, 0, 0, 0, 0}}}));
    const double elastic = run.state().acc.u_full[3 * 6 + 1];
    EXPECT_NEAR(elastic, -P * 216.0 / (3.0 * kE * kIz), 1e-9 * std::abs(elastic));
    const double ux0 = run.state().acc.u_full[3 * 6];
    for (double t : dates) {
      ok(run.apply(events::Date{t}));
      const double phi = k.kernel.kind == CreepKernel::Kind::KelvinChain ? *chain->phi(t, t0) : law.creep_coefficient(t, t0);
      const double tip = run.state().acc.u_full[3 * 6 + 1];
      EXPECT_NEAR(tip, (1.0 + law.creep_strain_ratio() * phi) * elastic, 1e-10 * std::abs(elastic)) << k.name << " t=" << t;
      EXPECT_NEAR(run.state().acc.u_full[3 * 6] - ux0, -(law.shrinkage(t) - law.shrinkage(t0)) * 6.0, 1e-12) << k.name;
      if (k.kernel.kind == CreepKernel::Kind::OneShot) one_shot_tip.push_back(tip);
    }
    if (k.kernel.kind == CreepKernel::Kind::Volterra) {  // one loading: the superposition is the one-shot creep
      EXPECT_NEAR(run.state().acc.u_full[3 * 6 + 1], one_shot_tip.back(), 1e-12 * std::abs(one_shot_tip.back()));
    }
    EXPECT_EQ(run.state().date, dates.back());
    EXPECT_STREQ(run.state().regime_stamps.back().first, "date-creep");
  }
}

TEST(PhasingDate, LoadsInsideABarCreepUnderEveryKernel) {
  // A simply supported bar under a triangular load and a point load at 0.3:
  // for one loading the hereditary kernels give the one-shot creep (the
  // chain's by the ratio of its phi), the moments inside the bar included.
  const auto law = law_ec2();
  const double t0 = 28.0, t = 365.0;
  auto chain = vlx_model::hereditary::KelvinChain::fit_default(law);
  ASSERT_TRUE(chain.ok());
  const std::vector<CreepKernel> kernels = {CreepKernel::one_shot(), CreepKernel::volterra(),
                                            CreepKernel::kelvin_chain(*chain)};
  std::vector<std::vector<double>> creep;  // per kernel: the displacements the Date adds
  for (const auto& k : kernels) {
    Model m = plane_beam(1, {1, 2});
    auto run = make_run(m, law, k, t0);
    ok(run.apply(events::Activate{ids(m), {1, 2}, {}}));
    vlx_model::BarLinear tri;
    tri.bar = 1;
    tri.wy2 = -3.0e4;
    tri.frame = vlx_model::LoadFrame::Local;
    vlx_model::BarConcentrated pt;
    pt.bar = 1;
    pt.at = 0.3;
    pt.fy = -2.0e4;
    ok(run.apply(events::Charg{{tri, pt}}));
    const auto before = run.state().acc.u_full;
    ok(run.apply(events::Date{t}));
    std::vector<double> d(before.size());
    for (size_t i = 0; i < d.size(); ++i) d[i] = run.state().acc.u_full[i] - before[i];
    creep.push_back(d);
  }
  const double scale = *chain->phi(t, t0) / (law.creep_coefficient(t, t0) - law.creep_coefficient(t0, t0));
  const double ref = max_abs(creep[0], 5);
  ASSERT_GT(ref, 0.0);
  for (size_t i = 5; i < creep[0].size(); i += 6) {  // end rotations: set by the whole curvature
    EXPECT_NEAR(creep[1][i], creep[0][i], 1e-12 * ref) << i;
    EXPECT_NEAR(creep[2][i], scale * creep[0][i], 1e-12 * ref) << i;
  }
  // The one-shot end rotation in closed form: the creep curvature is c M / EI
  // with the point force's part exact (zero up to a, then P L (xi - a)) and
  // the rest, a cubic under the triangular load, as the parabola through its
  // values at the ends and mid-length:
  // theta(0) = -c L / EI (R0 / 6 + Rmid / 3 + P L (1 - a)^3 / 6), R the
  // rest at the stations.
  const double L = 2.0, q = -3.0e4, P = -2.0e4, a = 0.3;
  const double rb = -(q * L / 2.0 * (2.0 * L / 3.0) + P * a * L) / L;  // reactions
  const double ra = -(q * L / 2.0 + P) - rb;
  const double mmid = ra * L / 2.0 + q * L * L / 48.0 + P * (0.5 - a) * L;  // from the origin side
  const double rmid = mmid - P * L * (0.5 - a);  // R0 = 0; the extremity's value has no weight here
  const double c = law.creep_strain_ratio() * (law.creep_coefficient(t, t0) - law.creep_coefficient(t0, t0));
  EXPECT_NEAR(creep[0][5], -c * L / (kE * kIz) * (rmid / 3.0 + P * L * std::pow(1.0 - a, 3) / 6.0), 1e-9 * ref);
}

TEST(PhasingDate, TendonLevelStressReadFromHeldActionsAsFromTheState) {
  // A beam under a uniform load (on a parabolic section: its self weight,
  // which follows the area) and point forces inside it, one with an axial
  // part: the stress at a draped tendon's level read from the bar's actions
  // as a creep history holds them (stations, point parts, shape amplitudes)
  // is the one the state's own forces give, at the stations and between
  // them, at a point force's abscissa, and as the Gauss mean of an unbonded
  // tendon.
  const auto law = law_ec2();
  for (const bool varying : {false, true}) {
    Model m = plane_beam(1, {1, 2}, 12.0);
    vlx_model::Load spread;
    if (varying) {
      vlx_model::Props end = vlx_members::props(0.9, 0.05, 0.05, 0.35), mid = vlx_members::props(0.6, 0.03, 0.03, 0.12);
      m.sections[0].kind = vlx_model::SectionVarPara{end, mid, end};
      m.materials[0].rho = 2500.0;
      spread = vlx_model::SelfWeight{0.0, -9.81, 0.0};
    } else {
      vlx_model::BarUniform q;
      q.bar = 1;
      q.wy = -2.5e4;
      spread = q;
    }
    auto run = make_run(m, law, CreepKernel::volterra(), 28.0);
    ok(run.apply(events::Activate{ids(m), {1, 2}, {}}));
    vlx_model::BarConcentrated p1, p2;
    p1.bar = p2.bar = 1;
    p1.at = 0.3;
    p1.fy = -4.0e4;
    p2.at = 0.7;
    p2.fx = 3.0e4;
    p2.fy = -1.5e4;
    ok(run.apply(events::Charg{{spread, p1, p2}}));
    const CaseResult& c = run.state().acc;
    const BarActions a = bar_actions(c, 0);
    ASSERT_EQ(a.points.size(), 2u);
    const vlx_model::SectionKind* kind = varying ? &m.sections[0].kind : nullptr;
    const ShapeAmplitudes w = varying ? shape_amplitudes(c, 0) : ShapeAmplitudes{};
    if (varying) { ASSERT_NE(w[2], 0.0); }  // the weight across the bar, following its area
    const Tendon t{1, -0.1, 0.15, -0.05, 1.0e6, {}};
    const vlx_model::Props p = vlx_model::props_at(m.sections[0].kind, 0.5);
    const std::array<double, 3> rig{kE * p.sx, 0.0, kE * p.iz};
    const double L = c.bar_forces.length(0);
    const std::vector<double> xis = {0.0, 0.2, 0.3, 0.45, 0.5, 0.7, 0.83, 1.0};
    const std::vector<double> want = tendon_level_stresses_at(c, 0, t, xis, kE, rig, kind);
    double scale = 0.0;  // the free end carries only rounding
    for (double x : want) scale = std::max(scale, std::abs(x));
    ASSERT_GT(scale, 1.0e5);
    for (size_t k = 0; k < xis.size(); ++k)
      EXPECT_NEAR(tendon_level_stress_of_actions(t, true, xis[k], L, a.s, a.points, w, kE, rig, kind), want[k],
                  1e-12 * scale)
          << varying << " " << xis[k];
    for (const bool bonded : {true, false}) {
      const double sc = tendon_level_stress_coupled(c, 0, t, bonded, kE, rig, kind);
      EXPECT_NEAR(tendon_level_stress_of_actions(t, bonded, std::nan(""), L, a.s, a.points, w, kE, rig, kind), sc,
                  1e-12 * scale)
          << varying << " " << bonded;
    }
  }
}

TEST(PhasingDate, KelvinBankEqualsTheChainsSuperposition) {
  auto chain = vlx_model::hereditary::KelvinChain::fit_default(law_ec2());
  ASSERT_TRUE(chain.ok());
  auto h = HereditaryState::make(1, true, chain->taus.size());
  CaseResult state;
  state.bar_forces.resize(1);
  const std::vector<std::pair<double, double>> steps = {{10.0, 3.0}, {40.0, -1.0}, {40.0, 0.5}, {200.0, 2.0}};
  double clock = 10.0;
  std::vector<HistoryRecord> all;
  for (size_t s = 0; s < steps.size(); ++s) {
    state.bar_forces.f_local(0)[5] += steps[s].second;  // Mz at the origin: -f[5]
    h.record_diffs(state, steps[s].first);
    const double next = s + 1 < steps.size() ? steps[s + 1].first : 5000.0;
    auto inc = h.bank->advance_window(*chain, h.records, h.point_changes, steps[s].first, next).stations;
    double expect = 0.0;
    for (const auto& r : h.records[0]) expect += (*chain->phi(next, r.date) - *chain->phi(steps[s].first, r.date)) * r.ds[2];
    EXPECT_NEAR(inc[0][2], expect, 1e-10 * 5.0);
    clock = next;
  }
  EXPECT_EQ(h.records[0].size(), 4u);
  (void)clock;
  // One unit: a (1 - e^-(t2-t1)/tau), then a (e^-(t2-t1)/tau - e^-(t3-t1)/tau).
  vlx_model::hereditary::KelvinChain one;
  one.taus = {30.0};
  one.ages = {1.0};
  one.coeffs = {{0.8}};
  auto h1 = HereditaryState::make(1, true, 1);
  CaseResult b1;
  b1.bar_forces.resize(1);
  b1.bar_forces.f_local(0)[0] = -2.0;  // N = 2 at the origin
  h1.record_diffs(b1, 5.0);
  const double w1 = h1.bank->advance_window(one, h1.records, h1.point_changes, 5.0, 20.0).stations[0][0];
  const double w2 = h1.bank->advance_window(one, h1.records, h1.point_changes, 20.0, 95.0).stations[0][0];
  EXPECT_NEAR(w1, 0.8 * 2.0 * (1.0 - std::exp(-15.0 / 30.0)), 1e-15);
  EXPECT_NEAR(w2, 0.8 * 2.0 * (std::exp(-15.0 / 30.0) - std::exp(-90.0 / 30.0)), 1e-15);
  EXPECT_NEAR(w1 + w2, *one.phi(95.0, 5.0) * 2.0, 1e-14);
  // A zero window changes nothing but still folds.
  b1.bar_forces.f_local(0)[0] = -3.0;
  h1.record_diffs(b1, 95.0);
  EXPECT_EQ(h1.bank->advance_window(one, h1.records, h1.point_changes, 95.0, 95.0).stations[0][0], 0.0);
  EXPECT_EQ(h1.bank->folded[0], 2u);
}

// A strand on a 12 m bar whose force changes at every one of 80 windows
// (each change: the new flow in, the last one out), a second family in
// another plane from the 30th: the bank holds a fixed number of flow sums,
// and what they give at the window's ends and in the targets, along the
// bar, is the sum over every change of its chain weights read in closed form.
TEST(PhasingDate, KelvinBankFoldsStrandFlowsIntoFixedSums) {
  auto chain = vlx_model::hereditary::KelvinChain::fit_default(law_ec2());
  ASSERT_TRUE(chain.ok());
  const size_t nu = chain->taus.size();
  const double L = 12.0, P = 3.6e6;
  // Bond ramps over a tenth of the bar at each end, a loss growing with k
  // along it, the eccentricity a parabola; with `bend`, the loss changes its
  // slope at mid-span, a kink there that the other flows lack.
  const auto flow_at = [&](double force, double loss, bool bend) {
    vlx_model::ForceFlow f;
    f.force = force;
    f.length = L;
    const double knots[] = {0.0, 0.1, 0.5, 0.9, 1.0};
    for (int q = 0; q < 4; ++q) {
      vlx_model::ForceFlow::Piece pc;
      pc.lo = knots[q];
      pc.hi = knots[q + 1];
      // f: ramp 10 xi, flat 1 - loss xi (1 - xi), ramp 10 (1 - xi).
      if (q == 0) pc.f = {0.0, 10.0};
      else if (q == 3) pc.f = {10.0, -10.0};
      else if (q == 2 && bend) pc.f = {1.0 - 0.05 * loss, -0.9 * loss, loss};
      else pc.f = {1.0, -loss, loss};
      // m = f e with e = -0.2 - 0.3 xi (1 - xi).
      const vlx_model::FlowPoly e{-0.2, -0.3, 0.3};
      pc.m = vlx_elements::poly_product(pc.f, e);
      f.pieces.push_back(pc);
    }
    f.f_origin = 0.0;
    f.f_extremity = 0.0;
    f.e_origin = f.e_extremity = -0.2;
    f.e_largest = 0.275;
    f.settle();
    return std::make_shared<const vlx_model::ForceFlow>(f);
  };
  const auto part_of = [&](std::shared_ptr<const vlx_model::ForceFlow> f, std::array<double, 3> c) {
    return FlowPart{f, FlowSums::of(*f, vlx_elements::flow_kinks(*f)), c};
  };
  auto h = HereditaryState::make(1, true, nu);
  struct Change {
    FlowPart part;
    double from;
    std::vector<double> a;
  };
  std::vector<Change> all;
  const std::array<double, 3> plane1{1.0, 0.0, 1.0}, plane2{1.0, 0.5, 0.0};
  FlowPart last1{}, last2{};
  double t = 3.0;
  for (int k = 0; k < 80; ++k) {
    const double next = t * 1.12 + 1.0;
    HistoryRecord r;
    r.date = t;
    r.flows_begin = static_cast<uint32_t>(h.flow_changes[0].size());
    const auto change = [&](FlowPart& last, const std::array<double, 3>& c, double force, double loss) {
      FlowPart now = part_of(flow_at(force, loss, k % 3 == 1), c);
      h.flow_changes[0].push_back(now);
      if (last.flow) {
        FlowPart out = last;
        for (double& x : out.c) x = -x;
        h.flow_changes[0].push_back(out);
      }
      last = now;
    };
    change(last1, plane1, P * (1.0 - 0.001 * k), 0.002 * k);
    if (k >= 30) change(last2, plane2, 0.5 * P * (1.0 - 0.0015 * (k - 30)), 0.003 * (k - 30));
    r.flows_end = static_cast<uint32_t>(h.flow_changes[0].size());
    h.records[0].push_back(r);
    for (uint32_t q = r.flows_begin; q < r.flows_end; ++q)
      all.push_back(Change{h.flow_changes[0][q], t, *chain->coeffs_at(t)});
    h.bank->advance_window(*chain, h.records, h.point_changes, t, next, nullptr, nullptr, &h.flow_changes);
    h.forget_folded();
    // One target and one remainder per unit and plane.
    EXPECT_LE(h.bank->flows[0].size(), 2 * nu * (k >= 30 ? 2 : 1)) << k;
    using Read = KelvinBank::FlowRead;
    for (double xi : {0.03, 0.27, 0.61, 0.95})
      for (Read read : {Read::AtStart, Read::AtEnd, Read::Target})
        for (size_t j = 0; j < nu; ++j) {
          std::array<double, 3> got{}, want{};
          for (const FlowRecord& e : h.bank->flows[0]) {
            // Read as a tendon starting its history reads them: with the
            // running sums formed for the flows the bank summed.
            FlowPart read_part = e.part;
            read_part.sums = bank_flow_sums(e);
            const auto r3 = flow_residual(read_part, L, xi);
            const double w = h.bank->flow_weight(e, j, chain->taus, read);
            for (size_t c = 0; c < 3; ++c) got[c] += w * r3[c];
          }
          for (const Change& ch : all) {
            const double at = read == Read::AtStart ? t : next;
            const double w = read == Read::Target ? ch.a[j]
                             : at > ch.from         ? ch.a[j] * -std::expm1(-(at - ch.from) / chain->taus[j])
                                                    : 0.0;
            const auto r3 = flow_residual(ch.part, L, xi);
            for (size_t c = 0; c < 3; ++c) want[c] += w * r3[c];
          }
          for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-11 * P) << k << " " << xi << " " << j;
        }
    t = next;
  }
}

// The creep loads of a flow a history record keeps read the integrals of
// their end loads from the record's sums, formed once: bit for bit those
// the assembly forms from the flow itself, and never those of another
// record, however alike, nor of sums summed since.
TEST(PhasingDate, CreepLoadsOfAFlowReadTheIntegralsItsRecordFormed) {
  // A 30 m girder's tendon, 4 MN, its force lost linearly toward mid-span
  // over three pieces, on a parabolic drape e = -0.2 - 0.3 xi (1 - xi) and
  // a kink at xi = 0.6.
  vlx_model::ForceFlow f;
  f.force = 4.0e6;
  f.length = 30.0;
  const std::array<double, 4> at{0.0, 0.3, 0.6, 1.0};
  for (size_t q = 0; q < 3; ++q) {
    vlx_model::ForceFlow::Piece pc;
    pc.lo = at[q];
    pc.hi = at[q + 1];
    pc.f = {1.0 - 0.02 * static_cast<double>(q), q == 1 ? -0.04 : -0.01, 0, 0, 0, 0};
    const vlx_model::FlowPoly e = q == 2 ? vlx_model::FlowPoly{-0.2, -0.15, 0, 0, 0, 0}
                                         : vlx_model::FlowPoly{-0.2, -0.3, 0.3, 0, 0, 0};
    pc.m = vlx_elements::poly_product(pc.f, e);
    f.pieces.push_back(pc);
  }
  f.f_origin = 1.0;
  f.f_extremity = 0.95;
  f.e_origin = f.e_extremity = -0.2;
  f.e_largest = 0.29;
  f.settle();
  const auto flow = std::make_shared<const vlx_model::ForceFlow>(f);
  const auto sums = FlowSums::of(flow, vlx_elements::flow_kinks(*flow));
  ASSERT_TRUE(sums->strain_integrals);
  const std::array<double, 3> fresh = vlx_assembly::flow_strain_integrals(*flow);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ((*sums->strain_integrals)[k], fresh[k]) << k;
  EXPECT_GT(std::abs(fresh[1]), 0.0);
  EXPECT_EQ(strain_integrals_of(FlowPart{flow, sums, {1.0, 0.0, 1.0}}), sums->strain_integrals);
  const auto twin = std::make_shared<const vlx_model::ForceFlow>(f);
  EXPECT_EQ(strain_integrals_of(FlowPart{twin, sums, {1.0, 0.0, 1.0}}), nullptr);
  auto summed = std::make_shared<FlowSums>(*sums);
  summed->add(1.0, *sums, 0.5);
  EXPECT_EQ(strain_integrals_of(FlowPart{flow, summed, {1.0, 0.0, 1.0}}), nullptr);
  EXPECT_EQ(strain_integrals_of(FlowPart{flow, FlowSums::of(*flow, vlx_elements::flow_kinks(*flow)), {}}), nullptr);
}

TEST(PhasingDate, DeferredLossAndManualFraction) {
  auto law = law_ec2();  // a copy: scoped to another material below
  Model m = plane_beam(1, {1, 2});
  TendonLosses l;
  l.ap = 1.2e-3;
  l.ep = 1.95e11;
  l.relaxation = 2;
  l.fpk = 1.86e9;
  l.sigma_pi = 1.4e9;
  const Tendon t{1, 0.0, 0.03, 0.0, 1.0e6, {}};
  const double t0 = 28.0, t1 = 400.0;
  auto run = make_run(m, law, CreepKernel::one_shot(), t0);
  ok(run.apply(events::Activate{{1}, {1, 2}, {}}));
  ok(run.apply(events::PrestressLosses{{{t, l}}}));
  const auto before = run.state().acc.bar_forces[0];
  const double p_before = run.state().live_tendons[0].tendon.force;
  ok(run.apply(events::Date{t1}));
  // The recomputation: the beam is determinate, so creep moves it but
  // stresses nothing, and the concrete stress at the tendon follows the
  // tendon force.  The losses over the interval solve
  //   dP = -Ap (Ep dS + (Ep ratio / E) (-sigma(P)) dphi + dR) / (1 + x),
  // integrated here on a fine grid, where x = Ap (Ep / E) (1/A + e^2/Iz) at
  // mid-span: the tendon, bonded, springs back with the concrete its loss
  // unloads, and what it gets back loads the concrete again (a loss given
  // back once, times 1 - x, is off by x^2 of it: 2.5 % on this small beam).
  const double x = l.ap * (l.ep / kE) * (1.0 / kA + 0.03 * 0.03 / kIz);
  const double sigma0 = kE * (before.force_at(0, 0.5) / (kE * kA) - 0.03 * before.force_at(5, 0.5) / (kE * kIz));
  const double ratio = law.creep_strain_ratio();
  auto rho = [&](double h) {
    const double mu = l.sigma_pi / l.fpk;
    return 1.65 * std::exp(9.1 * mu) * std::pow(h / 1000.0, 0.75 * (1 - mu)) * 1e-5 * l.sigma_pi;
  };
  double p = p_before;
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    const double a = t0 + (t1 - t0) * std::pow(double(k) / n, 3.0), b = t0 + (t1 - t0) * std::pow(double(k + 1) / n, 3.0);
    const double sigma = sigma0 * p / p_before;
    const double dphi = law.creep_coefficient(b, t0) - law.creep_coefficient(a, t0);
    const double dS = law.shrinkage(b) - law.shrinkage(a);
    const double dR = 5.0 / 6.0 * (rho(24.0 * (b - t0)) - (a > t0 ? rho(24.0 * (a - t0)) : 0.0));
    p -= l.ap * (l.ep * dS + l.ep * ratio / kE * dphi * -sigma + dR) / (1.0 + x);
  }
  const double dp = p_before - p;
  EXPECT_NEAR(run.state().live_tendons[0].tendon.force, p, 0.01 * dp);
  EXPECT_STREQ(run.state().regime_stamps.back().first, "date-losses");

  // Law scoped to another material: relaxation only; the manual fraction is
  // consumed by the Date, which ends at the Date's force alone.
  law.material = 99;
  auto run_force = [&](bool with_ratio) {
    auto r = make_run(m, law, CreepKernel::one_shot(), t0);
    ok(r.apply(events::Activate{{1}, {1, 2}, {}}));
    ok(r.apply(events::PrestressLosses{{{t, l}}}));
    if (with_ratio) ok(r.apply(events::PrestressLossRatio{{1}, 0.3}));
    ok(r.apply(events::Date{t0 + 36500.0}));
    return r.state().live_tendons[0].tendon.force;
  };
  const double alone = run_force(false), with = run_force(true);
  EXPECT_NEAR(with, alone, 1e-12 * alone);
  EXPECT_LT(alone, 1.0e6);
}

TEST(PhasingDate, RecoveryOfTendonsActingOnEachOtherSettlesInAFewPasses) {
  // A two-span concrete girder (2 x 30 m, 8 bars) with a tendon on each bar
  // jacked at day 28 and a second, smaller family on the other face at day
  // 60: each tendon's deferred loss bends the girder and unloads the concrete
  // at every other tendon, and a second-family tendon's own loss is small
  // beside what the first family's losses take from the concrete at its
  // level.  Its recovery was settled by the passes alone shrinking what was
  // left by about 1 % each: 43 passes (a solve each) at one step.
  Model m = vlx_members::one_section(vlx_members::props(0.9, 0.1, 0.25, 0.25), 3.5e10);
  m.option = vlx_model::AnalysisOption::Plane;
  vlx_members::line_along_x(m, 8, 60.0);
  m.supports = {vlx_members::support(1, {0, 1}), vlx_members::support(5, {1}), vlx_members::support(9, {1})};
  const double ecc[8] = {-0.1, -0.45, -0.3, 0.35, 0.35, -0.3, -0.45, -0.1};
  auto family = [&](double p, double side) {
    events::PrestressLosses e;
    for (int b = 1; b <= 8; ++b) {
      TendonLosses l;
      l.ap = p / 1.4e9;
      l.ep = 1.95e11;
      l.relaxation = 2;
      l.fpk = 1.86e9;
      l.sigma_pi = 1.4e9;
      const double x = side * ecc[b - 1];
      e.tendons.push_back({Tendon{b, x, x, x, p, {}}, l});
    }
    return e;
  };
  auto run = make_run(m, law_ec2(), CreepKernel::one_shot(), 28.0);
  ok(run.apply(events::Activate{ids(m), {1, 5, 9}, {}}));
  ok(run.apply(family(4.0e6, 1.0)));
  ok(run.apply(events::Date{60.0}));
  ok(run.apply(family(2.0e6, -0.5)));
  ok(run.apply(events::Date{36500.0}));
  EXPECT_GE(run.date_stage_times().recovery_passes, 3u);  // the tendons do act on each other
  EXPECT_LE(run.date_stage_times().recovery_passes, 8u);
}

TEST(PhasingPrestress, DetensionRightAfterTensioningReturnsToZero) {
  Model m = plane_beam(2, {1, 2, 3});  // continuous: prestress is hyperstatic
  auto run = make_run(m, law_ec2());
  ok(run.apply(events::Activate{ids(m), {1, 2, 3}, {}}));
  TendonLosses l;
  l.ap = 1e-3;
  l.ep = 1.95e11;
  ok(run.apply(events::PrestressLosses{{{Tendon{1, 0.0, 0.05, -0.02, 8e5, {}}, l}, {Tendon{2, -0.02, 0.05, 0.0, 8e5, {}}, l}}}));
  const double su = max_abs(run.state().acc.u_full, 1), sr = max_abs(run.state().acc.reactions, 1);
  ok(run.apply(events::Detension{{1, 2}}));
  EXPECT_TRUE(run.state().live_tendons.empty());
  for (size_t i = 0; i < run.state().acc.u_full.size(); ++i) EXPECT_NEAR(run.state().acc.u_full[i], 0.0, 1e-12 * su);
  for (double r : run.state().acc.reactions) EXPECT_NEAR(r, 0.0, 1e-12 * sr);
}

TEST(PhasingPrestress, RefusalTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  PretensionBond bad_lbt;
  bad_lbt.l_bt = 0.0;
  PretensionBond bad_lg1;
  bad_lg1.l_bt = 0.5;
  bad_lg1.law = BondLaw::bilineaire(0.5, 0.3);
  PretensionBond bad_alpha;
  bad_alpha.l_bt = 0.5;
  bad_alpha.law = BondLaw::bilineaire(0.2, 1.5);
  auto with_bond = [](const PretensionBond& b) {
    TendonLosses l;
    l.pretension = b;
    return PhaseEvent{events::PrestressLosses{{{Tendon{1, 0, 0, 0, 1e5, {}}, l}}}};
  };
  TendonLosses lossy;
  lossy.ap = 1e-3;
  lossy.ep = 1.95e11;
  const PhaseEvent tension_lossy = events::PrestressLosses{{{Tendon{1, 0, 0, 0, 1e5, {}}, lossy}}};
  const PhaseEvent tension_plain = events::Prestress{{Tendon{1, 0, 0, 0, 1e5, {}}}};
  struct Case {
    std::vector<PhaseEvent> events;
    std::string text;
  };
  const std::string backward = "goes backward from the current clock";
  const std::vector<Case> cases = {
      {{events::Date{5.0}}, "phasage timeline date 5 goes backward from the current clock 10 (creep/shrinkage dates must be non-decreasing)"},
      {{events::Date{nan}}, "phasage timeline date NaN is not a finite day"},
      {{events::Date{inf}}, "phasage timeline date inf is not a finite day"},
      {{events::PrestressLosses{{{Tendon{3, 0, 0, 0, 1e5, {}}, lossy}}}, events::Deactivate{{3}, {4}}, events::Date{20.0}},
       "phasage Date(20) with a live prestress tendon on DEACTIVATED bar 3: deferred losses cannot accrue on an inactive bar (deactivating a tensioned tendon's bar across Date events is rejected)"},
      {{events::Prestress{{Tendon{7, 0, 0, 0, 1e5, {}}}}},
       "phasage increment load targets bar 7, which is not active at this point of the timeline (a load on an inactive bar would take no effect; activate the bar before loading it)"},
      {{with_bond(bad_lbt)}, "tendon on bar 1 has an invalid pretension bond profile: pretension transmission length l_bt = 0 is not strictly positive"},
      {{with_bond(bad_lg1)}, "tendon on bar 1 has an invalid pretension bond profile: bilinear bond breakpoint lg1 = 0.5 must lie in (0, l_bt = 0.5)"},
      {{with_bond(bad_alpha)}, "tendon on bar 1 has an invalid pretension bond profile: bilinear bond ratio alpha = 1.5 must lie in [0, 1]"},
      {{events::Grout{{}}}, "phasage Grout event rejected: Grout names no bar (empty list)"},
      {{events::Grout{{1}}}, "phasage Grout event rejected: Grout: bar 1 carries no live tendon to grout (tension it first)"},
      {{tension_plain, events::Grout{{1}}}, "phasage Grout event rejected: Grout: every live tendon on bar 1 is already bonded (double-grout: a tendon is "
                                            "grouted whole, through whichever of its bars is named, and a tendon "
                                            "tensioned bonded is bonded from the start)"},
      {{events::ReleaseBench{{}}}, "phasage ReleaseBench event rejected: ReleaseBench names no bar (empty list)"},
      {{tension_plain, events::ReleaseBench{{1}}},
       "phasage ReleaseBench event rejected: ReleaseBench: bar 1 carries no live on-bench pretensioned strand to release (tension a pretensioned strand on it first, or it was already released)"},
      {{events::Detension{{}}}, "phasage Detension event rejected: Detension names no bar (empty list)"},
      {{events::Detension{{1}}},
       "phasage Detension event rejected: Detension: bar 1 carries no live tendon to de-tension (tension one first, or it was already de-tensioned)"},
      {{tension_lossy, events::PrestressLossRatio{{1}, 0.0}},
       "phasage PrestressLossRatio event rejected: PrestressLossRatio: ratio 0 is not a real fraction in (0, 1] (a manual deferred-loss fraction must be > 0 and <= 1)"},
      {{tension_lossy, events::PrestressLossRatio{{1}, nan}},
       "phasage PrestressLossRatio event rejected: PrestressLossRatio: ratio NaN is not a real fraction in (0, 1] (a manual deferred-loss fraction must be > 0 and <= 1)"},
      {{events::PrestressLossRatio{{}, 0.5}}, "phasage PrestressLossRatio event rejected: PrestressLossRatio names no bar (empty list)"},
      {{tension_plain, events::PrestressLossRatio{{1}, 0.5}},
       "phasage PrestressLossRatio event rejected: PrestressLossRatio: bar 1 carries no live loss-bearing tendon (Ap > 0) to apply a deferred-loss fraction to (tension a lossy tendon on it first)"},
  };
  for (const auto& c : cases) {
    Model m = plane_beam(3, {1, 2, 3, 4});
    auto run = make_run(m, law_ec2(), CreepKernel::one_shot(), 10.0);
    ok(run.apply(events::Activate{{1, 2, 3}, {1, 2, 3, 4}, {}}));
    auto r = run.run(c.events);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), c.text);
  }
  // A run cannot start at a non-finite clock.
  Model m = plane_beam(1, {1, 2});
  auto run = PhasageRun::make(m, law_ec2(), CreepKernel::one_shot(), nan);
  ASSERT_FALSE(run.ok());
  ASSERT_NE(run.error().analysis_error(), nullptr);
  EXPECT_EQ(run.error().analysis_error()->kind(), AnalysisError::Kind::InvalidInput);
  EXPECT_EQ(run.error().message(), "phasage clock start t0 = NaN is not finite");
}

TEST(PhasingDate, DateAtTheClockChangesNothing) {
  Model m = cantilever(2);
  auto run = make_run(m, law_ec2(), CreepKernel::volterra(), 28.0);
  ok(run.apply(events::Activate{ids(m), {1}, {}}));
  ok(run.apply(events::Charg{{vlx_model::NodalForce{3, 0, -1e3, 0, 0, 0, 0}}}));
  const auto u = run.state().acc.u_full;
  const size_t stamps = run.state().regime_stamps.size();
  ok(run.apply(events::Date{28.0}));
  EXPECT_EQ(run.state().acc.u_full, u);
  EXPECT_EQ(run.state().regime_stamps.size(), stamps);
  EXPECT_EQ(run.state().hereditary->records[0].size(), 1u);  // the load's change is still recorded
}

TEST(PhasingDate, ReactivationRestartsTheBarsHistory) {
  // A cantilever loaded, dated, removed and cast again: the recast bar's
  // history holds only what happened after its new casting.
  auto chain = vlx_model::hereditary::KelvinChain::fit_default(law_ec2());
  ASSERT_TRUE(chain.ok());
  Model m = cantilever(1);
  auto run = make_run(m, law_ec2(), CreepKernel::kelvin_chain(*chain), 28.0);
  ok(run.apply(events::Activate{{1}, {1}, {}}));
  ok(run.apply(events::Charg{{vlx_model::NodalForce{2, 0, -1e3, 0, 0, 0, 0}}}));
  ok(run.apply(events::Date{100.0}));
  const auto& h = *run.state().hereditary;
  // The chain's units carry the history; the folded records are dropped.
  // Only the change of the date's last sub-step waits for the next window,
  // half dated at that sub-step's start and half at its end.
  ASSERT_LE(h.records[0].size(), 2u);
  if (h.records[0].size() == 2) {
    EXPECT_LT(h.records[0][0].date, 100.0);
    EXPECT_EQ(h.records[0][1].date, 100.0);
  }
  EXPECT_EQ(h.bank->folded[0], 0u);
  bool loaded = false;
  for (size_t j = 0; j < h.bank->units; ++j)
    for (double x : h.bank->unit_target[j]) loaded = loaded || x != 0.0;
  EXPECT_TRUE(loaded);
  ok(run.apply(events::Deactivate{{1}, {}}));
  ok(run.apply(events::Activate{{1}, {}, {}}));
  EXPECT_TRUE(h.records[0].empty());
  EXPECT_EQ(h.bank->folded[0], 0u);
  for (const auto& u : h.bank->unit_state)
    for (double x : u) EXPECT_EQ(x, 0.0);
  for (const auto& u : h.bank->unit_target)
    for (double x : u) EXPECT_EQ(x, 0.0);
  EXPECT_EQ(run.state().bar_t0.at(1), 100.0);
}
