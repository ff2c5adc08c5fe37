// The RK5 lexer: one length pass, then one token pass byte by byte.
// Numbers are read whole and rounded as a correctly rounding decimal reader
// does (overflow to infinity, underflow to zero, subnormals kept).
#include "rk5/lexer.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "model/printed.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads a decimal literal (digits, optional fraction, optional exponent),
// rounded to nearest; false when the whole text does not read.
bool read_decimal(const std::string& s, double& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out, std::chars_format::general);
  if (r.ptr != e) return false;
  if (r.ec == std::errc()) return true;
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range for from_chars: overflow, underflow or a subnormal.  The C
  // reader in the "C" locale rounds these the same way as every other value.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  out = strtod_l(b, nullptr, c_locale);
  return true;
}

}  // namespace

std::string LexError::message() const {
  switch (kind) {
    case Kind::LineTooLong:
      return vlx_text::format("source line {} is {} characters (rk5.par limit {})", line, chars, kLexMaxLine);
    case Kind::UnterminatedString: return "unterminated quoted string (missing closing `'`)";
    case Kind::UnexpectedChar: return "unexpected character `" + text + "`";
    case Kind::MalformedNumber: return "malformed number `" + text + "`";
  }
  return {};
}

std::pair<size_t, size_t> first_long_line(std::string_view text, size_t limit) {
  size_t line = 1, count = 0, pending_cr = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n') {
      if (count > limit) return {line, count};
      ++line, count = 0, pending_cr = 0;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      ++pending_cr;  // counts only when something other than CRs follows
      continue;
    }
    if ((c & 0xc0) != 0x80) count += 1 + pending_cr, pending_cr = 0;
  }
  return {0, 0};
}

vlx_base::Result<Lexed, LexError> lex(std::string_view text) {
  if (auto [line, count] = first_long_line(text, kLexMaxLine); line != 0) {
    LexError e{LexError::Kind::LineTooLong};
    e.line = line, e.chars = count;
    return Err{e};
  }
  Lexed out;
  out.tokens.reserve(text.size() / 3 + 16);
  out.start.reserve(text.size() / 3 + 16);
  out.end.reserve(text.size() / 3 + 16);
  const size_t n = text.size();
  std::string literal;
  auto push = [&](Tok k, size_t s, size_t e) {
    Token t;
    t.kind = k;
    out.tokens.push_back(t);
    out.start.push_back(static_cast<uint32_t>(s));
    out.end.push_back(static_cast<uint32_t>(e));
  };
  auto push_text = [&](Tok k, size_t s, size_t e, std::string_view body) {
    Token t;
    t.kind = k;
    t.off = out.pool.size();
    t.len = static_cast<uint32_t>(body.size());
    out.pool.append(body);
    out.tokens.push_back(t);
    out.start.push_back(static_cast<uint32_t>(s));
    out.end.push_back(static_cast<uint32_t>(e));
  };
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    switch (c) {
      case '\t':
      case '\r':
      case ' ': ++i; continue;
      case '\n':
      case ';': push(Tok::Sep, i, i + 1), ++i; continue;
      case '#':
        while (i < n && text[i] != '\n') ++i;
        continue;
      case '\'': {
        const size_t s = i;
        size_t j = i + 1;
        std::string body;
        bool closed = false;
        while (j < n) {
          if (text[j] == '\'') {
            if (j + 1 < n && text[j + 1] == '\'') {
              body += '\'';
              j += 2;
              continue;
            }
            closed = true;
            break;
          }
          body += text[j++];
        }
        if (!closed) {
          LexError e{LexError::Kind::UnterminatedString};
          e.offset = s;
          return Err{e};
        }
        push_text(Tok::QuotedString, s, j + 1, body);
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
        if (i + 1 < n && text[i + 1] == '*') push(Tok::Power, i, i + 2), i += 2;
        else push(Tok::Star, i, i + 1), ++i;
        continue;
      case '=':
        if (i + 1 < n && text[i + 1] == '=') push(Tok::Eq, i, i + 2), i += 2;
        else push(Tok::Eq, i, i + 1), ++i;
        continue;
      case '<':
        if (i + 1 < n && text[i + 1] == '>') push(Tok::Ne, i, i + 2), i += 2;
        else if (i + 1 < n && text[i + 1] == '=') push(Tok::Le, i, i + 2), i += 2;
        else if (i + 1 < n && text[i + 1] == '<') push(Tok::BlockOpen, i, i + 2), i += 2;
        else push(Tok::Lt, i, i + 1), ++i;
        continue;
      case '>':
        if (i + 1 < n && text[i + 1] == '=') push(Tok::Ge, i, i + 2), i += 2;
        else if (i + 1 < n && text[i + 1] == '>') push(Tok::BlockClose, i, i + 2), i += 2;
        else push(Tok::Gt, i, i + 1), ++i;
        continue;
      default: break;
    }
    if (is_alpha(c) || c == '_' || c == '$') {
      const size_t s = i++;
      while (i < n && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '_')) ++i;
      push_text(Tok::Ident, s, i, text.substr(s, i - s));
      continue;
    }
    if (is_digit(c) || (c == '.' && i + 1 < n && is_digit(text[i + 1]))) {
      const size_t s = i;
      bool integer = true;
      while (i < n) {
        const char d = text[i];
        if (is_digit(d)) {
          ++i;
        } else if (d == '.') {
          integer = false, ++i;
        } else if (d == 'e' || d == 'E' || d == 'd' || d == 'D') {
          if (i + 1 < n && is_digit(text[i + 1])) {
            integer = false, i += 2;
          } else if (i + 2 < n && (text[i + 1] == '+' || text[i + 1] == '-') && is_digit(text[i + 2])) {
            integer = false, i += 3;
          } else {
            break;
          }
        } else {
          break;
        }
      }
      literal.assign(text.substr(s, i - s));
      for (char& ch : literal)
        if (ch == 'd' || ch == 'D') ch = 'e';
      double v = 0;
      if (!read_decimal(literal, v)) {
        LexError e{LexError::Kind::MalformedNumber};
        e.offset = s;
        e.text = std::string(text.substr(s, i - s));
        return Err{e};
      }
      Token t;
      t.kind = Tok::Number;
      t.is_integer = integer;
      t.value = v;
      out.tokens.push_back(t);
      out.start.push_back(static_cast<uint32_t>(s));
      out.end.push_back(static_cast<uint32_t>(i));
      continue;
    }
    LexError e{LexError::Kind::UnexpectedChar};
    e.offset = i;
    size_t j = i;
    append_utf8(e.text, vlx_text::next_code_point(text, j));
    return Err{e};
  }
  return out;
}

std::string token_debug(const Token& t, std::string_view pool) {
  switch (t.kind) {
    case Tok::Number: {
      std::string s = "Number(";
      vlx_model::write_f64(s, t.value);
      s += t.is_integer ? ", true)" : ", false)";
      return s;
    }
    case Tok::Ident:
    case Tok::QuotedString: {
      std::string s = t.kind == Tok::Ident ? "Ident(" : "QuotedString(";
      vlx_model::write_text(s, pool.substr(t.off, t.len));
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
