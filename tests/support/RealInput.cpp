/*
 * Moves and clicks the real pointer through xdotool, and asks the X server where the pointer and
 * windows are. The click helpers move first and click second, and a failed step makes them return
 * false. chooseInNextMenu works from a timer, because an open menu may hold the caller in its own
 * event loop; call it before opening the menu.
 */
#include "tests/support/RealInput.h"

#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QWidget>

namespace ol::test {

bool xdotool(const QStringList& args) {
  QProcess p;
  // Its complaints go where the test's own output goes.
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForStarted()) return false;
  // A hand that hangs fails the step instead of holding the test.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool pointerTo(QPoint screen) {
  return xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y())});
}

bool clickAt(QPoint screen, int button) {
  // No click follows a failed move, as it would land wherever the pointer happens to be.
  return pointerTo(screen) && xdotool({QStringLiteral("click"), QString::number(button)});
}

bool clickOn(QWidget* widget, std::optional<QPoint> where) {
  // `where` is in the widget's own coordinates; without it the click goes to the centre.
  return clickAt(widget->mapToGlobal(where.value_or(widget->rect().center())));
}

bool clickInWindow(HWND window, QPoint at) {
  return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(idOfHwnd(window)),
                  QString::number(at.x()), QString::number(at.y())}) &&
         xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// Returns at once with a flag that is still false and turns true only when the click has been
// made. Read it after the menu has closed.
std::shared_ptr<bool> chooseInNextMenu(const QString& caption, int timeoutMs, std::shared_ptr<QRect> shownAt) {
  auto clicked = std::make_shared<bool>(false);
  auto* watch = new QTimer;
  auto since = std::make_shared<QElapsedTimer>();
  since->start();
  // Capturing by value keeps the flag, the clock and `shownAt` alive after this function returns.
  QObject::connect(watch, &QTimer::timeout, watch, [=] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Waits for the menu's window to be exposed, as a click sent earlier could miss it.
    if (menu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed()) {
      for (QAction* action : menu->actions()) {
        // The text may carry the item's shortcut after a tab.
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        if (!action->isVisible() || !action->isEnabled() || text != caption) continue;
        const QRect item = menu->actionGeometry(action);
        // An item without a place yet is tried again at the next tick, until the time limit.
        if (item.isEmpty()) break;
        // Stopped before anything else: windowArea waits through runProgram, which serves this
        // program's events, and another tick there could click twice.
        watch->stop();
        watch->deleteLater();
        if (shownAt) *shownAt = windowArea(hwndFromId(menu->winId()));
        *clicked = clickAt(menu->mapToGlobal(item.center()));
        return;
      }
    }
    if (since->elapsed() > timeoutMs) {
      // A menu without the item would hold the test in its loop for good.
      if (menu) menu->close();
      watch->stop();
      watch->deleteLater();
    }
  });
  watch->start(50);
  return clicked;
}

QPoint titleBarOf(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  // Halfway between the frame's top and the content's top: with 100 and 124, y is 112.
  return QPoint(frame.center().x(), frame.top() + (window.geometry().top() - frame.top()) / 2);
}

bool serverPointerAt(QPoint screen) {
  // The newline closes the number, so that X=10 does not match X=100.
  const QString x = QStringLiteral("X=%1\n").arg(screen.x()), y = QStringLiteral("Y=%1\n").arg(screen.y());
  // 250 rounds with 20 ms pauses give the pointer at least 5 seconds to arrive.
  for (int i = 0; i < 250; ++i) {
    // Not runProgram: the wait must not serve this program's events.
    QProcess where;
    where.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    if (!where.waitForFinished(5000)) return false;
    const QString out = QString::fromLatin1(where.readAllStandardOutput());
    if (out.contains(x) && out.contains(y)) return true;
    QThread::msleep(20);
  }
  return false;
}

QRect windowArea(HWND window) {
  // Not xdotool's geometry: for a window in a window manager's frame it adds
  // the window's offset in the frame once more.
  const RunResult r =
      runProgram(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(idOfHwnd(window))});
  const QString out = QString::fromLatin1(r.out);
  // Finds the label at the start of a line with a whole number as the rest of it; the multiline
  // option makes ^ and $ match at each line.
  const auto field = [&](const char* name) -> std::optional<int> {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^\\s*%1:\\s+(-?\\d+)$").arg(QLatin1String(name)),
                           QRegularExpression::MultilineOption)
            .match(out);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
  };
  const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y"), w = field("Width"),
             h = field("Height");
  // One missing field or a failed run gives a null rectangle, not a partly filled one.
  return r.finished && r.exitCode == 0 && x && y && w && h ? QRect(*x, *y, *w, *h) : QRect();
}

} // namespace ol::test
