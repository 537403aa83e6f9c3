#include "tests/exerciser/Shrink.h"

#include "tests/exerciser/Exerciser.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

namespace ol::exerciser {
namespace {

struct Outcome {
  bool failed = false;
  QString signature; // what failed, numbers left out
  int event = -1;    // the failing event, when known
};

// What a replay's output says went wrong.
Outcome readOutcome(int exitCode, QProcess::ExitStatus status, const QString& err) {
  Outcome o;
  if (status == QProcess::NormalExit && exitCode == 0) return o;
  o.failed = true;
  static const QRegularExpression eventNo(QStringLiteral("exerciser: (?:FAILED: event|CRASH at event|HANG at event) (-?\\d+)"));
  if (const auto m = eventNo.match(err); m.hasMatch()) o.event = m.captured(1).toInt();
  static const QRegularExpression check(QStringLiteral("exerciser: FAILED: event -?\\d+: ([^\\n]*)"));
  static const QRegularExpression asan(QStringLiteral("ERROR: AddressSanitizer: ([\\w-]+)"));
  static const QRegularExpression ubsan(QStringLiteral("runtime error: ([^\\n]{0,60})"));
  static const QRegularExpression digits(QStringLiteral("\\d+"));
  if (const auto m = check.match(err); m.hasMatch())
    o.signature = QStringLiteral("check: ") + m.captured(1);
  else if (const auto a = asan.match(err); a.hasMatch())
    o.signature = QStringLiteral("asan: ") + a.captured(1);
  else if (const auto u = ubsan.match(err); u.hasMatch())
    o.signature = QStringLiteral("ubsan: ") + u.captured(1);
  else if (err.contains(QLatin1String("exerciser: HANG")))
    o.signature = QStringLiteral("hang");
  else if (status == QProcess::CrashExit)
    o.signature = QStringLiteral("crash");
  else
    o.signature = QStringLiteral("exit %1").arg(exitCode);
  o.signature.replace(digits, QStringLiteral("#"));
  return o;
}

class ChildReplay {
public:
  explicit ChildReplay(const QString& self) : self(self) {}

  Outcome operator()(const std::vector<Step>& steps) {
    const QString path = dir.filePath(QStringLiteral("trial.events"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(formatSteps(steps).toUtf8());
    file.close();
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(self, {QStringLiteral("replay"), path});
    if (!child.waitForFinished(600000)) {
      child.kill();
      child.waitForFinished();
    }
    ++nTrials;
    return readOutcome(child.exitCode(), child.exitStatus(), QString::fromLocal8Bit(child.readAllStandardError()));
  }
  int nTrials = 0;

private:
  QString self;
  QTemporaryDir dir;
};

std::vector<Step> upTo(const std::vector<Step>& steps, int event) {
  if (event < 0 || size_t(event) + 1 >= steps.size()) return steps;
  return std::vector<Step>(steps.begin(), steps.begin() + event + 1);
}

} // namespace

int shrinkFile(const QString& self, const QString& input, const QString& output) {
  QFile file(input);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "exerciser: cannot read %s\n", qPrintable(input));
    return 2;
  }
  std::vector<Step> steps = parseSteps(QString::fromUtf8(file.readAll()));
  ChildReplay replay(self);
  const Outcome first = replay(steps);
  if (!first.failed) {
    std::fprintf(stderr, "exerciser: the %zu events replay without a failure: nothing to shrink\n", steps.size());
    return 1;
  }
  std::fprintf(stderr, "exerciser: %zu events fail with \"%s\" at event %d\n", steps.size(), qPrintable(first.signature),
               first.event);
  steps = upTo(steps, first.event);

  // Removes chunks, halving them when no chunk can go (delta debugging).
  size_t parts = 2;
  while (steps.size() >= 2) {
    const size_t chunk = (steps.size() + parts - 1) / parts;
    bool reduced = false;
    for (size_t start = 0; start < steps.size(); start += chunk) {
      std::vector<Step> trial(steps.begin(), steps.begin() + long(start));
      trial.insert(trial.end(), steps.begin() + long(std::min(steps.size(), start + chunk)), steps.end());
      const Outcome o = replay(trial);
      if (o.failed && o.signature == first.signature) {
        steps = upTo(trial, o.event);
        parts = std::max<size_t>(parts - 1, 2);
        reduced = true;
        std::fprintf(stderr, "exerciser: %zu events still fail (trial %d)\n", steps.size(), replay.nTrials);
        break;
      }
    }
    if (!reduced) {
      if (parts >= steps.size()) break;
      parts = std::min(steps.size(), parts * 2);
    }
  }
  // Then the answers the events carry, one at a time.
  for (size_t i = 0; i < steps.size(); ++i)
    for (size_t a = 0; a < steps[i].answers.size();) {
      std::vector<Step> trial = steps;
      trial[i].answers.erase(trial[i].answers.begin() + long(a));
      const Outcome o = replay(trial);
      if (o.failed && o.signature == first.signature)
        steps = trial;
      else
        ++a;
    }

  QFile out(output);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
  out.write(QStringLiteral("# %1\n").arg(first.signature).toUtf8());
  out.write(formatSteps(steps).toUtf8());
  std::fprintf(stderr, "exerciser: shrunk to %zu events after %d trials: %s\n", steps.size(), replay.nTrials,
               qPrintable(output));
  return 0;
}

} // namespace ol::exerciser
