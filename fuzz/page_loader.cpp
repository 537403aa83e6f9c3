// Annotated PNG files opened into an editor page, as opening a file does:
// the picture read, a new page importing it (the plain picture rebuilt from
// the difference, every annotation made live) and the page flattened again.
// Messages are answered at once; a file the page refuses falls back to an
// empty screen.
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>

namespace {
TMainEditor* editor = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::initWidgets();
  static ol::bench::PageOptions options;
  editor = new TMainEditor;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray file = ol::fuzz::withFixedCrcs(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  TPngImage png;
  try {
    QBuffer source;
    source.setData(file);
    source.open(QIODevice::ReadOnly);
    png.LoadFromStream(source);
  } catch (const Exception&) {
    return 0;
  }
  try {
    TEditForm page(nullptr, editor, &png);
    page.resize(400, 300);
    page.startEditing(false, false);
    page.FormShow(&page);
    (void)page.renderToBitmap();
  } catch (const Exception&) {
  }
  return 0;
}
