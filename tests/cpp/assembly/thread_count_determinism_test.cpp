// Bytes of the assembled stiffness, the load vectors and the solved
// displacements of a mid-size frame do not depend on the worker count.  The
// pool reads VLX_NUM_THREADS once per process, so the comparison re-runs
// this binary as a child with one and with eight workers and compares the
// digests the children print.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "child_run.hpp"
#include "fixtures.hpp"
#include "pool/pool.hpp"
#include "solver/sparse_cholesky.hpp"


using namespace vlx_assembly;
using namespace vlx_test;
using vlx_model::LoadFrame;

namespace {

// Its presence alone tells a child from the parent; the value is not read here. The two tests look
// at it in opposite ways: the printing test skips without it, and the comparing test skips with
// it, which keeps a child from starting children of its own.
constexpr const char* kModeVar = "VLX_DIGEST_MODE";
// The child puts this tag, trailing space included, in front of its line, and the parent finds the
// line among the other test output by it. What follows the tag must begin with "threads=", because
// the parent checks that prefix.
constexpr const char* kDigestTag = "VLX-DIGEST ";

// FNV-1a over raw bytes.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  // The state carries over from call to call, so the order of the calls is part of the digest. The
  // product wraps modulo 2^64, which unsigned arithmetic defines. Bytes are compared, not values:
  // 0.0 and -0.0 hash differently.
  void bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= c[i];
      h *= 0x100000001b3ull;
    }
  }
  template <class T>
  void vec(const std::vector<T>& v) {
    // The length goes in first so that a shifted boundary shows: {1, 2} then {3} would otherwise
    // hash like {1} then {2, 3}.
    const uint64_t n = v.size();
    bytes(&n, sizeof n);
    bytes(v.data(), v.size() * sizeof(T));
  }
};

// Node id of grid point (i, j, k) of an nx x ny x nz lattice.
constexpr int kNx = 40, kNy = 6, kNz = 3;
// Ids start at 1 and i runs fastest: (0, 0, 0) gives 1 and (39, 5, 2) gives 1 + 39 + 40 * 17 =
// 720.
vlx_model::Id node_id(int i, int j, int k) { return static_cast<vlx_model::Id>(1 + i + kNx * (j + kNy * k)); }

// A three-level spatial lattice of 720 nodes and about 2250 bars: chords,
// cross beams, posts and diagonals; rolled bars, end releases on the
// diagonals, offsets on the top cross beams, a tapered section, beds on
// bottom chords; clamped ends, skew rollers, diagonal and full springs.
Model lattice() {
  Model m = base_model(vlx_model::AnalysisOption::Spatiale, props(0.05, 4e-4, 6e-4, 9e-4), 3.4e10, 0.2);
  vlx_model::Props thin = props(0.02, 1e-4, 2e-4, 3e-4);
  thin.sy = 0.015;
  m.sections.push_back({2, std::nullopt, vlx_model::SectionVarLin{props(0.05, 4e-4, 6e-4, 9e-4), thin, 'z'}});
  // The i terms keep the chords off the global axes: y drifts by 0.01 per step, and z follows an
  // arch that rises by 0.002 * 20 * 20 = 0.8 at i = 20.
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i)
        add_node(m, node_id(i, j, k), 2.5 * i, 1.7 * j + 0.01 * i, 3.0 * k + 0.002 * i * (kNx - i));
  // Ids run without gaps from 1 to 702 chords + 600 cross beams + 480 posts + 468 diagonals =
  // 2250. load_cases picks bars by stepping through this range, so a skipped id would leave loads
  // on a bar that does not exist.
  vlx_model::Id bar = 1;
  for (int k = 0; k < kNz; ++k)
    for (int j = 0; j < kNy; ++j)
      for (int i = 0; i < kNx; ++i) {
        if (i + 1 < kNx) {
          auto& b = add_bar(m, bar++, node_id(i, j, k), node_id(i + 1, j, k), 0.05 * j);
          if (k == 0 && i % 3 == 0) b.soil = vlx_model::SoilProps{1e5, 2e6, 3e6, 1e4};
          // At i = 15 and i = 36 this condition and the one above both hold, so those chords carry
          // a uniform bed and zones together.
          if (k == 0 && i % 7 == 1)
            b.soil_zones = {{{0.0, 1e6, 0.0, 0.0}, 1.0}, {{2e4, 0.0, 4e6, 0.0}, 9.0}};
        }
        if (j + 1 < kNy) {
          auto& b = add_bar(m, bar++, node_id(i, j, k), node_id(i, j + 1, k));
          if (k == kNz - 1 && i % 4 == 2) {
            b.ecc_or = vlx_model::Vec3{0.0, 0.1, -0.25};
            b.ecc_ex = vlx_model::Vec3{0.05, 0.0, -0.25};
          }
          // On the top level, i = 10 and i = 30 also meet the offset condition, which combines the
          // tapered section with end offsets.
          if (i % 5 == 0) b.section = 2;
        }
        if (k + 1 < kNz) add_bar(m, bar++, node_id(i, j, k), node_id(i, j, k + 1), 0.3);
        if (k + 1 < kNz && i + 1 < kNx) {
          auto& b = add_bar(m, bar++, node_id(i, j, k), node_id(i + 1, j, k + 1));
          // The origin end releases both bending rotations, the other end just one of them, chosen
          // by the parity of i, so no diagonal has all four released.
          b.releases.ry_or = b.releases.rz_or = true;
          b.releases.ry_ex = (i % 2 == 0);
          b.releases.rz_ex = (i % 2 == 1);
        }
      }
  for (int j = 0; j < kNy; ++j) {
    fix(m, node_id(0, j, 0));
    fix(m, node_id(kNx - 1, j, 0), {false, true, true, false, false, false}, 0.35);
  }
  // i takes 5, 11, 17, 23 and 29, with one diagonal spring on the first row and one full spring on
  // the last row at each.
  for (int i = 5; i < kNx - 5; i += 6) {
    m.supports.push_back({node_id(i, 0, 0), {}, vlx_model::SupportElasticDiag{{1e7, 2e7, 5e7, std::nullopt, 3e6, 0.0}}, std::nullopt});
    vlx_model::SupportElasticFull full;
    // The 21 values are one triangle of a symmetric 6 x 6 matrix, whose rows shorten from 6
    // entries to 1, so the diagonal sits at 0, 6, 11, 15, 18 and 20. With 4e7 there against five
    // couplings of 1e5 per row, the matrix is diagonally dominant and positive definite.
    for (size_t t = 0; t < 21; ++t) full.k[t] = (t == 0 || t == 6 || t == 11 || t == 15 || t == 18 || t == 20) ? 4e7 : 1e5;
    m.supports.push_back({node_id(i, kNy - 1, 0), {}, full, std::nullopt});
  }
  return m;
}

// Needs bar ids that run from 1 to n_bars. Each loop below is bounded by the highest id its body
// uses, not by b alone.
std::vector<vlx_model::LoadCase> load_cases(vlx_model::Id n_bars) {
  std::vector<vlx_model::LoadCase> cases(4);
  for (size_t c = 0; c < cases.size(); ++c) cases[c].id = static_cast<vlx_model::Id>(c + 1);
  cases[0].loads.push_back(vlx_model::SelfWeight{});
  for (int i = 0; i < kNx; i += 3)
    cases[1].loads.push_back(vlx_model::NodalForce{node_id(i, 2, kNz - 1), 1e3, -2e3, -5e4, 10.0, -20.0, 30.0});
  // With 2250 bars the last b is 2245 and the last bar loaded is 2248.
  for (vlx_model::Id b = 1; b + 3 <= n_bars; b += 11) {
    cases[1].loads.push_back(vlx_model::BarUniform{b, 0.0, 0.0, -1e4, LoadFrame::Global});
    cases[1].loads.push_back(vlx_model::BarUniform{b + 3, 0.0, 2e3, -3e3, LoadFrame::Local});
  }
  // Three neighbouring bars take one load shape each: 2 linear, 3 parabolic, 4 concentrated, then
  // 15, 16 and 17.
  for (vlx_model::Id b = 2; b + 2 <= n_bars; b += 13) {
    vlx_model::BarLinear lin;
    lin.bar = b;
    lin.wz1 = -1e4;
    lin.wz2 = -4e4;
    lin.wy2 = 5e3;
    lin.x1 = 0.2;
    lin.x2 = 0.9;
    cases[2].loads.push_back(lin);
    vlx_model::BarParabolic par;
    par.bar = b + 1;
    par.wz0 = -1e3;
    par.wzm = -6e3;
    par.wz1 = -2e3;
    par.frame = LoadFrame::Projected;
    cases[2].loads.push_back(par);
    cases[2].loads.push_back(vlx_model::BarConcentrated{b + 2, 0.4, 1e3, -2e4, 5e3, 0.0, 0.0, 0.0, LoadFrame::Local});
  }
  for (vlx_model::Id b = 5; b + 1 <= n_bars; b += 17) {
    cases[3].loads.push_back(vlx_model::Thermal{b, 25.0, 3.0, -2.0});
    cases[3].loads.push_back(vlx_model::ImposedStrain{b + 1, -3e-4, 0.0, 1e-4, -2e-4});
  }
  vlx_model::SupportDisp settle;
  settle.node = node_id(kNx - 1, 3, 0);
  // Positions 1 and 2 are the ones lattice() sets to true in the roller at this end, so the
  // settlement is prescribed on held directions.
  settle.d[2] = -0.01;
  settle.d[1] = 0.002;
  cases[3].loads.push_back(settle);
  return cases;
}

// Everything that the worker count could disturb, hashed in a fixed order.
std::string lattice_digest() {
  const Model m = lattice();
  const auto index = index_of(m);
  const DofMap map = DofMap::build(m, index).value();
  const NodeRotations rot = node_rotations(m, index);
  const auto bars = bar_kinematics(m, index, rot).value();
  const auto springs = elastic_springs(m, index).value();
  const vlx_solver::CscMatrix k = assemble_stiffness(bars, map, springs).value();
  // The lattice has 2250 bars and 720 * 6 = 4320 freedoms before supports, so a model cut down
  // much further fails here instead of comparing too little work.
  EXPECT_GT(bars.size(), 2000u);
  EXPECT_GT(map.n_free, 4000u);
  Fnv h;
  h.vec(k.col_ptr());
  h.vec(k.row_idx());
  h.vec(k.values());
  for (const BarKinematics& b : bars) {
    const vlx_elements::Mat12 kg = b.global_stiffness();
    h.bytes(kg.data(), sizeof(double) * 144);
  }

  const auto cases = load_cases(static_cast<vlx_model::Id>(m.bars.size()));
  Eigen::MatrixXd rhs(static_cast<Eigen::Index>(map.n_free), static_cast<Eigen::Index>(cases.size()));
  for (size_t c = 0; c < cases.size(); ++c) {
    auto lv = assemble_loads(cases[c], index, bars, map, rot);
    // ASSERT macros need a function that returns void, so the failure is recorded with EXPECT and
    // an empty string goes back, which the caller rejects.
    EXPECT_TRUE(lv.ok()) << (lv.ok() ? "" : lv.error().message());
    if (!lv.ok()) return {};
    h.vec(lv->full);
    h.vec(lv->rhs);
    for (const auto& e : lv->bar_end_loads) h.bytes(e.data(), sizeof(double) * 12);
    h.vec(lv->imposed);
    // The Map is only a view of lv->rhs; the assignment copies it into the column before lv goes
    // out of scope at the end of this pass.
    rhs.col(static_cast<Eigen::Index>(c)) = Eigen::Map<const Eigen::VectorXd>(lv->rhs.data(), rhs.rows());
  }
  auto f = vlx_solver::SparseCholesky::factor(k);
  EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message());
  if (!f.ok()) return {};
  // The solve overwrites its argument, and the residual check below still needs the loads.
  Eigen::MatrixXd x = rhs;
  vlx_solver::SparseCholesky::solve_in_place(*f, x);
  // A digest of a wrong solution would prove nothing: check K x = b.
  Eigen::MatrixXd kx = Eigen::MatrixXd::Zero(rhs.rows(), rhs.cols());
  // Column by column product: each stored entry adds its value times row j of x to its own row of
  // kx, for all four cases at once. This equals K x only if both triangles are stored.
  for (uint64_t j = 0; j < k.cols(); ++j)
    for (uint64_t p = k.col_ptr()[j]; p < k.col_ptr()[j + 1]; ++p)
      kx.row(static_cast<Eigen::Index>(k.row_idx()[p])) += k.values()[p] * x.row(static_cast<Eigen::Index>(j));
  for (Eigen::Index c = 0; c < rhs.cols(); ++c) {
    // A case without loads would be solved by zeros, and its relative bound below would be zero
    // too.
    EXPECT_GT(rhs.col(c).norm(), 0.0) << "case " << c + 1;
    EXPECT_LT((kx.col(c) - rhs.col(c)).norm(), 1e-9 * rhs.col(c).norm()) << "case " << c + 1;
  }
  h.bytes(x.data(), sizeof(double) * static_cast<size_t>(x.size()));
  // Sixteen hex digits and the terminator; the zero padding keeps the width fixed.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h.h));
  return hex;
}

}  // namespace

// The child's side: prints the worker count and the digest, only when asked.
TEST(ThreadCountDigest, PrintForParent) {
  if (std::getenv(kModeVar) == nullptr) GTEST_SKIP() << "run by ThreadCount.SameBytesWithOneAndEightWorkers";
  const std::string d = lattice_digest();
  ASSERT_FALSE(d.empty());
  std::printf("%sthreads=%zu digest=%s\n", kDigestTag, vlx_pool::num_threads(), d.c_str());
  std::fflush(stdout);
}



TEST(ThreadCount, SameBytesWithOneAndEightWorkers) {
  if (std::getenv(kModeVar) != nullptr) GTEST_SKIP() << "inside a child";
  const vlx_test::ChildRun one = vlx_test::run_self("ThreadCountDigest.PrintForParent", "1", kModeVar);
  const vlx_test::ChildRun eight = vlx_test::run_self("ThreadCountDigest.PrintForParent", "8", kModeVar);
  for (const vlx_test::ChildRun* c : {&one, &eight}) {
    ASSERT_TRUE(WIFEXITED(c->status) && WEXITSTATUS(c->status) == 0) << c->out;
  }
  const std::string l1 = vlx_test::tagged_line(one.out, kDigestTag), l8 = vlx_test::tagged_line(eight.out, kDigestTag);
  // Exit status 0 is not enough, since a skipped test also exits with 0. rfind from position 0
  // asks whether the line starts with the text, so this proves that the child ran and had the
  // worker count requested; two children on one worker would agree trivially.
  ASSERT_EQ(l1.rfind("threads=1 digest=", 0), 0u) << one.out;
  ASSERT_EQ(l8.rfind("threads=8 digest=", 0), 0u) << eight.out;
  // The comparison starts at "digest=" because the thread counts in front of it differ.
  EXPECT_EQ(l1.substr(l1.find("digest=")), l8.substr(l8.find("digest=")));
}
