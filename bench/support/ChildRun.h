// Memory figures need a fresh process: the benchmark runs this program again
// with OL_BENCH_CHILD naming one measurement, the child registers only that
// one, does it and prints "OL_CHILD <numbers>"; the parent reads them back.
#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstring>
#include <optional>
#include <vector>

namespace ol::bench {

// The child's measurement, or "" in the parent.
inline QByteArray childMeasurement() { return qgetenv("OL_BENCH_CHILD"); }

// A field of /proc/self/status, or of process `pid`'s, in bytes (VmRSS:,
// VmHWM:), -1 when unknown.
inline qint64 statusBytes(const char* field, qint64 pid = 0) {
  QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
  return -1;
}

// In the child: hands the figures to the parent.
inline void reportToParent(const std::vector<double>& figures) {
  QByteArray line = "OL_CHILD";
  for (double f : figures)
    line += ' ' + QByteArray::number(f, 'f', 3);
  std::printf("%s\n", line.constData());
  std::fflush(stdout);
}

// In the parent: runs the measurement `name` (the child's benchmark is
// `filter`) and returns its figures, or nothing when the child failed.
inline std::optional<std::vector<double>> runChild(const QByteArray& name, const QString& filter) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OL_BENCH_CHILD"), QString::fromLatin1(name));
  // The parent's private folders may be gone; the child makes its own.
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    env.remove(QString::fromLatin1(var));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=") + filter});
  if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    return std::nullopt;
  const QByteArray out = child.readAllStandardOutput();
  const qsizetype at = out.indexOf("OL_CHILD");
  if (at < 0) return std::nullopt;
  std::vector<double> figures;
  const QList<QByteArray> fields = out.mid(at).split('\n').first().split(' ');
  for (qsizetype i = 1; i < fields.size(); ++i)
    figures.push_back(fields[i].toDouble());
  return figures;
}

} // namespace ol::bench
