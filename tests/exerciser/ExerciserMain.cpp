// The exerciser's program: its tests by default (as every test program, on
// the offscreen platform with the Fusion style at 96 dpi), or, by hand, long
// runs of many seeds, the replay of an event list and its shrinking:
//
//   test_exerciser run --seeds 1-200 --events 5000 [--out DIR]
//                      [--leave-alone NAME,NAME] [--no-keys-while-held]
//                      [--until-failure]
//   test_exerciser replay FILE [--verbose] [--out FILE]
//   test_exerciser shrink FILE [--out FILE]
//
// Each seed runs in a child process ("run-seed"); a failing one prints its
// seed and event number and leaves its event list and output in DIR (and,
// when an undo or a redo gave another picture, the pictures beside the
// list), and with --until-failure it is the last; a replay writes the same
// with --out. Each seed's line counts the undos and redos compared with the
// pages' histories and the steps taken back by kind. Shrink replays shorter lists
// in child processes (a crash ends only the child) and keeps each one that
// still fails the same way.
#include "tests/exerciser/Exerciser.h"
#include "tests/exerciser/Shrink.h"
#include "tests/support/TestEnvironment.h"

#include "platform/vcl/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <map>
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

#ifdef OL_HAVE_SANITIZER
void sayWhereOnDeath() {
  std::fprintf(stderr, "exerciser: CRASH at event %d: %s\n", currentEvent(), gWhere.c_str());
  std::fflush(stderr);
}
#endif

QString argAfter(const QStringList& args, const char* name, const QString& fallback = {}) {
  const int i = args.indexOf(QString::fromLatin1(name));
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// One seed in this process: its events are written to DIR/seed-S.events as
// they are sent; 0 when nothing broke.
int runSeed(const QStringList& args) {
  const uint64_t seed = args.value(1).toULongLong();
  const int events = args.value(2).toInt();
  const QString log = args.value(3) + QStringLiteral("/seed-%1.events").arg(seed);
  leaveAlone(argAfter(args, "--leave-alone").split(QLatin1Char(','), Qt::SkipEmptyParts));
  gWhere = "seed " + std::to_string(seed) + "; its events so far are in " + log.toStdString();
  World world;
  if (!world.ok()) {
    std::fprintf(stderr, "exerciser: the program did not start\n");
    return 2;
  }
  Runner runner(world);
  Runner::Options options{seed, events, log, args.contains(QStringLiteral("--verbose"))};
  options.keysWhileHeld = !args.contains(QStringLiteral("--no-keys-while-held"));
  const std::optional<Failure> failure = runner.run(options);
  const Runner::Slowest slowest = runner.slowest();
  QString undone;
  for (const auto& [kind, count] : runner.undone())
    undone += QStringLiteral("%1%2 %3").arg(undone.isEmpty() ? "" : ", ").arg(QString::fromStdString(kind)).arg(count);
  QString expected;
  for (const auto& [kind, count] : runner.expected())
    expected +=
        QStringLiteral("%1%2 %3").arg(expected.isEmpty() ? "" : ", ").arg(QString::fromStdString(kind)).arg(count);
  std::fprintf(
      stderr,
      "exerciser: seed %llu: %zu events; slowest event %d: %lld ms; %d undos and %d redos compared; %d pages "
      "reopened; %d keys into panel fields; undone: %s; checked as the rules say: %s; the slowest: %s\n",
      static_cast<unsigned long long>(seed), runner.steps().size(), slowest.event,
      static_cast<long long>(slowest.cpuMs), runner.compared().first, runner.compared().second,
      runner.reopenedAndFieldKeys().first, runner.reopenedAndFieldKeys().second,
      undone.isEmpty() ? "nothing" : qPrintable(undone), expected.isEmpty() ? "nothing" : qPrintable(expected),
      qPrintable(slowest.what));
  if (failure) {
    std::fprintf(stderr, "exerciser: FAILED: event %d: %s\n", failure->event, failure->message.c_str());
    return 1;
  }
  return 0;
}

// Many seeds, each in a child process, so that a crash or a hang ends only
// its seed. A failing seed keeps its event list and its output.
int runSeeds(const QString& self, const QStringList& args) {
  const QString range = argAfter(args, "--seeds", QStringLiteral("1-10"));
  const QStringList ends = range.split(QLatin1Char('-'));
  const uint64_t first = ends.value(0).toULongLong();
  uint64_t last = ends.size() > 1 ? ends[1].toULongLong() : first;
  const QString events = argAfter(args, "--events", QStringLiteral("2000"));
  const QString out = argAfter(args, "--out", QStringLiteral("exerciser-runs"));
  QDir().mkpath(out);
  QElapsedTimer clock;
  clock.start();
  long long total = 0;
  int failures = 0;
  static const QRegularExpression sentCount(QStringLiteral("exerciser: seed \\d+: (\\d+) events"));
  static const QRegularExpression slowestEvent(QStringLiteral("slowest event (-?\\d+): (\\d+) ms"));
  static const QRegularExpression undone(QStringLiteral("ms; (\\d+ undos and \\d+ redos compared; [^\\n]*)"));
  // How many steps of each kind had something to check, over every seed.
  static const QRegularExpression checkedCounts(QStringLiteral("checked as the rules say: ([^;]*);"));
  std::map<QString, long long> checked;
  static const QRegularExpression what(
      QStringLiteral("exerciser: (FAILED|CRASH|HANG)[^\\n]*|ERROR: AddressSanitizer: [^\\n]*|runtime error: [^\\n]*"));
  for (uint64_t seed = first; seed <= last; ++seed) {
    const QString events_ = out + QStringLiteral("/seed-%1.events").arg(seed);
    const QString output = out + QStringLiteral("/seed-%1.log").arg(seed);
    QStringList childArgs{QStringLiteral("run-seed"), QString::number(seed), events, out};
    for (const char* passOn : {"--leave-alone"})
      if (args.contains(QString::fromLatin1(passOn)))
        childArgs << QString::fromLatin1(passOn) << argAfter(args, passOn);
    if (args.contains(QStringLiteral("--no-keys-while-held"))) childArgs << QStringLiteral("--no-keys-while-held");
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(output);
    child.start(self, childArgs);
    child.waitForFinished(-1);
    QFile file(output);
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromLocal8Bit(file.readAll());
    const auto m = sentCount.match(text);
    QStringList found;
    for (auto it = what.globalMatch(text); it.hasNext();)
      found << it.next().captured(0);
    // A crash or a hang ends the child before it counts: the list counts.
    int sent = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (!m.hasMatch()) {
      QFile list(events_);
      if (list.open(QIODevice::ReadOnly))
        for (const QByteArray& line : list.readAll().split('\n'))
          if (!line.isEmpty() && line[0] != '#' && line[0] != ' ') ++sent;
    }
    total += sent;
    if (const auto counts = checkedCounts.match(text); counts.hasMatch())
      for (const QString& item : counts.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        const int space = int(item.lastIndexOf(QLatin1Char(' ')));
        if (space > 0) checked[item.left(space)] += item.mid(space + 1).toLongLong();
      }
    const bool ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (ok) {
      QFile::remove(events_);
      QFile::remove(output);
    } else {
      ++failures;
    }
    const auto slow = slowestEvent.match(text);
    const QString slowest = slow.hasMatch()
                                ? QStringLiteral(", slowest event %1: %2 ms").arg(slow.captured(1), slow.captured(2))
                                : QString();
    const auto taken = undone.match(text);
    const QString history = taken.hasMatch() ? QStringLiteral("; ") + taken.captured(1) : QString();
    std::printf("exerciser: seed %llu: %d events%s%s%s%s (%lld events, %.0f s so far)\n",
                static_cast<unsigned long long>(seed), sent, qPrintable(slowest), qPrintable(history), ok ? "" : ": ",
                qPrintable(found.join(QStringLiteral("; "))), total, double(clock.elapsed()) / 1000.0);
    std::fflush(stdout);
    if (!ok && args.contains(QStringLiteral("--until-failure"))) {
      last = seed;
      break;
    }
  }
  QString counts;
  for (const auto& [kind, count] : checked)
    counts += QStringLiteral("%1%2 %3").arg(counts.isEmpty() ? "" : ", ").arg(kind).arg(count);
  std::printf("exerciser: seeds %llu-%llu, %lld events, %d failed; checked as the rules say: %s\n",
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(last), total, failures,
              counts.isEmpty() ? "nothing" : qPrintable(counts));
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
  const std::optional<Failure> failure = runner.replay(steps, argAfter(args, "--out"));
  if (failure) {
    std::fprintf(stderr, "exerciser: FAILED: event %d: %s\n", failure->event, failure->message.c_str());
    return 1;
  }
  std::fprintf(stderr, "exerciser: %zu events replayed, nothing broke; slowest event %d: %lld ms\n", steps.size(),
               runner.slowest().event, static_cast<long long>(runner.slowest().cpuMs));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  QTemporaryDir home;
  if (!ol::test::setUpTestEnvironment(home)) return 2;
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
  if (command == QLatin1String("run")) return runSeeds(QString::fromLocal8Bit(argv[0]), args);
  if (command == QLatin1String("run-seed")) return runSeed(args);
  if (command == QLatin1String("replay")) return replayFile(args);
  if (command == QLatin1String("shrink"))
    return shrinkFile(QString::fromLocal8Bit(argv[0]), args.value(1),
                      argAfter(args, "--out", args.value(1) + QStringLiteral(".short")));
  return RUN_ALL_TESTS();
}
