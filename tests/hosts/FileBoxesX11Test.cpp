// The boxes about a file the program was started with, as the user meets
// them on the screen: a file that is not there says so; a picture whose
// annotations reach too far and a project with a damaged page say so in
// an error box (the error's icon, not the information's), with the
// "Please wait" window gone; the project's box stands over the editor that
// shows the pages that did open, not by the toolbar.
#include "annotation/uPNGChunk.h"
#include "annotation/uShapes.h"
#include "platform/storage/Storage.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "tests/app/ProgramFiles.h"
#include "tests/hosts/InstalledProgram.h"
#include "tests/support/Shots.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

constexpr int kWaitMs = InstalledProgram::kWaitMs;

// Reddish pixels (the error icon's) and bluish ones (the information
// icon's) in the top-left corner of the box's own area, where its icon
// stands.
struct IconColours {
  int red = 0, blue = 0;
};
IconColours iconColours(const QImage& box) {
  IconColours out;
  for (int y = 0; y < std::min(box.height(), 80); ++y)
    for (int x = 0; x < std::min(box.width(), 80); ++x) {
      const QColor c = box.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++out.red;
      if (c.blue() > 150 && c.red() < 100) ++out.blue;
    }
  return out;
}

class FileBoxesOnX11 : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(program.ws.available());
    ASSERT_TRUE(program.ok);
  }
  // Starts the program with `file` and waits for its box; the box's place,
  // with a picture of the screen around it saved under `shot`.
  QRect boxOfAStartWith(const QString& file, const QString& shot) {
    QProcess* p = program.start({file});
    if (!p) return {};
    box = program.waitForWindow(QStringLiteral("Error"));
    if (!box) return {};
    // The box painted: its text and buttons make many colours.
    QRect at;
    waitUntil(
        [&] {
          at = program.windowRect(box);
          const QRect inside = program.clientRect(box);
          picture = program.ws.grabScreen(Bounds(inside.x(), inside.y(), inside.width(), inside.height()));
          QSet<QRgb> colours;
          for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
              colours.insert(picture.pixel(x, y));
          return colours.size() > 12;
        },
        kWaitMs);
    const TSize screen = program.ws.screenSize();
    saveShot(program.ws.grabScreen(Bounds(0, 0, screen.cx, screen.cy)), shot);
    return at;
  }
  // The program's other windows while its box is up.
  void expectNoPleaseWait() {
    EXPECT_FALSE(program.visibleWindow(QStringLiteral("Please wait")))
        << "the loading window stays; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  }
  void expectErrorIcon() {
    const IconColours c = iconColours(picture);
    EXPECT_GT(c.red, 40) << "no error icon (red " << c.red << ", blue " << c.blue << ")";
    EXPECT_LT(c.blue, 20) << "an information icon";
  }

  InstalledProgram program;
  QTemporaryDir files;
  HWND box = nullptr;
  QImage picture;
};

} // namespace

TEST_F(FileBoxesOnX11, AFileThatIsNotThereIsToldAsNotFound) {
  const QString gone = files.filePath(QStringLiteral("gone.png"));
  const QRect at = boxOfAStartWith(gone, QStringLiteral("file-box-not-found-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  expectNoPleaseWait();
  // Centred on the screen: it belongs to no window of the program.
  const TSize screen = program.ws.screenSize();
  EXPECT_LE(std::abs(at.center().x() - screen.cx / 2), 40);
  EXPECT_LE(std::abs(at.center().y() - screen.cy / 2), 80);
}

TEST_F(FileBoxesOnX11, APictureWhoseAnnotationsReachTooFarSaysSoInAnErrorBoxWithoutTheLoadingWindow) {
  const QString far = files.filePath(QStringLiteral("far.png"));
  ASSERT_TRUE(writeFile(far, annotatedPng(640, 400, {TRect(10, 10, 40, 30), TRect(30000, 30000, 30040, 30030)})));
  boxOfAStartWith(far, QStringLiteral("file-box-too-large-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  expectNoPleaseWait();
}

TEST_F(FileBoxesOnX11, AProjectsBoxAboutADamagedPageStandsOverTheEditorWithTheOtherPages) {
  QByteArray damaged = annotatedPng(300, 200, {});
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  const QString project = files.filePath(QStringLiteral("two.qlp"));
  ASSERT_TRUE(writeProject(project, {{QStringLiteral("0"), annotatedPng(640, 400, {TRect(10, 10, 200, 100)})},
                                     {QStringLiteral("1"), damaged},
                                     {QStringLiteral("Editor Names.dat"), "good\r\nbroken\r\n"}}));
  const QRect at = boxOfAStartWith(project, QStringLiteral("file-box-project-x11"));
  ASSERT_TRUE(box) << "no box; windows: " << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  expectErrorIcon();
  expectNoPleaseWait();
  const HWND editor = program.visibleWindow(QStringLiteral("good"));
  ASSERT_TRUE(editor) << "the editor is not up with the page that opened; windows: "
                      << program.visibleCaptions().join(QStringLiteral(", ")).toStdString();
  const QRect editorAt = program.windowRect(editor);
  EXPECT_TRUE(editorAt.contains(at.center())) << "the box stands at " << at.x() << "," << at.y() << ", the editor at "
                                              << editorAt.x() << "," << editorAt.y() << " " << editorAt.width() << "x"
                                              << editorAt.height();
}
