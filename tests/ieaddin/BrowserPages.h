// What the captures in a real browser share: the add-in installed and
// registered for the browser with a core beside it, and the page server's
// grid pages (servers/grid_page.py), cells of 32 pixels coloured by their
// position (also under a fixed header and beside a sticky side bar), with a
// check of a captured picture against them.
#pragma once
#include "platform/win32/Registry.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <string>

namespace ol::test {

// Copies the add-in into `dir` as an installer would, with `core` (a file
// of the build) beside it, copied or linked, and registers it. The band
// opens no welcome page and checks for no update: the captured tab stays
// the page's. "" when it worked, else what failed.
inline std::string installAddinFor(const QTemporaryDir& dir, const QString& core, bool linkCore) {
  const QString addin = dir.filePath(QStringLiteral("libVkAddin-2.5.so"));
  const QString coreFile = dir.filePath(QStringLiteral("libOlx-2.5.so"));
  if (!QFile::copy(binPath(QStringLiteral("libVkAddin.so")), addin)) return "the add-in was not copied";
  if (!(linkCore ? QFile::link(binPath(core), coreFile) : QFile::copy(binPath(core), coreFile)))
    return "the core was not put beside the add-in";
  if (QProcess::execute(binPath(QStringLiteral("regsvr32")), {QStringLiteral("/s"), addin}) != 0)
    return "the add-in was not registered";
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (!reg.OpenKey(QStringLiteral("Software\\Ordelune for Firefox\\IE"), true)) return "no registry key";
  reg.WriteInteger(QStringLiteral("firstRun"), 0);
  reg.WriteInteger(QStringLiteral("isUpdated"), 0);
  reg.WriteString(QStringLiteral("chkPerformUpdateCheck"), QStringLiteral("0"));
  return {};
}

// Waits until `take` (a view's picture) shows a page: more than one colour
// (a view the engine has not drawn into yet is one colour), the same in two
// takes one after the other. As the user sees a page before clicking.
inline bool waitUntilShown(const std::function<QImage()>& take, int timeoutMs) {
  QImage before;
  return waitUntil(
      [&] {
        const QImage now = take().convertToFormat(QImage::Format_RGB32);
        const bool same = !now.isNull() && now == before;
        before = now;
        if (!same) return false;
        const QRgb first = now.pixel(0, 0);
        for (int y = 0; y < now.height(); ++y) {
          const auto* line = reinterpret_cast<const QRgb*>(now.constScanLine(y));
          for (int x = 0; x < now.width(); ++x)
            if (line[x] != first) return true;
        }
        return false;
      },
      timeoutMs);
}

constexpr int kGridCell = 32;

// As the page server colours its cells.
inline QRgb gridCellColour(int cx, int cy) {
  return qRgb((cx * 37) & 255, (cy * 11) & 255, ((cy / 23) * 53 + cx * 5) & 255);
}

// Samples the picture on a grid of 7 x 5 pixels left of `width` (all of it
// when negative) against the colour `expected` gives each pixel; the
// mismatches, or "".
inline std::string checkCells(const QImage& image, int& samples, const std::function<QRgb(int x, int y)>& expected,
                              int width = -1) {
  const QImage picture = image.convertToFormat(QImage::Format_RGB32);
  const int right = width < 0 ? picture.width() : std::min(width, picture.width());
  samples = 0;
  int wrong = 0;
  QString first;
  for (int y = 0; y < picture.height(); y += 5) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < right; x += 7) {
      ++samples;
      const QRgb want = expected(x, y);
      if ((line[x] | 0xFF000000) == want) continue;
      if (wrong++ == 0)
        first = QStringLiteral("(%1, %2) is %3, not %4").arg(x).arg(y).arg(line[x], 8, 16).arg(want, 8, 16);
    }
  }
  return wrong ? QStringLiteral("%1 samples wrong, first %2").arg(wrong).arg(first).toStdString() : std::string();
}

inline std::string checkGridCells(const QImage& image, int& samples) {
  return checkCells(image, samples, [](int x, int y) { return gridCellColour(x / kGridCell, y / kGridCell); });
}

// The server's page with a fixed header and a sticky side bar (/pinned), as
// the whole page shows it: each once, where the page's top shows it.
constexpr int kPinnedHeader = 60;
constexpr QRgb kPinnedHeaderColour = 0xFFFE01FE;
constexpr int kPinnedSideWidth = 100;
constexpr int kPinnedSideHeight = 300;
constexpr QRgb kPinnedSideColour = 0xFF01FE01;
inline QRgb pinnedPageColour(int x, int y) {
  if (y < kPinnedHeader) return kPinnedHeaderColour;
  if (x < kPinnedSideWidth && y < kPinnedHeader + kPinnedSideHeight) return kPinnedSideColour;
  return gridCellColour(x / kGridCell, y / kGridCell);
}

} // namespace ol::test
