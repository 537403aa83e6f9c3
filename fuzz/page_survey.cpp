// What the survey before decoding counts against what the reader and the
// page then build, on the program's own road: each input is a file that the
// survey either refuses or lets through; for one it lets through, the
// picture decoded from the file, the difference picture, the pictures of
// the picture annotations and their drawings' bitmaps the reader makes, and
// the content (with the canvas's margin) and flattened page of the page
// TProgram::pageOfPicture makes of the file, may never be larger than the
// survey counted them. A larger one aborts, which libFuzzer reports.
#include "annotation/uPageCost.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "app/uProgram.h"
#include "editor/uEditor.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win32/Memory.h"

#include <QBuffer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void check(bool holds, const char* what, int64_t built, int64_t counted) {
  if (holds) return;
  std::fprintf(stderr, "page_survey: %s: %lld built, %lld counted\n", what, static_cast<long long>(built),
               static_cast<long long>(counted));
  std::abort();
}

int64_t pixelsOf(const TBitmap* bitmap) { return bitmap ? int64_t(bitmap->Width()) * bitmap->Height() : 0; }

// The reader's side: what it decodes of the file, and the bitmaps of the
// drawings of the annotations it takes.
void checkReader(const QByteArray& file, const TPageCost& cost) {
  QBuffer source;
  source.setData(file);
  source.open(QIODevice::ReadOnly);
  TPngImage png;
  png.LoadFromStream(source);
  check(png.Width() == cost.nWidth && png.Height() == cost.nHeight, "picture", int64_t(png.Width()) * png.Height(),
        int64_t(cost.nWidth) * cost.nHeight);
  const TAnnotationContent content = readAnnotationChunks(png);
  check(pixelsOf(content.pDifference.get()) <= cost.nDifferencePixels, "difference picture",
        pixelsOf(content.pDifference.get()), cost.nDifferencePixels);
  int64_t pictures = 0, drawings = 0;
  for (const TLoadedAnnotation& loaded : content.vAnnotations) {
    pictures += pixelsOf(loaded.pPicture.get());
    TQKShape shape(nullptr);
    loaded.applyTo(shape);
    drawings += pixelsOf(shape.getShapeObject()->getDrawingBitmap());
  }
  check(pictures <= cost.nPicturePixels, "picture annotations", pictures, cost.nPicturePixels);
  check(drawings <= cost.nDrawingPixels, "drawings", drawings, cost.nDrawingPixels);
}

// The page's side: how far its annotations grew it.
void checkPage(const QString& path, const TPageCost& cost) {
  const std::unique_ptr<TEditForm> page(_pProgram->pageOfPicture(path, false));
  if (!page) return;
  TRect content;
  page->getContentRect(content);
  const int64_t canvas = (int64_t(content.Width()) + kCanvasMargin) * (int64_t(content.Height()) + kCanvasMargin);
  check(canvas <= cost.contentCanvasPixels(), "content", canvas, cost.contentCanvasPixels());
  int64_t drawings = 0;
  for (const TShapeDescriptor& d : page->vShapes)
    drawings += pixelsOf(d.pShape->getShapeObject()->getDrawingBitmap());
  check(drawings <= cost.nDrawingPixels, "the page's drawings", drawings, cost.nDrawingPixels);
  const std::unique_ptr<TBitmap> flat = page->renderToBitmap();
  check(pixelsOf(flat.get()) <= cost.contentCanvasPixels(), "flattened page", pixelsOf(flat.get()),
        cost.contentCanvasPixels());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::initProgram();
  // The survey lets through what a page may cost on a machine with 1.5 GB
  // free, whatever this one has: what it lets through stays within the
  // harness's memory limit.
  ol::win32::overrideAvailableMemory(1536 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file = ol::fuzz::withFixedCrcs(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  QBuffer device;
  device.setData(file);
  device.open(QIODevice::ReadOnly);
  const TPageCost cost = surveyPngCost(device);
  if (!cost.bKnown || refusalOf(cost) != prNone) return 0;
  try {
    checkReader(file, cost);
  } catch (const Exception&) {
    // A file the decoder refuses builds nothing.
    return 0;
  }
  const QString path = ol::fuzz::asFile(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()),
                                        QStringLiteral("page.png"));
  try {
    checkPage(path, cost);
  } catch (const Exception&) {
  }
  return 0;
}
