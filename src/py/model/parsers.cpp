// Shared parsers of the Python classes.
#include "py/model/parsers.hpp"

#include "py/binding/error.hpp"
#include "text/format.hpp"
#include "text/utf8.hpp"

namespace vantelorix {

using vlx_py::raise_value_error;
using vlx_text::format;

// Turns Python-side words and dictionaries into engine indices and records, and refuses a second,
// different support frame on a node. The two word parsers lower-case their input through
// ascii_lower and search a fixed six-entry table, so the array position is the result. Bad input
// leaves through raise_value_error, not through a return code. No mutable state is kept, so the
// functions can be called in any order.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

size_t dof_index(std::string_view word) {
  std::string w = ascii_lower(word);
  for (size_t k = 0; k < 6; ++k)
    if (w == vlx_model::kDofNames[k]) return k;
  // The message shows the lower-cased word: "DX1" is reported as 'dx1'.
  raise_value_error(format("unknown DOF '{}'", w));
}

size_t parse_component(std::string_view word) {
  static const char* names[6] = {"n", "ty", "tz", "mx", "my", "mz"};
  std::string w = ascii_lower(word);
  for (size_t k = 0; k < 6; ++k)
    if (w == names[k]) return k;
  raise_value_error(format("unknown component '{}'", w));
}

vlx_model::Props props_from_map(const std::map<std::string, double>& m) {
  auto get = [&](const char* k) -> std::optional<double> {
    auto it = m.find(k);
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
  vlx_model::Props p;
  // A missing sx, ix, iy or iz becomes 0.0, while sy, sz and ipol stay empty, so "not given"
  // remains distinct from an explicit zero.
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
  if (a == 0.0) return;
  for (const auto& s : supports) {
    // Supports with no angle or a zero angle never conflict, so a first non-zero angle is accepted
    // beside them.
    if (s.node != node || !s.rot_alpha || *s.rot_alpha == 0.0) continue;
    double b = *s.rot_alpha;
    // The comparison is exact: 0.3 against 0.1 + 0.2 counts as a conflict.
    if (a != b)
      raise_value_error(format("node {}: conflicting support rot_alpha ({} vs {}); a node has a single support frame", node, b, a));
  }
}


std::vector<std::string> split_whitespace(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t cp = vlx_text::next_code_point(s, i);
    if (vlx_text::is_white_space(cp)) {
      // A moved-from string has an unspecified value, hence the clear() that follows.
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      // Copies the bytes from start to i, which keeps a multi-byte character whole.
      cur.append(s.substr(start, i - start));
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

}  // namespace vantelorix
