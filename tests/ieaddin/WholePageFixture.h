// What the whole-page captures of served pages in the browser host share:
// the browser window with the band, the page server, the band's button
// clicked as the user clicks it, and the check of a capture pixel for pixel
// against the same page rendered by the same engine in a view as tall as
// the page.
#pragma once
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/support/PyServer.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

namespace ol::test {

inline bool loadAndWait(QWebEnginePage* page, const QUrl& url) {
  bool loaded = false;
  const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  page->load(url);
  const bool done = waitUntil([&] { return loaded; }, 120000);
  QObject::disconnect(connection);
  return done;
}

inline QVariant evaluate(QWebEnginePage* page, const QString& script) {
  bool done = false;
  QVariant value;
  page->runJavaScript(script, [&](const QVariant& v) {
    value = v;
    done = true;
  });
  if (!waitUntil([&] { return done; }, 10000))
    ADD_FAILURE() << "no answer from the page to: " << script.left(80).toStdString();
  return value;
}

// The page rendered in a view as tall as the page (`size`), so that nothing
// scrolls: once its images are all in and shown, and it has drawn a few
// frames since, the picture that three takes agree on. Null when the page
// is not `size` high in such a view (it would scroll after all), or never
// settles.
inline QImage renderFullHeight(const QUrl& url, QSize size) {
  QWebEngineProfile profile;
  QWebEngineView view;
  view.setPage(new QWebEnginePage(&profile, &view));
  view.setWindowFlag(Qt::X11BypassWindowManagerHint);
  view.resize(size);
  view.show();
  if (!loadAndWait(view.page(), url)) return {};
  const QString imagesIn = QStringLiteral(
      "Array.prototype.every.call(document.images,function(i){return i.complete&&(!i.dataset.src||i.src);})&&"
      "Array.prototype.every.call(document.querySelectorAll('.box'),function(b){return !!b.style.background;})&&"
      "document.getAnimations().every(function(a){return a.playState!=='running';})");
  if (!waitUntil([&] { return evaluate(view.page(), imagesIn).toBool(); }, 60000)) return {};
  evaluate(view.page(),
           QStringLiteral("window.framesDrawn=0;"
                          "requestAnimationFrame(function f(){if(++framesDrawn<3)requestAnimationFrame(f);});"));
  if (!waitUntil([&] { return evaluate(view.page(), QStringLiteral("framesDrawn")).toInt() >= 3; }, 30000)) return {};
  if (evaluate(view.page(), QStringLiteral("document.documentElement.scrollHeight")).toInt() != size.height())
    return {};
  if (!waitUntilShown([&] { return view.grab().toImage(); }, 30000)) return {};
  QImage picture;
  int same = 0;
  for (int i = 0; i < 100 && same < 2; ++i) {
    QTest::qWait(100);
    QImage again = view.grab().toImage();
    same = again == picture ? same + 1 : 0;
    picture = std::move(again);
  }
  // A page still changing has no one picture to compare with.
  if (same < 2) return {};
  return picture.size() == size ? picture.convertToFormat(QImage::Format_RGB32) : QImage();
}

// How many pixels differ, with a picture of where: the differing pixels red
// over a faded copy of the expected picture.
inline int differences(const QImage& got, const QImage& want, QImage& marked) {
  marked = want.convertToFormat(QImage::Format_RGB32);
  {
    QPainter p(&marked);
    p.fillRect(marked.rect(), QColor(255, 255, 255, 190));
  }
  if (got.size() != want.size()) return -1;
  int count = 0;
  for (int y = 0; y < got.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(got.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(want.constScanLine(y));
    auto* m = reinterpret_cast<QRgb*>(marked.scanLine(y));
    for (int x = 0; x < got.width(); ++x)
      if ((a[x] | 0xFF000000) != (b[x] | 0xFF000000)) {
        ++count;
        m[x] = 0xFFFF0000;
      }
  }
  return count;
}

class BrowserWholePage : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(installAddinFor(dir, QStringLiteral("libfakeolx.so"), false), "");
    QDir().mkpath(captures);
    oldCaptures = qgetenv("OL_FAKE_CORE_CAPTURES");
    qputenv("OL_FAKE_CORE_CAPTURES", QFile::encodeName(captures));
    BrowserWindow::prepareEngine();
    ASSERT_TRUE(server.started()) << server.errorText().toStdString();
    window = std::make_unique<BrowserWindow>(false);
    window->resize(1100, 800);
    window->show();
    window->loadRegisteredBands();
    ASSERT_EQ(window->bandWindows().size(), 1u);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
  }
  void TearDown() override {
    window.reset();
    CoFreeUnusedLibraries();
    qputenv("OL_FAKE_CORE_CAPTURES", oldCaptures);
  }

  // Opens the page in the browser window's tab and waits until the window
  // shows it, as the user sees it before clicking; false when it did not
  // load.
  bool open(const QString& path) {
    window->navigate(server.url(path), !window->currentPage());
    QWebEnginePage* page = window->currentPage();
    bool loaded = false;
    const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    const bool done = waitUntil([&] { return loaded; }, 120000);
    QObject::disconnect(connection);
    if (!done) return false;
    evaluate(page,
             QStringLiteral("window.framesShown=0;"
                            "requestAnimationFrame(function f(){if(++framesShown<3)requestAnimationFrame(f);});"));
    if (!waitUntil([&] { return evaluate(page, QStringLiteral("framesShown")).toInt() >= 3; }, 30000)) return false;
    QWebEngineView* view = QWebEngineView::forPage(page);
    return view && waitUntilShown([&] { return view->grab().toImage(); }, 30000);
  }

  // The height and width of the page's view in the browser window.
  int viewHeight() {
    return evaluate(window->currentPage(), QStringLiteral("document.documentElement.clientHeight")).toInt();
  }
  int viewWidth() {
    return evaluate(window->currentPage(), QStringLiteral("document.documentElement.clientWidth")).toInt();
  }

  // Clicks the band's button as the user clicks it and returns the capture
  // the core got.
  QImage captureWholePage() {
    QToolButton* button = nullptr;
    for (QToolButton* b : window->findChildren<QToolButton*>())
      if (b->objectName() == QLatin1String("btnVornikap")) button = b;
    if (!button) return {};
    // The core numbers its captures over the whole run.
    const int before = QDir(captures).entryList({QStringLiteral("capture-*.png")}, QDir::Files).size();
    const QString file = QDir(captures).filePath(QStringLiteral("capture-%1.png").arg(before + 1));
    // A real click of the pointer on the button, through the X server.
    if (!ol::test::clickOn(button, QPoint(button->width() / 3, button->height() / 2))) return {};
    QImage picture;
    waitUntil(
        [&] {
          if (QFile::exists(file)) picture = QImage(file);
          return !picture.isNull();
        },
        180000);
    return picture.convertToFormat(QImage::Format_RGB32);
  }

  // Opens the page, captures it and compares the capture with the
  // full-height rendering, `height` high, of the page at `reference` (where
  // given, else the page's own); the pictures are saved under `name`.
  void checkAgainstFullHeight(const QString& path, int height, const QString& name,
                              const QString& reference = QString()) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(open(path)) << "the page did not load";
    const QImage capture = captureWholePage();
    ASSERT_FALSE(capture.isNull()) << "no capture arrived";
    capture.save(testOutputPath(name + QStringLiteral("-capture.png")));
    EXPECT_EQ(capture.height(), height);
    checkAgainstRendering(capture, reference.isEmpty() ? path : reference, QSize(capture.width(), height), name);
  }

  // As checkAgainstFullHeight, for a capture that is to be `size`: the
  // reference is rendered in a view of that size whatever the capture's.
  void checkAgainstFullSize(const QString& path, QSize size, const QString& name,
                            const QString& reference = QString()) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(open(path)) << "the page did not load";
    const QImage capture = captureWholePage();
    ASSERT_FALSE(capture.isNull()) << "no capture arrived";
    capture.save(testOutputPath(name + QStringLiteral("-capture.png")));
    EXPECT_EQ(capture.size(), size);
    checkAgainstRendering(capture, reference.isEmpty() ? path : reference, size, name);
  }

  // Compares `capture` with the full-height rendering of the page at `path`
  // in a view of `size`.
  void checkAgainstRendering(const QImage& capture, const QString& path, QSize size, const QString& name) {
    const int height = size.height();
    const QImage reference = renderFullHeight(server.url(path), size);
    ASSERT_FALSE(reference.isNull()) << "the reference did not render " << height << " high";
    reference.save(testOutputPath(name + QStringLiteral("-reference.png")));
    QImage marked;
    const int wrong = differences(capture, reference, marked);
    marked.save(testOutputPath(name + QStringLiteral("-diff.png")));
    EXPECT_EQ(wrong, 0) << "pixels differ from the full-height rendering (" << capture.width() << "x"
                        << capture.height() << ")";
  }

  // Opens the page, captures it and checks that the band took the visible
  // area and said so, once; the box it showed.
  ol::test::UiCall checkVisibleAreaOnly(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    if (!open(path)) {
      ADD_FAILURE() << "the page did not load";
      return {};
    }
    ui().answerMessageBox(IDOK, QStringLiteral("Only the visible area"));
    const QImage capture = captureWholePage();
    EXPECT_FALSE(capture.isNull()) << "no capture arrived";
    EXPECT_EQ(capture.size(), QSize(viewWidth(), viewHeight()));
    const auto boxes = ui().messageBoxes();
    if (boxes.size() != 1u) {
      ADD_FAILURE() << boxes.size() << " boxes shown, not 1";
      return {};
    }
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Vornikap"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Only the visible area of the page was taken: what the page shows scrolls "
                                            "inside a frame or a part of it that cannot be taken whole."));
    return boxes[0];
  }

  // The result of a script in the page the browser window shows.
  QVariant inPage(const QString& script) { return evaluate(window->currentPage(), script); }

  QTemporaryDir dir;
  const QString captures = dir.filePath(QStringLiteral("captures"));
  QByteArray oldCaptures;
  PyServer server{QStringLiteral("grid_page.py"), {QStringLiteral("--max-requests"), QStringLiteral("2000")}, 600};
  std::unique_ptr<BrowserWindow> window;
};

} // namespace ol::test
