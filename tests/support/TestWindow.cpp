/*
 * Runs the ol-testwindow program for as long as a TestWindow lives and learns its window's id from
 * what it prints. The constructor runs the event loop until a "shown" line sets hWindow; a failed
 * start leaves hWindow null and fills strError. The picture is computed in this process, not
 * captured from the screen.
 */
#include "tests/support/TestWindow.h"

#include "tests/support/KnownPattern.h"
#include "tests/support/TestUtil.h"

namespace ol::test {

QImage knownPattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, 0xFF000000u | knownPatternPixel(x, y));
  return image;
}

TestWindow::TestWindow(const QRect& where, const QString& title, int paintDelayMs, std::optional<QRgb> background,
                       const QProcessEnvironment& environment)
    : imgPicture(knownPattern(where.width(), where.height())) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setProcessEnvironment(environment);
  QStringList arguments = {QString::number(where.x()),
                           QString::number(where.y()),
                           QString::number(where.width()),
                           QString::number(where.height()),
                           title,
                           QString::number(paintDelayMs)};
  // Alpha is dropped and the rest goes as bare hex: 0xFF102030 becomes "102030". The program reads
  // its arguments by position, so the delay is passed even when it is 0.
  if (background) arguments << QString::number(*background & 0xFFFFFFu, 16);
  process.start(binPath(QStringLiteral("ol-testwindow")), arguments);
  if (!process.waitForStarted(10000)) {
    strError = QStringLiteral("the window's program did not start");
    return;
  }
  waitUntil(
      [&] {
        while (process.canReadLine()) {
          const QList<QByteArray> fields = process.readLine().trimmed().split(' ');
          if (fields.value(0) == "shown") hWindow = hwndFromId(fields.value(1).toULongLong());
        }
        // A program that exits early ends the wait at once instead of after 20 s.
        return shown() || process.state() == QProcess::NotRunning;
      },
      20000);
  if (!shown()) strError = QStringLiteral("the window did not show");
}

TestWindow::~TestWindow() {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(5000);
}

} // namespace ol::test
