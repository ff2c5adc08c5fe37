// The strict path of a legacy deck at scale: a square grillage (option GRILL,
// 3 DOFs per node) of more than 100,000 free DOFs with 10 load cases, run on
// one interpreter in three timed steps: the deck up to its load cases
// (interpretation), EXEC CHARG, and one RESU CHARG 1 block (NOEUD TOUT, APPUI
// TOUT LOC, BARRE TOUT CONTRG: evaluation and rendering).  The floor of EXEC
// CHARG is solve_static of the built model; rendering is reported in MB/s of
// listing at two sizes.  Prints figures (best of three); not a test.
//
// Targets: EXEC CHARG within 1.1x of the floor; rendering >= 50 MB/s and
// linear in rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "analysis/statics/static_pipeline.hpp"
#include "rk5/builder.hpp"
#include "rk5/lexer.hpp"
#include "rk5_bench_common.hpp"

namespace {

// Node (r, c) has id r*m + c + 1 at (c, r); the first and last rows carry
// DZ supports, every fifth of them turned by 0.3 rad.
std::string grillage(int m) {
  std::string s = "OPTION GRILL\n" + gener_grid(m);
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

// Statements run on one interpreter, so each step is timed alone.
struct Session {
  vlx_rk5::Builder b{vlx_rk5::Env{}, false};
  std::deque<vlx_rk5::Lexed> texts;  // the tokens each step ran on
  double step(const std::string& text) {
    auto lx = vlx_rk5::lex(text);
    if (!lx.ok()) std::exit(1);
    texts.push_back(std::move(lx).value());
    const vlx_rk5::Lexed& t = texts.back();
    const auto t0 = std::chrono::steady_clock::now();
    auto r = b.exec(vlx_rk5::Toks(t.tokens.data(), t.tokens.size(), &t.pool));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok()) {
      std::fprintf(stderr, "deck failed: %s\n", r.error().text().c_str());
      std::exit(1);
    }
    return s;
  }
};

}  // namespace

int main() {
  std::printf("%5s %8s %9s %9s %9s %9s %9s %8s %8s %8s\n", "m", "free DOF", "interp s", "floor s", "EXEC s",
              "EXEC/flr", "render s", "rows", "MB", "MB/s");
  for (int m : {130, 190}) {
    const std::string deck = grillage(m);
    double t_interp = 1e300, t_exec = 1e300, t_floor = 1e300, t_render = 1e300;
    size_t free_dofs = 0, rows = 0, bytes = 0;
    for (int rep = 0; rep < 3; ++rep) {
      Session s;
      t_interp = std::min(t_interp, s.step(deck));
      free_dofs = 3 * s.b.model.nodes.size() - 2 * static_cast<size_t>(m);
      vlx_model::Model mass = s.b.model;
      for (auto& mat : mass.materials)
        if (mat.rho) *mat.rho /= mat.g_dyn;
      const auto t0 = std::chrono::steady_clock::now();
      if (!vlx_analysis::statics::solve_static(mass).ok()) std::exit(1);
      t_floor = std::min(t_floor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      t_exec = std::min(t_exec, s.step("EXEC CHARG\n"));
      t_render = std::min(t_render, s.step(kResu));
      bytes = s.b.listing.size();
      rows = static_cast<size_t>(std::count(s.b.listing.begin(), s.b.listing.end(), '\n'));
    }
    const double mb = bytes / 1048576.0;
    std::printf("%5d %8zu %9.3f %9.3f %9.3f %8.2fx %9.3f %8zu %8.2f %8.1f\n", m, free_dofs, t_interp, t_floor,
                t_exec, t_exec / t_floor, t_render, rows, mb, mb / t_render);
  }
  return 0;
}
