// The node events of the first YAML document of a text, pulled one at a time
// from libyaml, with aliases replayed in place of the nodes they name.
//
// Anchored nodes are logged as they stream past (only while some anchor is
// open), so an alias replays the logged events of its node; an alias met
// inside a replay is replayed in turn.  Every replay counts against a budget
// of 100 times the number of node events of the document: when the count
// outgrows the events parsed so far, the rest of the document is parsed ahead
// to learn its full size before the budget is judged.  Nothing is ever
// expanded beyond what the reader consumes, so an alias bomb stops in bounded
// memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vlx_io {

// A position in the text, both counted from 0 (libyaml's marks).
struct Mark {
  uint64_t line = 0;
  uint64_t column = 0;
};

// " at line L column C" (1-based), or nothing at line 1 column 1.
std::string location_suffix(Mark m);

struct YamlEvent {
  enum class Kind : uint8_t { Scalar, SeqStart, SeqEnd, MapStart, MapEnd };
  Kind kind = Kind::Scalar;
  bool plain = false;  // scalar written without quotes or block style
  Mark mark;           // where the node starts
  std::string value;   // scalar characters
  std::string tag;     // explicit tag, empty when none

  bool is_empty_plain() const { return kind == Kind::Scalar && plain && value.empty(); }
};

// A failure of the event layer: the text of the message as the reader shows it.
struct YamlEventError {
  std::string text;
};

class YamlEvents {
 public:
  explicit YamlEvents(std::string_view text);
  ~YamlEvents();
  YamlEvents(const YamlEvents&) = delete;
  YamlEvents& operator=(const YamlEvents&) = delete;

  // Opens the stream: true when a first document follows; false with `err`
  // left empty for a text with no document (then `end_mark()` is where the
  // text ends), false with `err` set when the text breaks first.
  bool open_document(YamlEventError& err);
  Mark end_mark() const;

  // The next node event of the document; false with `err` set on a syntax
  // error, an unknown anchor or an exhausted alias budget.
  bool next(YamlEvent& out, YamlEventError& err);

  // After the document's root node: false with `err` set when a further
  // document follows (or the text breaks before the stream ends).
  bool finish(YamlEventError& err);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vlx_io
