// The damping-ratio and integration-scheme readers of the dynamics block
// lines, over one lexed line each.
#include <gtest/gtest.h>

#include <string>

#include "rk5/builder.hpp"
#include "rk5/dynamics_readers.hpp"
#include "rk5/lexer.hpp"

namespace {

using namespace vlx_rk5;

// The view from toks() points into `lexed`, at its tokens and its pool, so a Line has to outlive
// each view taken from it.
struct Line {
  Lexed lexed;
  Toks toks() const {
    // Trailing separators are cut so that a reader meets the end of the command right after its
    // last word; the `n > 0` test stops the count at zero when the line holds nothing else.
    size_t n = lexed.tokens.size();
    while (n > 0 && lexed.tokens[n - 1].kind == Tok::Sep) --n;
    return Toks(lexed.tokens.data(), n, &lexed.pool);
  }
};

// A lexing failure is recorded without stopping the helper, and the value is moved out regardless,
// so the texts in the tables have to lex.
Line lex_line(const std::string& text) {
  auto r = lex(text);
  EXPECT_TRUE(r.ok());
  return Line{std::move(r).value()};
}

// XI = 0.025 gives the expression rows their numbers: 2*XI is the ratio 0.05 and 4*XI is the alpha
// 0.1.
Builder make_builder() {
  Env env;
  EXPECT_TRUE(env.set_scalar("XI", 0.025).ok());
  return Builder(std::move(env), true);
}

TEST(DynamicsReaders, KsiValueOrError) {
  const Builder b = make_builder();
  struct Case {
    const char* line;
    double value;      // when `error` is empty
    const char* error;
  };
  const Case cases[] = {
      {"AMORTISSEMENT 3 KSI 0.05", 0.05, ""},
      {"ksi 2*XI", 0.05, ""},
      {"MODAL Ksi 0.02 KSI 0.1", 0.02, ""},    // the first KSI wins
      {"KSI 0.03 POND 2", 0.03, ""},           // the value ends at the blank
      {"MODAL 0.05", 0, "malformed amortissement: expected KSI <value>"},
      {"'KSI' 0.05", 0, "malformed amortissement: expected KSI <value>"},  // a text is not the word
      {"KSI", 0, "malformed value: expected a numeric value but the command ended early"},
      {"KSI UNDEF", 0, "undefined variable `UNDEF`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The line is a named local because the tokens passed on the next line point into it; a
    // temporary would be gone once the view had been built.
    const Line line = lex_line(c.line);
    auto r = find_ksi(b, line.toks());
    if (*c.error == 0) {
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_DOUBLE_EQ(*r, c.value);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

// The number is rounded before its range is checked, so 2.4 selects scheme 2, and the message
// quotes the rounded number: 0.4 is reported as 0 and -1.5 as -2.
TEST(DynamicsReaders, IntegrationSchemeByRoundedNumber) {
  const Builder b = make_builder();
  using K = IntegScheme::Kind;
  struct Case {
    const char* line;
    K kind;
    double alpha;
    const char* error;
  };
  const Case cases[] = {
      {"METHODE 1", K::Method1, 0, ""},
      {"methode 2.4", K::Method2, 0, ""},
      {"METHODE 2.5", K::Method3, 0, ""},            // half away from zero
      {"METHODE 3 ALPHA -0.1", K::Method3, -0.1, ""},
      {"METHODE 3 alpha 4*XI", K::Method3, 0.1, ""},
      {"METHODE 3 PAS 0.01", K::Method3, 0, ""},      // ALPHA must follow the value
      {"METHODE 1 ALPHA 0.3", K::Method1, 0, ""},     // only scheme 3 has an alpha
      {"METHODE 4", K::Method1, 0, "malformed accelerogramme: METHODE must be 1/2/3, got 4"},
      {"METHODE 0.4", K::Method1, 0, "malformed accelerogramme: METHODE must be 1/2/3, got 0"},
      {"METHODE -1.5", K::Method1, 0, "malformed accelerogramme: METHODE must be 1/2/3, got -2"},
      {"METHODE 3 ALPHA", K::Method1, 0, "malformed value: expected a numeric value but the command ended early"},
      {"METHODE", K::Method1, 0, "malformed value: expected a numeric value but the command ended early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Line line = lex_line(c.line);
    auto r = parse_integ_scheme(b, line.toks());
    if (*c.error == 0) {
      ASSERT_TRUE(r.ok()) << r.error().text();
      EXPECT_EQ(r->kind, c.kind);
      EXPECT_DOUBLE_EQ(r->alpha, c.alpha);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
}

}  // namespace
