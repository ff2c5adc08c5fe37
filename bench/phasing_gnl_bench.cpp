// Timing of one second-order stage increment on the bench grillage (about
// 10,000 free DOFs): every girder carries a locked-in compression, and a
// load increment on all girders is solved about it.  Each pass of the
// iteration is set against the floor of the same run: the LDLT solver alone
// refactoring the tangent's pattern and solving once.  Not a test: it prints
// the symbolic analyses of the increment (one is expected), every pass's time
// and its ratio to the floor.
//
// With --tendons every girder bar also holds a live concentric tendon of a
// quarter of that compression, whose own force the increment takes out of
// the held field (its share of the increment's time is what that costs).
//
// Usage: phasing_gnl_bench [--compression N] [--repeat N] [--tendons]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/phasing/gnl_increment.hpp"
#include "analysis/phasing/tendon_loads.hpp"
#include "analysis/second_order/tangent_pattern.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "assembly/geometric_stiffness.hpp"
#include "assembly/sparse_build.hpp"
#include "model/validate.hpp"
#include "solver/sparse_ldlt.hpp"

#include "segmental_deck.hpp"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "phasing_gnl_bench: %s\n", what.c_str());
  std::exit(2);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The floor: the tangent K_e - KG(axial) on the increment's pattern (elastic
// entries plus the geometric template), analysed once, then refactored and
// solved; `time()` is one refactorisation plus one solve.
class Floor {
 public:
  Floor(const vlx_model::Model& model, const std::vector<double>& axial_by_bar) {
    auto index = vlx_model::validate(model);
    if (!index) fail("validate: " + index.error().message());
    auto pipe = vlx_analysis::statics::StaticPipeline::build_prevalidated(model, std::move(index).value());
    if (!pipe) fail(pipe.error().message());
    const auto& bars = pipe->bars();
    const auto& map = pipe->dof_map();
    const auto& rot = pipe->node_rotations();
    std::vector<double> axial(bars.size(), 0.0);
    for (const auto& b : bars) axial[b.bar] = axial_by_bar[b.bar];
    auto unit = vlx_assembly::assemble_geometric(bars, map, std::vector<double>(bars.size(), 1.0), rot);
    auto kg = vlx_assembly::assemble_geometric(bars, map, axial, rot);
    if (!unit || !kg) fail("geometric assembly");
    std::vector<vlx_solver::Triplet> trips = vlx_analysis::second_order::csc_triplets(pipe->stiffness(), 1.0);
    for (const auto& t : vlx_analysis::second_order::csc_triplets(*unit, 1.0)) trips.push_back({t.row, t.col, 0.0});
    for (const auto& t : vlx_analysis::second_order::csc_triplets(*kg, 1.0)) trips.push_back({t.row, t.col, -t.value});
    auto kt = vlx_assembly::build_square(map.n_free, trips);
    if (!kt) fail("tangent build");
    kt_ = std::move(kt).value();
    auto structure = vlx_solver::SparseLdlt::symbolic(kt_);
    if (!structure) fail("symbolic");
    structure_.emplace(std::move(structure).value());
    auto factor = vlx_solver::SparseLdlt::factor_with_symbolic(*structure_, kt_);
    if (!factor) fail("factor");
    factor_.emplace(std::move(factor).value());
    rhs_ = Eigen::MatrixXd::Ones(static_cast<Eigen::Index>(map.n_free), 1);
  }
  double time() {
    Eigen::MatrixXd x = rhs_;
    const auto t0 = Clock::now();
    if (auto s = vlx_solver::SparseLdlt::refactor(*structure_, *factor_, kt_); !s) fail("refactor");
    vlx_solver::SparseLdlt::solve_in_place(*factor_, x);
    return seconds_since(t0);
  }

 private:
  vlx_solver::CscMatrix kt_;
  std::optional<vlx_solver::SharedStructure> structure_;
  std::optional<vlx_solver::LdltFactor> factor_;
  Eigen::MatrixXd rhs_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  double compression = 2.0e6;  // N per girder bar, well below the deck's buckling load
  int repeat = 15;
  bool tendons = false;
  for (int k = 1; k < argc; ++k) {
    auto next = [&] { return k + 1 < argc ? std::atof(argv[++k]) : 0.0; };
    if (!std::strcmp(argv[k], "--compression")) compression = next();
    else if (!std::strcmp(argv[k], "--repeat")) repeat = static_cast<int>(next());
    else if (!std::strcmp(argv[k], "--tendons")) tendons = true;
    else fail(std::string("unknown option ") + argv[k]);
  }
  const Deck d = deck(o);
  const vlx_model::Model& m = d.model;
  const vlx_model::creep::TimeDependentConcrete law{};
  auto ctx = ph::PhasingCtx::make(m, law, 0.0);
  if (!ctx) fail(ctx.error().message());

  // The accumulated state: a compression locked into every girder bar.
  std::set<Id> girders;
  for (const auto& g : d.span_girder_bars) girders.insert(g.begin(), g.end());
  vlx_analysis::statics::CaseResult acc = ctx->zero_increment();
  std::vector<double> axial(m.bars.size(), 0.0);
  for (size_t i = 0; i < m.bars.size(); ++i)
    if (girders.contains(m.bars[i].id)) {
      acc.bar_forces.f_local(i)[0] = compression;  // N = -f_local[0]
      axial[i] = -compression;
    }
  std::set<int64_t> bars, supports;
  for (const auto& b : m.bars) bars.insert(b.id);
  for (const auto& s : m.supports) supports.insert(s.node);
  const std::map<int64_t, vlx_model::Support> no_overrides;
  const std::map<int64_t, int64_t> no_sections;
  const std::map<int64_t, double> no_cables;
  std::vector<ph::LiveTendon> live;
  if (tendons)
    for (Id g : girders) {
      ph::LiveTendon t;
      t.tendon.bar = g;
      t.tendon.force = 0.25 * compression;
      live.push_back(t);
    }
  const ph::ActiveView view{bars, supports, no_overrides, {}, no_sections, no_cables, live};
  std::vector<vlx_model::Load> loads;
  for (Id g : girders) {
    vlx_model::BarUniform w;
    w.bar = g;
    w.wz = -1.0e4;
    loads.push_back(w);
  }

  // Increments and floor measurements alternate, so both see the same
  // machine load; the medians are reported.
  Floor floor(m, axial);
  std::vector<double> totals, floors;
  std::vector<std::vector<double>> passes;
  uint64_t symbolic = 0;
  for (int r = 0; r < repeat; ++r) {
    ph::GnlPassLog log;
    const auto t0 = Clock::now();
    auto inc = ph::solve_increment_gnl(*ctx, view, acc, ph::AnalysisRegime::SecondOrder, loads,
                                         vlx_base::StopCheck::never(), &log);
    totals.push_back(seconds_since(t0));
    if (!inc) fail(inc.error().message());
    if (r > 0 && log.symbolic_analyses != symbolic) fail("symbolic analyses differ between runs");
    symbolic = log.symbolic_analyses;
    passes.resize(std::max(passes.size(), log.pass_seconds.size()));
    for (size_t p = 0; p < log.pass_seconds.size(); ++p) passes[p].push_back(log.pass_seconds[p]);
    floors.push_back(floor.time());
  }
  // The share of an increment the tendons' own forces take: formed alone.
  std::vector<double> own_times;
  if (!live.empty())
    for (int r = 0; r < repeat; ++r) {
      const auto t0 = Clock::now();
      auto own = ph::tendon_own_end_forces(m, ctx->index(), live);
      own_times.push_back(seconds_since(t0));
      if (!own) fail(own.error().message());
    }
  const double fl = median(floors);
  std::printf("second-order increment on %zu bars (%zu live tendons), median of %d runs: %.4f s in all, %zu passes, "
              "%llu symbolic analysis(es) per increment\n",
              m.bars.size(), live.size(), repeat, median(totals), passes.size(),
              static_cast<unsigned long long>(symbolic));
  std::printf("floor (one LDLT refactorisation + solve of the same pattern): %.4f s\n", fl);
  if (!own_times.empty())
    std::printf("the tendons' own end forces, formed once per increment: %.5f s\n", median(own_times));
  for (size_t p = 0; p < passes.size(); ++p)
    std::printf("  pass %zu: %.4f s = %.2fx floor%s\n", p + 1, median(passes[p]), median(passes[p]) / fl,
                p == 0 ? " (includes the symbolic analysis and first factorisation)" : "");
  return 0;
}
