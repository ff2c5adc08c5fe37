// Whole-file writes that replace a file only once the new text is complete:
// the text goes to a fresh file in the same folder, is flushed to the disk,
// and is then renamed over the old one.  A write that fails (a full disk, a
// quota, a file-size limit) removes its own file and leaves the old one as
// it was, byte for byte.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "io/text_file.hpp"
#include "text/format.hpp"

namespace vlx_io {

namespace {

IoError write_error(int code) {
  return IoError::write(vlx_text::format("{} (os error {})", std::strerror(code), code));
}

// Links followed before the system gives up with ELOOP.
constexpr int kMaxLinks = 40;
// Name bytes of the target kept in the name of the fresh file, so that a
// long name stays within the folder's limit of 255 bytes.
constexpr size_t kKeptNameBytes = 200;

// The folder part of `path` with its slash ("" for a bare name).
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file the text is meant for: a symbolic link is followed (a link in
// the last place only; folders on the way are the system's business), so
// that the link stays and its target is replaced.  A dangling link names
// the file it would create.
vlx_base::Result<std::string, IoError> link_target(const std::string& path) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    if (hops == kMaxLinks) return vlx_base::Err{write_error(ELOOP)};
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t got = ::readlink(p.c_str(), to.data(), to.size());
    if (got < 0) return vlx_base::Err{write_error(errno)};
    if (static_cast<size_t>(got) == to.size()) return vlx_base::Err{write_error(ENAMETOOLONG)};  // grew meanwhile
    to.resize(static_cast<size_t>(got));
    p = (!to.empty() && to[0] == '/') ? to : folder_of(p) + to;
  }
}

// What stands at the target now.
struct Existing {
  mode_t mode;
  uid_t uid;
  gid_t gid;
};

// Opening the old file for writing (without truncating it) asks the system
// the questions an in-place write would: may it be written, is it a regular
// file.  A FIFO must not wait for a reader, and a device is no file.
vlx_base::Result<std::optional<Existing>, IoError> existing_file(const std::string& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    struct stat st {};
    if (code == ENOENT) {
      if (!target.empty() && target.back() == '/') return vlx_base::Err{write_error(EISDIR)};
      return std::optional<Existing>{};
    }
    // A FIFO without a reader (or a socket) refuses a non-blocking open.
    if (code == ENXIO && ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return vlx_base::Err{IoError::write("not a regular file")};
    return vlx_base::Err{write_error(code)};
  }
  struct stat st {};
  const bool got = ::fstat(fd, &st) == 0;
  const int code = errno;
  ::close(fd);
  if (!got) return vlx_base::Err{write_error(code)};
  if (!S_ISREG(st.st_mode)) return vlx_base::Err{IoError::write("not a regular file")};
  return std::optional<Existing>{Existing{st.st_mode, st.st_uid, st.st_gid}};
}

// A new file beside the target, created exclusively (never a file that
// someone else made), hidden by its leading dot.
int create_beside(const std::string& target, std::string& name) {
  static std::atomic<uint64_t> serial{0};
  const std::string folder = folder_of(target);
  const std::string base = target.substr(folder.size()).substr(0, kKeptNameBytes);
  for (int attempt = 0;; ++attempt) {
    const uint64_t tag = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         (static_cast<uint64_t>(::getpid()) << 40) ^ (serial.fetch_add(1) * 0x9e3779b97f4a7c15ULL);
    name = folder + "." + base + "." + std::to_string(tag) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

vlx_base::Status<IoError> write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return vlx_base::Err{write_error(errno)};
    }
    if (put == 0) return vlx_base::Err{write_error(EIO)};
    done += static_cast<size_t>(put);
  }
  return vlx_base::Unit{};
}

// The old file's owner and permissions carried over, as far as the system
// lets this process (a group it is a member of, never another owner unless
// privileged): a replaced file reads as the old one did.
void keep_owner_and_mode(int fd, const Existing& old) {
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_uid != old.uid || now.st_gid != old.gid)) {
    if (::fchown(fd, old.uid, old.gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.gid);
  }
  (void)::fchmod(fd, old.mode & 0777);
}

// The rename is made durable as far as the folder allows; a folder that
// cannot be flushed (some network file systems) changes nothing written.
void flush_folder(const std::string& target) {
  const std::string folder = folder_of(target);
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

}  // namespace

vlx_base::Status<IoError> write_text_file(const std::string& path, std::string_view text) {
  if (path.find('\0') != std::string::npos) return vlx_base::Err{IoError::write("embedded null byte")};
  if (path.empty()) return vlx_base::Err{write_error(ENOENT)};
  auto target = link_target(path);
  if (!target) return vlx_base::Err{std::move(target).error()};
  auto old = existing_file(*target);
  if (!old) return vlx_base::Err{std::move(old).error()};

  std::string fresh;
  const int fd = create_beside(*target, fresh);
  if (fd < 0) return vlx_base::Err{write_error(errno)};
  if (*old) keep_owner_and_mode(fd, **old);
  auto fail = [&](IoError e) -> vlx_base::Status<IoError> {
    ::unlink(fresh.c_str());
    return vlx_base::Err{std::move(e)};
  };
  if (auto w = write_all(fd, text); !w) {
    ::close(fd);
    return fail(std::move(w).error());
  }
  // Flushed before the rename: after a crash the name holds the old text or
  // the whole new one, never a file the disk had not yet received.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int code = errno;
    ::close(fd);
    return fail(write_error(code));
  }
  if (::close(fd) != 0 && errno != EINTR) return fail(write_error(errno));
  if (::rename(fresh.c_str(), target->c_str()) != 0) return fail(write_error(errno));
  flush_folder(*target);
  return vlx_base::Unit{};
}

}  // namespace vlx_io
