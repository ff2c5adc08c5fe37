// libyaml's event parser behind a pull interface with alias replay.
#include "io/yaml_events.hpp"

#include <yaml.h>

#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/format.hpp"

namespace vlx_io {

// Turns libyaml's events into a stream of node events in which an alias is replaced by the events
// of its node. The parser's output is copied into records, taken either from the queue of events
// parsed ahead or straight from the parser, and logged while an anchored node is open. Replays
// read ranges of that log and take precedence over new input. The calls have an order:
// open_document first, then next until the root node is complete, then finish. Positions are kept
// from 0 and shown from 1.
std::string location_suffix(Mark m) {
  if (m.line == 0 && m.column == 0) return {};
  return vlx_text::format(" at line {} column {}", m.line + 1, m.column + 1);
}

namespace {

// The document `[&a 1, *a]` has four counted events (start, scalar, alias, end), so it may replay
// up to 400 times.
constexpr uint64_t kReplaysPerEvent = 100;

}  // namespace

// The records YamlEvents::Impl holds: named, as Impl is.
namespace yaml_events_detail {

struct Raw {
  enum class Kind : uint8_t { Node, End, Alias, DocStart, DocEnd, StreamStart, StreamEnd, Error };
  Kind kind = Kind::Error;
  YamlEvent ev;        // Node and End
  std::string anchor;  // Node: its anchor; Alias: the name it refers to
  Mark mark;
  std::string error;   // Error: the reader's text
};

// One logged event of an anchored node; an alias keeps the range it named.
struct Logged {
  // For an alias only the range is used, and ev stays at its defaults. Storing the range rather
  // than the name means that a later reuse of the anchor does not change what this entry replays.
  YamlEvent ev;
  bool alias = false;
  size_t begin = 0, end = 0;
};

// Half-open positions in the log. They are indices rather than pointers, so they stay valid when
// the log grows and reallocates.
struct Range {
  size_t pos = 0, end = 0;
};

}  // namespace yaml_events_detail

using yaml_events_detail::Logged;
using yaml_events_detail::Range;
using yaml_events_detail::Raw;

namespace {

Mark mark_of(const yaml_mark_t& m) { return Mark{static_cast<uint64_t>(m.line), static_cast<uint64_t>(m.column)}; }

// A null pointer becomes an empty string, which is how a missing anchor or tag is recognised later
// on.
std::string text_of(const yaml_char_t* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// The parser's own wording: problem, its place, then the context and its place.
std::string syntax_text(const yaml_parser_t& p) {
  std::string s = p.problem ? p.problem : (p.error == YAML_MEMORY_ERROR ? "out of memory" : "unknown error");
  const Mark pm = mark_of(p.problem_mark);
  if (pm.line != 0 || pm.column != 0) {
    s += location_suffix(pm);
  } else if (p.problem_offset != 0) {
    s += vlx_text::format(" at position {}", static_cast<uint64_t>(p.problem_offset));
  }
  if (p.context) {
    s += ", ";
    s += p.context;
    const Mark cm = mark_of(p.context_mark);
    // The context's place is left out when it is the same as the problem's, so one position is not
    // printed twice.
    if ((cm.line != 0 || cm.column != 0) && (cm.line != pm.line || cm.column != pm.column)) s += location_suffix(cm);
  }
  return s;
}

}  // namespace

struct YamlEvents::Impl {
  yaml_parser_t parser{};
  bool parser_live = false;   // false once the stream ended or broke
  std::deque<Raw> ahead;      // events parsed ahead of the reader
  uint64_t doc_events = 0;    // node events of the document parsed so far
  bool doc_complete = false;  // the document's end (or a break) has been parsed
  Mark stream_end;

  std::vector<Logged> log;
  struct Open {
    std::string name;
    size_t begin = 0;
    uint64_t depth = 0;
  };
  // Used as a stack: the innermost anchored node is at the back and is closed first.
  std::vector<Open> open;  // anchored nodes still streaming
  uint64_t depth = 0;      // nesting of the streamed (not replayed) collections
  // From a name to its half-open range in the log. An entry is made once the node is complete, and
  // a repeated anchor name overwrites the earlier range.
  std::unordered_map<std::string, std::pair<size_t, size_t>> anchors;
  // Also a stack: an alias met inside a replay pushes its own range, and the outer one resumes
  // when that is used up.
  std::vector<Range> replay;
  uint64_t replays = 0;

  explicit Impl(std::string_view text) {
    // A byte-order mark opens the text as some editors save it; YAML allows
    // it there, and the parser, told the encoding, would read it as content.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    yaml_parser_initialize(&parser);
    // libyaml keeps the pointer and does not copy the text, so the caller's buffer has to outlive
    // this object.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    parser_live = true;
  }
  ~Impl() { yaml_parser_delete(&parser); }

  Raw parse_one() {
    Raw r;
    // Once the stream has ended or broken, the parser is not called again and further pulls yield
    // StreamEnd.
    if (!parser_live) {
      r.kind = Raw::Kind::StreamEnd;
      r.mark = stream_end;
      return r;
    }
    yaml_event_t e;
    if (!yaml_parser_parse(&parser, &e)) {
      r.kind = Raw::Kind::Error;
      r.error = syntax_text(parser);
      parser_live = false;
      // An error also ends the look-ahead in charge, which would otherwise wait for a document end
      // that cannot come.
      doc_complete = true;
      return r;
    }
    r.mark = mark_of(e.start_mark);
    r.ev.mark = r.mark;
    switch (e.type) {
      case YAML_STREAM_START_EVENT: r.kind = Raw::Kind::StreamStart; break;
      case YAML_STREAM_END_EVENT:
        r.kind = Raw::Kind::StreamEnd;
        stream_end = r.mark;
        parser_live = false;
        break;
      case YAML_DOCUMENT_START_EVENT: r.kind = Raw::Kind::DocStart; break;
      case YAML_DOCUMENT_END_EVENT:
        r.kind = Raw::Kind::DocEnd;
        doc_complete = true;
        break;
      case YAML_ALIAS_EVENT:
        r.kind = Raw::Kind::Alias;
        r.anchor = text_of(e.data.alias.anchor);
        ++doc_events;
        break;
      case YAML_SCALAR_EVENT:
        r.kind = Raw::Kind::Node;
        r.ev.kind = YamlEvent::Kind::Scalar;
        r.ev.plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        // Copied by length, because a scalar may hold NUL characters.
        r.ev.value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        r.ev.tag = text_of(e.data.scalar.tag);
        r.anchor = text_of(e.data.scalar.anchor);
        ++doc_events;
        break;
      case YAML_SEQUENCE_START_EVENT:
        r.kind = Raw::Kind::Node;
        r.ev.kind = YamlEvent::Kind::SeqStart;
        r.ev.tag = text_of(e.data.sequence_start.tag);
        r.anchor = text_of(e.data.sequence_start.anchor);
        ++doc_events;
        break;
      case YAML_MAPPING_START_EVENT:
        r.kind = Raw::Kind::Node;
        r.ev.kind = YamlEvent::Kind::MapStart;
        r.ev.tag = text_of(e.data.mapping_start.tag);
        r.anchor = text_of(e.data.mapping_start.anchor);
        ++doc_events;
        break;
      case YAML_SEQUENCE_END_EVENT:
        r.kind = Raw::Kind::End;
        r.ev.kind = YamlEvent::Kind::SeqEnd;
        ++doc_events;
        break;
      case YAML_MAPPING_END_EVENT:
        r.kind = Raw::Kind::End;
        r.ev.kind = YamlEvent::Kind::MapEnd;
        ++doc_events;
        break;
      default: r.kind = Raw::Kind::Error; r.error = "unknown event"; break;
    }
    // Frees the strings libyaml allocated for the event; what is needed from them has been copied
    // into r by now.
    yaml_event_delete(&e);
    return r;
  }

  Raw pull() {
    // Events parsed ahead come first, which keeps the document's order after charge has filled the
    // queue.
    if (!ahead.empty()) {
      Raw r = std::move(ahead.front());
      ahead.pop_front();
      return r;
    }
    return parse_one();
  }

  // One more replay; the budget is judged against the whole document, which
  // is parsed ahead when the events seen so far no longer cover the count.
  bool charge(YamlEventError& err) {
    ++replays;
    // Parsing ahead is put off until the count seen so far is too small, so a document with few
    // aliases is never queued. A syntax error found on the way is queued too and reported when its
    // turn comes.
    if (replays > kReplaysPerEvent * doc_events && !doc_complete) {
      while (!doc_complete) ahead.push_back(parse_one());
    }
    if (replays > kReplaysPerEvent * doc_events) {
      err.text = "repetition limit exceeded";
      return false;
    }
    return true;
  }

  void close_scalar_anchor() {
    // True only when the scalar just logged is itself the anchored node. A plain item inside an
    // open anchored collection sits at a greater depth and leaves that anchor open.
    if (!open.empty() && open.back().depth == depth && open.back().begin + 1 == log.size()) {
      anchors[open.back().name] = {open.back().begin, log.size()};
      open.pop_back();
    }
  }

  bool next(YamlEvent& out, YamlEventError& err) {
    for (;;) {
      if (!replay.empty()) {
        Range& top = replay.back();
        if (top.pos == top.end) {
          replay.pop_back();
          continue;
        }
        // The position moves on before a nested range is pushed, so the outer replay continues
        // behind the alias.
        const Logged& l = log[top.pos++];
        if (l.alias) {
          const Range r{l.begin, l.end};
          if (!charge(err)) return false;
          replay.push_back(r);
          continue;
        }
        out = l.ev;
        return true;
      }
      Raw r = pull();
      switch (r.kind) {
        case Raw::Kind::Error: err.text = std::move(r.error); return false;
        case Raw::Kind::Alias: {
          // A node's own anchor is registered when the node ends, so an alias inside it finds no
          // entry, or that of an earlier node of the same name. Ranges therefore cannot contain
          // themselves.
          auto it = anchors.find(r.anchor);
          if (it == anchors.end()) {
            err.text = "unknown anchor" + location_suffix(r.mark);
            return false;
          }
          // An enclosing anchored node logs the alias as one entry instead of its expansion, so
          // nested aliases do not multiply the log.
          if (!open.empty()) {
            Logged l;
            l.alias = true;
            l.begin = it->second.first;
            l.end = it->second.second;
            log.push_back(std::move(l));
          }
          const Range target{it->second.first, it->second.second};
          if (!charge(err)) return false;
          replay.push_back(target);
          continue;
        }
        case Raw::Kind::Node: {
          // Opened before the event is logged, so that begin is the index of the node's first
          // event.
          if (!r.anchor.empty()) open.push_back(Open{std::move(r.anchor), log.size(), depth});
          if (!open.empty()) log.push_back(Logged{r.ev, false, 0, 0});
          if (r.ev.kind == YamlEvent::Kind::Scalar) {
            close_scalar_anchor();
          } else {
            ++depth;
          }
          out = std::move(r.ev);
          return true;
        }
        case Raw::Kind::End: {
          // Logged before the anchor closes, so that the range includes the end event. For `&a [1,
          // 2]` at the start the log holds four entries and a gets the range 0 to 4.
          if (!open.empty()) log.push_back(Logged{r.ev, false, 0, 0});
          // Back to the depth at which the collection was opened, which is the value its Open
          // entry recorded.
          --depth;
          while (!open.empty() && open.back().depth == depth) {
            anchors[open.back().name] = {open.back().begin, log.size()};
            open.pop_back();
          }
          out = std::move(r.ev);
          return true;
        }
        default:
          err.text = "unexpected end of the document";
          return false;
      }
    }
  }
};

YamlEvents::YamlEvents(std::string_view text) : impl_(std::make_unique<Impl>(text)) {}
YamlEvents::~YamlEvents() = default;

Mark YamlEvents::end_mark() const { return impl_->stream_end; }

bool YamlEvents::next(YamlEvent& out, YamlEventError& err) { return impl_->next(out, err); }

bool YamlEvents::open_document(YamlEventError& err) {
  for (;;) {
    Raw r = impl_->pull();
    switch (r.kind) {
      case Raw::Kind::StreamStart: continue;
      case Raw::Kind::DocStart: return true;
      case Raw::Kind::StreamEnd: return false;
      case Raw::Kind::Error: err.text = std::move(r.error); return false;
      default: err.text = "unexpected event before the document"; return false;
    }
  }
}

bool YamlEvents::finish(YamlEventError& err) {
  Raw r = impl_->pull();
  if (r.kind == Raw::Kind::Error) {
    err.text = std::move(r.error);
    return false;
  }
  // The document end is normally still unread here, because next stops being called after the root
  // node's last event.
  if (r.kind == Raw::Kind::DocEnd) r = impl_->pull();
  switch (r.kind) {
    case Raw::Kind::StreamEnd: return true;
    case Raw::Kind::DocStart:
      err.text = "deserializing from YAML containing more than one document is not supported";
      return false;
    case Raw::Kind::Error: err.text = std::move(r.error); return false;
    default: err.text = "unexpected event after the document"; return false;
  }
}

}  // namespace vlx_io
