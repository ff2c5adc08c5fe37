// Timing of the dense buckling pencils: buckling_modes on a spatial frame of
// about 3,000 free DOFs and lateral_torsional_buckling on a 20-bar member.
// Each pencil (A = geometric side, B = stiffness side) is written to a file
// as raw doubles (n, then A and B column by column) so that
// bench/stability_eigen_bench.py can time scipy.linalg.eigh on the same pair.
// A stand-alone program, not part of the test suites; cmake
// -DVLX_BUILD_BENCH=ON builds it.
// Usage: stability_bench OUT_DIR [storeys, default 17]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <Eigen/Core>

#include "analysis/stability/buckling.hpp"
#include "analysis/stability/ltb.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "building_frame.hpp"
#include "elements/ltb_block.hpp"
#include "model/validate.hpp"
#include "bench_clock.hpp"
#include "solver/dense_form.hpp"

namespace {

using bench::Clock, bench::seconds_since;

// The building frame with gravity at every floor node.
vlx_model::Model building(int side, int storeys) {
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = 3e10;
  vlx_model::Model m = bench::building_frame(side, storeys, mat);
  vlx_model::LoadCase lc{1, std::nullopt, {}};
  for (int k = 1; k <= storeys; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) lc.loads.push_back(vlx_model::NodalForce{bench::frame_node_id(side, i, j, k), 1e3, 0, -2e5, 0, 0, 0});
  m.load_cases.push_back(lc);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: stability_bench OUT_DIR [storeys]\n");
    return 2;
  }
  const std::string out = argv[1];
  const int storeys = argc > 2 ? std::atoi(argv[2]) : 17;
  const vlx_model::Model m = building(3, storeys);

  auto t0 = Clock::now();
  auto modes = vlx_analysis::stability::buckling_modes_impl(m, std::nullopt, 0);
  const double t_modes = seconds_since(t0);
  if (!modes) {
    std::fprintf(stderr, "%s\n", modes.error().message().c_str());
    return 1;
  }
  // The same pencil, formed again to be written out.
  auto index = vlx_model::validate(m);
  auto pipe = vlx_analysis::statics::StaticPipeline::build_prevalidated(m, std::move(index).value());
  auto solved = pipe->solve_cases(m, m.load_cases);
  std::vector<double> axial;
  for (const auto& bf : solved->cases[0].bar_forces) axial.push_back(-bf.f_local[0]);
  auto kg = vlx_assembly::assemble_geometric(pipe->bars(), pipe->dof_map(), axial, pipe->node_rotations());
  bench::write_pair(out + "/frame_pencil.bin", vlx_solver::dense_of(kg.value()),
             vlx_solver::dense_of(pipe->stiffness()));
  std::printf("{\"case\": \"buckling_modes\", \"free_dofs\": %zu, \"seconds\": %.6f, \"first\": %.9e}\n",
              pipe->dof_map().n_free, t_modes, modes->front().lambda);

  // The 20-bar member under a uniform moment: 800 elements, 3,204 DOFs.
  const int bars = 20;
  vlx_analysis::stability::LtbElements el;
  for (int e = 0; e < bars * 40; ++e) {
    el.length.push_back(16.0 / (bars * 40));
    el.ei_weak.push_back(2.1e11 * 1.2e-5);
    el.gj.push_back(8.1e10 * 2e-7);
    el.ei_w.push_back(2.1e11 * 3e-7);
    el.m1.push_back(1.0);
    el.m2.push_back(1.0);
    el.n.push_back(0.0);
    el.r0_sq.push_back(0.0);
    el.beta_x.push_back(0.0);
  }
  std::vector<bool> mask(el.length.size() + 1, false);
  mask.front() = mask.back() = true;
  t0 = Clock::now();
  auto ltb = vlx_analysis::stability::ltb_solve(el, mask, mask);
  const double t_ltb = seconds_since(t0);
  if (!ltb) {
    std::fprintf(stderr, "%s\n", ltb.error().message().c_str());
    return 1;
  }
  // Its reduced pair, assembled as ltb_solve does.
  const Eigen::Index nd = static_cast<Eigen::Index>(4 * el.length.size() + 4);
  Eigen::MatrixXd k = Eigen::MatrixXd::Zero(nd, nd), g = Eigen::MatrixXd::Zero(nd, nd);
  for (size_t e = 0; e < el.length.size(); ++e) {
    const Eigen::Index o = static_cast<Eigen::Index>(4 * e);
    k.block<8, 8>(o, o) += vlx_elements::ltb_elastic_stiffness(el.ei_weak[e], el.gj[e], el.ei_w[e], el.length[e]);
    g.block<8, 8>(o, o) += vlx_elements::ltb_geometric_stiffness(1.0, 1.0, 0.0, 0.0, 0.0, el.length[e]);
  }
  std::vector<Eigen::Index> keep;
  for (Eigen::Index i = 0; i < nd; ++i)
    if (!(i == 0 || i == 2 || i == nd - 4 || i == nd - 2)) keep.push_back(i);
  const Eigen::Index nf = static_cast<Eigen::Index>(keep.size());
  Eigen::MatrixXd kr(nf, nf), gr(nf, nf);
  for (Eigen::Index i = 0; i < nf; ++i)
    for (Eigen::Index j = 0; j < nf; ++j) {
      kr(i, j) = k(keep[i], keep[j]);
      gr(i, j) = g(keep[i], keep[j]);
    }
  bench::write_pair(out + "/ltb_pencil.bin", gr, kr);
  std::printf("{\"case\": \"lateral_torsional_buckling\", \"free_dofs\": %ld, \"seconds\": %.6f, \"first\": %.9e}\n",
              static_cast<long>(nf), t_ltb, ltb->critical_multiplier);
  return 0;
}
