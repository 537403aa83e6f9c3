// Annotated PNG files opened into an editor page, as opening a file does:
// the picture read, a new page importing it (the plain picture rebuilt from
// the difference, every annotation made live) and the page flattened again.
// Messages are answered at once; a file the page refuses falls back to an
// empty screen.
#include "annotation/uPNGChunk.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/Seams.h"
#include "core/uFormOptions.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QBuffer>

namespace {

class QuietUi final : public ol::ui::UiSeam {
public:
  int messageBox(QWidget*, const QString&, const QString&, unsigned) override { return IDOK; }
  int showModal(QWidget*, const ol::ui::ModalLoop&) override { return mrCancel; }
  ol::ui::FileDialogResult fileDialog(const ol::ui::FileDialogRequest&) override { return {}; }
  short keyState(int) override { return 0; }
  QPoint cursorPos() override { return {}; }
};

class NoWaitClock final : public ol::ui::Clock {
public:
  uint32_t tickCount() override { return nNow += 1; }
  void sleep(uint32_t) override {}
  uint32_t nNow = 1000;
};

TMainEditor* editor = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static TQApplication app(argc, argv);
  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
  static QuietUi ui;
  static NoWaitClock clock;
  ol::ui::installSeam(&ui);
  ol::ui::installClock(&clock);
  // The options the page reads, as the options form has them.
  auto* options = new TForm;
  options->setObjectName(QStringLiteral("VornikapOptions"));
  for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayNumbers",
                           "chkDisplayShadows", "chkAddMouseCursor", "chkFloatingToolbar", "chkEmbedNativeInfo"}) {
    auto* box = new TCheckBox(options);
    box->SetName(QString::fromLatin1(name));
    box->SetChecked(QByteArray(name).startsWith("chkDisplay"));
  }
  for (const char* name : {"cmbAnnotationPlacement", "cmbNumberPlacement", "cmbAnnotationCtlFont"}) {
    auto* box = new TComboBox(options);
    box->SetName(QString::fromLatin1(name));
    box->addItems({QStringLiteral("First"), QStringLiteral("Second")});
    box->setCurrentIndex(0);
  }
  auto* penColor = new TColorBox(options);
  penColor->SetName(QStringLiteral("clrPenColor"));
  auto* penSize = new TUpDown(options);
  penSize->SetName(QStringLiteral("spnPenSize"));
  setLiveOptionsForm(options);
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
