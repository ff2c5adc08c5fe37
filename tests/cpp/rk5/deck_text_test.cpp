// Deck text limits: the expanded text of one run is capped however the
// includes repeat, and the error names the file whose text crosses the cap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rk5/driver.hpp"

namespace {

using namespace vlx_rk5;
namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("vlx_rk5_text_" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
  }
};

TEST(DeckText, RepeatedIncludesStopAtTheExpandedTextCap) {
  TempDir dir;
  // 8 MiB of comment lines, doubled by each level: level 6 would expand to 512 MiB.
  std::string line = "# " + std::string(125, 'x') + "\n";
  std::string big;
  while (big.size() < (size_t{8} << 20)) big += line;
  dir.write("l0.rk5", big);
  for (int k = 1; k <= 6; ++k) {
    const std::string inner = "LIRE 'l" + std::to_string(k - 1) + ".rk5'\n";
    dir.write("l" + std::to_string(k) + ".rk5", inner + inner);
  }
  Rk5Par par;
  par.option = "plane";
  auto r = run_rk5_str_inner("LIRE 'l6.rk5'\n", dir.path.string(), par, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "i/o error on " + (dir.path / "l0.rk5").string() +
                                  ": deck text exceeds 268435456 bytes after LIRE expansion");
  // Repeated includes within the cap pass.
  auto two = run_rk5_str_inner("LIRE 'l1.rk5'\nEC 1\n", dir.path.string(), par, true);
  ASSERT_TRUE(two.ok()) << two.error().text();
  EXPECT_EQ(two->listing, "1.000000e0\n");
}

TEST(DeckText, LexedTextKeepsLineNumbersOfTheExpandedDeck) {
  TempDir dir;
  dir.write("a.rk5", "EC 1\n\n\n");
  Rk5Par par;
  par.option = "grill";
  auto r = run_rk5_str_inner("LIRE 'a.rk5'\nLIRE 'a.rk5'\nX = é", dir.path.string(), par, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "parse error: line 7: unexpected character `é`");
  auto ok = run_rk5_str_inner("", ".", par, false);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->model.option, vlx_model::AnalysisOption::Grill);
}

}  // namespace
