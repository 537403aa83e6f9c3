// The external program the output opens saved captures with, and its
// parameter template with the macros "$FILENAME", "$PATH", "$EXT" and
// "$BODY". Kept in "\EditorSettings" (shared with the save dialog's
// "chkDontDisplay") and stored only when closed with OK.
//
// The template is split into arguments first (by the Windows command-line
// rules, so templates written for quoting keep working) and each macro is
// expanded inside its argument in one left-to-right pass: a capture name,
// which may come from a web page's title, can never add an argument or a
// macro of its own to the program's command line.
#pragma once
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <QStringList>
#include <memory>

class TButton;
class TCheckBox;
class TEdit;
class TLabel;

namespace ol::output {
// One argument with every macro replaced by its value for the file; text
// the values bring in is not searched again. Matching is case-sensitive.
QString expandMacros(const QString& argument, const QString& fileName);
// The template's arguments, each expanded for the file.
QStringList expandParameters(const QString& parameterTemplate, const QString& fileName);
} // namespace ol::output

class TExternalEditorConfig : public TForm {
  Q_OBJECT
public:
  explicit TExternalEditorConfig(QWidget* owner = nullptr);
  // Stores the controls when the dialog was closed with OK.
  ~TExternalEditorConfig() override;

  // The Shift rule, then the form's own modal run: 1 OK; 2 Cancel, Escape or
  // the close box. A skipped dialog answers 1 and keeps the modal result 0.
  int ShowModal();

  QString getProgram() const;
  // The program's arguments for one image file.
  QStringList getParameters(const QString& fileName) const;

  void btnDefaultEditorClick(TObject* sender);

  std::unique_ptr<TRegistryOptions> pRegistryOptions;

  TLabel* Label1;
  TEdit* edtExternalEditor;
  TButton* btnDefaultEditor;
  TLabel* Label3;
  TEdit* edtCmdLine;
  TLabel* Label2;
  TCheckBox* chkDontDisplay;
  TButton* Button2; // OK
  TButton* Button1; // Cancel

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void FormCreate();
  void FormDestroy();
};
