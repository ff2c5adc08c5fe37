// The RK5 lexer: one length pass, then one token pass byte by byte.
// Numbers are read whole and rounded as a correctly rounding decimal reader
// does (overflow to infinity, underflow to zero, subnormals kept).
#include "rk5/lexer.hpp"

#include <charconv>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <locale.h>

#include "model/printed.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;

// Plain ASCII ranges, independent of the locale. Bytes of accented letters match neither test and
// end as UnexpectedChar outside quotes and comments.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads a decimal literal (digits, optional fraction, optional exponent),
// rounded to nearest; false when the whole text does not read.
bool read_decimal(const char* b, const char* e, double& out) {
  auto r = std::from_chars(b, e, out, std::chars_format::general);
  // from_chars stops where the number stops making sense: 1.2.3 reads as 1.2 with .3 left over, so
  // it is refused.
  if (r.ptr != e) return false;
  if (r.ec == std::errc()) return true;
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range for from_chars: overflow, underflow or a subnormal.  The C
  // reader in the "C" locale rounds these the same way as every other value.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const std::string whole(b, e);  // the C reader needs a terminated text
  // 1E400 becomes infinity and still makes a Number token. take_expr refuses it later if the value
  // of its expression is not finite.
  out = strtod_l(whole.c_str(), nullptr, c_locale);
  return true;
}

}  // namespace

std::string LexError::message() const {
  switch (kind) {
    case Kind::LineTooLong:
      return vlx_text::format("source line {} is {} characters (rk5.par limit {})", line, chars, kLexMaxLine);
    case Kind::UnterminatedString:
      if (left_open == 0) return "unterminated quoted string (missing closing `'`)";
      return vlx_text::format(
          "unterminated quoted string (missing closing `'`): the quotes from this line on pair up over several "
          "lines (a quoted text may run over lines) and leave the quote opened on line {} without its closing one",
          left_open);
    case Kind::UnexpectedChar: return "unexpected character `" + text + "`";
    case Kind::MalformedNumber: return "malformed number `" + text + "`";
  }
  return {};
}

std::pair<size_t, size_t> first_long_line(std::string_view text, size_t limit) {
  size_t line = 1, start = 0;
  while (true) {
    // After a final newline, start equals the text size. The search is then skipped and the last,
    // empty line ends the loop.
    const void* nl = start < text.size() ? std::memchr(text.data() + start, '\n', text.size() - start) : nullptr;
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    // A line of at most `limit` bytes has at most `limit` characters.
    if (end - start > limit) {
      size_t stop = end;
      while (stop > start && text[stop - 1] == '\r') --stop;
      size_t count = 0;
      // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), hence characters: 100
      // two-byte letters are 200 bytes but count as 100 and pass a limit of 128.
      for (size_t i = start; i < stop; ++i) count += (static_cast<unsigned char>(text[i]) & 0xc0) != 0x80;
      if (count > limit) return {line, count};
    }
    if (!nl) return {0, 0};
    start = end + 1, ++line;
  }
}

vlx_base::Result<Lexed, LexError> lex(std::string_view text) { return lex_owned(std::string(text)); }

vlx_base::Result<Lexed, LexError> lex_owned(std::string&& owned) {
  // The length pass covers the whole text first, so a long line near the end is reported ahead of
  // a bad token near the start.
  if (auto [line, count] = first_long_line(owned, kLexMaxLine); line != 0) {
    LexError e{LexError::Kind::LineTooLong};
    e.line = line, e.chars = count;
    return Err{e};
  }
  Lexed out;
  // The views taken below point into the pool, so it must not change until the last token is read.
  out.pool = std::move(owned);
  const std::string_view text = out.pool;
  std::string unescaped;  // texts of quoted strings with a doubled quote, appended to the pool at the end
  // At most one token per two bytes in practice; reserving does not touch the pages.
  const size_t guess = text.size() / 2 + 16;
  out.tokens.reserve(guess);
  const size_t n = text.size();
  const char* const p = text.data();
  uint32_t line = 1;
  size_t prev_end = 0;
  std::string literal;
  bool first = true;
  auto emit = [&](Token& t, size_t s, size_t e) __attribute__((always_inline)) {
    // A newline is a token of its own, so it leaves no gap before the next one. In "3 -2" the
    // minus has a blank before it and the 2 has not, which is how take_expr tells two values from
    // a subtraction.
    t.blank = !first && prev_end < s;
    t.line = line;
    out.tokens.push_back(t);
    first = false;
    prev_end = e;
  };
  auto push = [&](Tok k, size_t s, size_t e) {
    Token t;
    t.kind = k;
    emit(t, s, e);
  };
  // The run of quoted texts over several lines, each opening on the line
  // where the one before closed: where a quote left open started pairing
  // wrongly with the quotes after it.
  size_t run_offset = 0;
  // Lines count from 1, so 0 means that no run has been seen.
  uint32_t run_first = 0, run_last = 0;
  size_t i = 0;
  while (i < n) {
    const char c = p[i];
    switch (c) {
      case '\t':
      case '\r':
      case ' ': ++i; continue;
      case '\n':
        // The separator is pushed before the line count moves on, so it belongs to the line it
        // ends.
        push(Tok::Sep, i, i + 1), ++i, ++line;
        continue;
      case ';': push(Tok::Sep, i, i + 1), ++i; continue;
      case '#': {
        const void* nl = std::memchr(p + i, '\n', n - i);
        // Stops at the newline without consuming it, so a commented line still ends with a
        // separator. Quotes inside a comment are not seen.
        i = nl ? static_cast<size_t>(static_cast<const char*>(nl) - p) : n;
        continue;
      }
      case '\'': {
        const size_t s = i;
        const uint32_t first_line = line;
        size_t j = i + 1;
        bool doubled = false, closed = false;
        while (j < n) {
          if (p[j] == '\'') {
            // A doubled quote stands for one quote within the text and does not close it.
            if (j + 1 < n && p[j + 1] == '\'') {
              doubled = true, j += 2;
              continue;
            }
            closed = true;
            break;
          }
          line += p[j] == '\n';
          ++j;
        }
        if (!closed) {
          LexError e{LexError::Kind::UnterminatedString};
          e.offset = s, e.line = first_line;
          if (run_first != 0 && run_last == first_line) e.offset = run_offset, e.line = run_first, e.left_open = first_line;
          return Err{e};
        }
        if (line != first_line) {
          // A text over several lines extends the run only if it opens on the line where the last
          // such text closed. Otherwise a new run starts here.
          if (run_first == 0 || run_last != first_line) run_first = first_line, run_offset = s;
          run_last = line;
        }
        Token t;
        t.kind = Tok::QuotedString;
        if (!doubled) {
          // Without a doubled quote the text is a slice of the source between the quotes: for
          // 'abc' at offset 10, off is 11 and len is 3.
          t.text.off = static_cast<uint32_t>(s + 1);
          t.text.len = static_cast<uint32_t>(j - s - 1);
        } else {
          const size_t from = unescaped.size();
          for (size_t k = s + 1; k < j; ++k) {
            unescaped += p[k];
            // Keeps the first quote of each pair and skips the second, so 'it''s' is stored as
            // it's.
            if (p[k] == '\'') ++k;
          }
          // These texts will follow the n source bytes, hence the shift by n. The slice becomes
          // valid once the pool is extended at the end.
          t.text.off = static_cast<uint32_t>(n + from);
          t.text.len = static_cast<uint32_t>(unescaped.size() - from);
        }
        const uint32_t end_line = line;
        // emit stamps the current line, but the token must carry the line it opened on, so the
        // count is set back for the call and then restored.
        line = first_line;
        emit(t, s, j + 1);
        line = end_line;
        i = j + 1;
        continue;
      }
      case '(': push(Tok::LParen, i, i + 1), ++i; continue;
      case ')': push(Tok::RParen, i, i + 1), ++i; continue;
      case ',': push(Tok::Comma, i, i + 1), ++i; continue;
      case '+': push(Tok::Plus, i, i + 1), ++i; continue;
      case '-': push(Tok::Minus, i, i + 1), ++i; continue;
      case '/': push(Tok::Slash, i, i + 1), ++i; continue;
      case '*':
        // Two-character operators are tried before their first character alone, here and below.
        // Otherwise ** would come out as two stars.
        if (i + 1 < n && p[i + 1] == '*') push(Tok::Power, i, i + 2), i += 2;
        else push(Tok::Star, i, i + 1), ++i;
        continue;
      case '=':
        // = and == give the same token, so later stages cannot tell them apart.
        if (i + 1 < n && p[i + 1] == '=') push(Tok::Eq, i, i + 2), i += 2;
        else push(Tok::Eq, i, i + 1), ++i;
        continue;
      case '<':
        if (i + 1 < n && p[i + 1] == '>') push(Tok::Ne, i, i + 2), i += 2;
        else if (i + 1 < n && p[i + 1] == '=') push(Tok::Le, i, i + 2), i += 2;
        else if (i + 1 < n && p[i + 1] == '<') push(Tok::BlockOpen, i, i + 2), i += 2;
        else push(Tok::Lt, i, i + 1), ++i;
        continue;
      case '>':
        if (i + 1 < n && p[i + 1] == '=') push(Tok::Ge, i, i + 2), i += 2;
        else if (i + 1 < n && p[i + 1] == '>') push(Tok::BlockClose, i, i + 2), i += 2;
        else push(Tok::Gt, i, i + 1), ++i;
        continue;
      default: break;
    }
    // A $ is accepted only as the first character, so $a$b gives two identifiers with no blank
    // between them.
    if (is_alpha(c) || c == '_' || c == '$') {
      const size_t s = i++;
      while (i < n && (is_alpha(p[i]) || is_digit(p[i]) || p[i] == '_')) ++i;
      Token t;
      t.kind = Tok::Ident;
      t.text.off = static_cast<uint32_t>(s);
      t.text.len = static_cast<uint32_t>(i - s);
      emit(t, s, i);
      continue;
    }
    // A dot starts a number only when a digit follows; a lone dot is an unexpected character.
    if (is_digit(c) || (c == '.' && i + 1 < n && is_digit(p[i + 1]))) {
      const size_t s = i;
      bool integer = true, d_exponent = false;
      while (i < n) {
        const char d = p[i];
        if (is_digit(d)) {
          ++i;
        } else if (d == '.') {
          // Further dots are taken too, so that 1.2.3 is reported whole as one malformed number.
          integer = false, ++i;
        } else if (d == 'e' || d == 'E' || d == 'd' || d == 'D') {
          // The letter belongs to the number only if a digit, or a sign and a digit, follows. 3E-4
          // is one number, while 2DX is the number 2 and the identifier DX.
          if (i + 1 < n && is_digit(p[i + 1])) {
            integer = false, d_exponent |= d == 'd' || d == 'D', i += 2;
          } else if (i + 2 < n && (p[i + 1] == '+' || p[i + 1] == '-') && is_digit(p[i + 2])) {
            integer = false, d_exponent |= d == 'd' || d == 'D', i += 3;
          } else {
            break;
          }
        } else {
          break;
        }
      }
      double v = 0;
      bool ok;
      if (integer && i - s <= 15) {
        // Up to 15 digits: exact in a double, no decimal reader needed.
        uint64_t u = 0;
        for (size_t k = s; k < i; ++k) u = u * 10 + static_cast<uint64_t>(p[k] - '0');
        v = static_cast<double>(u);
        ok = true;
      } else if (d_exponent) {
        // The exponent letter is changed in a copy, as the decimal reader knows e but not d: 1.5D3
        // is read as 1.5e3. The pool keeps its spelling.
        literal.assign(p + s, i - s);
        for (char& ch : literal)
          if (ch == 'd' || ch == 'D') ch = 'e';
        ok = read_decimal(literal.data(), literal.data() + literal.size(), v);
      } else {
        ok = read_decimal(p + s, p + i, v);
      }
      if (!ok) {
        LexError e{LexError::Kind::MalformedNumber};
        e.offset = s, e.line = line;
        e.text = std::string(text.substr(s, i - s));
        return Err{e};
      }
      Token t;
      t.kind = Tok::Number;
      // Tells how the literal is written, not what it is worth: 1E3 is not an integer here, while
      // a 20-digit literal is one even though its value was rounded.
      t.is_integer = integer;
      t.value = v;
      emit(t, s, i);
      continue;
    }
    LexError e{LexError::Kind::UnexpectedChar};
    e.offset = i, e.line = line;
    size_t j = i;
    // Takes the whole code point, so that the message shows the character and not its first byte.
    vlx_text::append_utf8(e.text, vlx_text::next_code_point(text, j));
    return Err{e};
  }
  // May move the buffer, so text and p are dead from here on. Tokens hold offsets and are not
  // affected.
  out.pool += unescaped;
  return out;
}

std::string token_debug(const Token& t, std::string_view pool) {
  switch (t.kind) {
    // The value and the text slice share storage, so the kind must be looked at before either is
    // read.
    case Tok::Number: {
      std::string s = "Number(";
      vlx_model::write_f64(s, t.value);
      s += t.is_integer ? ", true)" : ", false)";
      return s;
    }
    case Tok::Ident:
    case Tok::QuotedString: {
      std::string s = t.kind == Tok::Ident ? "Ident(" : "QuotedString(";
      // The pool must be that of the lexed result: slices of texts with a doubled quote lie beyond
      // the end of the source.
      vlx_model::write_text(s, pool.substr(t.text.off, t.text.len));
      return s + ")";
    }
    case Tok::Sep: return "Sep";
    case Tok::Comma: return "Comma";
    case Tok::LParen: return "LParen";
    case Tok::RParen: return "RParen";
    case Tok::BlockOpen: return "BlockOpen";
    case Tok::BlockClose: return "BlockClose";
    case Tok::Plus: return "Plus";
    case Tok::Minus: return "Minus";
    case Tok::Star: return "Star";
    case Tok::Power: return "Power";
    case Tok::Slash: return "Slash";
    case Tok::Eq: return "Eq";
    case Tok::Lt: return "Lt";
    case Tok::Gt: return "Gt";
    case Tok::Le: return "Le";
    case Tok::Ge: return "Ge";
    case Tok::Ne: return "Ne";
  }
  return {};
}

// Only the word is folded to lower case, and only for ASCII letters. A keyword passed with a
// capital would never match.
bool word_is(std::string_view word, std::string_view lower_keyword) {
  if (word.size() != lower_keyword.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char c = word[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_keyword[k]) return false;
  }
  return true;
}

}  // namespace vlx_rk5
