// Echo cutting of exception messages, on UTF-8 text (cuts fall between code
// points; a byte that is not UTF-8 counts as one character, as the decoder
// with "replace" shows it).
#include "py/binding/echo_cut.hpp"

#include <cstring>

namespace vlx_py {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

size_t chars(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += !continuation(c);
  return n;
}

bool is_quote(char c) { return c == '\'' || c == '"' || c == '`'; }
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (static_cast<unsigned char>(c) & 0x80);
}

// A number the system wrote out positionally (5e-324 is "0." and 323 zeros
// then "5"): the message's own text, never cut.  A longer run of digits is an
// echo like any other.
bool is_number(std::string_view s) {
  if (s.size() > 400) return false;
  size_t k = 0;
  if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
  bool digits = false, point = false;
  for (; k < s.size(); ++k) {
    if (s[k] >= '0' && s[k] <= '9') {
      digits = true;
    } else if (s[k] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// The first `keep` characters of s, then "… (N characters)".
void append_cut(std::string& out, std::string_view s, size_t keep) {
  size_t seen = 0, end = 0;
  while (end < s.size()) {
    if (!continuation(s[end])) {
      if (seen == keep) break;
      ++seen;
    }
    ++end;
  }
  out.append(s.substr(0, end));
  out += "\u2026 (" + std::to_string(chars(s)) + " characters)";
}

// Index of the quote closing the one at `open`, or npos.  Inside double
// quotes a backslash escapes the next byte (the debug form of a text).
size_t closing_quote(std::string_view msg, size_t open) {
  const char q = msg[open];
  for (size_t k = open + 1; k < msg.size(); ++k) {
    if (q == '"' && msg[k] == '\\') {
      ++k;
      continue;
    }
    if (msg[k] == q) return k;
  }
  return std::string_view::npos;
}

}  // namespace

std::string cut_echoes(std::string_view msg) {
  if (chars(msg) <= kEchoChars) return std::string(msg);
  std::string out;
  const size_t n = msg.size();
  // A quote found unclosed once stays unclosed further on: scanning again
  // from every later quote of its kind would take quadratic time.
  bool unclosed[3] = {false, false, false};
  size_t i = 0;
  while (i < n) {
    const char c = msg[i];
    if (is_quote(c)) {
      bool& open_fails = unclosed[c == '\'' ? 0 : c == '"' ? 1 : 2];
      // An opening quote does not follow a letter: "can't" and "bars' ends" open nothing.
      if (!open_fails && (i == 0 || !is_word(msg[i - 1]))) {
        const size_t close = closing_quote(msg, i);
        if (close == std::string_view::npos) open_fails = true;
        if (close != std::string_view::npos) {
          const std::string_view inner = msg.substr(i + 1, close - i - 1);
          if (chars(inner) > kEchoChars && !is_number(inner)) {
            out += c;
            append_cut(out, inner, kEchoChars);
            out += c;
            i = close + 1;
            continue;
          }
        }
      }
      out += c;
      ++i;
      continue;
    }
    if (is_space(c)) {
      out += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && !is_space(msg[j]) && !is_quote(msg[j])) ++j;
    const std::string_view run = msg.substr(i, j - i);
    // Brackets and punctuation around the run stay whole outside the cut.
    size_t head = 0, body = run.size();
    while (head < body && (run[head] == '(' || run[head] == '[' || run[head] == '{')) ++head;
    while (body > head && std::strchr(":,;.!?)]}", run[body - 1]) && run[body - 1] != '\0') --body;
    const std::string_view word = run.substr(head, body - head);
    if (chars(word) > kEchoChars && !is_number(word)) {
      out.append(run.substr(0, head));
      append_cut(out, word, kEchoChars);
      out.append(run.substr(body));
    } else {
      out.append(run);
    }
    i = j;
  }
  if (chars(out) > kMessageChars) {
    std::string whole;
    append_cut(whole, out, kMessageChars);
    return whole;
  }
  return out;
}

}  // namespace vlx_py
