// The strict path of a legacy deck at scale: a square grillage (option GRILL,
// 3 DOFs per node) of more than 100,000 free DOFs with 10 load cases, run
// (1) up to its load cases (interpretation), (2) with EXEC CHARG, and (3) with
// EXEC CHARG and one RESU CHARG 1 block (NOEUD TOUT, APPUI TOUT LOC, BARRE
// TOUT CONTRG).  The floor of EXEC CHARG is solve_static of the built model;
// rendering is reported in MB/s of listing at two sizes.  Prints figures
// (best of two); not a test.
//
// Targets: EXEC CHARG within 1.1x of the floor; rendering >= 50 MB/s and
// linear in rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/static_pipeline.hpp"
#include "rk5/driver.hpp"

namespace {

template <class F>
double best_of_two(F f) {
  double best = 1e300;
  for (int k = 0; k < 2; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Node (r, c) has id r*m + c + 1 at (c, r); the first and last rows carry
// DZ supports, every fifth of them turned by 0.3 rad.
std::string grillage(int m) {
  std::string s = "OPTION GRILL\n";
  for (int r = 0; r < m; ++r)
    s += "GENER " + std::to_string(m) + " NOEUD ID " + std::to_string(r * m + 1) + " X 0 1 Y " + std::to_string(r) + "\n";
  long bar = 1;
  for (int r = 0; r < m; ++r, bar += m - 1)
    s += "GENER " + std::to_string(m - 1) + " BARRE ID " + std::to_string(bar) + " DE " + std::to_string(r * m + 1) +
         " 1 A " + std::to_string(r * m + 2) + " 1\n";
  for (int r = 0; r + 1 < m; ++r, bar += m)
    s += "GENER " + std::to_string(m) + " BARRE ID " + std::to_string(bar) + " DE " + std::to_string(r * m + 1) +
         " 1 A " + std::to_string((r + 1) * m + 1) + " 1\n";
  s += "CARA TOUT SX 0.5 IY 2E-3 IX 1E-3 VY 0.3 WY 0.3 VZ 0.5 WZ 0.5\nCONS TOUT E 3.5E10 NU 0.2 RO 25\n";
  for (int c = 1; c <= m; ++c)
    for (long n : {long(c), long(m) * (m - 1) + c})
      s += "APPUI " + std::to_string(n) + " DZ" + (c % 5 == 0 ? " ROT 0.3" : "") + "\n";
  s += "CHARG 1\nPOIDS\nFIN\n";
  for (int k = 2; k <= 10; ++k)
    s += "CHARG " + std::to_string(k) + "\nNOEUD TOUT FZ -" + std::to_string(k) + "\nBARRE TOUT UNI FZ -1\nFIN\n";
  return s;
}

const char* kResu = "RESU CHARG 1\nNOEUD TOUT\nAPPUI TOUT LOC\nBARRE TOUT CONTRG\nFIN\n";

vlx_rk5::Deck run(const std::string& text) {
  vlx_rk5::Rk5Par par;
  par.option = "grill";
  auto r = vlx_rk5::run_rk5_str_inner(text, ".", par, false);
  if (!r.ok()) {
    std::fprintf(stderr, "deck failed: %s\n", r.error().text().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

}  // namespace

int main() {
  std::printf("%7s %8s %10s %9s %9s %9s %9s %8s %9s %9s\n", "m", "free DOF", "interp s", "floor s", "EXEC s",
              "EXEC/flr", "render s", "rows", "MB", "MB/s");
  for (int m : {130, 190}) {
    const std::string deck = grillage(m);
    vlx_rk5::Deck built;
    const double t_interp = best_of_two([&] { built = run(deck); });
    const size_t free_dofs = 3 * built.model.nodes.size() - 2 * static_cast<size_t>(m);
    vlx_model::Model mass = built.model;
    for (auto& mat : mass.materials)
      if (mat.rho) *mat.rho /= mat.g_dyn;
    const double t_floor = best_of_two([&] {
      auto r = vlx_analysis::solve_static(mass);
      if (!r.ok()) std::exit(1);
    });
    const double t_exec = best_of_two([&] { run(deck + "EXEC CHARG\n"); }) - t_interp;
    vlx_rk5::Deck listed;
    const double t_render = best_of_two([&] { listed = run(deck + "EXEC CHARG\n" + kResu); }) - t_interp - t_exec;
    const double mb = listed.listing.size() / 1048576.0;
    const size_t rows = static_cast<size_t>(std::count(listed.listing.begin(), listed.listing.end(), '\n'));
    std::printf("%7d %8zu %10.3f %9.3f %9.3f %8.2fx %9.3f %8zu %9.2f %9.1f\n", m, free_dofs, t_interp, t_floor, t_exec,
                t_exec / t_floor, t_render, rows, mb, mb / t_render);
  }
  return 0;
}
