// What an annotated PNG may make of its page: annotations that reach far
// beyond the file's picture are left out (and the user told once), so that a
// small file cannot ask for a canvas of gigabytes; what a page holds of
// annotations, drawings and pictures bounds a file as it bounds the editor,
// each bound named when a file passes it; and every page the program makes
// comes back whole, however many annotations cover its picture.
#include "tests/editor/PageFixture.h"

#include "annotation/uPNGChunk.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

#include <QBuffer>

namespace ol::test {
namespace {

const QString kTooLarge = QStringLiteral(
    "Some annotations in the file are too large: they reach far beyond its picture. The page opens without them.");

std::unique_ptr<TPngImage> pngOf(const QByteArray& bytes) {
  auto png = std::make_unique<TPngImage>();
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  png->LoadFromStream(buffer);
  return png;
}

// A box over r (text parts hidden).
TAnnotationSettings boxSettings(const TRect& r) {
  TAnnotationSettings s;
  s.bVisible = true;
  s.shape.bVisible = true;
  s.shape.rect = r;
  s.shape.color = clRed;
  s.shape.nOpacity = 50;
  s.text.bVisible = false;
  s.line.bVisible = false;
  s.number.bVisible = false;
  return s;
}

// An annotated file of a w x h picture holding these annotations, written by
// the program's own chunk writer; `pictures` go to the picture annotations
// among them, in order.
QByteArray annotatedFile(int w, int h, const std::vector<TAnnotationSettings>& annotations,
                         const std::vector<QImage>& pictures = {}) {
  std::vector<std::unique_ptr<TQKShape>> owned;
  std::vector<TQKShape*> list;
  size_t nextPicture = 0;
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  for (const TAnnotationSettings& s : annotations) {
    owned.push_back(std::make_unique<TQKShape>(nullptr));
    owned.back()->importSettings(s);
    if (s.shape.nShapeType == 4 && nextPicture < pictures.size()) {
      bitmaps.push_back(std::make_unique<TBitmap>());
      bitmaps.back()->AssignImage(pictures[nextPicture++]);
      owned.back()->getShapeObject()->setPicture(bitmaps.back().get());
    }
    list.push_back(owned.back().get());
  }
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(qRgb(30, 90, 150));
  TPngImage png;
  png.AssignImage(picture);
  TBitmap difference;
  QImage zero(w, h, QImage::Format_RGB32);
  zero.fill(0xFF000000u);
  difference.AssignImage(zero);
  addAnnotationChunks(png, TRect(0, 0, w, h), list, difference);
  TMemoryStream file;
  png.SaveToStream(file);
  return file.data();
}

QByteArray annotatedFile(int w, int h, const std::vector<TRect>& shapes) {
  std::vector<TAnnotationSettings> annotations;
  for (const TRect& r : shapes)
    annotations.push_back(boxSettings(r));
  return annotatedFile(w, h, annotations);
}

// The shape rectangles of a page's annotations, in the note list's order.
std::vector<TRect> rectsOf(const TEditForm& page) {
  std::vector<TRect> rects;
  for (const TShapeDescriptor& d : page.vShapes)
    rects.push_back(d.pShape->getShapeObject()->getRect());
  return rects;
}

class PageLoadLimits : public PageTest {
protected:
  static void SetUpTestSuite() {
    RegisterChunk<TChunkqKIn>();
    RegisterChunk<TChunkqKPn>();
  }
  PageLoadLimits() { setOption("chkEmbedNativeInfo", true); }
  // A page made from the file, as opening it makes one (its controls made
  // when it is shown, unless withControls), and its content rectangle.
  std::unique_ptr<TEditForm> open(const QByteArray& file, TRect& content, bool withControls = true) {
    png = pngOf(file);
    auto page = std::make_unique<TEditForm>(nullptr, &editor, png.get(), nullptr, withControls);
    page->resize(800, 600);
    page->startEditing(false, false);
    page->getContentRect(content);
    return page;
  }
  QStringList boxTexts() const {
    QStringList texts;
    for (const UiCall& call : ui().messageBoxes())
      texts << call.text;
    return texts;
  }
  std::unique_ptr<TPngImage> png;
};

TEST_F(PageLoadLimits, AnAnnotationFarFromThePictureIsLeftOutAndTheRestStays) {
  // One annotation beside the picture, one at (30000, 30000).
  ui().answerMessageBox(IDOK, kTooLarge);
  TRect content;
  std::unique_ptr<TEditForm> page =
      open(annotatedFile(64, 48, {TRect(10, 10, 40, 30), TRect(30000, 30000, 30040, 30030)}), content);
  ASSERT_EQ(page->vShapes.size(), 1u);
  EXPECT_EQ(page->vShapes[0].pShape->getShapeObject()->getRect(), TRect(10, 10, 40, 30));
  EXPECT_EQ(boxTexts(), QStringList{kTooLarge});
  EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
  EXPECT_LE(content.Right, 64 + 1);
}

TEST_F(PageLoadLimits, PagesOfManyAnnotationsComeBackWhole) {
  // Pages as the editor lets a user make them, saved by the page's own
  // encoder and opened as a file is.
  struct Case {
    const char* name;
    int w, h;
    std::vector<TRect> boxes;
  };
  std::vector<Case> cases;
  // Boxes each over the whole picture: far more area together than the
  // page, which the editor does not bound.
  cases.push_back({"330 boxes over a 1920x1080 picture", 1920, 1080, std::vector<TRect>(330, TRect(4, 4, 1916, 1076))});
  Case many{"520 small annotations", 400, 300, {}};
  for (int i = 0; i < 520; ++i)
    many.boxes.push_back(Bounds(10 + (i % 40) * 9, 10 + (i / 40) * 20, 6, 12));
  cases.push_back(many);
  Case full{"as many annotations as a page holds", 400, 300, {}};
  for (int i = 0; i < kMaxPageAnnotations; ++i)
    full.boxes.push_back(Bounds(i % 390, (i / 390) * 20, 8, 8));
  cases.push_back(full);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    auto saved = std::make_unique<TEditForm>(nullptr, &editor, nullptr, patternBitmap(c.w, c.h), false);
    saved->startEditing(false, false);
    for (const TRect& r : c.boxes) {
      const TAnnotationSettings box = boxSettings(r);
      ASSERT_TRUE(saved->addShape(&box));
    }
    TMemoryStream file;
    saved->savePNG(&file);
    ASSERT_GT(file.Size(), 0);
    TRect content;
    std::unique_ptr<TEditForm> page = open(file.data(), content, false);
    EXPECT_EQ(rectsOf(*page), c.boxes);
    EXPECT_TRUE(ui().messageBoxes().empty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  }
}

TEST_F(PageLoadLimits, WhatAFileHoldsBeyondWhatAPageHoldsIsLeftOutAndNamed) {
  // Files no page of the program's could be: more annotations than a page
  // holds, freehand drawings that together would take more than a page
  // gives its drawings, pictures larger than a page takes.
  std::vector<TAnnotationSettings> tooMany;
  for (int i = 0; i < kMaxPageAnnotations + 20; ++i)
    tooMany.push_back(boxSettings(Bounds(i % 50, i / 50, 4, 4)));
  // A drawing crossed 170 times by the widest pen: over a third of what a
  // page gives its drawings.
  TAnnotationSettings drawing = boxSettings(TRect(0, 0, 2048, 2048));
  drawing.shape.nShapeType = 3;
  drawing.shape.drawing.rect = TRect(0, 0, 2048, 2048);
  TInk busy{clRed, 255, 0, {}};
  for (int i = 0; i < 170; ++i)
    busy.vPoints.push_back({static_cast<int16_t>(i % 2 ? 2047 : 0), static_cast<int16_t>(i * 12)});
  drawing.shape.drawing.vInks = {busy};
  TAnnotationSettings picture = boxSettings(TRect(2, 2, 10, 10));
  picture.shape.nShapeType = 4;
  QImage wide(kMaxPictureSide + 1, 2, QImage::Format_RGB32);
  wide.fill(Qt::green);
  QImage small(3, 3, QImage::Format_RGB32);
  small.fill(Qt::blue);
  const struct {
    const char* name;
    QByteArray file;
    size_t kept;
    QString said;
  } cases[] = {
      {"more annotations than a page holds", annotatedFile(100, 80, tooMany), size_t(kMaxPageAnnotations),
       QStringLiteral("The file holds more annotations than a page takes (%1); the page opens with the first %1.")
           .arg(kMaxPageAnnotations)},
      {"three drawings of which two fit", annotatedFile(700, 700, {drawing, drawing, drawing}), 2,
       QStringLiteral("The freehand drawings in the file take more memory than a page gives its drawings; the page "
                      "opens without 1 of them.")},
      {"a picture wider than a page takes", annotatedFile(100, 80, {picture, picture}, {wide, small}), 1,
       QStringLiteral("The pictures in the file are larger than a page takes (67108864 pixels in all, at most 16384 a "
                      "side); the page opens without 1 of them.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    ui().answerMessageBox(IDOK, c.said);
    TRect content;
    std::unique_ptr<TEditForm> page = open(c.file, content, false);
    EXPECT_EQ(page->vShapes.size(), c.kept);
    EXPECT_EQ(boxTexts(), QStringList{c.said});
  }
}

TEST_F(PageLoadLimits, AFileOfOurOwnWithAnnotationsPastEveryEdgeComesBackWhole) {
  // Saved without shadows and opened with them, and the other way round:
  // the annotations' bounds differ by their shadows and all come back.
  for (const bool shadowsWhenSaved : {false, true}) {
    SCOPED_TRACE(shadowsWhenSaved ? "saved with shadows" : "saved without shadows");
    ui().reset();
    setOption("chkDisplayShadows", shadowsWhenSaved);
    std::unique_ptr<TEditForm> saved = shownPage(300, 200);
    addBox(*saved, TRect(-400, -250, -380, -230), true);
    addBox(*saved, TRect(650, 450, 700, 520), true);
    addBox(*saved, TRect(20, 20, 120, 90), true);
    TRect before;
    saved->getContentRect(before);
    TMemoryStream file;
    saved->savePNG(&file);
    ASSERT_GT(file.Size(), 0);

    setOption("chkDisplayShadows", !shadowsWhenSaved);
    TRect content;
    std::unique_ptr<TEditForm> page = open(file.data(), content);
    EXPECT_EQ(page->vShapes.size(), 3u);
    EXPECT_TRUE(ui().messageBoxes().empty()) << boxTexts().join(QStringLiteral(" | ")).toStdString();
  }
}

} // namespace
} // namespace ol::test
