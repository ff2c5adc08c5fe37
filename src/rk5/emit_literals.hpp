// Literal texts of the Python script the deck converter writes.  Every number
// and every deck text reaching the script goes through these functions, so a
// finite number reads back as the same binary value and a deck text can only
// ever be the value of a literal or the body of a comment, never code.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlx_model {
struct Props;
}

namespace vlx_rk5 {

// Shortest round-trip digits, positional (never an exponent), no ".0" on an
// integral value, "-0" for negative zero, "float('nan')" for any non-finite.
std::string py_float(double v);
void append_py_float(std::string& out, double v);  // py_float(v) appended to `out`

// Plain decimal integer.
std::string id_text(int64_t id);
std::string id_text(size_t pos);
void append_id(std::string& out, int64_t id);  // id_text(id) appended to `out`

// An id as part of a Python name: a leading minus becomes "m" (-3 -> "m3").
std::string name_id(int64_t id);

// "[a, b, c]" of number texts.
std::string py_list(std::span<const double> values);

// "[(pos, factor), ...]"; "[]" when empty.
std::string py_combo(std::span<const std::pair<size_t, double>> terms);

// {"sx": .., "ix": .., "iy": .., "iz": ..[, "sy": ..][, "sz": ..][, "ipol": ..]}
std::string props_dict(const vlx_model::Props& p);

// Words of the blocked degrees of freedom (dx dy dz rx ry rz order), one blank apart.
std::string dofs_string(const std::array<bool, 6>& blocked);

// One "kw=number" item per present value, in input order.
std::vector<std::string> py_optional_kwargs(std::span<const std::optional<double>> values,
                                            std::span<const std::string_view> keywords);

// Body of a double-quoted (or triple-quoted) string literal whose value is
// exactly `text`: backslash, double quote, LF, CR and tab escaped, other
// control characters and DEL as \xNN; bytes that are not UTF-8 are read as
// Latin-1 characters (as the deck reader does) and written as \xNN.
std::string py_string_body(std::string_view text);

// A deck name as a double-quoted literal whose value is the name exactly,
// quotes of either kind included.
std::string py_quoted(std::string_view text);

// A deck text inside a comment line: CR, LF and NUL written as \r, \n, \x00
// so the comment cannot end early; bytes that are not UTF-8 as \xNN.
std::string py_comment_text(std::string_view text);

}  // namespace vlx_rk5
