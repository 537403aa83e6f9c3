/*
 * Turns widgets or areas of the screen into pictures. The saving functions all end in the QImage
 * overload of saveShot(), which skips a null picture and puts the file where testOutputPath()
 * says. settledScreen() saves nothing and leans on waitUntil() for its polling.
 */
#include "tests/support/Shots.h"

#include "platform/ui/Seams.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <gtest/gtest.h>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace ol::test {

void saveShot(const QImage& picture, const QString& name) {
  if (!picture.isNull()) picture.save(testOutputPath(name + QStringLiteral(".png")));
}

void saveShot(QWidget* widget, const QString& name) {
  if (widget) saveShot(widget->grab().toImage(), name);
}

void saveScreenShot(ol::x11::WindowSystem& ws, const QString& name) {
  const TSize screen = ws.screenSize();
  saveShot(ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), name);
}

QImage settledScreen(const QRect& area, int timeoutMs) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect r = area.isEmpty() ? screen->geometry() : area;
  const auto look = [&] { return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(); };
  QImage last = look();
  int agreeing = 0;
  QElapsedTimer since;
  since.start();
  const bool settled = waitUntil(
      [&] {
        // waitUntil() polls more often than this, so the elapsed time spaces the looks. With the
        // first look taken before the wait, two agreements in a row mean three equal looks, the
        // last at least 200 ms after the first.
        if (since.elapsed() < 100) return false;
        since.restart();
        QImage now = look();
        agreeing = now == last ? agreeing + 1 : 0;
        last = std::move(now);
        return agreeing >= 2;
      },
      timeoutMs);
  if (!settled)
    ADD_FAILURE() << "the screen at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                  << " kept changing for " << timeoutMs << " ms";
  return last;
}

void saveMessageBoxShot(const QString& text, const QString& caption, unsigned flags, const QString& name) {
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&look, &name] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !QTest::qWaitForWindowExposed(box)) return;
    look.stop();
    saveShot(box, name);
    box->reject();
  });
  // Started before the box is shown, since it has to fire while the box runs its own loop;
  // reject() then closes the box.
  look.start(20);
  ui::realSeam().messageBox(nullptr, text, caption, flags);
}

} // namespace ol::test
