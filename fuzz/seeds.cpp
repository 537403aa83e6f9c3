// Writes the seed files of the harnesses into the folder given: annotated
// PNGs made by our own writer (every kind of annotation, pictures with and
// without transparency, a crop, an empty page) and the annotation records
// they hold, one file each.
#include "fuzz/FuzzSupport.h"

#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QImage pattern(int w, int h, bool alpha) {
  QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixel(x, y, alpha && x < w / 2 ? 0u : qRgb(x * 30, y * 30, (x ^ y) * 20));
  return image;
}

TAnnotationSettings settings(uint8_t type, TRect r) {
  TAnnotationSettings s;
  s.bVisible = true;
  s.strName = QStringLiteral("Note \u00e9");
  s.nNumberPosition = 1;
  s.number = {true, false, false, 0, TRect(r.Left - 42, r.Top - 42, r.Left - 10, r.Top - 10)};
  static_cast<__TBasicSettings&>(s.text) = {true, true, false, 0, TRect(r.Left, r.Bottom + 40, r.Right, r.Bottom + 70)};
  s.text.bFilled = true;
  s.text.nFontSize = 11;
  s.text.nSnapping = 5;
  s.text.strFontName = QStringLiteral("Arial");
  s.text.strText = QStringLiteral("Text");
  s.text.backColor = 0xD1FFFF;
  static_cast<__TBasicSettings&>(s.line) = {true, false, false, clRed, TRect(r.Right, r.Bottom, r.Left, r.Top)};
  s.line.nPenWidth = 3;
  s.line.leftEnd = 2;
  static_cast<__TBasicSettings&>(s.shape) = {true, false, false, clGreen, r};
  s.shape.nShapeType = type;
  s.shape.nOpacity = 60;
  if (type == 3) {
    s.shape.drawing.rect = r;
    s.shape.drawing.vInks = {TInk{clBlue, 3, 0, {{1, 1}, {10, 12}, {20, 4}}}, TInk{0xFBFBFB, 5, 2, {{5, 5}, {8, 9}}}};
  }
  return s;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  ol::fuzz::init();
  const QDir out(QString::fromLocal8Bit(argv[1]));
  out.mkpath(QStringLiteral("annotated_png"));
  out.mkpath(QStringLiteral("annotation_record"));

  std::vector<std::unique_ptr<TQKShape>> owned;
  for (uint8_t type = 0; type <= 5; ++type) {
    owned.push_back(std::make_unique<TQKShape>(nullptr));
    owned.back()->importSettings(settings(type, TRect(20 + 30 * type, 20, 40 + 30 * type, 45)));
  }
  TBitmap transparent;
  transparent.AssignImage(pattern(6, 4, true));
  transparent.SetTransparent(true);
  transparent.SetTransparentColor(clFuchsia);
  owned[4]->getShapeObject()->setPicture(&transparent);
  TBitmap cursor;
  cursor.AssignImage(pattern(4, 8, false));
  owned[5]->getShapeObject()->setFixedPicture(&cursor);

  struct Page {
    const char* name;
    size_t shapes;
    TRect rcImage;
  };
  const Page pages[] = {{"empty", 0, TRect(0, 0, 24, 16)},
                        {"one", 1, TRect(0, 0, 24, 16)},
                        {"every_kind", owned.size(), TRect(0, 0, 24, 16)},
                        {"cropped", 3, TRect(-8, -4, 16, 12)}};
  int records = 0;
  for (const Page& page : pages) {
    std::vector<TQKShape*> shapes;
    for (size_t i = 0; i < page.shapes; ++i)
      shapes.push_back(owned[i].get());
    TPngImage png;
    png.AssignImage(pattern(32, 20, false));
    TBitmap difference;
    difference.AssignImage(pattern(page.rcImage.Width(), page.rcImage.Height(), false));
    addAnnotationChunks(png, page.rcImage, shapes, difference);
    TMemoryStream file;
    png.SaveToStream(file);
    writeFile(out.filePath(QStringLiteral("annotated_png/%1.png").arg(QString::fromLatin1(page.name))), file.data());
    for (const auto& chunk : png.Chunks())
      if (const auto* in = dynamic_cast<const TChunkqKIn*>(chunk.get()); in && in->getKind() == ckAnnotation)
        writeFile(out.filePath(QStringLiteral("annotation_record/%1").arg(records++)), in->getPayload().data());
  }
  // A version-2 record: with empty strings the layouts agree.
  TAnnotationStruct v2;
  v2.settings = settings(0, TRect(1, 2, 3, 4));
  v2.settings.strName.clear();
  v2.settings.text.strText.clear();
  v2.settings.text.strFontName.clear();
  QByteArray bytes = v2.toBytes();
  bytes[0] = 2;
  writeFile(out.filePath(QStringLiteral("annotation_record/v2")), bytes);
  return 0;
}
