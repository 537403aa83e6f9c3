/*
 * Makes a FIFO and runs a thread that, after a delay, keeps opening and closing its write end
 * until the destructor stops it.
 */
#include "tests/support/NamedPipe.h"

#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ol::test {

NamedPipe::NamedPipe(const QString& path, int releaseAfterMs) : path(path) {
  const QByteArray name = QFile::encodeName(path);
  bMade = ::mkfifo(name.constData(), 0600) == 0;
  if (!bMade) return;
  releaser = std::thread([this, name, releaseAfterMs] {
    const auto from = std::chrono::steady_clock::now() + std::chrono::milliseconds(releaseAfterMs);
    // The thread sleeps in 20 ms steps even during the delay, so the destructor's join never has
    // to wait out releaseAfterMs.
    while (!bStop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (std::chrono::steady_clock::now() < from) continue;
      // Succeeds only while a reader has it open, waiting or not.
      const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        bReleased = true;
      }
    }
  });
}

NamedPipe::~NamedPipe() {
  bStop = true;
  // Not joinable when mkfifo failed, as no thread was started then.
  if (releaser.joinable()) releaser.join();
}

} // namespace ol::test
