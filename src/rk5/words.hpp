// ASCII case folding of deck words, shared by the converter block readers.
#pragma once
#include <string>
#include <string_view>

namespace vlx_rk5 {

inline std::string lower_word(std::string_view w) {
  std::string out(w);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

inline std::string upper_word(std::string_view w) {
  std::string out(w);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace vlx_rk5
