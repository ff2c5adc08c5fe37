// Timing of the linear static solve of a large grillage deck against CHOLMOD
// alone on the same matrix and right-hand sides.  Not a test: the figures
// depend on the machine; run with VLX_NUM_THREADS=1,2,4,... to see how the
// parallel stages scale.
//
// The deck (girders x cross lines, "grill" option) is the one that
// bench/solve_grillage_bench.py builds through the Python API; the two must
// stay the same recipe, which the printed displacement sums let the script
// check bit for bit.
//
// Usage: grillage_bench [--girders N] [--lines N] [--cases N] [--reps N] [--json]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/static_pipeline.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/dof_map.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/load_vectors.hpp"
#include "assembly/node_rotations.hpp"
#include "assembly/self_weight_table.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"
#include "pool/pool.hpp"
#include "solver/sparse_cholesky.hpp"

#include "cholmod_floor.hpp"
#include "grillage_deck.hpp"
#include "bench_clock.hpp"

namespace {

using bench::Clock, bench::seconds_since;
using vlx_model::Id;

struct Options {
  int girders = 40;
  int lines = 880;
  int cases = 50;
  int reps = 3;
  bool json = false;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "grillage_bench: %s\n", what.c_str());
  std::exit(2);
}

template <class R>
auto take(R&& r, const char* what) {
  if (!r) fail(std::string(what) + ": " + r.error().message());
  return std::move(r).value();
}

// Our stages in the order the static pipeline runs them.
struct OursTimes {
  double assembly = 0, symbolic = 0, numeric = 0, loads = 0, solve = 0;
  double records = 0;  // the part of assembly spent on the bar records
  double total() const { return assembly + symbolic + numeric + solve; }
};

struct Prepared {
  vlx_solver::CscMatrix k;
  Eigen::MatrixXd rhs;  // n_free x cases
  Eigen::MatrixXd x;    // our solution
};

Prepared run_ours(const vlx_model::Model& m, const vlx_model::Index& index, OursTimes& t) {
  auto t0 = Clock::now();
  auto map = take(vlx_assembly::DofMap::build(m, index), "dof map");
  const auto rot = vlx_assembly::node_rotations(m, index);
  const auto bars = take(vlx_assembly::bar_kinematics(m, index, rot), "bar records");
  const auto springs = take(vlx_assembly::elastic_springs(m, index), "springs");
  t.records = seconds_since(t0);
  Prepared p;
  p.k = take(vlx_assembly::assemble_stiffness(bars, map, springs), "stiffness");
  t.assembly = seconds_since(t0);

  t0 = Clock::now();
  auto s = take(vlx_solver::SparseCholesky::symbolic(p.k), "symbolic");
  t.symbolic = seconds_since(t0);
  t0 = Clock::now();
  auto f = take(vlx_solver::SparseCholesky::factor_with_symbolic(s, p.k), "numeric");
  t.numeric = seconds_since(t0);

  t0 = Clock::now();
  const size_t n = map.n_free, c = m.load_cases.size();
  const auto self_weight = vlx_assembly::SelfWeightTable::build(m.load_cases, bars);
  auto lv = vlx_pool::parallel_map<vlx_base::Result<vlx_assembly::LoadVectors, vlx_assembly::AssemblyError>>(
      c, [&](size_t i) { return vlx_assembly::assemble_loads(m.load_cases[i], index, bars, map, rot, &self_weight); });
  p.rhs.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(c));
  for (size_t i = 0; i < c; ++i) {
    const auto v = take(std::move(lv[i]), "loads");
    std::copy(v.rhs.begin(), v.rhs.end(), p.rhs.col(static_cast<Eigen::Index>(i)).data());
  }
  t.loads = seconds_since(t0);

  p.x = p.rhs;
  t0 = Clock::now();
  vlx_solver::SparseCholesky::solve_in_place(f, p.x);
  t.solve = seconds_since(t0);
  return p;
}

// The static pipeline's own stages, as solve_static chains them.
struct PipelineTimes {
  double validate = 0, build = 0, loads = 0, solve = 0, recover = 0, whole = 0;
};

std::vector<vlx_analysis::CaseResult> run_pipeline(const vlx_model::Model& m, PipelineTimes& t) {
  auto t0 = Clock::now();
  auto index = take(vlx_model::validate(m), "validate");
  t.validate = seconds_since(t0);
  t0 = Clock::now();
  const auto pipe = take(vlx_analysis::StaticPipeline::build_prevalidated(m, std::move(index)), "pipeline");
  t.build = seconds_since(t0);
  t0 = Clock::now();
  vlx_analysis::CaseLoads loads;
  const auto self_weight = vlx_assembly::SelfWeightTable::build(m.load_cases, pipe.bars());
  auto lv = vlx_pool::parallel_map<vlx_base::Result<vlx_assembly::LoadVectors, vlx_assembly::AssemblyError>>(
      m.load_cases.size(), [&](size_t i) {
        return vlx_assembly::assemble_loads(m.load_cases[i], pipe.index(), pipe.bars(), pipe.dof_map(),
                                            pipe.node_rotations(), &self_weight);
      });
  for (auto& r : lv) {
    auto v = take(std::move(r), "loads");
    loads.full.push_back(std::move(v.full));
    loads.rhs.push_back(std::move(v.rhs));
    loads.bar_end_loads.push_back(std::move(v.bar_end_loads));
    loads.imposed.push_back(std::move(v.imposed));
  }
  t.loads = seconds_since(t0);
  t0 = Clock::now();
  const auto x = take(pipe.solve_gated(m.load_cases, loads.rhs), "solve");
  t.solve = seconds_since(t0);
  t0 = Clock::now();
  auto results = take(pipe.recover_cases(m, m.load_cases, x, loads), "recovery");
  t.recover = seconds_since(t0);
  t0 = Clock::now();
  auto whole = take(vlx_analysis::solve_static(m), "solve_static");
  t.whole = seconds_since(t0);
  // The chained stages and the one call give the same numbers.
  for (size_t i = 0; i < results.size(); ++i)
    if (std::memcmp(results[i].u_full.data(), whole.cases[i].u_full.data(),
                    sizeof(double) * results[i].u_full.size()) != 0)
      fail("staged and whole solves differ");
  return results;
}

// Sum of the vertical displacements in node order (the same sum the Python
// script forms from Results.node_disp).
double dz_sum(const vlx_analysis::CaseResult& r) {
  double s = 0.0;
  for (size_t p = 0; 6 * p + 2 < r.u_full.size(); ++p) s += r.u_full[6 * p + 2];
  return s;
}

template <class T>
T best(const std::vector<T>& v) {
  return *std::min_element(v.begin(), v.end(), [](const T& a, const T& b) { return a.total() < b.total(); });
}

Options parse(int argc, char** argv) {
  Options o;
  for (int a = 1; a < argc; ++a) {
    const std::string k = argv[a];
    auto next = [&]() {
      if (a + 1 >= argc) fail("missing value after " + k);
      return std::atoi(argv[++a]);
    };
    if (k == "--girders") o.girders = next();
    else if (k == "--lines") o.lines = next();
    else if (k == "--cases") o.cases = next();
    else if (k == "--reps") o.reps = next();
    else if (k == "--json") o.json = true;
    else fail("unknown argument " + k);
  }
  if (o.girders < 2 || o.lines < 3 || o.cases < 1 || o.reps < 1) fail("sizes too small");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const vlx_model::Model m = bench::grillage_deck(o.girders, o.lines, o.cases);
  const auto index = take(vlx_model::validate(m), "validate");

  // Best of reps for each side, the two alternating so both see the same
  // machine state.
  std::vector<OursTimes> ours(o.reps);
  std::vector<bench::FloorTimes> floor(o.reps);
  Prepared p;
  Eigen::MatrixXd xc;
  for (int r = 0; r < o.reps; ++r) {
    p = run_ours(m, index, ours[r]);
    xc = bench::run_cholmod(p.k, p.rhs, floor[r]);
  }
  const bool same = std::memcmp(p.x.data(), xc.data(), sizeof(double) * static_cast<size_t>(p.x.size())) == 0;
  PipelineTimes pipe{};
  std::vector<vlx_analysis::CaseResult> results;
  for (int r = 0; r < o.reps; ++r) {
    PipelineTimes t;
    results = run_pipeline(m, t);
    if (r == 0 || t.whole < pipe.whole) pipe = t;
  }
  const OursTimes a = best(ours);
  const bench::FloorTimes f = best(floor);
  const double ratio = a.total() / f.total();
  const double pipe_ratio = pipe.whole / f.total();
  const double sum_first = dz_sum(results.front()), sum_last = dz_sum(results.back());

  if (o.json) {
    std::printf(
        "{\"workers\": %zu, \"nodes\": %zu, \"bars\": %zu, \"free_dofs\": %llu, \"stored\": %llu, \"cases\": %d,\n"
        " \"ours\": {\"assembly\": %.6f, \"records\": %.6f, \"symbolic\": %.6f, \"numeric\": %.6f, \"solve\": %.6f, \"loads\": %.6f, "
        "\"total\": %.6f},\n"
        " \"cholmod\": {\"analyze\": %.6f, \"factorize\": %.6f, \"solve\": %.6f, \"total\": %.6f},\n"
        " \"pipeline\": {\"validate\": %.6f, \"build\": %.6f, \"loads\": %.6f, \"solve\": %.6f, \"recover\": %.6f, "
        "\"whole\": %.6f},\n"
        " \"same_solution_bits\": %s, \"dz_sum_first\": %.17g, \"dz_sum_last\": %.17g}\n",
        vlx_pool::num_threads(), m.nodes.size(), m.bars.size(), static_cast<unsigned long long>(p.k.rows()),
        static_cast<unsigned long long>(p.k.nnz()), o.cases, a.assembly, a.records, a.symbolic, a.numeric, a.solve, a.loads,
        a.total(), f.analyze, f.factorize, f.solve, f.total(), pipe.validate, pipe.build, pipe.loads, pipe.solve,
        pipe.recover, pipe.whole, same ? "true" : "false", sum_first, sum_last);
    return 0;
  }
  std::printf("grillage deck: %zu nodes, %zu bars, %llu free DOFs, %llu stored entries, %d cases, %zu workers\n",
              m.nodes.size(), m.bars.size(), static_cast<unsigned long long>(p.k.rows()),
              static_cast<unsigned long long>(p.k.nnz()), o.cases, vlx_pool::num_threads());
  std::printf("best of %d runs (seconds)\n", o.reps);
  std::printf("  ours     assembly %8.4f  symbolic %8.4f  numeric   %8.4f  solve %8.4f  = %8.4f  (load vectors %.4f)\n",
              a.assembly, a.symbolic, a.numeric, a.solve, a.total(), a.loads);
  std::printf("           (assembly: bar records %.4f, matrix %.4f)\n", a.records, a.assembly - a.records);
  std::printf("  CHOLMOD                    analyze  %8.4f  factorize %8.4f  solve %8.4f  = %8.4f\n", f.analyze,
              f.factorize, f.solve, f.total());
  std::printf("  ratio ours / CHOLMOD alone: %.3f (target 1.3); solutions bit-identical: %s\n", ratio,
              same ? "yes" : "no");
  std::printf("static pipeline: validate %.4f  build (assembly + factor) %.4f  loads %.4f  solve + gate %.4f  "
              "recovery %.4f\n",
              pipe.validate, pipe.build, pipe.loads, pipe.solve, pipe.recover);
  std::printf("  solve_static whole %.4f s, %.3f x CHOLMOD alone\n", pipe.whole, pipe_ratio);
  return 0;
}
