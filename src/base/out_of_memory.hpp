// A memory request that cannot be met, with a text that says how much the
// whole computation needs.  It is a std::bad_alloc, so code that only knows
// bad_alloc still handles it; the Python methods that run such work raise
// MemoryError with the text.
#pragma once
#include <cstdio>
#include <new>
#include <string>

namespace vlx_base {

class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// A byte count for a message: "1.4 GB", "350.0 MB", "12.0 kB".
inline std::string bytes_text(double bytes) {
  const char* unit = "GB";
  double x = bytes / 1e9;
  if (bytes < 1e6) unit = "kB", x = bytes / 1e3;
  else if (bytes < 1e9) unit = "MB", x = bytes / 1e6;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %s", x, unit);
  return buf;
}

}  // namespace vlx_base
