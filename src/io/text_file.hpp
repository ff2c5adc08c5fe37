// Whole-file reads of UTF-8 text and whole-file writes that replace a file
// only once the new text is complete.
#pragma once
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/stop.hpp"
#include "io/io_error.hpp"

namespace vlx_io {

// Reads the regular file at `path` whole.  A file that cannot be opened or
// read fails with the operating system's description and its code ("No such
// file or directory (os error 2)"); anything but a regular file or a
// directory (a FIFO, a device) with "not a regular file", without waiting
// or reading; content that is not valid UTF-8 with "stream did not contain
// valid UTF-8".  All are of kind Io.  `stop` is asked between chunks: a stop
// ends the read with "Interrupted system call (os error 4)".  A path holding
// a NUL fails with "embedded null byte" (the system would read it cut short).
vlx_base::Result<std::string, IoError> read_text_file(const std::string& path,
                                                      vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Writes `text` whole to the regular file at `path`, replacing it only once
// the new text is complete: the text goes to a fresh file in the same folder,
// is flushed and renamed over the old one, which keeps its permissions.  A
// failed write removes its fresh file and leaves the old one byte for byte
// (a new file is then not created).  A link is followed to its target, which
// is replaced while the link stays.  Failures are of kind Io and read
// "write error: " followed by the system's text.  Anything but a regular
// file or a new one (a FIFO, with or without a reader, a device) fails with
// "not a regular file" at once, nothing written.  A path holding a NUL fails
// with "embedded null byte" and creates nothing.
vlx_base::Status<IoError> write_text_file(const std::string& path, std::string_view text);

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

}  // namespace vlx_io
