// The residuals of a group of cases against quadruple precision, and the
// accuracy steps of the static pipeline decided case by case: on a finely
// meshed span, a load that bends it loses digits and is corrected to the
// closed form, while a pull along it keeps the bits of the plain block solve;
// on a deck with short cross lines beside long ones, whose first steps need a
// pass over the bars to show their forces hold, every case keeps its bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <Eigen/Core>

#include "analysis/statics/case_residuals.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/load_vectors.hpp"
#include "members.hpp"
#include "model/validate.hpp"
#include "solver/sparse_cholesky.hpp"

using namespace vlx_analysis::statics;
using namespace vlx_model;

namespace {

using Quad = __float128;

// A square pattern with a few entries per column, values spread over many
// binades and not symmetric, and a "rounding" of the same pattern some 1e-16
// of them.
struct Pair {
  vlx_solver::CscMatrix k;
  std::vector<double> rounding;
  double largest = 0.0;
};

Pair random_pair(uint64_t n, uint32_t seed, double magnitude) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-12, 12);
  std::vector<vlx_solver::Triplet> t;
  for (uint64_t j = 0; j < n; ++j)
    for (uint64_t d : {uint64_t{0}, uint64_t{1}, uint64_t{7}, n / 2}) {
      const uint64_t i = (j + d) % n;
      t.push_back({i, j, std::ldexp(mant(rng), expo(rng)) * magnitude});
    }
  Pair p{vlx_solver::CscMatrix::from_triplets(n, n, t), {}, 0.0};
  for (double v : p.k.values()) {
    p.rounding.push_back(v * 1e-16 * mant(rng));
    p.largest = std::max(p.largest, std::fabs(v));
  }
  return p;
}

TEST(CaseResiduals, BothFormsAgainstQuadruplePrecision) {
  struct Row {
    size_t cases;
    double magnitude;  // of K's entries; 1e300 needs the splits scaled
  };
  const uint64_t n = 60;
  ResidualRoom room;  // one room for every group, whatever its size
  for (const Row row : {Row{1, 1.0}, Row{3, 1e9}, Row{8, 1.0}, Row{5, 1e300}}) {
    const Pair p = random_pair(n, 11 + static_cast<uint32_t>(row.cases), row.magnitude);
    std::mt19937_64 rng(row.cases);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::vector<double>> f(row.cases, std::vector<double>(n)), u(row.cases, std::vector<double>(n));
    std::vector<ResidualCase> group;
    for (size_t c = 0; c < row.cases; ++c) {
      for (uint64_t i = 0; i < n; ++i) u[c][i] = std::ldexp(unit(rng), static_cast<int>(i % 9));
      // F close to K u, so the residual is what cancellation leaves.
      std::vector<double> ku(n);
      sparse_matvec(p.k, u[c], ku);
      for (uint64_t i = 0; i < n; ++i) f[c][i] = ku[i] * (1.0 + 1e-13 * unit(rng));
      group.push_back({f[c].data(), c == 1 ? n - 5 : n, u[c].data()});  // one case counts fewer entries
    }
    std::vector<double> largest(row.cases);
    largest_residuals(p.k, group, largest.data(), room);
    std::vector<std::vector<double>> r(row.cases, std::vector<double>(n, 9.0));
    std::vector<double*> rp;
    for (auto& v : r) rp.push_back(v.data());
    exact_residuals(p.k, p.rounding, p.largest, group, rp.data(), room);
    for (size_t c = 0; c < row.cases; ++c) {
      // Working precision: the products of a matvec of its own, bit for bit.
      std::vector<double> ku(n);
      sparse_matvec(p.k, u[c], ku);
      double want = 0.0;
      for (size_t i = 0; i < group[c].m; ++i) want = std::max(want, std::fabs(f[c][i] - ku[i]));
      EXPECT_EQ(largest[c], want) << row.cases << " cases, case " << c;
      // Exact: F - (K + rounding) u in quadruple precision, rounded once;
      // double-double carries it to some 1e-31 of the products it cancels.
      std::vector<Quad> y(n, 0);
      std::vector<double> size(n, 0.0);
      for (uint64_t j = 0; j < n; ++j)
        for (uint64_t q = p.k.col_ptr()[j]; q < p.k.col_ptr()[j + 1]; ++q) {
          y[p.k.row_idx()[q]] += (static_cast<Quad>(p.k.values()[q]) + p.rounding[q]) * u[c][j];
          size[p.k.row_idx()[q]] += std::fabs(p.k.values()[q] * u[c][j]);
        }
      for (uint64_t i = 0; i < n; ++i) {
        const double exact = i < group[c].m ? static_cast<double>(static_cast<Quad>(f[c][i]) - y[i]) : 0.0;
        EXPECT_NEAR(r[c][i], exact, 4e-16 * std::fabs(exact) + 1e-31 * size[i])
            << row.cases << " cases, case " << c << ", row " << i;
      }
    }
  }
  // A case's exact residual has the same bits alone or in any group: each
  // product's error is exact however it is found (split halves for a lone
  // case, a fused multiply-add where the processor has one for a group).
  {
    const Pair p = random_pair(n, 17, 1e6);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::vector<double>> f(8, std::vector<double>(n)), u(8, std::vector<double>(n));
    std::vector<ResidualCase> group;
    for (size_t c = 0; c < 8; ++c) {
      for (uint64_t i = 0; i < n; ++i) u[c][i] = unit(rng), f[c][i] = 1e6 * unit(rng);
      group.push_back({f[c].data(), n, u[c].data()});
    }
    std::vector<std::vector<double>> all(8, std::vector<double>(n)), one(1, std::vector<double>(n));
    std::vector<double*> rp;
    for (auto& v : all) rp.push_back(v.data());
    exact_residuals(p.k, p.rounding, p.largest, group, rp.data(), room);
    for (size_t c : {size_t{0}, size_t{5}}) {
      double* r1 = one[0].data();
      exact_residuals(p.k, p.rounding, p.largest, std::span<const ResidualCase>(&group[c], 1), &r1, room);
      EXPECT_EQ(one[0], all[c]) << "case " << c;
    }
  }
  // A NaN in u reaches its case's residuals and measure, and no other's.
  const Pair p = random_pair(n, 5, 1.0);
  std::vector<double> f(n, 1.0), u(n, 0.5), v(n, 0.25);
  u[3] = std::numeric_limits<double>::quiet_NaN();
  const std::vector<ResidualCase> group{{f.data(), n, u.data()}, {f.data(), n, v.data()}};
  double largest[2];
  largest_residuals(p.k, group, largest, room);
  EXPECT_TRUE(std::isnan(largest[0]));
  EXPECT_TRUE(std::isfinite(largest[1]));
  std::vector<double> r0(n), r1(n);
  double* rp[2] = {r0.data(), r1.data()};
  exact_residuals(p.k, p.rounding, p.largest, group, rp, room);
  EXPECT_TRUE(std::isnan(r0[p.k.row_idx()[p.k.col_ptr()[3]]]));
  for (double x : r1) EXPECT_TRUE(std::isfinite(x));
}

constexpr double kE = 2.1e11, kI = 0.08, kA = 0.5, kL = 100.0;

// A simply supported steel span along X cut into `bars` equal bars, in the
// plane, with two cases: a uniform load across it and a pull along it.
struct Span {
  Model model;
  Id mid, end;
};

Span fine_span(int bars, double q, double pull) {
  Span s{vlx_members::one_section(vlx_members::props(kA, 0.1, kI, kI), kE, 0.3), 0, 0};
  s.model.option = AnalysisOption::Plane;
  vlx_members::line_along_x(s.model, bars, kL, bars);
  s.model.supports.push_back(vlx_members::support(1, {0, 1}));
  s.end = static_cast<Id>(bars) + 1;
  s.mid = static_cast<Id>(bars / 2) + 1;
  s.model.supports.push_back(vlx_members::support(s.end, {1}));
  LoadCase bend{1, std::nullopt, {}}, stretch{2, std::nullopt, {}};
  for (const Bar& b : s.model.bars) bend.loads.push_back(BarUniform{b.id, 0.0, q, 0.0, LoadFrame::Global});
  stretch.loads.push_back(NodalForce{s.end, pull, 0, 0, 0, 0, 0});
  s.model.load_cases = {bend, stretch};
  return s;
}

// A model's pipeline, its cases' right-hand sides and their plain block
// solve, beside the gated one.
struct Solved {
  StaticPipeline pipeline;
  std::vector<std::vector<double>> rhs;
  Eigen::MatrixXd plain, gated;
};

Solved solve_both_ways(const Model& m) {
  auto index = validate(m);
  if (!index) throw std::runtime_error(index.error().message());
  auto built = StaticPipeline::build_prevalidated(m, std::move(index).value());
  if (!built) throw std::runtime_error(built.error().message());
  Solved s{std::move(built).value(), {}, {}, {}};
  const StaticPipeline& p = s.pipeline;
  const auto n = static_cast<Eigen::Index>(p.dof_map().n_free);
  s.plain.resize(n, static_cast<Eigen::Index>(m.load_cases.size()));
  for (size_t c = 0; c < m.load_cases.size(); ++c) {
    auto lv = vlx_assembly::assemble_loads(m.load_cases[c], p.index(), p.bars(), p.dof_map(), p.node_rotations());
    if (!lv) throw std::runtime_error(lv.error().message());
    s.rhs.push_back(lv->rhs);
    s.plain.col(static_cast<Eigen::Index>(c)) = Eigen::Map<const Eigen::VectorXd>(lv->rhs.data(), n);
  }
  vlx_solver::SparseCholesky::solve_in_place(p.factor(), s.plain);
  auto gated = p.solve_gated(m.load_cases, s.rhs);
  if (!gated) throw std::runtime_error(gated.error().message());
  s.gated = std::move(gated).value();
  return s;
}

TEST(StaticPipeline, AccuracyStepsRunOnlyForTheCasesThatLoseDigits) {
  const double q = -2.0e5, pull = 3.0e6;
  const Span s = fine_span(3000, q, pull);
  const Solved solved = solve_both_ways(s.model);
  const StaticPipeline& p = solved.pipeline;
  const size_t n = p.dof_map().n_free;
  const Eigen::MatrixXd& plain = solved.plain;
  const Eigen::MatrixXd& gated = solved.gated;
  const std::vector<std::vector<double>>& rhs = solved.rhs;
  const auto at = [&](const Eigen::MatrixXd& x, Id node, size_t comp, size_t c) {
    const auto e = p.dof_map().equation(6 * static_cast<size_t>(node - 1) + comp);
    return x(static_cast<Eigen::Index>(*e), static_cast<Eigen::Index>(c));
  };
  // The pull keeps every bit of the plain solve, and is its closed form.
  EXPECT_EQ(0, std::memcmp(gated.col(1).data(), plain.col(1).data(), sizeof(double) * n));
  EXPECT_NEAR(at(gated, s.end, 0, 1), pull * kL / (kE * kA), 1e-12 * pull * kL / (kE * kA));
  // The bending load is corrected: the plain solve is off its closed form
  // mid-span by far more than the corrected one.
  const double w = 5 * q * std::pow(kL, 4) / (384 * kE * kI);
  EXPECT_GT(std::fabs(at(plain, s.mid, 1, 0) - w), 1e-6 * std::fabs(w));
  EXPECT_NEAR(at(gated, s.mid, 1, 0), w, 1e-8 * std::fabs(w));
  // The single-case road decides the same way.
  auto alone = p.solve_case(s.model.load_cases[1]);
  ASSERT_TRUE(alone.ok());
  Eigen::VectorXd one = Eigen::Map<const Eigen::VectorXd>(rhs[1].data(), static_cast<Eigen::Index>(n));
  vlx_solver::SparseCholesky::solve_in_place(p.factor(), one);
  EXPECT_EQ(0, std::memcmp(alone->solution.data(), one.data(), sizeof(double) * n));
}

// Girders 2.5 m apart along x, cross lines alternately 0.05 m and 3 m
// apart, bearings dz under every tenth line (the first also dx dy): its
// in-plane sway makes K's condition call for the accuracy steps, and its
// short bars make the bound on a step's forces too loose to settle them.
Model uneven_deck(int girders, int lines) {
  Model m;
  m.option = AnalysisOption::Spatiale;
  Material concrete;
  concrete.id = 1;
  concrete.e = 35.0e9;
  concrete.nu = 0.2;
  concrete.rho = 2500.0;
  m.materials.push_back(concrete);
  m.sections.push_back({1, std::nullopt, SectionConstant{vlx_members::props(0.9, 0.05, 0.35, 0.02)}});
  m.sections.push_back({2, std::nullopt, SectionConstant{vlx_members::props(0.4, 0.01, 0.08, 0.01)}});
  const auto node = [&](int i, int j) { return static_cast<Id>(i) * girders + j + 1; };
  double x = 0.0;
  for (int i = 0; i < lines; ++i) {
    for (int j = 0; j < girders; ++j) m.nodes.push_back({node(i, j), {x, j * 2.5, 0.0}});
    x += i % 2 == 0 ? 0.05 : 3.0;
  }
  std::vector<Id> girder_bars;
  for (int i = 0; i < lines; ++i)
    for (int j = 0; j < girders; ++j) {
      const auto add = [&](Id a, Id b, Id section) {
        Bar bar = vlx_members::bar(static_cast<Id>(m.bars.size()) + 1, a, b);
        bar.section = section;
        m.bars.push_back(bar);
        return bar.id;
      };
      if (i + 1 < lines) girder_bars.push_back(add(node(i, j), node(i + 1, j), 1));
      if (j + 1 < girders) add(node(i, j), node(i, j + 1), 2);
    }
  for (int i = 0; i < lines; i += 10)
    for (int j = 0; j < girders; ++j)
      m.supports.push_back(vlx_members::support(node(i, j), i == 0 ? std::vector<int>{0, 1, 2} : std::vector<int>{2}));
  for (int k = 0; k < 2; ++k) {
    LoadCase lc{k + 1, std::nullopt, {SelfWeight{}}};
    const int i = 1 + (k * 7) % (lines - 2), j = k % girders;
    lc.loads.push_back(NodalForce{node(i, j), 0, 0, -150.0e3, 0, 0, 0});
    lc.loads.push_back(NodalForce{node(i + 1, j), 0, 0, -150.0e3, 0, 0, 0});
    lc.loads.push_back(BarUniform{girder_bars[static_cast<size_t>(k) * 13 % girder_bars.size()], 0, 0, -9.0e3,
                                  LoadFrame::Global});
    m.load_cases.push_back(lc);
  }
  return m;
}

TEST(StaticPipeline, CasesWhoseDigitsHoldKeepTheBitsOfThePlainSolve) {
  const Solved s = solve_both_ways(uneven_deck(8, 1710));
  ASSERT_EQ(s.gated.size(), s.plain.size());
  EXPECT_EQ(0, std::memcmp(s.gated.data(), s.plain.data(), sizeof(double) * static_cast<size_t>(s.plain.size())));
}

}  // namespace
