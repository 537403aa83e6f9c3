// A named pipe (FIFO) for the tests that hand one to the program. A plain
// open of it for reading waits until a writer comes; from `releaseAfterMs`
// on, a writer here comes again and again and goes at once, so that such
// an open ends (and its reads find the end) rather than holding the test
// program for good: a refusal that is missing shows as a late answer and
// a wrong one, not as a hang.
#pragma once
#include <QString>
#include <atomic>
#include <thread>

namespace ol::test {

class NamedPipe {
public:
  explicit NamedPipe(const QString& path, int releaseAfterMs = 2000);
  ~NamedPipe();
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  bool made() const { return bMade; }
  // Whether a writer got in: somebody had it open for reading then.
  bool released() const { return bReleased; }
  const QString path;

private:
  bool bMade = false;
  std::atomic<bool> bStop{false}, bReleased{false};
  std::thread releaser;
};

} // namespace ol::test
