// A broken invariant: thrown, never caught inside the engine.  The Python
// layer turns it into its panic exception (derived from BaseException).
#pragma once
#include <stdexcept>
#include <string>

namespace vlx_base {

class Panic : public std::logic_error {
 public:
  explicit Panic(const std::string& what) : std::logic_error(what) {}
};

[[noreturn]] inline void panic(const std::string& what) { throw Panic(what); }

}  // namespace vlx_base
