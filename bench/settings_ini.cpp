// Loading and querying a settings file the size of a long-used one: every
// start of the program and every dialog reads its options this way.
#include "platform/vcl/Classes.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
QByteArray makeSettingsFile(int sections, int keys) {
  QByteArray out;
  for (int s = 0; s < sections; ++s) {
    out += "[\\Software\\Ordelune for Firefox\\Styles\\Style " + QByteArray::number(s) + "]\r\n";
    for (int k = 0; k < keys; ++k)
      out += "edtValue" + QByteArray::number(k) + "=some text value " + QByteArray::number(k * s) + "\r\n";
    out += "\r\n";
  }
  return out;
}

void BM_LoadSettingsFile(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ol_settings.ini"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(makeSettingsFile(60, 150));
  f.close();
  for (auto _ : state) {
    TMemIniFile ini(path);
    benchmark::DoNotOptimize(ini.SectionExists(QStringLiteral("x")));
  }
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMillisecond);

// A file of 100,000 small sections (about 1.3 MB): each section is looked up
// by name as it is read, so the load must not compare it with every earlier
// one.
void BM_LoadSettingsFileOfManySections(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ol_settings.ini"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QByteArray text;
  for (int s = 0; s < 100000; ++s)
    text += "[S" + QByteArray::number(s) + "]\r\nk=" + QByteArray::number(s) + "\r\n";
  f.write(text);
  f.close();
  for (auto _ : state) {
    TMemIniFile ini(path);
    benchmark::DoNotOptimize(ini.ReadString(QStringLiteral("s99999"), QStringLiteral("K"), QString()));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadSettingsFileOfManySections)->Unit(benchmark::kMillisecond);

void BM_ReadEveryOption(benchmark::State& state) {
  TMemIniFile ini(QString{});
  const QString section = QStringLiteral("\\Software\\Ordelune for Firefox");
  for (int k = 0; k < 250; ++k) ini.WriteString(section, QStringLiteral("chkOption%1").arg(k), QStringLiteral("1"));
  for (auto _ : state) {
    int sum = 0;
    for (int k = 0; k < 250; ++k) sum += ini.ReadInteger(section, QStringLiteral("CHKOPTION%1").arg(k), 0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadEveryOption)->Unit(benchmark::kMicrosecond);
} // namespace
