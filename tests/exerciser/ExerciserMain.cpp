// The exerciser's program: its tests by default (as every test program, on
// the offscreen platform with the Fusion style at 96 dpi), or, by hand, long
// runs of many seeds, the replay of an event list and its shrinking:
//
//   test_exerciser run --seeds 1-200 --events 5000 [--out DIR] [--verbose]
//                      [--leave-alone NAME,NAME]
//   test_exerciser replay FILE [--verbose]
//   test_exerciser shrink FILE [--out FILE]
//
// A failing run prints its seed and event number and leaves its event list
// in DIR; shrink replays shorter lists in child processes (a crash ends only
// the child) and keeps each one that still fails the same way.
#include "tests/exerciser/Exerciser.h"
#include "tests/exerciser/Shrink.h"

#include "platform/vcl/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define OL_HAVE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define OL_HAVE_SANITIZER 1
#endif
#endif

using namespace ol::exerciser;

namespace {

std::string gWhere;

void sayWhereOnDeath() {
  std::fprintf(stderr, "exerciser: CRASH at event %d: %s\n", currentEvent(), gWhere.c_str());
  std::fflush(stderr);
}

QString argAfter(const QStringList& args, const char* name, const QString& fallback = {}) {
  const int i = args.indexOf(QString::fromLatin1(name));
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

int runSeeds(const QStringList& args) {
  const QString range = argAfter(args, "--seeds", QStringLiteral("1-10"));
  const QStringList ends = range.split(QLatin1Char('-'));
  const uint64_t first = ends.value(0).toULongLong();
  const uint64_t last = ends.size() > 1 ? ends[1].toULongLong() : first;
  const int events = argAfter(args, "--events", QStringLiteral("2000")).toInt();
  const QString out = argAfter(args, "--out", QStringLiteral("exerciser-runs"));
  const bool verbose = args.contains(QStringLiteral("--verbose"));
  QDir().mkpath(out);
  leaveAlone(argAfter(args, "--leave-alone").split(QLatin1Char(','), Qt::SkipEmptyParts));
  QElapsedTimer clock;
  clock.start();
  long long total = 0;
  int failures = 0;
  for (uint64_t seed = first; seed <= last; ++seed) {
    const QString log = out + QStringLiteral("/seed-%1.events").arg(seed);
    gWhere = "seed " + std::to_string(seed) + "; its events so far are in " + log.toStdString();
    std::optional<Failure> failure;
    int sent = 0;
    {
      World world;
      if (!world.ok()) {
        std::fprintf(stderr, "exerciser: the program did not start\n");
        return 2;
      }
      Runner runner(world);
      failure = runner.run({seed, events, log, verbose});
      sent = int(runner.steps().size());
    }
    total += sent;
    if (failure) {
      ++failures;
      std::fprintf(stderr, "exerciser: FAILED: seed %llu, event %d: %s\n  events: %s\n",
                   static_cast<unsigned long long>(seed), failure->event, failure->message.c_str(), qPrintable(log));
    } else {
      QFile::remove(log);
    }
    std::fprintf(stderr, "exerciser: seed %llu: %d events%s (%lld events, %.0f s so far)\n",
                 static_cast<unsigned long long>(seed), sent, failure ? ", FAILED" : "", total,
                 double(clock.elapsed()) / 1000.0);
  }
  std::printf("exerciser: seeds %llu-%llu, %lld events, %d failed\n", static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(last), total, failures);
  return failures ? 1 : 0;
}

int replayFile(const QStringList& args) {
  QFile file(args.value(1));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "exerciser: cannot read %s\n", qPrintable(args.value(1)));
    return 2;
  }
  const std::vector<Step> steps = parseSteps(QString::fromUtf8(file.readAll()));
  gWhere = "replay of " + args.value(1).toStdString();
  World world;
  if (!world.ok()) return 2;
  Runner runner(world);
  runner.setVerbose(args.contains(QStringLiteral("--verbose")));
  const std::optional<Failure> failure = runner.replay(steps);
  if (failure) {
    std::fprintf(stderr, "exerciser: FAILED: event %d: %s\n", failure->event, failure->message.c_str());
    return 1;
  }
  std::fprintf(stderr, "exerciser: %zu events replayed, nothing broke\n", steps.size());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_FONT_DPI", "96");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = home.filePath(QString::fromLatin1(var).toLower());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(var, QFile::encodeName(dir));
  }
  if (qgetenv("HOME").isEmpty()) qputenv("HOME", QFile::encodeName(home.path()));
#ifdef OL_HAVE_SANITIZER
  __sanitizer_set_death_callback(&sayWhereOnDeath);
#endif

  TQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Events a widget did not take are the usual case here.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && text.contains(QLatin1String("not accepted by receiving widget"))) return;
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
  });

  QStringList args;
  for (int i = 1; i < argc; ++i)
    args << QString::fromLocal8Bit(argv[i]);
  const QString command = args.value(0);
  if (command == QLatin1String("run")) return runSeeds(args);
  if (command == QLatin1String("replay")) return replayFile(args);
  if (command == QLatin1String("shrink"))
    return shrinkFile(QString::fromLocal8Bit(argv[0]), args.value(1), argAfter(args, "--out", args.value(1) + QStringLiteral(".short")));
  return RUN_ALL_TESTS();
}
