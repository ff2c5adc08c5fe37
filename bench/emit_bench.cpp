// Script writing of converted decks: deck_to_python on generated decks of
// n = 10^4, 10^5 and 3*10^5 bars (a node per bar end, a uniform load per bar,
// a support every 50 nodes, a 10-bar tendon every 1000 bars).  Prints one
// JSON line per size (seconds, best of three, and script bytes) for
// bench/emit_bench.py, which times a Python f-string loop writing the same
// lines.  Not a test.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rk5/emit_script.hpp"
#include "rk5_bench_common.hpp"

namespace {

using namespace vlx_model;

vlx_rk5::Deck make_deck(size_t n) {
  vlx_rk5::Deck d;
  Model& m = d.model;
  m.option = AnalysisOption::Spatiale;
  Material mat;
  mat.id = 1, mat.e = 3.5e10, mat.nu = 0.2, mat.rho = 25;
  m.materials.push_back(mat);
  for (int64_t s = 1; s <= 3; ++s) {
    Props p;
    p.sx = 0.5 * double(s), p.ix = 0.01, p.iy = 0.02 * double(s), p.iz = 0.03;
    m.sections.push_back({s, std::nullopt, SectionConstant{p}});
  }
  m.nodes.reserve(n + 1);
  for (size_t i = 0; i <= n; ++i)
    m.nodes.push_back({int64_t(i + 1), {double(i) * 1.37, 0.0, double(i % 7) * 0.113}});
  m.bars.reserve(n);
  LoadCase lc{1, "dead", {}};
  lc.loads.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Bar b;
    b.id = int64_t(i + 1), b.n1 = int64_t(i + 1), b.n2 = int64_t(i + 2), b.section = int64_t(1 + i % 3),
    b.material = 1;
    m.bars.push_back(b);
    lc.loads.push_back(BarUniform{b.id, 0, 0, -(10 + double(i % 13) * 0.25), LoadFrame::Global});
  }
  m.load_cases.push_back(std::move(lc));
  for (size_t i = 0; i <= n; i += 50) {
    Support s;
    s.node = int64_t(i + 1), s.blocked = {true, true, true, false, false, false};
    m.supports.push_back(s);
  }
  vlx_rk5::PrecDef p;
  p.id = 1, p.tension = 1395;
  d.precs.push_back(p);
  for (size_t i = 0; i + 10 <= n; i += 1000) {
    vlx_rk5::CableDef c;
    c.id = int64_t(i / 1000 + 1), c.prec = 1;
    for (size_t k = 0; k < 10; ++k) c.bars.push_back(int64_t(i + k + 1));
    const double x0 = double(i) * 1.37, x1 = double(i + 10) * 1.37;
    c.trace = {{x0, 0.2, 0}, {(x0 + x1) / 2, -0.45, 0}, {x1, 0.2, 0}};
    d.cables.push_back(std::move(c));
  }
  return d;
}

}  // namespace

int main() {
  for (size_t n : {size_t{10000}, size_t{100000}, size_t{300000}}) {
    const vlx_rk5::Deck deck = make_deck(n);
    size_t bytes = 0;
    const double best = best_of_three([&] { bytes = vlx_rk5::deck_to_python(deck).size(); });
    std::printf("{\"bars\": %zu, \"seconds\": %.6f, \"bytes\": %zu}\n", n, best, bytes);
    std::fflush(stdout);
  }
  return EXIT_SUCCESS;
}
