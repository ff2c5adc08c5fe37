// Whole-file reads of UTF-8 text and whole-file writes.
#pragma once
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "io/io_error.hpp"

namespace vlx_io {

// Reads the file at `path` whole.  A file that cannot be opened or read fails
// with the operating system's description and its code ("No such file or
// directory (os error 2)"); content that is not valid UTF-8 fails with
// "stream did not contain valid UTF-8".  Both are of kind Io.
vlx_base::Result<std::string, IoError> read_text_file(const std::string& path);

// Creates or truncates the file at `path` and writes `text` whole.  Every
// write and the close are checked, so a short file never reports success;
// failures read like those of read_text_file (kind Io, "read error: ...").
vlx_base::Status<IoError> write_text_file(const std::string& path, std::string_view text);

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

}  // namespace vlx_io
