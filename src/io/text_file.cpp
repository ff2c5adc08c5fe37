// Whole-file reads through POSIX calls, so a failure carries errno's text and
// number, and the strict UTF-8 check of the text read.
#include "io/text_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/format.hpp"

namespace vlx_io {

namespace {

IoError os_error(int code) {
  return IoError::io(vlx_text::format("{} (os error {})", std::strerror(code), code));
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xbf;  // bounds of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      if (c == 0xe0) lo = 0xa0;  // overlong
      if (c == 0xed) hi = 0x9f;  // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      if (c == 0xf0) lo = 0x90;  // overlong
      if (c == 0xf4) hi = 0x8f;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i < len) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xc0) != 0x80) return false;
    i += len;
  }
  return true;
}

vlx_base::Result<std::string, IoError> read_text_file(const std::string& path, vlx_base::StopCheck& stop) {
  if (path.find('\0') != std::string::npos) return vlx_base::Err{IoError::io("embedded null byte")};
  // Non-blocking open: a FIFO must not wait for a writer before it is refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return vlx_base::Err{os_error(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return vlx_base::Err{os_error(code)};
  }
  // Only a regular file has an end: a FIFO, a terminal or a device such as
  // /dev/zero could block or feed bytes until memory runs out.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return vlx_base::Err{os_error(EISDIR)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return vlx_base::Err{IoError::io("not a regular file")};
  }
  std::string out;
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    if (stop.requested()) {
      ::close(fd);
      return vlx_base::Err{os_error(EINTR)};
    }
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;  // the stop check above decides
      const int code = errno;
      ::close(fd);
      return vlx_base::Err{os_error(code)};
    }
    out.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(out)) return vlx_base::Err{IoError::io("stream did not contain valid UTF-8")};
  return out;
}

}  // namespace vlx_io
