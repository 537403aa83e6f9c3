/*
 * Asks for a program and a command-line template, and turns the template into an argument list for
 * a given file. Saved settings are loaded while the form is built and written back when it is
 * destroyed, provided it was closed with OK. The dialog may be skipped, in which case the getters
 * work from the loaded settings. Callers therefore construct the form, call ShowModal, and read
 * the program and parameters while the form still exists.
 */
#include "output/uExternalEditorConfig.h"

#include "base/uVornikapOptions.h"
#include "output/uOutputDialogs.h"
#include "platform/shell/Process.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <QDir>
#include <QKeyEvent>

namespace ol::output {

namespace {
// The name part: after the last "/" or "\" (never cut at ":").
QString namePart(const QString& fileName) { return ExtractFileName(fileName); }

// Only the last extension is removed, so "Screen.25.png" gives "Screen.25"; a name without one is
// returned whole.
QString bodyOf(const QString& fileName) {
  const QString name = namePart(fileName);
  const QString ext = ExtractFileExt(name);
  return name.left(name.size() - ext.size());
}
} // namespace

// Scans once from left to right and never rescans inserted text, so a file name that itself
// contains "$EXT" is kept as it is. For /home/u/a.png, "$BODY_copy$EXT" becomes "a_copy.png".
QString expandMacros(const QString& argument, const QString& fileName) {
  const struct {
    QLatin1String macro;
    QString value;
  } macros[] = {{QLatin1String("$FILENAME"), fileName},
                {QLatin1String("$PATH"), ExtractFilePath(fileName)},
                {QLatin1String("$EXT"), ExtractFileExt(namePart(fileName))},
                {QLatin1String("$BODY"), bodyOf(fileName)}};
  QString out;
  qsizetype i = 0;
  while (i < argument.size()) {
    bool replaced = false;
    if (argument[i] == QLatin1Char('$')) {
      for (const auto& m : macros) {
        // The match is case-sensitive and needs no word end: "$FILENAMES" becomes the file name
        // followed by S. No macro is the beginning of another, so the table's order does not
        // matter. A dollar sign that starts no macro is copied as ordinary text.
        if (QStringView(argument).mid(i).startsWith(m.macro)) {
          out += m.value;
          i += m.macro.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += argument[i++];
  }
  return out;
}

QStringList expandParameters(const QString& parameterTemplate, const QString& fileName) {
  // Splitting comes before expansion so that blanks in the file name cannot break an argument:
  // "$FILENAME" with "/tmp/Screen 25.png" stays one argument. Expanding first would give two.
  QStringList args = ol::shell::splitWindowsCommandLine(parameterTemplate);
  for (QString& a : args) a = expandMacros(a, fileName);
  return args;
}

} // namespace ol::output

TExternalEditorConfig::TExternalEditorConfig(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("ExternalEditorConfig"));
  SetCaption(QStringLiteral("Open in external Program"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  resize(580, 215);

  Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Specify external Program:"), 8, 8);
  edtExternalEditor = makeControl<TEdit>(this, QStringLiteral("edtExternalEditor"), 8, 24, 530, 21);
  // The desktop's own program for the picture's type.
  edtExternalEditor->SetText(QStringLiteral("xdg-open"));
  edtExternalEditor->SetHint(QStringLiteral("An editor the capture will be opened in"));
  btnDefaultEditor = makeControl<TButton>(this, QStringLiteral("btnDefaultEditor"), 544, 23, 28, 23);
  btnDefaultEditor->SetCaption(QStringLiteral("..."));
  btnDefaultEditor->SetHint(QStringLiteral("Select Editor"));
  btnDefaultEditor->OnClick = [this](TObject* s) { btnDefaultEditorClick(s); };

  Label3 = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Command-line parameters:"), 8, 54);
  edtCmdLine = makeControl<TEdit>(this, QStringLiteral("edtCmdLine"), 8, 70, 564, 21);
  edtCmdLine->SetText(QStringLiteral("$FILENAME"));
  edtCmdLine->SetHint(QStringLiteral("Parameters that will be passed in command line at the program startup"));

  Label2 = makeLabel(this, QStringLiteral("Label2"),
                     QStringLiteral("Available macros:\r\n"
                                    "$FILENAME - the full name of the image, e.g. /home/user/Pictures/Screen 25.png\r\n"
                                    "$PATH - the folder of the image, e.g. /home/user/Pictures/\r\n"
                                    "$EXT - the extension of the image, e.g. .png\r\n"
                                    "$BODY - the name of the image without folder and extension, e.g. Screen 25"),
                     8, 98);
  QPalette grey = Label2->palette();
  grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  Label2->setPalette(grey);

  chkDontDisplay = makeControl<TCheckBox>(this, QStringLiteral("chkDontDisplay"), 8, 186, 330, 17);
  chkDontDisplay->SetCaption(QStringLiteral("Display this dialog only when Shift is pressed"));

  auto [ok, cancel] = makeOkCancelButtons(this, QStringLiteral("Button2"), 416, 182);
  Button2 = ok;
  Button1 = cancel;
  Button1->SetName(QStringLiteral("Button1"));

  OnShow = [this](TObject*) { setWindowIcon(smallDialogIcon()); };
  // Runs last, when the controls exist and hold their defaults, because it hands the form to
  // TRegistryOptions and loads the saved settings.
  FormCreate();
}

// An exception leaving a destructor would end the program, so a failure while saving is passed to
// the application's handler instead.
TExternalEditorConfig::~TExternalEditorConfig() {
  try {
    FormDestroy();
  } catch (...) {
    Application->HandleException();
  }
}

void TExternalEditorConfig::FormCreate() {
  pRegistryOptions = std::make_unique<TRegistryOptions>(this, settingsRoot() + QStringLiteral("\\EditorSettings"));
  pRegistryOptions->load();
}

void TExternalEditorConfig::FormDestroy() {
  // Saving depends on the form's own ModalResult, so cancelling discards the edits. It happens at
  // destruction and not when OK is pressed; a second form created before that loads the older
  // settings.
  if (pRegistryOptions && ModalResult() == mrOk) pRegistryOptions->save();
  pRegistryOptions.reset();
}

// A skipped dialog reports mrOk just as a confirmed one does, so callers need no separate case for
// it.
int TExternalEditorConfig::ShowModal() {
  if (ol::output::skipsDialog(chkDontDisplay)) return mrOk;
  return TForm::ShowModal();
}

QString TExternalEditorConfig::getProgram() const { return edtExternalEditor->Text(); }

// The template is read from the edit field and expanded anew on each call, so one form can serve
// several files. $PATH is only as complete as the file name passed in.
QStringList TExternalEditorConfig::getParameters(const QString& fileName) const {
  return ol::output::expandParameters(edtCmdLine->Text(), fileName);
}

void TExternalEditorConfig::btnDefaultEditorClick(TObject*) {
  ol::ui::FileDialogRequest request;
  request.kind = ol::ui::FileDialogRequest::Open;
  request.owner = this;
  // Any file: whether it is a program shows when it is started.
  request.filter = QStringLiteral("Programs|*");
  request.fileName = edtExternalEditor->Text();
  const ol::ui::FileDialogResult result = ol::ui::showFileDialog(request);
  // After a cancel the field keeps its text.
  if (result.accepted && !result.files.isEmpty()) edtExternalEditor->SetText(result.files.first());
  // The current directory belongs to the whole process and is set back to the program's folder
  // after the file dialog, whether or not a file was chosen.
  QDir::setCurrent(ol::shell::executableFolder());
}

void TExternalEditorConfig::keyPressEvent(QKeyEvent* event) {
  // The base class gets the key only when cancelOnEscape has not handled it.
  if (!ol::output::cancelOnEscape(this, event)) TForm::keyPressEvent(event);
}
