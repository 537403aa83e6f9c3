// The editor window on a real X server (Xvfb): two pages, the window shown,
// a screenshot taken with the program's own screen grab, and the toolbar,
// the capture list's thumbnails and the docked page found in it.
#include "base/uFormOptions.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/x11/WindowSystem.h"
#include "tests/base/ModuleFolder.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TBitmap> solid(int w, int h, QRgb colour) {
  auto b = std::make_unique<TBitmap>();
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  // A darker band, so the page is not one flat colour.
  for (int y = h / 3; y < h / 3 + 20 && y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, qRgb(qRed(colour) / 2, qGreen(colour) / 2, qBlue(colour) / 2));
  b->AssignImage(image);
  return b;
}

TEST(MainEditorX11, TheWindowWithTwoPagesShowsToolbarThumbnailsAndPage) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ol::test::ModuleFolder module;
  selectSettingsFile(hmStandalone);
  // The pages read the program's options, as they do in the program.
  TVornikapOptions options(nullptr);
  setLiveOptionsForm(&options);
  struct Unset {
    ~Unset() { setLiveOptionsForm(nullptr); }
  } unset;
  TMainEditor editor;
  const QRgb colours[] = {qRgb(220, 60, 40), qRgb(40, 140, 220)};
  for (int i = 0; i < 2; ++i) {
    auto* page = new TEditForm(nullptr, &editor, nullptr, solid(900, 600, colours[i]));
    page->startEditing(false, false);
    editor.addEditForm(page, i == 0 ? QStringLiteral("Holiday beach") : QStringLiteral("Quarterly report"));
    editor.activateEditForm(page, false);
  }
  editor.setupToolbar();
  editor.SetWindowState(wsNormal);
  editor.setGeometry(40, 40, 1100, 700);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, 10000));

  const QPoint origin = editor.mapToGlobal(QPoint(0, 0));
  QImage shot;
  ASSERT_TRUE(ol::test::waitUntil(
      [&] {
        shot = ol::x11::windowSystem().grabScreen(Bounds(origin.x(), origin.y(), editor.width(), editor.height()));
        return !shot.isNull() && shot.pixel(editor.width() - 200, editor.height() / 2) != shot.pixel(5, 5);
      },
      10000));
  shot = ol::test::settledScreen(QRect(origin, editor.size()));
  ol::test::saveShot(shot, QStringLiteral("main-editor-x11"));

  // The toolbar: its glyphs are drawn (not one flat colour across it).
  const QPoint upload = editor.btnUpload->mapTo(&editor, QPoint(editor.btnUpload->width() / 2, 16));
  int distinct = 0;
  QRgb last = 0;
  for (int x = upload.x() - 12; x < upload.x() + 12; ++x) {
    const QRgb p = shot.pixel(x, upload.y());
    distinct += p != last;
    last = p;
  }
  EXPECT_GT(distinct, 3) << "the Upload button shows its glyph";

  // The list: each item's thumbnail shows its page's colour.
  for (int i = 0; i < 2; ++i) {
    const QRect r = editor.lvAnnotations->visualItemRect(editor.lvAnnotations->item(i));
    const QPoint centre = editor.lvAnnotations->viewport()->mapTo(&editor, r.center() - QPoint(0, 14));
    bool found = false;
    for (int dy = -20; dy <= 20 && !found; dy += 2)
      for (int dx = -30; dx <= 30 && !found; dx += 3) {
        const QColor c(shot.pixel(centre + QPoint(dx, dy)));
        found = std::abs(c.red() - qRed(colours[i])) < 40 && std::abs(c.green() - qGreen(colours[i])) < 40 &&
                std::abs(c.blue() - qBlue(colours[i])) < 40;
      }
    EXPECT_TRUE(found) << "thumbnail " << i;
  }
  // The docked page (the second, current) shows its picture.
  const QPoint inPage = editor.pnlEditor->mapTo(&editor, QPoint(60, 60));
  EXPECT_EQ(QColor(shot.pixel(inPage)).rgb() | 0xFF000000u, colours[1] | 0xFF000000u);
  // Its tool column, empty while nothing is selected, shows the window's
  // face, not undefined pixels.
  TEditForm* current = editor.getCurrentEditForm();
  ASSERT_FALSE(current->pnlTools->isHidden());
  const QPoint column = current->pnlTools->mapTo(&editor, current->pnlTools->rect().center());
  EXPECT_EQ(QColor(shot.pixel(column)), editor.palette().color(QPalette::Window));
  // The tips bar lies below the page, not under it.
  ASSERT_TRUE(editor.pnlHints->isVisible());
  EXPECT_LE(current->scrollBox->geometry().bottom(), editor.pnlHints->geometry().top());
  EXPECT_EQ(editor.pnlHints->geometry().bottom(), editor.pnlEditor->height() - 1);
  editor.hide();
}

// A name whose U+202E would show it reversed ("exe.png") shows in the
// order it is stored, in the window manager's title bar and in the list.
TEST(MainEditorX11, AReversingNameShowsInItsStoredOrderInTheTitleBarAndTheList) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ol::test::WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  ol::test::ModuleFolder module;
  selectSettingsFile(hmStandalone);
  TVornikapOptions options(nullptr);
  setLiveOptionsForm(&options);
  struct Unset {
    ~Unset() { setLiveOptionsForm(nullptr); }
  } unset;
  TMainEditor editor;
  auto* page = new TEditForm(nullptr, &editor, nullptr, solid(500, 300, qRgb(60, 160, 90)));
  page->startEditing(false, false);
  editor.addEditForm(page, QString::fromUtf16(u"\u202Egnp.exe"));
  editor.activateEditForm(page, false);
  editor.setupToolbar();
  editor.SetWindowState(wsNormal);
  editor.setGeometry(60, 80, 800, 500);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor, 10000));
  EXPECT_EQ(editor.lvAnnotations->ItemCaption(0), QStringLiteral("_gnp.exe"));
  // The name the window manager is given to draw, read by an outside tool.
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(editor.winId()), QStringLiteral("_NET_WM_NAME")});
  ASSERT_TRUE(xprop.waitForFinished(10000));
  EXPECT_EQ(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed(),
            QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"_gnp.exe\""));

  // The frame with its title bar, once the manager has put it round.
  ASSERT_TRUE(ol::test::waitUntil([&] { return editor.frameGeometry() != editor.geometry(); }, 10000));
  const QRect frame = editor.frameGeometry();
  const QImage shot = ol::test::settledScreen(frame);
  ASSERT_FALSE(shot.isNull());
  ol::test::saveShot(shot, QStringLiteral("main-editor-title-bidi-x11"));
  editor.hide();
}

} // namespace
