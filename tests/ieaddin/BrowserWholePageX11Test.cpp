// Whole-page captures of served pages in the browser host, each checked
// pixel for pixel against the same page rendered by the same engine in a
// view as tall as the page: a footer fixed to the window's bottom, a header
// the page's script pins once the page has scrolled, and images and content
// the page's script fetches as they come into view. The band's button is clicked as the
// user clicks it.
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/Com.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/support/PyServer.h"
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

using namespace ol::test;

namespace {

bool loadAndWait(QWebEnginePage* page, const QUrl& url) {
  bool loaded = false;
  const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  page->load(url);
  const bool done = waitUntil([&] { return loaded; }, 120000);
  QObject::disconnect(connection);
  return done;
}

QVariant evaluate(QWebEnginePage* page, const QString& script) {
  bool done = false;
  QVariant value;
  page->runJavaScript(script, [&](const QVariant& v) {
    value = v;
    done = true;
  });
  waitUntil([&] { return done; }, 10000);
  return value;
}

// The page rendered in a view as tall as the page (`size`), so that nothing
// scrolls: once its images are all in and it has drawn a few frames since,
// the picture that three takes agree on.
QImage renderFullHeight(const QUrl& url, QSize size) {
  QWebEngineProfile profile;
  QWebEngineView view;
  view.setPage(new QWebEnginePage(&profile, &view));
  view.setWindowFlag(Qt::X11BypassWindowManagerHint);
  view.resize(size);
  view.show();
  if (!loadAndWait(view.page(), url)) return {};
  const QString imagesIn = QStringLiteral(
      "Array.prototype.every.call(document.images,function(i){return i.complete&&(!i.dataset.src||i.src);})&&"
      "Array.prototype.every.call(document.querySelectorAll('.box'),function(b){return !!b.style.background;})");
  if (!waitUntil([&] { return evaluate(view.page(), imagesIn).toBool(); }, 60000)) return {};
  evaluate(view.page(),
           QStringLiteral("window.framesDrawn=0;"
                          "requestAnimationFrame(function f(){if(++framesDrawn<3)requestAnimationFrame(f);});"));
  if (!waitUntil([&] { return evaluate(view.page(), QStringLiteral("framesDrawn")).toInt() >= 3; }, 30000)) return {};
  QImage picture;
  int same = 0;
  for (int i = 0; i < 100 && same < 2; ++i) {
    QTest::qWait(100);
    QImage again = view.grab().toImage();
    same = again == picture ? same + 1 : 0;
    picture = std::move(again);
  }
  return picture.size() == size ? picture.convertToFormat(QImage::Format_RGB32) : QImage();
}

// How many pixels differ, with a picture of where: the differing pixels red
// over a faded copy of the expected picture.
int differences(const QImage& got, const QImage& want, QImage& marked) {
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
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    qputenv("OL_FAKE_CORE_CAPTURES", oldCaptures);
  }

  // Opens the page in a browser window with the band, clicks the band's
  // button and returns the capture the core got.
  QImage captureWholePage(const QString& path) {
    BrowserWindow window(false);
    window.resize(1100, 800);
    window.show();
    window.loadRegisteredBands();
    if (window.bandWindows().size() != 1) return {};
    window.navigate(server.url(path), true);
    bool loaded = false;
    QObject::connect(window.currentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    if (!waitUntil([&] { return loaded; }, 120000) || !QTest::qWaitForWindowExposed(&window, 10000)) return {};
    QToolButton* button = nullptr;
    for (QToolButton* b : window.findChildren<QToolButton*>())
      if (b->objectName() == QLatin1String("btnVornikap")) button = b;
    if (!button) return {};
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 3, button->height() / 2));
    // The core numbers its captures over the whole run.
    QImage picture;
    waitUntil(
        [&] {
          const QStringList files = QDir(captures).entryList({QStringLiteral("capture-*.png")}, QDir::Files);
          if (!files.isEmpty()) picture = QImage(QDir(captures).filePath(files.first()));
          return !picture.isNull();
        },
        180000);
    return picture.convertToFormat(QImage::Format_RGB32);
  }

  // Captures the page, `height` high, and compares it with its full-height
  // rendering; the pictures are saved under `name`.
  void checkAgainstFullHeight(const QString& path, int height, const QString& name) {
    const QImage capture = captureWholePage(path);
    ASSERT_FALSE(capture.isNull()) << "no capture arrived";
    EXPECT_EQ(capture.height(), height);
    const QImage reference = renderFullHeight(server.url(path), capture.size());
    ASSERT_FALSE(reference.isNull()) << "the reference did not render";
    QImage marked;
    const int wrong = differences(capture, reference, marked);
    capture.save(testOutputPath(name + QStringLiteral("-capture.png")));
    reference.save(testOutputPath(name + QStringLiteral("-reference.png")));
    marked.save(testOutputPath(name + QStringLiteral("-diff.png")));
    EXPECT_EQ(wrong, 0) << "pixels differ from the full-height rendering (" << capture.width() << "x"
                        << capture.height() << ")";
  }

  QTemporaryDir dir;
  const QString captures = dir.filePath(QStringLiteral("captures"));
  QByteArray oldCaptures;
  PyServer server{QStringLiteral("grid_page.py"), {QStringLiteral("--max-requests"), QStringLiteral("1000")}, 280};
};

} // namespace

TEST_F(BrowserWholePage, AFooterFixedToTheBottomIsAtThePagesEndOnly) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&footer=1"), 5000, QStringLiteral("wholepage-footer"));
}

TEST_F(BrowserWholePage, AHeaderPinnedOnceScrolledIsAtThePagesTopOnly) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=5000&scrollheader=1"), 5000,
                         QStringLiteral("wholepage-scrollheader"));
}

TEST_F(BrowserWholePage, ImagesAndContentFetchedAsTheyComeIntoViewAreAllIn) {
  checkAgainstFullHeight(QStringLiteral("/fluid?h=6300&lazy=15&fetched=10"), 6300, QStringLiteral("wholepage-lazy"));
}
