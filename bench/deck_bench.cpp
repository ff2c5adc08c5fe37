// Timing of reading and lowering a YAML model deck (the deck text already in
// memory): best of a few runs, in MB/s of deck text.  Not a test: the figures
// depend on the machine.  bench/deck_bench.py writes the decks and compares
// with PyYAML's C loader on the same text.
//
// Usage: deck_bench FILE [--reps N]   (prints one JSON line)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/deck_records.hpp"
#include "io/text_file.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: deck_bench FILE [--reps N]\n");
    return 2;
  }
  int reps = 5;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);
  auto text = vlx_io::read_text_file(argv[1]);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().message().c_str());
    return 1;
  }
  double best = 1e300;
  size_t bars = 0;
  for (int r = 0; r < reps; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto deck = vlx_io::ModelDto::deserialize(*text);
    if (!deck) {
      std::fprintf(stderr, "%s\n", deck.error().message().c_str());
      return 1;
    }
    auto model = vlx_io::ModelDto::lower(std::move(deck).value());
    if (!model) {
      std::fprintf(stderr, "%s\n", model.error().message().c_str());
      return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
    bars = model->bars.size();
  }
  const double mb = static_cast<double>(text->size()) / 1e6;
  std::printf("{\"bytes\": %zu, \"bars\": %zu, \"seconds\": %.6f, \"mb_per_s\": %.2f}\n", text->size(), bars, best,
              mb / best);
  return 0;
}
