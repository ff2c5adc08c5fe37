// Mutated decks (truncations, byte flips, deep nesting, alias bombs) read
// through load_deck_yaml_str: every outcome is a model or a failure of the
// documented kinds, never a crash or a hang (run under the sanitizers in CI).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "io/deck_load.hpp"

namespace {

const std::string kSample =
    "option: plane\n"
    "units: {length: m}\n"
    "materials:\n  - &m {id: 1, E: 2.1e11, nu: 0.3, rho: 7850}\n"
    "sections:\n  - {id: 1, kind: var_lin, props_or: &p {sx: 0.01, iz: 2e-4}, props_ex: *p, axis: z}\n"
    "nodes:\n  - {id: 1, x: 0, y: 0, z: 0}\n  - {id: 2, x: 5.0, y: 0, z: 0}\n"
    "bars:\n  - id: 1\n    n1: 1\n    n2: 2\n    section: 1\n    material: 1\n    releases: [rz_ex]\n"
    "    soil_zones: [[1, 2, 3, 4, 5]]\n"
    "supports:\n  - {node: 1, fixed: [dx, dy, rz]}\n  - {node: 2, elastic_diag: [0, 1e6, 0, 0, 0, 0]}\n"
    "load_cases:\n  - id: 1\n    name: \"dead \\u00e9\"\n    loads:\n"
    "      - &l {type: bar_uniform, bar: 1, fy: -1e3, frame: LOC}\n      - *l\n"
    "      - {type: bar_linear, bar: 1, w1: [0, 1, 0], x2: 0.5}\n"
    "study:\n  - {bar: 1, divisions: 4}\n  - {bar: 1, rel: [0.25, .5]}\n"
    "combinations: []\n";

bool documented(const std::string& m) {
  return m.rfind("YAML parse error: ", 0) == 0 || m.rfind("model error: ", 0) == 0;
}

// The seed must load first: if it failed, each mutation could fail for that same reason and the
// test would say nothing. The generator has a fixed seed, so a failing text comes back on the next
// run.
TEST(DeckMutations, FailOnlyWithDocumentedKinds) {
  ASSERT_TRUE(vlx_io::load_deck_yaml_str(kSample));
  std::mt19937_64 rng(48);
  const std::string alphabet = "{}[]:,-&*!|>'\"#\n\t 0.9ex\xff\xc3";
  // A mutated deck may still be valid, so success passes; only the wording of a failure is
  // checked.
  auto check = [](const std::string& text) {
    auto r = vlx_io::load_deck_yaml_str(text);
    if (!r) { EXPECT_TRUE(documented(r.error().message())) << r.error().message() << "\n--- deck:\n" << text; }
  };
  for (size_t cut = 0; cut <= kSample.size(); cut += 3) check(kSample.substr(0, cut));
  for (int k = 0; k < 1500; ++k) {
    std::string t = kSample;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // Two alphabet bytes, 0xff and 0xc3, can break the UTF-8 encoding. A flip may also write the
    // byte already there.
    for (int f = 0; f < flips; ++f) t[rng() % t.size()] = alphabet[rng() % alphabet.size()];
    check(t);
  }
  std::string deep = kSample;
  // The replaced text holds one opening bracket whose partner stays after `rz`. Hence 5000 opened
  // but 4999 closed: the brackets still balance.
  deep.replace(deep.find("[dx,"), 4, std::string(5000, '[') + "dx," + std::string(4999, ']'));
  check(deep);
  std::string bomb = kSample + "envelopes: &a0 [x, x, x]\n";
  // Each anchor lists the previous one twice, so a short text stands for 3 * 2^k values: 6 for
  // `a1`, about 1.6 billion for `a29`.
  for (int k = 1; k < 30; ++k)
    bomb += "e" + std::to_string(k) + ": &a" + std::to_string(k) + " [*a" + std::to_string(k - 1) + ", *a" +
            std::to_string(k - 1) + "]\n";
  check(bomb);
}

}  // namespace
