// Timing of the whole linear static solve (solve_static: validation, numbering,
// assembly, factorisation, loads, solve, residual gate, recovery and the
// results record) of a grillage deck against CHOLMOD alone on the same matrix
// and right-hand sides (analyze + factorize + solve).  Prints the time of
// each stage of the solve.  Not a test: the figures depend on the machine;
// run with VLX_NUM_THREADS=1,2,4,... to see how the parallel stages scale.
//
// --side floor|ours runs one side only and prints its peak resident memory
// (the model is held on both sides), so that the two peaks can be compared.
//
// The deck (girders x cross lines, "grill" option) is the one that
// bench/solve_grillage_bench.py builds through the Python API; the two must
// stay the same recipe, which the printed displacement sums let the script
// check bit for bit.  --deck held|guided|uneven|stiff takes the spatial
// decks of grillage_deck.hpp instead, whose solves may correct their first
// answer: there the largest difference from CHOLMOD's displacements,
// relative to the largest displacement of the case, is printed instead of
// requiring the same bits.
//
// Usage: grillage_bench [--girders N] [--lines N] [--cases N] [--reps N] [--json] [--side floor|ours]
//                       [--deck grill|held|guided|uneven|stiff]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/statics/solve_phases.hpp"
#include "analysis/statics/static_pipeline.hpp"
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
  std::string side;  // empty: time both sides
  std::string deck = "grill";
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

// Our stiffness and right-hand sides, then (unless `factor` is false) our
// factorisation and solve of them.
Prepared run_ours(const vlx_model::Model& m, const vlx_model::Index& index, OursTimes& t, bool factor = true) {
  auto t0 = Clock::now();
  auto map = take(vlx_assembly::DofMap::build(m, index), "dof map");
  const auto rot = vlx_assembly::node_rotations(m, index);
  const auto bars = take(vlx_assembly::bar_kinematics(m, index, rot), "bar records");
  const auto springs = take(vlx_assembly::elastic_springs(m, index), "springs");
  t.records = seconds_since(t0);
  Prepared p;
  p.k = take(vlx_assembly::assemble_stiffness(bars, map, springs), "stiffness");
  t.assembly = seconds_since(t0);

  const size_t n = map.n_free, c = m.load_cases.size();
  std::optional<vlx_solver::CholeskyFactor> f;
  if (factor) {
    t0 = Clock::now();
    auto s = take(vlx_solver::SparseCholesky::symbolic(p.k), "symbolic");
    t.symbolic = seconds_since(t0);
    t0 = Clock::now();
    f.emplace(take(vlx_solver::SparseCholesky::factor_with_symbolic(s, p.k), "numeric"));
    t.numeric = seconds_since(t0);
  }

  t0 = Clock::now();
  const auto self_weight = vlx_assembly::SelfWeightTable::build(m.load_cases, bars);
  auto lv = vlx_pool::parallel_map<vlx_base::Result<vlx_assembly::LoadVectors, vlx_assembly::AssemblyError>>(
      c, [&](size_t i) { return vlx_assembly::assemble_loads(m.load_cases[i], index, bars, map, rot, &self_weight); });
  p.rhs.resize(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(c));
  for (size_t i = 0; i < c; ++i) {
    const auto v = take(std::move(lv[i]), "loads");
    std::copy(v.rhs.begin(), v.rhs.end(), p.rhs.col(static_cast<Eigen::Index>(i)).data());
  }
  t.loads = seconds_since(t0);

  if (!f) return p;
  p.x = p.rhs;
  t0 = Clock::now();
  vlx_solver::SparseCholesky::solve_in_place(*f, p.x);
  t.solve = seconds_since(t0);
  return p;
}

// The whole solve, with the time of each of its stages.
vlx_analysis::statics::StaticResults run_whole(const vlx_model::Model& m, vlx_analysis::statics::SolvePhases& phases,
                                               double& whole) {
  phases = {};
  const auto t0 = Clock::now();
  auto r = take(vlx_analysis::statics::solve_static(m, vlx_base::StopCheck::never(), &phases), "solve_static");
  whole = seconds_since(t0);
  return r;
}

// Bytes the results record holds (displacements, reactions, bar end forces).
double results_mb(const vlx_analysis::statics::StaticResults& r) {
  double bytes = 0.0;
  for (const auto& c : r.cases)
    bytes += 8.0 * static_cast<double>(c.u_full.size() + c.reactions.size() + 12 * c.bar_forces.size());
  return bytes / (1024.0 * 1024.0);
}

// Sum of the vertical displacements in node order (the same sum the Python
// script forms from Results.node_disp).
double dz_sum(const vlx_analysis::statics::CaseResult& r) {
  double s = 0.0;
  for (size_t p = 0; 6 * p + 2 < r.u_full.size(); ++p) s += r.u_full[6 * p + 2];
  return s;
}

// One side alone, for its peak memory.
int run_side(const Options& o, const vlx_model::Model& m) {
  if (o.side == "floor") {
    const auto index = take(vlx_model::validate(m), "validate");
    OursTimes t;
    bench::FloorTimes f;
    // The model, the matrix and the right-hand sides held, then CHOLMOD:
    // the peak counts from there (our bar records and assembly, which made
    // the matrix, are not CHOLMOD's).
    Prepared p = run_ours(m, index, t, false);
    bench::reset_peak();
    const Eigen::MatrixXd x = bench::run_cholmod(p.k, p.rhs, f);
    std::printf("{\"side\": \"floor\", \"peak_mb\": %.1f, \"seconds\": %.6f}\n", bench::peak_now_mb(), f.total());
    return 0;
  }
  if (o.side == "ours") {
    vlx_analysis::statics::SolvePhases ph;
    double whole = 0.0;
    const auto r = run_whole(m, ph, whole);
    std::printf("{\"side\": \"ours\", \"peak_mb\": %.1f, \"results_mb\": %.1f, \"seconds\": %.6f}\n", bench::peak_now_mb(),
                results_mb(r), whole);
    return 0;
  }
  fail("--side takes floor or ours");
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
    else if (k == "--side" && a + 1 < argc) o.side = argv[++a];
    else if (k == "--deck" && a + 1 < argc) o.deck = argv[++a];
    else fail("unknown argument " + k);
  }
  if (o.girders < 2 || o.lines < 3 || o.cases < 1 || o.reps < 1) fail("sizes too small");
  if (o.deck != "grill") try {
      bench::spatial_layout(o.deck);
    } catch (const std::invalid_argument& e) {
      fail(e.what());
    }
  return o;
}

vlx_model::Model make_deck(const Options& o) {
  if (o.deck == "grill") return bench::grillage_deck(o.girders, o.lines, o.cases);
  return bench::spatial_deck(o.girders, o.lines, o.cases, bench::spatial_layout(o.deck));
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const vlx_model::Model m = make_deck(o);
  if (!o.side.empty()) return run_side(o, m);
  const auto index = take(vlx_model::validate(m), "validate");

  // The sides in turn, CHOLMOD then the whole solve, so that each pair sees
  // the same machine state: the ratio quoted is the median of the pairs'
  // ratios, with that pair's times and stages (a shared machine drifts).
  std::vector<OursTimes> ours(o.reps);
  std::vector<bench::FloorTimes> floor(o.reps);
  std::vector<double> wholes(o.reps);
  std::vector<vlx_analysis::statics::SolvePhases> stages(o.reps);
  Prepared p;
  Eigen::MatrixXd xc;
  vlx_analysis::statics::StaticResults results;
  for (int r = 0; r < o.reps; ++r) {
    p = run_ours(m, index, ours[r]);
    xc = bench::run_cholmod(p.k, p.rhs, floor[r]);
    results = vlx_analysis::statics::StaticResults{};
    results = run_whole(m, stages[r], wholes[r]);
  }
  std::vector<int> order(o.reps);
  for (int r = 0; r < o.reps; ++r) order[r] = r;
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return wholes[a] / floor[a].total() < wholes[b] / floor[b].total(); });
  const int mid = order[o.reps / 2];
  const double whole = wholes[mid];
  const vlx_analysis::statics::SolvePhases phases = stages[mid];
  const bool same = std::memcmp(p.x.data(), xc.data(), sizeof(double) * static_cast<size_t>(p.x.size())) == 0;
  // The grillage's whole solve gives the staged solution's bits (the deck
  // has no skew support, so the free displacements are entries of u_full as
  // they stand); on every deck, how far it is from CHOLMOD's answer.
  const auto map = take(vlx_assembly::DofMap::build(m, index), "dof map");
  double agree = 0.0;
  for (size_t i = 0; i < results.cases.size(); ++i) {
    const auto c = static_cast<Eigen::Index>(i);
    const double scale = xc.col(c).cwiseAbs().maxCoeff();
    double worst = 0.0;
    for (size_t j = 0; j < map.n_full(); ++j)
      if (auto e = map.equation(j)) {
        const double ours = results.cases[i].u_full[j];
        if (o.deck == "grill" && ours != p.x(static_cast<Eigen::Index>(*e), c))
          fail("solve_static and the staged solve differ");
        worst = std::max(worst, std::fabs(ours - xc(static_cast<Eigen::Index>(*e), c)));
      }
    agree = std::max(agree, scale > 0.0 ? worst / scale : worst);
  }
  const OursTimes a = ours[mid];
  const bench::FloorTimes f = floor[mid];
  const double stages_ratio = a.total() / f.total();
  const double ratio = whole / f.total();
  const double sum_first = dz_sum(results.cases.front()), sum_last = dz_sum(results.cases.back());
  const auto& ph = phases;

  if (o.json) {
    std::printf(
        "{\"workers\": %zu, \"nodes\": %zu, \"bars\": %zu, \"free_dofs\": %llu, \"stored\": %llu, \"cases\": %d,\n"
        " \"ours\": {\"assembly\": %.6f, \"records\": %.6f, \"symbolic\": %.6f, \"numeric\": %.6f, \"solve\": %.6f, "
        "\"loads\": %.6f, \"total\": %.6f},\n"
        " \"cholmod\": {\"analyze\": %.6f, \"factorize\": %.6f, \"solve\": %.6f, \"total\": %.6f},\n"
        " \"phases\": {\"validation\": %.6f, \"dof_map\": %.6f, \"bar_records\": %.6f, \"assembly\": %.6f, "
        "\"ordering\": %.6f, \"factor\": %.6f, \"condition\": %.6f, \"loads\": %.6f, \"solve\": %.6f, \"residual_gate\": %.6f, "
        "\"recovery\": %.6f, \"result_store\": %.6f},\n"
        " \"whole\": %.6f, \"ratio\": %.4f, \"results_mb\": %.1f, \"deck\": \"%s\", \"agree\": %.3e,\n"
        " \"same_solution_bits\": %s, \"dz_sum_first\": %.17g, \"dz_sum_last\": %.17g}\n",
        vlx_pool::num_threads(), m.nodes.size(), m.bars.size(), static_cast<unsigned long long>(p.k.rows()),
        static_cast<unsigned long long>(p.k.nnz()), o.cases, a.assembly, a.records, a.symbolic, a.numeric, a.solve,
        a.loads, a.total(), f.analyze, f.factorize, f.solve, f.total(), ph.validation, ph.dof_map, ph.bar_records,
        ph.assembly, ph.ordering, ph.factor, ph.condition, ph.loads, ph.solve, ph.residual_gate, ph.recovery,
        ph.result_store, whole,
        ratio, results_mb(results), o.deck.c_str(), agree, same ? "true" : "false", sum_first, sum_last);
    return 0;
  }
  std::printf("%s deck: %zu nodes, %zu bars, %llu free DOFs, %llu stored entries, %d cases, %zu workers\n",
              o.deck.c_str(), m.nodes.size(), m.bars.size(), static_cast<unsigned long long>(p.k.rows()),
              static_cast<unsigned long long>(p.k.nnz()), o.cases, vlx_pool::num_threads());
  std::printf("the median pair of %d runs in turn (seconds)\n", o.reps);
  std::printf("  solve_static phases: validation %.4f  DOF map %.4f  bar records %.4f  assembly %.4f\n"
              "                       ordering %.4f  factor %.4f  condition %.4f  loads %.4f  solve %.4f\n"
              "                       residual gate %.4f  recovery %.4f  result store %.4f\n",
              ph.validation, ph.dof_map, ph.bar_records, ph.assembly, ph.ordering, ph.factor, ph.condition, ph.loads,
              ph.solve, ph.residual_gate, ph.recovery, ph.result_store);
  std::printf("  CHOLMOD alone: analyze %8.4f  factorize %8.4f  solve %8.4f  = %8.4f\n", f.analyze, f.factorize,
              f.solve, f.total());
  std::printf("  solve_static whole %.4f s = %.3f x CHOLMOD alone (median of the pairs' ratios; targets 1.5 at one case,\n"
              "  2.5 at 50)\n", whole, ratio);
  std::printf("  (stiffness, factor and solve alone: %.4f s = %.3f x; solutions bit-identical: %s)\n", a.total(),
              stages_ratio, same ? "yes" : "no");
  std::printf("  solve_static against CHOLMOD's displacements: %.2e of the largest\n", agree);
  return 0;
}
