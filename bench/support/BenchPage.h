// A page for annotations in benchmarks: the painting document and the badge
// picture the parts use, nothing else.
#pragma once
#include "annotation/uNumberObject.h"
#include "annotation/uShapes.h"

#include <QTextDocument>
#include <memory>

namespace ol::bench {

class BenchPage : public TAnnotationPage {
public:
  QTextDocument* getPaintingDocument() override { return &document; }
  bool isTextEditorShown() override { return false; }
  TBitmap* getBadgePicture() override { return badge.get(); }
  QTextDocument document;
  std::unique_ptr<TBitmap> badge = createBadgePicture();
};

} // namespace ol::bench
