// The add-in in the real browser host: the host loads the registered band,
// opens a page of coloured cells served from 127.0.0.1, and the band's
// button captures the whole page, scrolled parts included, into the core's
// bitmap. Each delivered picture is checked against the cells' colours; the
// captures are repeated so that a tile taken before the page showed its new
// scroll position would be caught.
#include "tests/ieaddin/BrowserPages.h"
#include "tests/support/PyServer.h"
#include "tests/support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class Host {
public:
  explicit Host(const QString& url, const QString& captures) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OL_FAKE_CORE_CAPTURES"), captures);
    // The engine draws in software either way; the offscreen platform needs
    // no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(binPath(QStringLiteral("ol-iexplore")),
                  {QStringLiteral("--report-loads"), QStringLiteral("--script"), url});
  }
  ~Host() {
    if (process.state() == QProcess::NotRunning) return;
    command("quit");
    if (!process.waitForFinished(20000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  void command(const QByteArray& line) {
    process.write(line + '\n');
    process.waitForBytesWritten(5000);
  }
  // Waits for a line of the host's output that starts with `prefix`.
  bool waitFor(const QByteArray& prefix, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      while (process.canReadLine()) {
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith(prefix)) return true;
      }
      if (process.state() == QProcess::NotRunning) return false;
      process.waitForReadyRead(200);
    }
    return false;
  }
  qint64 pid() const { return process.processId(); }

private:
  QProcess process;
};

QImage waitForCapture(const QString& file, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    if (QFile::exists(file)) {
      // The file is complete once it reads.
      QImage picture(file);
      if (!picture.isNull()) return picture;
    }
    QThread::msleep(100);
  }
  return {};
}

// The add-in with the test core beside it, which saves each capture in
// `captures`, and the page server.
class BrowserHost : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(installAddinFor(dir, QStringLiteral("libfakeolx.so"), false), "");
    ASSERT_TRUE(server.started()) << server.errorText().toStdString();
    QDir().mkpath(captures);
  }
  QTemporaryDir dir;
  PyServer server{QStringLiteral("grid_page.py"), {}, 280};
  const QString captures = dir.filePath(QStringLiteral("captures"));
};

} // namespace

TEST_F(BrowserHost, TheBandsButtonCapturesWholeServedPagesCellForCell) {
  // A 1920x20000 picture is larger than Qt reads by default.
  QImageReader::setAllocationLimit(0);

  struct Page {
    int width, height;
  };
  // Each page is captured more than once: stale tiles show up by chance.
  const Page pages[] = {{1280, 6000}, {1280, 6000}, {1280, 6000}, {1920, 20000}, {1920, 20000}};
  const QString firstUrl = server.url(QStringLiteral("/grid?w=1280&h=6000"));
  Host host(firstUrl, captures);
  ASSERT_TRUE(host.waitFor("loaded 1", 120000)) << "the host did not load the page";

  QString loaded = firstUrl;
  int n = 0;
  for (const Page& page : pages) {
    const QString url = server.url(QStringLiteral("/grid?w=%1&h=%2").arg(page.width).arg(page.height));
    if (url != loaded) {
      host.command("load " + url.toUtf8());
      ASSERT_TRUE(host.waitFor("loaded 1", 120000)) << url.toStdString();
      loaded = url;
    }
    host.command("click");
    ASSERT_TRUE(host.waitFor("clicked", 120000));
    const QImage picture =
        waitForCapture(QDir(captures).filePath(QStringLiteral("capture-%1.png").arg(++n)), 120000);
    ASSERT_FALSE(picture.isNull()) << "capture " << n << " did not arrive";
    if (n == 1) {
      // Pictures for a person to look at: the host with its band and the
      // page, and the top of the captured page.
      host.command("shot " + QFile::encodeName(testOutputPath(QStringLiteral("browser-host.png"))));
      ASSERT_TRUE(host.waitFor("shot", 30000));
      picture.copy(0, 0, 1280, 1600).save(testOutputPath(QStringLiteral("browser-capture.png")));
    }
    EXPECT_EQ(picture.size(), QSize(page.width, page.height)) << n;
    int samples = 0;
    EXPECT_EQ(checkGridCells(picture, samples), "") << "capture " << n;
    EXPECT_GE(samples, 100000);
  }
}

// A page under a fixed header with a sticky side bar: the whole-page
// picture has each once, where the top of the page shows it, and the grid
// cells everywhere else, those under the header at every seam included. The
// page shows both again after the capture.
TEST_F(BrowserHost, FixedAndStickyElementsAreInTheFirstTileOnly) {
  const int width = 1000, height = 6000;
  Host host(server.url(QStringLiteral("/pinned?w=%1&h=%2").arg(width).arg(height)), captures);
  ASSERT_TRUE(host.waitFor("loaded 1", 120000)) << "the host did not load the page";

  host.command("click");
  ASSERT_TRUE(host.waitFor("clicked", 120000));
  const QImage picture = waitForCapture(QDir(captures).filePath(QStringLiteral("capture-1.png")), 120000);
  ASSERT_FALSE(picture.isNull()) << "the capture did not arrive";
  picture.copy(0, 0, width, 1600).save(testOutputPath(QStringLiteral("browser-pinned-capture.png")));
  EXPECT_EQ(picture.height(), height);
  int samples = 0;
  EXPECT_EQ(checkCells(picture, samples, pinnedPageColour, width), "");
  EXPECT_GE(samples, 100000);

  // The page as the user sees it afterwards: header and side bar back.
  const QString shot = testOutputPath(QStringLiteral("browser-pinned-after.png"));
  host.command("shot " + QFile::encodeName(shot));
  ASSERT_TRUE(host.waitFor("shot", 30000));
  const QImage after(shot);
  ASSERT_FALSE(after.isNull());
  int headers = 0, sides = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      headers += after.pixel(x, y) == kPinnedHeaderColour;
      sides += after.pixel(x, y) == kPinnedSideColour;
    }
  EXPECT_GE(headers, width * kPinnedHeader * 9 / 10) << "the header shows again";
  EXPECT_GE(sides, kPinnedSideWidth * kPinnedSideHeight * 9 / 10) << "the side bar shows again";
}
