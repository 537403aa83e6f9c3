// What the page benchmarks share: time without waits (the pacing of canvas
// renders is off, as during a drag), a user interface that answers every
// question at once, and the options the page reads, as the options form has
// them (annotations, callouts, numbers and shadows shown; annotated PNGs).
#pragma once
#include "base/uFormOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace ol::bench {

class NoWaitClock final : public ol::ui::Clock {
public:
  uint32_t tickCount() override { return nNow += 1; }
  void sleep(uint32_t) override {}
  uint32_t nNow = 1000;
};

// No window ever waits for an answer here (the settings file the editor
// window would write at its end has no folder in a benchmark).
class QuietUi final : public ol::ui::UiSeam {
public:
  int messageBox(QWidget*, const QString&, const QString&, unsigned) override { return IDOK; }
  int showModal(QWidget*, const ol::ui::ModalLoop&) override { return mrCancel; }
  ol::ui::FileDialogResult fileDialog(const ol::ui::FileDialogRequest&) override { return {}; }
  short keyState(int) override { return 0; }
  QPoint cursorPos() override { return {}; }
};

// The one stand-in of the options form for every benchmark: each control a
// page or its parts read, by name.
struct PageOptions {
  PageOptions() {
    form.setObjectName(QStringLiteral("VornikapOptions"));
    for (const char* name : {"chkDisplayAnnotations", "chkDisplayCalloutLines", "chkDisplayNumbers",
                             "chkDisplayShadows", "chkAddMouseCursor", "chkFloatingToolbar", "chkRememberVisibility",
                             "chkEmbedNativeInfo"}) {
      auto* box = new TCheckBox(&form);
      box->SetName(QString::fromLatin1(name));
      box->SetChecked(QByteArray(name).startsWith("chkDisplay") || QByteArray(name) == "chkEmbedNativeInfo");
    }
    for (const char* name : {"cmbAnnotationPlacement", "cmbNumberPlacement", "cmbAnnotationCtlFont"}) {
      auto* box = new TComboBox(&form);
      box->SetName(QString::fromLatin1(name));
      box->addItems({QStringLiteral("First"), QStringLiteral("Second")});
      box->setCurrentIndex(0);
    }
    for (const char* name : {"scbShapeStyle", "scbPointerStyle", "scbTextStyle"}) {
      auto* box = new TComboBox(&form);
      box->SetName(QString::fromLatin1(name));
      box->SetStyle(csDropDown);
      box->SetText(QStringLiteral("Set style..."));
    }
    auto* penColor = new TColorBox(&form);
    penColor->SetName(QStringLiteral("clrPenColor"));
    auto* penSize = new TUpDown(&form);
    penSize->SetName(QStringLiteral("spnPenSize"));
    penSize->SetPosition(5);
    setLiveOptionsForm(&form);
  }
  ~PageOptions() { setLiveOptionsForm(nullptr); }
  PageOptions(const PageOptions&) = delete;
  PageOptions& operator=(const PageOptions&) = delete;
  TForm form;
};

// The clock and user interface above, installed for as long as it lives, and
// the options the page reads.
struct PageSeams {
  PageSeams() {
    ol::ui::installClock(&clock);
    ol::ui::installSeam(&ui);
  }
  ~PageSeams() {
    ol::ui::installClock(nullptr);
    ol::ui::installSeam(nullptr);
  }
  NoWaitClock clock;
  QuietUi ui;
  PageOptions options;
};

} // namespace ol::bench
