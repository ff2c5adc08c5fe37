// Shared parsers of the Python classes.
#include "py/parsers.hpp"

#include "py/binding/error.hpp"
#include "text/format.hpp"

namespace vantelorix {

using vlx_py::raise_value_error;
using vlx_text::format;

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  // Only the bytes A to Z change, so the result does not depend on the locale and multi-byte UTF-8
  // text passes through intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is the position in `kDofNames`, so the order of that table is part of the contract.
// The error shows the lowered word, not the caller's spelling.
size_t dof_index(std::string_view word) {
  std::string w = ascii_lower(word);
  for (size_t k = 0; k < 6; ++k)
    if (w == vlx_model::kDofNames[k]) return k;
  raise_value_error(format("unknown DOF '{}'", w));
}

// Whole words only, in any case: "TZ" gives 2, while "t" raises.
size_t parse_component(std::string_view word) {
  static const char* names[6] = {"n", "ty", "tz", "mx", "my", "mz"};
  std::string w = ascii_lower(word);
  for (size_t k = 0; k < 6; ++k)
    if (w == names[k]) return k;
  raise_value_error(format("unknown component '{}'", w));
}

// `sy`, `sz` and `ipol` stay empty when absent, so a later reader can tell "not given" from 0; the
// other four fall back to 0. Keys outside these seven are ignored.
vlx_model::Props props_from_map(const std::map<std::string, double>& m) {
  auto get = [&](const char* k) -> std::optional<double> {
    auto it = m.find(k);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
  vlx_model::Props p;
  p.sx = get("sx").value_or(0.0);
  p.sy = get("sy");
  p.sz = get("sz");
  p.ix = get("ix").value_or(0.0);
  p.iy = get("iy").value_or(0.0);
  p.iz = get("iz").value_or(0.0);
  p.ipol = get("ipol");
  return p;
}

void reject_conflicting_rot_alpha(const std::vector<vlx_model::Support>& supports, vlx_model::Id node,
                                  std::optional<double> angle) {
  double a = angle.value_or(0.0);
  // A missing angle and an angle of 0 count as the same and conflict with nothing. The loop skips
  // zero angles of existing supports likewise, so 0 beside 0.5 passes while 0.3 beside 0.5 raises.
  // The comparison is exact, with no tolerance.
  if (a == 0.0) return;
  for (const auto& s : supports) {
    if (s.node != node || !s.rot_alpha || *s.rot_alpha == 0.0) continue;
    double b = *s.rot_alpha;
    if (a != b)
      raise_value_error(format("node {}: conflicting support rot_alpha ({} vs {}); a node has a single support frame", node, b, a));
  }
}

namespace {

// Decodes one UTF-8 code point at s[i]; advances i.  Invalid bytes pass as themselves.
char32_t next_cp(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text is taken as a single byte, which keeps the loop
  // below from reading past the end.
  if (i + n > s.size()) n = 1;
  // Keeps the payload bits of the lead byte; each following byte adds six. C2 A0 gives 2·64 + 32 =
  // 0xA0, the no-break space.
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
  for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  i += n;
  return cp;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

std::vector<std::string> split_whitespace(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t cp = next_cp(s, i);
    if (is_unicode_space(cp)) {
      // Runs of spaces and leading spaces add no empty words: " a  b" gives "a" and "b". The
      // `clear` is needed because a moved-from string has an unspecified value.
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      // Appends the original bytes instead of re-encoding the code point, so words come out
      // exactly as written.
      cur.append(s.substr(start, i - start));
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

}  // namespace vantelorix
