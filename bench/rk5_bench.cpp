// Legacy-deck reading speed on one deck file: a plain read of the file (the
// floor), lexing, and the whole run of the strict pipeline, best of three
// each.  Prints one JSON line of seconds; bench/rk5_bench.py generates the
// decks and compares with Python's tokenizer.  Not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "rk5/driver.hpp"
#include "rk5/lexer.hpp"
#include "rk5_bench_common.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rk5_bench DECK\n");
    return 2;
  }
  const std::string path = argv[1];
  std::string text;
  const double read = best_of_three([&] {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  });
  size_t tokens = 0;
  const double lexing = best_of_three([&] {
    auto r = vlx_rk5::lex(text);
    if (!r.ok()) {
      std::fprintf(stderr, "lex failed: %s\n", r.error().message().c_str());
      std::exit(1);
    }
    tokens = r->tokens.size();
  });
  vlx_rk5::Rk5Par par;
  par.option = "plane";
  size_t listing = 0;
  const double run = best_of_three([&] {
    auto r = vlx_rk5::run_rk5_str_inner(text, ".", par, false);
    if (!r.ok()) {
      std::fprintf(stderr, "run failed: %s\n", r.error().text().c_str());
      std::exit(1);
    }
    listing = r->listing.size();
  });
  std::printf("{\"bytes\": %zu, \"tokens\": %zu, \"listing\": %zu, \"read\": %.6f, \"lex\": %.6f, \"run\": %.6f}\n",
              text.size(), tokens, listing, read, lexing, run);
  return 0;
}
