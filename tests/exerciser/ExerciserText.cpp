// The exerciser's events in their text form, and the paths of the widgets
// they address.
#include "tests/exerciser/RunnerImpl.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace ol::exerciser {

// ---------------------------------------------------------------- text form

namespace {

// Makes a string fit one space-separated field: a space becomes %20 and a line break %0A, so "a b"
// is written a%20b. The characters / : # @ . stay as they are, which keeps widget paths readable.
QString encode(const QString& s) {
  // An empty string still needs a visible token: parseSteps skips empty parts, so a blank field
  // would shift every later one to the left.
  if (s.isEmpty()) return QStringLiteral("-");
  return QString::fromLatin1(QUrl::toPercentEncoding(s, "/:#@."));
}
QString decode(const QString& s) {
  if (s == QLatin1String("-")) return QString();
  return QUrl::fromPercentEncoding(s.toLatin1());
}

// Reads nine fields by position, starting at index from: 0 for a step's own line, 1 for a line
// tagged "i". On false, in is left untouched. Numbers are not checked; toInt turns a malformed one
// into 0.
bool parseInput(const QStringList& f, int from, Input& in) {
  if (f.size() < from + 9 || f[from].size() != 1) return false;
  in.kind = Input::Kind(f[from][0].toLatin1());
  in.target = decode(f[from + 1]);
  in.pos = QPoint(f[from + 2].toInt(), f[from + 3].toInt());
  in.button = f[from + 4].toInt();
  in.mods = f[from + 5].toInt();
  in.key = f[from + 6].toInt();
  in.delta = f[from + 7].toInt();
  in.advanceMs = f[from + 8].toInt();
  return true;
}

} // namespace

// The field order here is the one parseInput reads by index, so the two must change together.
QString formatInput(const Input& in) {
  return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
      .arg(QChar::fromLatin1(in.kind))
      .arg(encode(in.target))
      .arg(in.pos.x())
      .arg(in.pos.y())
      .arg(in.button)
      .arg(in.mods)
      .arg(in.key)
      .arg(in.delta)
      .arg(in.advanceMs);
}

QString formatAnswer(const Answer& a) {
  return QStringLiteral("  a %1 %2 %3").arg(QChar::fromLatin1(a.kind)).arg(a.value).arg(encode(a.text));
}

// Nesting is carried by the order of the lines and the tags "a" and "i"; the indentation is only
// for the reader, since parseSteps trims it.
QString formatSteps(const std::vector<Step>& steps) {
  QString out;
  for (const Step& s : steps) {
    out += formatInput(s.input) + QLatin1Char('\n');
    for (const Answer& a : s.answers) {
      out += formatAnswer(a) + QLatin1Char('\n');
      for (const Input& in : a.inputs)
        out += QStringLiteral("    i ") + formatInput(in) + QLatin1Char('\n');
    }
  }
  return out;
}

std::vector<Step> parseSteps(const QString& text) {
  std::vector<Step> steps;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An answer belongs to the step read last, so its line has to follow that step's line.
    if (f[0] == QLatin1String("a") && f.size() >= 4 && !steps.empty()) {
      Answer a;
      a.kind = Answer::Kind(f[1][0].toLatin1());
      a.value = f[2].toInt();
      a.text = decode(f[3]);
      steps.back().answers.push_back(a);
    } else if (f[0] == QLatin1String("i") && !steps.empty() && !steps.back().answers.empty()) {
      Input in;
      if (parseInput(f, 1, in)) steps.back().answers.back().inputs.push_back(in);
    } else {
      Step s;
      // A line that gives no valid input is dropped without an error, and reading goes on.
      if (parseInput(f, 0, s.input)) steps.push_back(s);
    }
  }
  return steps;
}

// ---------------------------------------------------------------- widget paths

namespace {

QString keyOf(const QWidget* w) {
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName();
}

} // namespace

std::vector<QWidget*> visibleTopLevels() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->inherits("QDesktopScreenWidget")) out.push_back(w);
  // The set Qt keeps has no order: order by kind, name and place.
  std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
    const QString ka = keyOf(a), kb = keyOf(b);
    if (ka != kb) return ka < kb;
    if (a->y() != b->y()) return a->y() < b->y();
    return a->x() < b->x();
  });
  return out;
}

// Hidden children are included, so hiding a sibling does not change the index of the others.
std::vector<QWidget*> childWidgets(const QWidget* parent) {
  std::vector<QWidget*> out;
  for (QObject* o : parent->children())
    if (o->isWidgetType()) out.push_back(static_cast<QWidget*>(o));
  return out;
}

namespace {

// The index counts only earlier siblings with the same class and name: the second unnamed
// QPushButton gives "QPushButton:#1". A widget that is not among the siblings, such as a hidden
// window, gets the number of all matches, an index that list cannot satisfy.
QString step(const QWidget* w, const std::vector<QWidget*>& siblings) {
  int index = 0;
  const QString key = keyOf(w);
  for (QWidget* s : siblings) {
    if (s == w) break;
    if (keyOf(s) == key) ++index;
  }
  return key + QLatin1Char('#') + QString::number(index);
}

} // namespace

QString widgetPath(const QWidget* widget) {
  if (!widget) return QString();
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    // The walk ends at the first window even if it has a parent, because widgetAtPath starts from
    // the top-level windows.
    if (w->isWindow()) {
      parts.prepend(step(w, visibleTopLevels()));
      break;
    }
    // The parent cannot be null here, as Qt treats a widget without a parent as a window.
    parts.prepend(step(w, childWidgets(w->parentWidget())));
  }
  return parts.join(QLatin1Char('/'));
}

QWidget* widgetAtPath(const QString& path) {
  if (path.isEmpty()) return nullptr;
  const QStringList parts = path.split(QLatin1Char('/'));
  std::vector<QWidget*> candidates = visibleTopLevels();
  QWidget* found = nullptr;
  for (const QString& part : parts) {
    // The last # is the separator, since an object name may hold one itself.
    const int hash = part.lastIndexOf(QLatin1Char('#'));
    const QString key = part.left(hash);
    const int index = part.mid(hash + 1).toInt();
    found = nullptr;
    int seen = 0;
    for (QWidget* c : candidates) {
      if (keyOf(c) != key) continue;
      // For index 1 the first match compares 0 and is passed over, the second compares 1 and is
      // taken.
      if (seen++ == index) {
        found = c;
        break;
      }
    }
    if (!found) return nullptr;
    candidates = childWidgets(found);
  }
  // Hidden widgets on the way do not stop the search; only the widget at the end has to be
  // visible.
  return found && found->isVisible() ? found : nullptr;
}

} // namespace ol::exerciser
