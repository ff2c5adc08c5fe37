// The load-controlled Newton: the elastica under a tip moment (also turned
// in space), the linear limit against the static solve, the residual trace,
// substeps, failures and determinism over worker counts.
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "analysis/corot/corot_system.hpp"
#include "analysis/corot/solve_nonlinear.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "child_run.hpp"
#include "fixtures.hpp"
#include "stop_when.hpp"

namespace {

using namespace vlx_test;
using vlx_analysis::corot::NonlinearError;
using vlx_analysis::corot::NonlinearOptions;
using vlx_analysis::corot::solve_nonlinear;

// A stocky section (bending and axial stiffness of one order over a bar):
// the first Newton step of a substep, the linear predictor, stretches the
// bent bars by about (theta l)^2 / 2l, and the line search takes it only
// when that axial force stays below the substep's moment.
vlx_model::Props isotropic() {
  vlx_model::Props p;
  p.sx = 0.1;
  p.ix = 2.0;
  p.iy = 1.0;
  p.iz = 1.0;
  return p;
}

// The tip of a 20-bar cantilever of length 10 under the end moment
// theta E I / L about `axis`, the whole model turned by `turn`.
void check_elastica(const Mat3& turn) {
  const double len = 10.0, theta = 1.5;
  vlx_model::Model m = cantilever(20, len, isotropic());
  for (auto& n : m.nodes) {
    const Vec3d x = turn * Vec3d(n.pos.x, n.pos.y, n.pos.z);
    n.pos = {x(0), x(1), x(2)};
  }
  const double ei = m.materials[0].e * 1.0;
  const Vec3d moment = turn * Vec3d(0.0, 0.0, theta * ei / len);
  m.load_cases[0].loads.push_back(vlx_model::NodalForce{21, 0, 0, 0, moment(0), moment(1), moment(2)});
  NonlinearOptions o;
  o.substeps = 3;
  auto r = solve_nonlinear(m, o);
  ASSERT_TRUE(r.ok()) << r.error().message();
  const double* tip = r->displacements.data() + 6 * 20;
  const Vec3d want = turn * Vec3d(len * std::sin(theta) / theta - len, len * (1 - std::cos(theta)) / theta, 0.0);
  const Vec3d rot = turn * Vec3d(0.0, 0.0, theta);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(tip[c], want(c), 1e-3 * len) << c;
    EXPECT_NEAR(tip[3 + c], rot(c), 1e-3 * theta) << c;
  }
  // A pure moment: every bar stays unstretched and the clamp takes the moment back.
  for (const auto& [id, f] : r->bar_forces) EXPECT_NEAR(f[6], 0.0, 1e-6 * moment.norm());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(r->reactions[3 + c], -moment(c), 1e-8 * moment.norm());
}

TEST(CorotNewton, ElasticaUnderATipMomentAndTheSameTurnedInSpace) {
  check_elastica(Mat3::Identity());
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  check_elastica(rotation_matrix(2.0 * Vec3d(u(rng), u(rng), u(rng)).normalized()));
}

TEST(CorotNewton, ATinyLoadGivesTheLinearStaticSolution) {
  for (unsigned seed : {1u, 2u, 3u}) {
    vlx_model::Model m = random_frame(seed);
    const double scale = 1e-6;
    auto lin = vlx_analysis::statics::solve_static(m);
    ASSERT_TRUE(lin.ok()) << lin.error().message();
    for (auto& load : m.load_cases[0].loads) {
      auto& f = std::get<vlx_model::NodalForce>(load);
      for (double* c : {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz}) *c *= scale;
    }
    // Internal forces carry rounding noise far above 1e-10 of so small a
    // load: an absolute floor stops the iteration there.
    NonlinearOptions o;
    o.tol_abs = 1e-9;
    o.tol_energy_abs = 1e-24;
    auto nl = solve_nonlinear(m, o);
    ASSERT_TRUE(nl.ok()) << nl.error().message();
    const auto& u_lin = lin->cases[0].u_full;
    double peak = 0.0;
    for (double x : u_lin) peak = std::max(peak, std::fabs(x));
    for (size_t i = 0; i < u_lin.size(); ++i)
      EXPECT_NEAR(nl->displacements[i] / scale, u_lin[i], 1e-6 * peak) << "seed " << seed << " dof " << i;
    // Support reactions (the nodes of the two supports).
    const auto& r_lin = lin->cases[0].reactions;
    double peak_r = 0.0;
    for (double x : r_lin) peak_r = std::max(peak_r, std::fabs(x));
    for (size_t i : {0, 1, 2, 3, 4, 5, 36, 37, 38})
      EXPECT_NEAR(nl->reactions[i] / scale, r_lin[i], 1e-6 * peak_r) << "seed " << seed << " dof " << i;
    // Bar end forces at the extremity in the deformed frame are the linear ones.
    for (size_t b = 0; b < m.bars.size(); ++b) {
      EXPECT_EQ(nl->bar_forces[b].first, m.bars[b].id);
      const auto& lin_f = lin->cases[0].bar_forces[b].f_local;
      for (int c = 6; c < 12; ++c)
        EXPECT_NEAR(nl->bar_forces[b].second[c] / scale, lin_f[c], 1e-5 * peak_r) << "bar " << b << " comp " << c;
    }
  }
}

TEST(CorotNewton, TraceIterationsAndSubsteps) {
  // Zero load: each substep converges at its first test.
  vlx_model::Model zero = random_frame(4);
  zero.load_cases[0].loads.clear();
  NonlinearOptions o;
  o.substeps = 3;
  auto z = solve_nonlinear(zero, o);
  ASSERT_TRUE(z.ok());
  EXPECT_EQ(z->iterations, 0u);
  EXPECT_EQ(z->residual_trace, std::vector<double>(3, 0.0));
  for (double x : z->displacements) EXPECT_EQ(x, 0.0);

  // A large load: a trace entry per substep and per accepted step, the
  // converged state independent of the substep count.
  vlx_model::Model m = random_frame(4);
  for (auto& load : m.load_cases[0].loads) {
    auto& f = std::get<vlx_model::NodalForce>(load);
    for (double* c : {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz}) *c *= 10.0;
  }
  NonlinearOptions one, four;
  four.substeps = 4;
  auto a = solve_nonlinear(m, one);
  auto b = solve_nonlinear(m, four);
  ASSERT_TRUE(a.ok()) << a.error().message();
  ASSERT_TRUE(b.ok()) << b.error().message();
  EXPECT_GE(a->iterations, 3u);  // really nonlinear
  EXPECT_EQ(a->residual_trace.size(), a->iterations + 1);
  EXPECT_EQ(b->residual_trace.size(), b->iterations + 4);
  double peak = 0.0;
  for (double x : a->displacements) peak = std::max(peak, std::fabs(x));
  for (size_t i = 0; i < a->displacements.size(); ++i) EXPECT_NEAR(a->displacements[i], b->displacements[i], 1e-9 * peak);
  // Equilibrium at free DOFs.
  auto sys = vlx_analysis::corot::CorotSystem::build(m);
  ASSERT_TRUE(sys.ok());
  double peak_r = 0.0;
  for (double x : a->reactions) peak_r = std::max(peak_r, std::fabs(x));
  for (size_t i = 0; i < sys->n_full(); ++i) {
    if (sys->dofs().is_free(i)) { EXPECT_LT(std::fabs(a->reactions[i]), 1e-9 * peak_r) << i; }
  }
}

TEST(CorotNewton, FailuresAndTheStopRequest) {
  vlx_model::Model m = random_frame(6);
  for (auto& load : m.load_cases[0].loads) {
    auto& f = std::get<vlx_model::NodalForce>(load);
    for (double* c : {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz}) *c *= 300.0;
  }
  NonlinearOptions o;
  o.max_iterations = 1;
  auto r = solve_nonlinear(m, o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), NonlinearError::Kind::NotConverged);
  EXPECT_EQ(r.error().message().rfind("corot Newton: no convergence in substep 1/1 after 1 iterations (residual ", 0),
            0u)
      << r.error().message();
  EXPECT_EQ(r.error().trace().size(), 2u);

  int asked = 0;
  vlx_testing::StopWhen stop([&] { return ++asked == 2; });
  auto stopped = solve_nonlinear(m, NonlinearOptions{}, stop);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().kind(), NonlinearError::Kind::Interrupted);
  EXPECT_EQ(asked, 2);
}

// The converged state printed exactly, for the worker-count check.
std::string state_text(const vlx_model::Model& m) {
  auto r = solve_nonlinear(m, NonlinearOptions{});
  if (!r) return r.error().message();
  std::ostringstream s;
  s.precision(17);
  for (double x : r->displacements) s << x << ' ';
  for (double x : r->reactions) s << x << ' ';
  for (double x : r->residual_trace) s << x << ' ';
  return s.str();
}

TEST(CorotNewton, SameBitsForAnyWorkerCount) {
  vlx_model::Model m = random_frame(8);
  for (auto& load : m.load_cases[0].loads) {
    auto& f = std::get<vlx_model::NodalForce>(load);
    for (double* c : {&f.fx, &f.fy, &f.fz, &f.mx, &f.my, &f.mz}) *c *= 10.0;
  }
  if (std::getenv("VLX_COROT_CHILD")) {
    std::printf("STATE:%s\n", state_text(m).c_str());
    return;
  }
  vlx_test::expect_same_line_with_one_and_eight_workers("CorotNewton.SameBitsForAnyWorkerCount", "VLX_COROT_CHILD",
                                                        "STATE:");
}

}  // namespace
