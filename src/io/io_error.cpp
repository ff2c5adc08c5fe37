// Display texts of file-format failures.
#include "io/io_error.hpp"

namespace vlx_io {

// Puts a fixed prefix for the error's kind before the cause; the writing flag changes the wording
// for Kind::Io alone.
std::string IoError::message() const {
  switch (kind_) {
    case Kind::Io: return (writing_ ? "write error: " : "read error: ") + cause_;
    case Kind::Yaml: return "YAML parse error: " + cause_;
    case Kind::Json: return "JSON error: " + cause_;
    case Kind::Model: return "model error: " + cause_;
  }
  return cause_;
}

}  // namespace vlx_io
