// Model building from legacy decks: a square grillage of n nodes and about 2n
// bars (n = 10^4, 10^5, 10^6), written once with GENER rows and once as
// NOEUD / BARRE lines, followed by CARA TOUT, CONS TOUT, APPUI rows and one
// CHARG with NOEUD TOUT and BARRE TOUT UNI.  The same records appended to a
// Model directly in C++ are the floor.  Prints times, MB/s of the line decks
// and ratios (best of three).  Not a test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "model/model.hpp"
#include "rk5/driver.hpp"
#include "rk5_bench_common.hpp"

namespace {

using namespace vlx_model;

// The APPUI rows name ids 1 to m, which are the nodes of the first grid row (y = 0), so one edge
// carries all the supports. The values here must stay equal to those in direct(), or the floor no
// longer builds the same records.
std::string tail_text(int m) {
  std::string s = "CARA TOUT SX 0.5 IY 2E-3 IX 1E-3\nCONS TOUT E 3.5E10 NU 0.2\n";
  for (int c = 1; c <= m; ++c) s += "APPUI " + std::to_string(c) + " DZ RX RY\n";
  s += "CHARG 1 'dead'\nNOEUD TOUT FZ -1\nBARRE TOUT UNI FZ -2\nFIN\n";
  return s;
}

std::string gener_deck(int m) { return gener_grid(m) + tail_text(m); }

// Follows the numbering of gener_grid: nodes row by row, then bars along x, then bars along y. For
// m = 100 that gives 10,000 nodes and 2 * 100 * 99 = 19,800 bars.
std::string line_deck(int m) {
  std::string s = "NOEUD\n";
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < m; ++c) s += std::to_string(r * m + c + 1) + " " + std::to_string(c) + " " + std::to_string(r) + "\n";
  s += "BARRE\n";
  long bar = 1;
  for (int r = 0; r < m; ++r)
    for (int c = 0; c + 1 < m; ++c)
      s += std::to_string(bar++) + " " + std::to_string(r * m + c + 1) + " " + std::to_string(r * m + c + 2) + "\n";
  // The bar counter carries on from the x bars: for m = 100 those take ids 1 to 9900, so the first
  // y bar is 9901, from node 1 to node 101.
  for (int r = 0; r + 1 < m; ++r)
    for (int c = 0; c < m; ++c)
      s += std::to_string(bar++) + " " + std::to_string(r * m + c + 1) + " " + std::to_string((r + 1) * m + c + 1) + "\n";
  return s + tail_text(m);
}

Model direct(int m) {
  Model model;
  model.option = AnalysisOption::Grill;
  model.nodes.reserve(static_cast<size_t>(m) * m);
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < m; ++c) model.nodes.push_back(Node{r * m + c + 1, Vec3{double(c), double(r), 0.0}});
  long bar = 1;
  // Ids come from the order of the calls, so the two loops below must run in the order the decks
  // use.
  auto add_bar = [&](long n1, long n2) {
    Bar b;
    b.id = bar++, b.n1 = n1, b.n2 = n2, b.section = 1, b.material = 1;
    model.bars.push_back(std::move(b));
  };
  for (int r = 0; r < m; ++r)
    for (int c = 0; c + 1 < m; ++c) add_bar(r * m + c + 1, r * m + c + 2);
  for (int r = 0; r + 1 < m; ++r)
    for (int c = 0; c < m; ++c) add_bar(r * m + c + 1, (r + 1) * m + c + 1);
  Props p;
  p.sx = 0.5, p.iy = 2e-3, p.iz = 2e-3, p.ix = 1e-3;
  model.sections.push_back(Section{1, std::nullopt, SectionConstant{p}});
  Material mat;
  mat.id = 1, mat.e = 3.5e10, mat.nu = 0.2;
  model.materials.push_back(mat);
  for (int c = 1; c <= m; ++c) {
    Support s;
    // Indices 2, 3 and 4 stand for the DZ, RX and RY of the APPUI rows.
    s.node = c, s.blocked = {false, false, true, true, true, false}, s.kind = SupportRigid{};
    model.supports.push_back(s);
  }
  LoadCase lc;
  lc.id = 1, lc.name = "dead";
  // NOEUD TOUT and BARRE TOUT are written out here as one record per node and per bar: at m =
  // 1000, 1,000,000 nodal and 1,998,000 bar loads.
  for (const auto& n : model.nodes) lc.loads.push_back(NodalForce{n.id, 0, 0, -1, 0, 0, 0});
  for (const auto& b : model.bars) lc.loads.push_back(BarUniform{b.id, 0, 0, -2, LoadFrame::Global});
  model.load_cases.push_back(std::move(lc));
  return model;
}

size_t run_deck(const std::string& text) {
  vlx_rk5::Rk5Par par;
  // The decks carry no OPTION line, so the option is passed in here; it matches the Grill of
  // direct().
  par.option = "grill";
  auto r = vlx_rk5::run_rk5_str_inner(text, ".", par, false);
  if (!r.ok()) {
    std::fprintf(stderr, "deck failed: %s\n", r.error().text().c_str());
    std::exit(1);
  }
  return r->model.bars.size();
}

}  // namespace

int main() {
  std::printf("%9s %9s %10s %10s %10s %12s %10s %10s\n", "nodes", "bars", "floor s", "GENER s", "lines s", "lines MB/s",
              "GENER/flr", "lines/flr");
  // Whole-deck seconds of the line deck at m = 316 and m = 1000, not divided by the node count.
  double per_node[2] = {0, 0};
  for (int m : {100, 316, 1000}) {
    // Both texts are built before the timers start, so string building is not counted.
    const std::string g = gener_deck(m), l = line_deck(m);
    size_t bars = 0;
    const double floor = best_of_three([&] { bars = direct(m).bars.size(); });
    const double tg = best_of_three([&] { run_deck(g); });
    const double tl = best_of_three([&] { run_deck(l); });
    std::printf("%9d %9zu %10.4f %10.4f %10.4f %12.1f %9.2fx %9.2fx\n", m * m, bars, floor, tg, tl,
                l.size() / 1048576.0 / tl, tg / floor, tl / floor);
    if (m == 316) per_node[0] = tl;
    if (m == 1000) per_node[1] = tl;
  }
  // 316 * 316 is 99,856 nodes, so the size ratio prints as 10.0x; a time ratio near it means the
  // reading time grows linearly.
  std::printf("line deck, 10^6 against 10^5 nodes: %.1fx (the deck is %.1fx larger)\n", per_node[1] / per_node[0],
              1e6 / (316.0 * 316.0));
  return 0;
}
