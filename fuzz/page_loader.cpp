// Annotated PNG files opened into an editor page, as opening a file does:
// the picture read, a new page importing it (the plain picture rebuilt from
// the difference, every annotation made live) and the page flattened again.
// Messages are answered at once; a file the page refuses falls back to an
// empty screen.
#include "annotation/uPNGChunk.h"
#include "bench/support/PageSeams.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "fuzz/FuzzSupport.h"
#include "platform/vcl/Application.h"

#include <QBuffer>

namespace {
TMainEditor* editor = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static TQApplication app(argc, argv);
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
  static ol::bench::QuietUi ui;
  static ol::bench::NoWaitClock clock;
  static ol::bench::PageOptions options;
  ol::ui::installSeam(&ui);
  ol::ui::installClock(&clock);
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
