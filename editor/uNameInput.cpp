#include "editor/uNameInput.h"

#include "base/uVornikapOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Sound.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <algorithm>
#include <utility>

bool isForbiddenFileNameChar(QChar c) { return QStringLiteral("\\/:*?\"<>|").contains(c); }

QString boundedCaptureName(const QString& name, qsizetype limit) {
  if (name.size() <= limit) return name;
  QString cut = name.left(std::max<qsizetype>(limit, 0));
  if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
  return cut;
}

namespace {

// C0, DEL and C1, and the line and paragraph separators: a pasted line
// break, a bell or an escape sequence (also its 8-bit form, U+009B) never
// reaches a file name, a window title, a project's name list or an upload.
// Nor do the characters that show nothing and join or split nothing a
// script needs (zero width space, word joiner, zero width no-break space):
// two names that look alike would differ by them. The zero width joiner
// and non-joiner stay: some scripts spell with them.
bool isControlInName(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x200B || u == 0x2060 ||
         u == 0xFEFF;
}

} // namespace

QString cleanCaptureName(const QString& name) {
  // The bidirectional controls first: they would show the name in another
  // order than it has.
  QString text = ol::text::replaceBidiControls(name);
  for (QChar& c : text)
    if (isForbiddenFileNameChar(c) || isControlInName(c)) c = QLatin1Char('_');
  return text;
}

TNameInput::TNameInput(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("NameInput"));
  SetCaption(QStringLiteral("Rename Capture"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
  setFixedSize(417, 134);
  memName = makeControl<TMemo>(this, QStringLiteral("memName"), 8, 8, 401, 49);
  memName->setFrameShape(QFrame::StyledPanel);
  memName->setFrameShadow(QFrame::Sunken);
  memName->setTabChangesFocus(true);
  memName->installEventFilter(this);
  connect(memName, &QPlainTextEdit::textChanged, this, [this] { memNameChange(); });
  Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Specify a new name:"), 8, 8);
  Label1->hide();
  Label28 = makeLabel(this, QStringLiteral("Label28"),
                      QStringLiteral("Note: a file name cannot contain any of the following \r\ncharacters:  "
                                     "\\ / : * ? \" < > |"),
                      8, 70);
  QFont bold = Label28->font();
  bold.setBold(true);
  Label28->setFont(bold);
  QPalette grey = Label28->palette();
  grey.setColor(QPalette::WindowText, Qt::gray);
  Label28->setPalette(grey);
  Label28->SetCaption(Label28->Caption());
  auto [ok, cancel] = makeOkCancelButtons(this, QStringLiteral("Button2"), 253, 102);
  Button2 = ok;
  Button1 = cancel;
  Button1->SetName(QStringLiteral("Button1"));
}

bool TNameInput::edtNameKeyPress(QChar key) {
  if (isForbiddenFileNameChar(key)) {
    MessageBeep(0);
    return true;
  }
  if (key == QChar(27)) {
    SetModalResult(mrCancel);
    return true;
  }
  return false;
}

void TNameInput::FormClose() {
  const QString text = cleanCaptureName(memName->Text());
  if (text != memName->Text()) memName->SetText(text);
}

void TNameInput::memNameChange() {
  const QString text = memName->Text();
  if (text.size() <= kMaxCaptureNameChars) return;
  memName->SetText(boundedCaptureName(text));
  memName->moveCursor(QTextCursor::End);
  if (std::exchange(bToldTooLong, true)) {
    MessageBeep(0);
    return;
  }
  MessageBox(this,
             QStringLiteral("A capture name can have at most %1 characters; the rest of the name was left out.")
                 .arg(kMaxCaptureNameChars),
             QStringLiteral("Rename Capture"), MB_OK | MB_ICONINFORMATION);
}

bool TNameInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched != memName || event->type() != QEvent::KeyPress) return TForm::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    // The memo takes no returns: Enter is the default button's.
    Button2->click();
    return true;
  }
  if (key->key() == Qt::Key_Escape) return edtNameKeyPress(QChar(27));
  const QString text = key->text();
  return !text.isEmpty() && edtNameKeyPress(text.at(0));
}

void TNameInput::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  setWindowIcon(smallDialogIcon());
}

void TNameInput::hideEvent(QHideEvent* event) {
  FormClose();
  TForm::hideEvent(event);
}
