// A full disk, as far as this process can tell: while the object lives, no
// file can grow past `bytes` (the kernel's file-size limit; the signal it
// sends is ignored, so a write that crosses it fails with EFBIG as it would
// with ENOSPC). Works as root, unlike a read-only folder.
#pragma once
#include <csignal>
#include <sys/resource.h>

namespace ol::test {

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit saved{};
  void (*previous)(int) = SIG_DFL;
};

} // namespace ol::test
