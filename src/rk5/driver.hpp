// The legacy-deck pipeline behind one call: deck text and settings, LIRE
// includes, line limits, the option line, lexing, the statement loop and the
// end-of-deck closing, into a `Deck` or a located `DriverError`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/stop.hpp"
#include "rk5/build_error.hpp"
#include "rk5/deck.hpp"

namespace vlx_rk5 {

struct DriverError {
  enum class Kind { Io, Parse, LireTooDeep, LireCycle, MalformedLire, LineTooLong };
  explicit DriverError(Kind k) : kind(k) {}
  Kind kind;
  std::string path;     // Io, LireTooDeep, LireCycle
  std::string message;  // Io: the i/o error's text; MalformedLire: its message
  std::optional<size_t> line;  // Parse; LineTooLong (always set)
  BuildError error{BuildError::Kind::UnknownCommand};  // Parse
  size_t chars = 0, lmax = 0;                          // LineTooLong
  std::string text() const;

  static DriverError io(std::string path, std::string message) {
    DriverError e{Kind::Io};
    e.path = std::move(path), e.message = std::move(message);
    return e;
  }
};

template <class T>
using DriverResult = vlx_base::Result<T, DriverError>;

// Converter settings read from rk5.par.
struct Rk5Par {
  std::optional<std::string> option;  // "plane", "grill" or "spatiale"
  size_t lmax = 128;                  // 1..=128
  static Rk5Par parse(std::string_view text);
  static DriverResult<Rk5Par> load_from_dir(const std::string& dir);
};

// Deepest LIRE nesting, and the largest expanded deck text of one run.
inline constexpr size_t kMaxLireDepth = 16;
inline constexpr size_t kMaxDeckBytes = size_t{256} << 20;

// Why a deck or settings file was not read: a NUL in its path, a system
// call's failure (its errno), not a regular file, or more than the limit.
struct ReadTextError {
  enum class Kind { EmbeddedNul, System, NotRegularFile, TooBig };
  Kind kind;
  int code = 0;  // System: the errno value
  // The i/o message ("embedded null byte", the system's text, ...).
  std::string message() const;
};

// A deck or settings file as text: regular files only, at most `limit`
// bytes; UTF-8, else one Windows-1252 character per byte; BOM dropped, CRLF
// to LF.
vlx_base::Result<std::string, ReadTextError> read_text_lenient(const std::string& path,
                                                               size_t limit = kMaxDeckBytes);

// Replaces LIRE 'file' lines by the expanded file text and drops LIRE CONSOLE
// lines.  `budget` holds the bytes still allowed in the run's expanded text.
DriverResult<std::string> expand_includes(std::string_view text, const std::string& base_dir, size_t depth,
                                          std::set<std::string>& visited, size_t& budget);

// Textual path helpers: the parent from the path's components (none for ""
// and a root), and joining a name onto a base (an absolute name replaces it).
std::optional<std::string> path_parent(const std::string& path);
std::string path_join(const std::string& base, const std::string& name);

// `stop` is asked before every statement; a stop ends the run with an error.
DriverResult<Deck> run_rk5_str_inner(std::string_view text, const std::string& base_dir, const Rk5Par& par,
                                     bool lenient, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
DriverResult<Deck> run_rk5_lenient(const std::string& path, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_rk5
