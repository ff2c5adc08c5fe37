/*
 * Reads the values on command and block lines and words the refusal when a token does not fit.
 * Both value readers take one expression through the builder and then look at the token right
 * after it, so a leftover is reported instead of dropped. The block variant hands back the next
 * position for its caller to go on from, while the single-value variant demands the end of the
 * line. Refusals inside a block carry its verb and id; the others carry only the command name.
 */
#include "rk5/block_lines.hpp"

#include "rk5/words.hpp"
#include "text/format.hpp"

namespace vlx_rk5 {

BuildError block_error(const BlockName& block, std::string message) {
  return BuildError::malformed(std::string(block.word),
                               vlx_text::format("{} {}: {}", upper_word(block.word), block.id, message));
}

// An index at or past the end is allowed here, so callers can pass the position after the last
// token they read.
std::string token_shown(const Toks& t, size_t i) {
  if (i >= t.size()) return "the end of the line";
  switch (t.kind(i)) {
    case Tok::Ident: return "'" + std::string(t.text(i)) + "'";
    case Tok::QuotedString: return "the text '" + std::string(t.text(i)) + "'";
    case Tok::Number: return vlx_text::format("the value {}", t[i].value);
    case Tok::Comma: return "','";
    case Tok::Minus:
      // A minus touching a number is shown as one negative value: `-5` reads as "the value -5",
      // while `- 5` shows only the sign.
      if (i + 1 < t.size() && t.kind(i + 1) == Tok::Number && !t.blank_before(i + 1))
        return vlx_text::format("the value {}", -t[i + 1].value);
      return "'-'";
    case Tok::Plus: return "'+'";
    default: return "'" + t.debug(i) + "'";
  }
}

BuildResult<std::pair<double, size_t>> block_value(const Builder& b, const Toks& t, size_t pos, const BlockName& block,
                                                   std::string_view keyword) {
  if (pos >= t.size())
    return vlx_base::Err{block_error(block, upper_word(keyword) + " needs a value after it")};
  VLX_TRY(v, b.take_expr(t, pos));
  if (v.second < t.size() && t.kind(v.second) == Tok::Comma) {
    // Only a number touching the comma earns the decimal hint: `1400,5` is shown as `1400,...`
    // with the advice, `1400, 5` just as a comma after the value.
    const bool digits = v.second + 1 < t.size() && t.kind(v.second + 1) == Tok::Number && !t.blank_before(v.second + 1);
    return vlx_base::Err{block_error(
        block, vlx_text::format("{} {}{} -- {}; a block line gives one value per word", upper_word(keyword), v.first,
                                digits ? ",..." : ",",
                                digits ? "a decimal comma: write decimals with a point (1400.5, not 1400,5)"
                                       : "a comma right after the value"))};
  }
  return v;
}

bool misspelt_fin(std::string_view w) {
  if (w == "end" || w == "fini" || w == "fine" || w == "fim" || w == "fn" || w == "fi" || w == "in" || w == "finn" ||
      w == "fni" || w == "ifn" || w == "fiin" || w == "fln" || w == "fon" || w == "fun" || w == "fen")
    return true;
  return false;
}

// `i` must lie inside the line, since its kind is read before any bound is tested.
BuildError unread_token(const Toks& t, size_t i, const BlockName& block, std::string_view reads) {
  if (t.kind(i) == Tok::Ident) {
    const std::string w = lower_word(t.text(i));
    // Only the first word can be a misspelt FIN; the same word further on gets the general message
    // listing what the line reads.
    if (i == 0 && misspelt_fin(w))
      return block_error(block, vlx_text::format("'{}' is no word of a {} block -- a block ends with a line FIN",
                                                 t.text(i), upper_word(block.word)));
    return block_error(block, vlx_text::format("'{}' is no word of a {} line ({}); a block ends with a line FIN",
                                               t.text(i), upper_word(block.word), reads));
  }
  if (t.kind(i) == Tok::Comma)
    return block_error(block, "a comma where a word is expected (a decimal comma? write decimals with a point)");
  return block_error(block, vlx_text::format("{} stands without its word ({})", token_shown(t, i), reads));
}

}  // namespace vlx_rk5

namespace vlx_rk5 {

std::optional<BuildError> comma_after(const Toks& t, size_t pos, std::string_view cmd, std::string_view keyword) {
  if (pos >= t.size() || t.kind(pos) != Tok::Comma) return std::nullopt;
  return BuildError::malformed(std::string(cmd),
                               vlx_text::format("{}: a comma right after its value (a decimal comma? write decimals "
                                                "with a point, 1400.5 not 1400,5)",
                                                upper_word(keyword)));
}

BuildResult<double> sole_value(const Builder& b, const Toks& t, size_t pos, std::string_view cmd,
                               std::string_view keyword) {
  VLX_TRY(v, b.take_expr(t, pos));
  // The comma is tested before the general leftover check, so `1400,5` gets the decimal advice and
  // not the plain "takes one value" text.
  if (auto e = comma_after(t, v.second, cmd, keyword)) return vlx_base::Err{std::move(*e)};
  if (v.second < t.size())
    return vlx_base::Err{BuildError::malformed(
        std::string(cmd), vlx_text::format("{} takes one value, then nothing: {} follows it", upper_word(keyword),
                                           token_shown(t, v.second)))};
  return v.first;
}

}  // namespace vlx_rk5
