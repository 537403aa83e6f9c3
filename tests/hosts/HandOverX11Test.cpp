// Files handed over by quick second starts, as a file manager opening
// several files starts the program once for each: the real program started
// again and again while its first start is busy opening a large picture.
// Every start's file becomes one page, in the order the starts began, and
// every start ends soon. The pages are read back as the user sees them: a
// click on the editor's first page in its list, then Ctrl+Page Down from
// page to page, each named in the editor's caption.
#include "tests/hosts/InstalledProgram.h"
#include "tests/support/Shots.h"

#include <QImage>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

constexpr int kWaitMs = InstalledProgram::kWaitMs;

bool xdotool(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

// A picture that takes its time to decode: noise, 3840x2160.
bool writeLargePicture(const QString& path) {
  QImage image(3840, 2160, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
  }
  return image.save(path, "PNG", 0);
}

QColor pageColour(int n) { return QColor::fromHsv(n * 40 % 360, 200, 220); }

bool writeSmallPicture(const QString& path, int n) {
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(pageColour(n));
  return image.save(path);
}

// The middle of a run of pixels of this colour in `area` of the picture
// (a page's picture in the list); null when there is none.
QPoint whereColour(const QImage& picture, const QRect& area, const QColor& colour) {
  const auto near = [&](QRgb p) {
    return std::abs(qRed(p) - colour.red()) < 12 && std::abs(qGreen(p) - colour.green()) < 12 &&
           std::abs(qBlue(p) - colour.blue()) < 12;
  };
  for (int y = area.top(); y <= area.bottom() && y < picture.height(); y += 4)
    for (int x = area.left(); x <= area.right() - 20 && x < picture.width() - 20; x += 4)
      if (near(picture.pixel(x, y)) && near(picture.pixel(x + 20, y)) && y + 20 < picture.height() &&
          near(picture.pixel(x, y + 20)))
        return QPoint(x + 10, y + 10);
  return {};
}

class HandOverOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
  }
  // The editor's caption now.
  QString caption() { return editor ? program.ws.windowText(editor) : QString(); }

  InstalledProgram program;
  QTemporaryDir files;
  HWND editor = nullptr;
};

} // namespace

TEST_F(HandOverOnX11, QuickStartsWhileTheFirstIsBusyEachOpenTheirFileOnceInTheOrderStarted) {
  constexpr int kStarts = 8;
  const QString large = files.filePath(QStringLiteral("large.png"));
  ASSERT_TRUE(writeLargePicture(large));
  QStringList names;
  for (int n = 0; n < kStarts; ++n) {
    names << QStringLiteral("p%1").arg(n);
    ASSERT_TRUE(writeSmallPicture(files.filePath(names.back() + QStringLiteral(".png")), n));
  }

  // The first start opens the large picture; the others follow it at a
  // file manager's pace, some before it listens, the others while it loads.
  ASSERT_TRUE(program.start({large}));
  std::vector<QProcess*> seconds;
  for (const QString& name : names) {
    QThread::msleep(300);
    QProcess* p = program.start({files.filePath(name + QStringLiteral(".png"))});
    ASSERT_TRUE(p) << "start of " << name.toStdString();
    seconds.push_back(p);
  }
  for (size_t i = 0; i < seconds.size(); ++i) {
    QProcess* p = seconds[i];
    EXPECT_TRUE(waitUntil([p] { return p->state() == QProcess::NotRunning; }, kWaitMs))
        << "the start with " << names[qsizetype(i)].toStdString() << " did not end";
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().constData();
  }

  // The last file shown: every file before it was opened by then.
  const QSet<QString> known = [&] {
    QSet<QString> s(names.begin(), names.end());
    s << QStringLiteral("large");
    return s;
  }();
  ASSERT_TRUE(waitUntil(
      [&] {
        for (HWND w : program.ws.topLevelWindows())
          if (program.ws.isWindowVisible(w) && known.contains(program.ws.windowText(w))) editor = w;
        return editor && caption() == names.back() && !program.visibleWindow(QStringLiteral("Please wait"));
      },
      kWaitMs))
      << "the editor shows " << caption().toStdString() << "; windows: "
      << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  const TSize screen = program.ws.screenSize();
  saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), QStringLiteral("hand-over-pages-x11"));

  // The pages in the editor's order: a page chosen in its list with the
  // pointer (found by its colour; the list is scrolled to the last one), then the next one by the
  // keys, on past the last to the first, until the chosen one comes again.
  const QRect at = program.clientRect(editor);
  const QImage shown = program.ws.grabScreen(Bounds(at.x(), at.y(), at.width(), at.height()));
  QPoint item;
  for (int n = kStarts - 2; n >= 0 && item.isNull(); --n)
    item = whereColour(shown, QRect(0, 0, at.width() / 3, at.height()), pageColour(n));
  ASSERT_FALSE(item.isNull()) << "no page's picture in sight in the list";
  ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x() + item.x()),
                       QString::number(at.y() + item.y())}) &&
              xdotool({QStringLiteral("click"), QStringLiteral("1")}));
  ASSERT_TRUE(waitUntil([&] { return caption() != names.back(); }, kWaitMs))
      << "the click in the list at " << item.x() << "," << item.y() << " chose no other page";
  QStringList pages{caption()};
  for (int step = 0; step <= kStarts + 2; ++step) {
    const QString before = caption();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Next")}));
    ASSERT_TRUE(waitUntil([&] { return caption() != before; }, kWaitMs))
        << "Ctrl+Page Down left the editor on " << before.toStdString();
    if (caption() == pages.front()) break;
    pages << caption();
  }
  // From the first page on.
  const qsizetype first = pages.indexOf(QStringLiteral("large"));
  ASSERT_GE(first, 0) << pages.join(QStringLiteral(", ")).toStdString();
  pages = pages.mid(first) + pages.first(first);
  EXPECT_EQ(pages.join(QStringLiteral(", ")).toStdString(),
            (QStringList{QStringLiteral("large")} + names).join(QStringLiteral(", ")).toStdString());
}
