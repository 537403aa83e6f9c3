// Peak memory of one piece of work: the work runs in a child process whose
// peak resident size (VmHWM) is reset just before it starts, so the figure
// is the work's alone, and its figures come back through a pipe.
#pragma once
#include <QFile>
#include <cstring>
#include <optional>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

namespace ol::bench {

// A field of /proc/self/status in kB; -1 when it cannot be read.
inline long statusKb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(static_cast<int>(std::strlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

// Forgets the peak so far: from here VmHWM counts from the current size.
inline void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// What `work` (run in a child) returns; none when the child failed.
template <class Work> auto inChild(Work work) -> std::optional<decltype(work())> {
  using Figures = decltype(work());
  static_assert(std::is_trivially_copyable_v<Figures>);
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const Figures f = work();
    const ssize_t written = write(channel[1], &f, sizeof f);
    _exit(written == sizeof f ? 0 : 1);
  }
  close(channel[1]);
  Figures f{};
  const bool got = read(channel[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return f;
}

} // namespace ol::bench
