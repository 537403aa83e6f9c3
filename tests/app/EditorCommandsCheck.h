// Every command button of the editor window and every "Then:" link clicked
// with the mouse in the running program: each opens the window or dialog of
// its own command (cancelled here), and nothing else.
#pragma once
#include "base/uPromptDialog.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/ScriptedUi.h"

#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace ol::test {

inline void expectEachCommandOpensItsOwnWindow(TMainEditor& e) {
  // What a command shows first: a modal form of a class, or a file dialog
  // with a title.
  struct Shown {
    UiCall::Kind kind;
    const char* name;
  };
  struct Case {
    QWidget* control;
    std::vector<Shown> shown;
  };
  const Shown upload{UiCall::Modal, "TUploadForm"}, save{UiCall::Modal, "TSaveWizardMini"},
      copied{UiCall::Modal, "TPromptDialog"}, external{UiCall::Modal, "TExternalEditorConfig"};
  const Case cases[] = {
      {e.btnUpload, {upload}},
      {e.btnPublish, {save}},
      {e.btnCopy, {copied, copied}}, // copied; exit the editor?
      {e.btnMail, {save}},
      {e.btnExternalViewer, {external}},
      {e.btnPrint, {{UiCall::Modal, "TPrintWindow"}}},
      {e.btnSaveProject, {{UiCall::FileDialog, "Save Project as"}}},
      {e.btnSaveProjectAs, {{UiCall::FileDialog, "Save Project as"}}},
      {e.btnImage, {{UiCall::FileDialog, "Open Image"}}},
      {e.btnOptions, {{UiCall::Modal, "TVornikapOptions"}}},
      {e.tbtnAbout, {{UiCall::Modal, "TAboutForm"}}},
      {e.lblUpload, {upload}},
      {e.lblSave, {save}},
      {e.lblCopy, {copied, copied}},
      {e.lblMail, {save}},
      {e.lblEditExt, {external}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    ui().reset();
    for (const Shown& s : c.shown) {
      if (s.kind == UiCall::FileDialog)
        ui().answerFileDialog(ol::ui::FileDialogResult{});
      else if (QLatin1String(s.name) == QLatin1String("TPromptDialog"))
        ui().onModal(QString::fromLatin1(s.name), [](QWidget* w) {
          // "OK" to the first, "No" to leaving the editor.
          auto* d = qobject_cast<TPromptDialog*>(w);
          if (!d) return -1;
          TButton* last = d->visibleButtons().back();
          QTest::mouseClick(last, Qt::LeftButton);
          return d->ModalResult();
        });
      else
        ui().onModal(QString::fromLatin1(s.name), [](QWidget*) { return mrCancel; });
    }
    QTest::mouseClick(c.control, Qt::LeftButton);
    const std::vector<UiCall>& calls = ui().calls();
    ASSERT_EQ(calls.size(), c.shown.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].kind, c.shown[i].kind);
      EXPECT_EQ(c.shown[i].kind == UiCall::FileDialog ? calls[i].caption : calls[i].formClass,
                QLatin1String(c.shown[i].name));
    }
    EXPECT_TRUE(ui().unusedAnswers().isEmpty());
    EXPECT_TRUE(e.isVisible()) << "the editor stays";
    EXPECT_FALSE(e.bBusy);
  }
}

} // namespace ol::test
