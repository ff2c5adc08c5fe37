// UTF-8 reading shared by the parsers of words and texts: one code point at a
// time, and the Unicode White_Space property.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace vlx_text {

// Decodes the code point at s[i] and advances i past it; a malformed or
// truncated sequence reads as its first byte alone.
char32_t next_code_point(std::string_view s, size_t& i);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Appends the UTF-8 encoding of code point c (below 0x110000) to out.
void append_utf8(std::string& out, char32_t c);

}  // namespace vlx_text
