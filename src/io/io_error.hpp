// IoError: the one error of the file-format layer.  Its kind tells which step
// failed (a file operation, the YAML reader, the JSON reader or writer, or a
// check of the data's meaning); its display text is a fixed prefix per kind
// followed by the cause's own text.
#pragma once
#include <cstdint>
#include <string>

namespace vlx_io {

class IoError {
 public:
  // Kind order is part of the interface.
  enum class Kind : uint8_t { Io, Yaml, Json, Model };

  static IoError io(std::string cause) { return IoError(Kind::Io, std::move(cause)); }
  // A file operation that writes: kind Io, told apart in its text only.
  static IoError write(std::string cause) {
    IoError e(Kind::Io, std::move(cause));
    e.writing_ = true;
    return e;
  }
  static IoError yaml(std::string cause) { return IoError(Kind::Yaml, std::move(cause)); }
  static IoError json(std::string cause) { return IoError(Kind::Json, std::move(cause)); }
  static IoError model(std::string cause) { return IoError(Kind::Model, std::move(cause)); }

  Kind kind() const { return kind_; }
  // The cause's own text, without the kind prefix.
  const std::string& cause() const { return cause_; }
  // "read error: {}" ("write error: {}" for a write), "YAML parse error: {}",
  // "JSON error: {}" or "model error: {}".
  std::string message() const;

 private:
  IoError(Kind k, std::string cause) : kind_(k), cause_(std::move(cause)) {}
  Kind kind_;
  bool writing_ = false;
  std::string cause_;
};

}  // namespace vlx_io
