// Annotated PNG files as the editor opens them: what the page would cost
// surveyed first (a file past what a page holds is refused there), then the
// picture with its private chunks, the annotation chunks read, and every
// annotation read given to a new annotation.
#include "fuzz/FuzzSupport.h"

#include "annotation/uPageCost.h"
#include "annotation/uShapes.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file = ol::fuzz::withFixedCrcs(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  try {
    QBuffer source;
    source.setData(file);
    source.open(QIODevice::ReadOnly);
    if (refusalOf(surveyPngCost(source)) != prNone) return 0;
    TPngImage png;
    png.LoadFromStream(source);
    const TAnnotationContent content = readAnnotationChunks(png);
    for (const TLoadedAnnotation& loaded : content.vAnnotations) {
      TQKShape shape(nullptr);
      loaded.applyTo(shape);
    }
  } catch (const Exception&) {
  }
  return 0;
}
