/*
 * Reads whole files and replaces them through POSIX descriptors, which a small guard closes on
 * every return path. A read fills a local buffer and a write fills a temporary file, so the
 * caller's string and the target file change only in the last step.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "xml/file_io.h"

namespace ky::xmlfile {

namespace {
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};
}  // namespace

bool ReadWholeFile(const std::string& fileName, std::string& content) {
  Fd f(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return false;
  struct stat st;
  // Directories, pipes and devices are refused, because st_size gives the length to read only for
  // a regular file.
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(f.fd, data.data() + done, data.size() - done);
    // A signal may interrupt the call before it transfers data, which is no failure; a result of 0
    // means the file ended before the size seen by fstat.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  content = std::move(data);
  return true;
}

bool RewriteFile(const std::string& fileName, const std::string& content) {
  // Written beside the file and renamed over it, so a failed write leaves the old file whole.
  const std::string temp = fileName + ".~new";
  {
    Fd f(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_EXCL | O_CLOEXEC, 0644));
    if (f.fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
      // write may accept fewer bytes than asked, so done advances by the accepted count.
      ssize_t n = ::write(f.fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::unlink(temp.c_str());
        return false;
      }
      done += static_cast<size_t>(n);
    }
  }
  if (::rename(temp.c_str(), fileName.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace ky::xmlfile
