// Deck text before lexing: the lenient file reader, the rk5.par settings and
// the LIRE includes.  Include names are deck data: they may name any file,
// but only regular files are read, and the whole expanded text of one run is
// capped, so an include of a device, a FIFO or a chain of repeated includes
// ends in an error instead of a hang or an exhausted memory.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rk5/driver.hpp"
#include "rk5/words.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;

const std::string kTooBig = "deck text exceeds 268435456 bytes after LIRE expansion";

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t cp;
    if ((c & 0xe0) == 0xc0) len = 2, cp = c & 0x1f;
    else if ((c & 0xf0) == 0xe0) len = 3, cp = c & 0x0f;
    else if ((c & 0xf8) == 0xf0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

// The character of a byte of a Windows-1252 file, the code page of the
// Windows machines legacy decks were written on.  Bytes 0x80 to 0x9F hold
// typographic signs there (the apostrophe \u2019, the dash \u2013, the euro
// sign), not the C1 controls of Latin-1; the five bytes the code page leaves
// undefined keep their own value, as Windows reads them.
char32_t windows_1252(unsigned char c) {
  static constexpr char32_t kHigh[32] = {
      0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
      0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};
  return c >= 0x80 && c < 0xa0 ? kHigh[c - 0x80] : char32_t{c};
}

// Trims Unicode white space at the start of s[from, to); returns the new start.
size_t skip_white(std::string_view s, size_t from, size_t to) {
  while (from < to) {
    size_t j = from;
    if (!vlx_text::is_white_space(vlx_text::next_code_point(s, j))) break;
    from = j;
  }
  return from;
}

// End of the word starting at `from` (the first white space or `to`).
size_t word_end(std::string_view s, size_t from, size_t to) {
  while (from < to) {
    size_t j = from;
    if (vlx_text::is_white_space(vlx_text::next_code_point(s, j))) break;
    from = j;
  }
  return std::min(from, to);
}

DriverError malformed_lire(std::string message) {
  DriverError e{DriverError::Kind::MalformedLire};
  e.message = std::move(message);
  return e;
}

}  // namespace

std::string ReadTextError::message() const {
  switch (kind) {
    case Kind::EmbeddedNul: return "embedded null byte";
    case Kind::System: return std::strerror(code);
    case Kind::NotRegularFile: return "not a regular file";
    case Kind::TooBig: return kTooBig;
  }
  return kTooBig;
}

vlx_base::Result<std::string, ReadTextError> read_text_lenient(const std::string& path, size_t limit) {
  using K = ReadTextError::Kind;
  // The system would read the path only up to its first NUL.
  if (path.find('\0') != std::string::npos) return Err{ReadTextError{K::EmbeddedNul}};
  // Non-blocking open: a FIFO must not wait for a writer before it is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Err{ReadTextError{K::System, errno}};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return Err{ReadTextError{K::System, e}};
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Err{ReadTextError{K::System, EISDIR}};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Err{ReadTextError{K::NotRegularFile}};
  }
  std::string bytes;
  if (static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return Err{ReadTextError{K::TooBig}};
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (true) {
    if (got == bytes.size()) {
      // The file may have grown since fstat: read on, within the limit.
      if (bytes.size() > limit) {
        ::close(fd);
        return Err{ReadTextError{K::TooBig}};
      }
      bytes.resize(std::min(limit + 1, bytes.size() + 65536));
      if (got == bytes.size()) {
        ::close(fd);
        return Err{ReadTextError{K::TooBig}};
      }
    }
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return Err{ReadTextError{K::System, e}};
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  bytes.resize(got);
  if (bytes.size() > limit) return Err{ReadTextError{K::TooBig}};
  std::string text;
  if (valid_utf8(bytes)) {
    text = std::move(bytes);
  } else {
    text.reserve(bytes.size() * 3);
    for (char ch : bytes) {
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c < 0x80) text += ch;
      else vlx_text::append_utf8(text, windows_1252(c));
    }
  }
  size_t from = 0;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xef && static_cast<unsigned char>(text[1]) == 0xbb &&
      static_cast<unsigned char>(text[2]) == 0xbf)
    from = 3;
  // CR LF to LF in place.
  size_t w = 0;
  for (size_t r = from; r < text.size(); ++r) {
    if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') continue;
    text[w++] = text[r];
  }
  text.resize(w);
  return text;
}

// ---- rk5.par -------------------------------------------------------------------

Rk5Par Rk5Par::parse(std::string_view text) {
  Rk5Par par;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    // Trim both ends.
    size_t b = skip_white(line, 0, line.size());
    size_t e = line.size();
    while (e > b) {
      // Step back one code point and test it.
      size_t k = e - 1;
      while (k > b && (static_cast<unsigned char>(line[k]) & 0xc0) == 0x80) --k;
      size_t j = k;
      if (!vlx_text::is_white_space(vlx_text::next_code_point(line, j))) break;
      e = k;
    }
    line = line.substr(b, e - b);
    if (line.empty()) {
      if (nl == text.size()) break;
      continue;
    }
    std::string_view key, value;
    if (const size_t eq = line.find('='); eq != std::string_view::npos) {
      key = line.substr(0, eq), value = line.substr(eq + 1);
    } else {
      const size_t we = word_end(line, 0, line.size());
      key = line.substr(0, we), value = line.substr(we);
    }
    auto trim = [](std::string_view s) {
      size_t bb = skip_white(s, 0, s.size());
      s = s.substr(bb);
      while (!s.empty()) {
        size_t k = s.size() - 1;
        while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xc0) == 0x80) --k;
        size_t j = k;
        if (!vlx_text::is_white_space(vlx_text::next_code_point(s, j))) break;
        s = s.substr(0, k);
      }
      return s;
    };
    key = trim(key), value = trim(value);
    if (word_is(key, "option")) {
      const std::string w = lower_word(value.substr(0, word_end(value, 0, value.size())));
      if (w == "plane" || w == "grill" || w == "spatiale") par.option = w;
    } else if (word_is(key, "lmax")) {
      std::string_view digits = value;
      if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
      bool ok = !digits.empty();
      unsigned long long v = 0;
      for (char c : digits) {
        if (c < '0' || c > '9' || v > (ULLONG_MAX - static_cast<unsigned>(c - '0')) / 10) {
          ok = false;
          break;
        }
        v = v * 10 + static_cast<unsigned>(c - '0');
      }
      if (ok) par.lmax = v == 0 ? 1 : v > 128 ? 128 : static_cast<size_t>(v);
    }
    if (nl == text.size()) break;
  }
  return par;
}

DriverResult<Rk5Par> Rk5Par::load_from_dir(const std::string& dir) {
  std::optional<std::string> at = dir;
  for (int tried = 0; tried < 17 && at; ++tried) {
    const std::string candidate = path_join(*at, "rk5.par");
    // A missing file is told apart before reading so that no other failure is
    // mistaken for it.
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 && errno == ENOENT) {
      at = path_parent(*at);
      continue;
    }
    auto text = read_text_lenient(candidate);
    if (!text.ok()) return Err{DriverError::io(candidate, text.error().message())};
    return parse(*text);
  }
  return Rk5Par{};
}

// ---- paths ---------------------------------------------------------------------

std::optional<std::string> path_parent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return std::nullopt;
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  if (parent.empty()) return std::string("/");
  return parent;
}

std::string path_join(const std::string& base, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// ---- LIRE ----------------------------------------------------------------------

DriverResult<std::string> expand_includes(std::string_view text, const std::string& base_dir, size_t depth,
                                          std::set<std::string>& visited, size_t& budget) {
  std::string out;
  size_t pending = 0;  // start of the lines copied unchanged but not yet appended
  auto flush = [&](size_t upto) -> bool {
    const size_t len = upto - pending;
    if (len > budget) return false;
    budget -= len;
    out.append(text.substr(pending, len));
    return true;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    const size_t content_end = nl == std::string_view::npos ? text.size() : nl;
    const size_t line_end = nl == std::string_view::npos ? text.size() : nl + 1;
    const size_t b = skip_white(text, start, content_end);
    // Fast path: only a line whose first word starts with l/L can be a LIRE.
    if (b >= content_end || (text[b] != 'l' && text[b] != 'L') || word_end(text, b, content_end) - b != 4 ||
        !word_is(text.substr(b, 4), "lire")) {
      start = line_end;
      continue;
    }
    if (!flush(start)) return Err{DriverError::io("<deck text>", kTooBig)};
    const std::string_view content = text.substr(start, content_end - start);
    pending = line_end;
    const size_t r = skip_white(text, b + 4, content_end);
    if (r >= content_end) return Err{malformed_lire("expected a quoted filename: " + std::string(content))};
    const size_t rw = word_end(text, r, content_end);
    if (word_is(text.substr(r, rw - r), "console")) {
      start = line_end;
      continue;
    }
    if (text[r] != '\'') return Err{malformed_lire("expected a quoted filename: " + std::string(content))};
    const size_t close = text.find('\'', r + 1);
    if (close == std::string_view::npos || close >= content_end)
      return Err{malformed_lire("expected a quoted filename: " + std::string(content))};
    const std::string name(text.substr(r + 1, close - r - 1));
    if (name.empty()) return Err{malformed_lire("empty filename")};
    if (name.find('\0') != std::string::npos) {
      const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + start, '\n'));
      std::string shown;
      for (char c : content) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
      return Err{malformed_lire(vlx_text::format("embedded null byte in the filename, line {}: {}", line, shown))};
    }
    const std::string joined = path_join(base_dir, name);
    std::string key = joined;
    if (char* real = ::realpath(joined.c_str(), nullptr)) {
      key = real;
      std::free(real);
    }
    if (visited.count(key)) {
      DriverError e{DriverError::Kind::LireCycle};
      e.path = joined;
      return Err{e};
    }
    if (depth >= kMaxLireDepth) {
      DriverError e{DriverError::Kind::LireTooDeep};
      e.path = joined;
      return Err{e};
    }
    // A file's own LIRE lines are replaced, so the cap is checked on what is
    // appended, not on the file's size.
    auto file = read_text_lenient(joined);
    if (!file.ok()) return Err{DriverError::io(joined, file.error().message())};
    visited.insert(key);
    const std::string sub_base = path_parent(joined).value_or(base_dir);
    auto expanded = expand_includes(*file, sub_base, depth + 1, visited, budget);
    if (!expanded.ok()) {
      DriverError e = std::move(expanded).error();
      if (e.kind == DriverError::Kind::Io && e.path == "<deck text>") e.path = joined;
      return Err{std::move(e)};
    }
    visited.erase(key);
    out += *expanded;
    if (out.empty() || out.back() != '\n') {
      if (budget == 0) return Err{DriverError::io(joined, kTooBig)};
      --budget;
      out += '\n';
    }
    start = line_end;
  }
  if (!flush(text.size())) return Err{DriverError::io("<deck text>", kTooBig)};
  return out;
}

}  // namespace vlx_rk5
