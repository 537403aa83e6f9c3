/*
 * Shows a modal message box with one to three buttons and can remember the answer.
 * showPromptDialog first looks for a remembered answer under the key in the settings store and
 * returns at once if it finds a usable one. Otherwise it builds a TPromptDialog, lets prepare turn
 * the flags into buttons, icon and texts, lets layoutDialog size the form from them, and shows it.
 * That order matters, because the layout measures the captions and counts the buttons that prepare
 * has made visible. A ticked check box then writes the answer back for the next call.
 */
#include "base/uPromptDialog.h"

#include "base/uFormOptions.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <memory>

namespace {

// One button of a set. `result` becomes its modal result and so the return value of the box;
// `cancel` marks the button that answers the Escape key.
struct ButtonSpec {
  const char* caption;
  int result;
  bool cancel;
};

// Picks the button set from the lowest four flag bits. Field 0 and values above 5 give a single OK
// button, so the result is never empty and holds at most three entries, as many as the form has
// buttons.
std::vector<ButtonSpec> buttonSet(unsigned field) {
  switch (field) {
  case 1: return {{"OK", IDOK, false}, {"Cancel", IDCANCEL, true}};
  case 2: return {{"Abort", IDABORT, false}, {"Retry", IDRETRY, false}, {"Ignore", IDIGNORE, false}};
  case 3: return {{"Yes", IDYES, false}, {"No", IDNO, false}, {"Cancel", IDCANCEL, true}};
  case 4: return {{"Yes", IDYES, false}, {"No", IDNO, false}};
  case 5: return {{"Retry", IDRETRY, false}, {"Cancel", IDCANCEL, true}};
  default: return {{"OK", IDOK, false}};
  }
}

// Maps the icon bits to a position in ilIcons, or -1 for no icon. The numbers must follow the
// order in which the constructor fills that vector: the question flag 0x20 gives 2, the third
// image.
int iconIndex(unsigned flags) {
  switch (flags & 0xF0) {
  case 0x10: return 0;
  case 0x40: return 1;
  case 0x20: return 2;
  case 0x30: return 3;
  default: return -1;
  }
}

// Paints the style's icon into a fixed 32 x 32 image, so that each picture fits imgIcon whatever
// sizes the style offers. It needs the application object, since the style comes from there.
QImage iconImage(QStyle::StandardPixmap which) {
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  QApplication::style()->standardIcon(which).paint(&p, QRect(0, 0, 32, 32));
  return img;
}

} // namespace

TPromptDialog::TPromptDialog(QWidget* owner, bool topmost)
    : TForm(topmost ? nullptr : owner), bTopmost(topmost) {
  setObjectName(QStringLiteral("PromptDialog"));
  SetBorderStyle(bsDialog);
  if (topmost) SetFormStyle(fsStayOnTop);

  imgIcon = new TImage(this);
  imgIcon->SetName(QStringLiteral("imgIcon"));
  imgIcon->SetBounds(12, 12, 32, 32);

  mmText = new TLabel(this);
  mmText->SetName(QStringLiteral("mmText"));
  mmText->move(56, 12);
  mmText->SetWordWrap(false);
  mmText->SetAutoSize(true);

  Bevel1 = new TBevel(this);
  Bevel1->SetName(QStringLiteral("Bevel1"));
  Bevel1->SetShape(bsTopLine);
  Bevel1->resize(200, 2);

  cbDontShowAgain = new TCheckBox(this);
  cbDontShowAgain->SetName(QStringLiteral("cbDontShowAgain"));
  cbDontShowAgain->SetHint(QStringLiteral("Use options to change it afterwards"));
  cbDontShowAgain->move(12, 0);

  Bevel2 = new TBevel(this);
  Bevel2->SetName(QStringLiteral("Bevel2"));
  Bevel2->SetShape(bsTopLine);
  Bevel2->resize(200, 2);

  pnlButtons = new TPanel(this);
  pnlButtons->SetName(QStringLiteral("pnlButtons"));
  pnlButtons->SetBevelOuter(bvNone);
  pnlButtons->resize(200, 41);

  // The three buttons are created alike, without captions or results; prepare fills them in for
  // each set, and layoutDialog moves them from left 0 to their places.
  TButton** buttons[] = {&btn1, &btn2, &btn3};
  for (int i = 0; i < 3; ++i) {
    auto* b = new TButton(pnlButtons);
    b->SetName(QStringLiteral("btn%1").arg(i + 1));
    b->SetBounds(0, 8, 75, 25);
    *buttons[i] = b;
  }

  // The order is the one iconIndex counts on: error, information, question, warning.
  ilIcons = {iconImage(QStyle::SP_MessageBoxCritical), iconImage(QStyle::SP_MessageBoxInformation),
             iconImage(QStyle::SP_MessageBoxQuestion), iconImage(QStyle::SP_MessageBoxWarning)};
}

void TPromptDialog::prepare(const QString& caption, const QString& text, unsigned flags, TPosition position,
                            bool noRemember) {
  // Starts from a transparent picture, so that flags without an icon leave the space blank.
  QImage picture(32, 32, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  const int icon = iconIndex(flags);
  if (icon >= 0) {
    QPainter p(&picture);
    p.drawImage(0, 0, ilIcons[static_cast<size_t>(icon)]);
  }
  imgIcon->SetImage(picture);

  const unsigned field = flags & 0xF;
  const auto set = buttonSet(field);
  TButton* all[] = {btn1, btn2, btn3};
  // Buttons beyond the set are hidden rather than deleted. The default and cancel marks are set
  // anew on all three, so none stays from an earlier call.
  for (size_t i = 0; i < 3; ++i) {
    TButton* b = all[i];
    const bool used = i < set.size();
    b->SetVisible(used);
    b->SetDefault(false);
    b->SetCancel(used && set[i].cancel);
    if (!used) continue;
    b->SetCaption(QString::fromLatin1(set[i].caption));
    b->SetModalResult(set[i].result);
  }
  // Flags 0x124, for example, split into field 4 (Yes and No), icon 0x20 (question) and default
  // 0x100 (the second button, No). Any value here other than 0x100 and 0x200 selects the first
  // button.
  const unsigned defField = flags & 0xF00;
  TButton* def = defField == 0x100 ? btn2 : defField == 0x200 ? btn3 : btn1;
  def->SetDefault(true);
  def->setFocus(Qt::OtherFocusReason);
  if ((flags & 0xF000) != 0x1000) SetFormStyle(fsStayOnTop);

  SetCaption(caption);
  mmText->SetCaption(text);
  cbDontShowAgain->SetCaption(field == 0 ? QStringLiteral("Don't show this again") : QStringLiteral("Remember my choice"));
  // The width follows the caption just set, because layoutDialog reads it to decide how wide the
  // form must be.
  cbDontShowAgain->resize(cbDontShowAgain->sizeHint().width(), 17);
  cbDontShowAgain->SetChecked(false);
  cbDontShowAgain->SetEnabled(!noRemember);
  SetPosition(position);
}

// Relies on Visible() telling what prepare set, as layoutDialog asks before the dialog is on the
// screen.
std::vector<TButton*> TPromptDialog::visibleButtons() const {
  std::vector<TButton*> out;
  for (TButton* b : {btn1, btn2, btn3})
    if (b->Visible()) out.push_back(b);
  return out;
}

void TPromptDialog::layoutDialog() {
  const auto buttons = visibleButtons();
  const int n = static_cast<int>(buttons.size());
  // The width is the largest of three needs: the button row with its margins, the check box and
  // the text. Two buttons of 75 need 32 + 75 + 12 + 75 = 194.
  int width = 32;
  for (int i = 0; i < n; ++i) width += (i == 0 ? 0 : 12) + buttons[static_cast<size_t>(i)]->Width();
  if (cbDontShowAgain->Left() + cbDontShowAgain->Width() + 12 >= width)
    width = cbDontShowAgain->Left() + cbDontShowAgain->Width() + 12;
  if (mmText->Left() + mmText->Width() + 12 >= width) width = mmText->Left() + mmText->Width() + 12;
  const int formWidth = width + FrameWidth();

  const int iconBottom = imgIcon->Top() + imgIcon->Height() + 8;
  const int textBottom = mmText->Top() + mmText->Height() + 12;
  // The first line goes below the taller of icon and text. The icon ends at 12 + 32 + 8 = 52, so a
  // text 16 high (12 + 16 + 12 = 40) leaves the line at 52, and a longer one pushes it and all
  // that follows down.
  const int line1 = textBottom <= iconBottom ? iconBottom : textBottom;
  Bevel1->SetBounds(0, line1, width, 2);
  cbDontShowAgain->SetTop(line1 + 5);
  const int line2 = cbDontShowAgain->Top() + cbDontShowAgain->Height() + 4;
  Bevel2->SetBounds(0, line2, width, 2);

  const int clientHeight = line2 + pnlButtons->Height() + 8;
  resize(width, clientHeight);
  pnlButtons->SetBounds(0, clientHeight - pnlButtons->Height(), width, pnlButtons->Height());

  if (n > 0) {
    // Centres the row by the first button's width, which holds because the constructor makes all
    // of them equally wide.
    const int row = buttons[0]->Width() * n + 12 * (n - 1);
    int left = formWidth / 2 - row / 2;
    for (TButton* b : buttons) {
      b->SetLeft(left);
      left += b->Width() + 12;
    }
  }
}

int showPromptDialog(const QString& caption, const QString& text, unsigned flags, const QString& rememberKey,
                     TPosition position, bool topmost, bool noRemember) {
  TRegistryOptions store(nullptr, settingsRoot());
  const unsigned field = flags & 0xF;
  // Only OK and Yes/No boxes can be answered from the store. Missing or unreadable text counts as
  // 0, which means ask; for Yes/No, 1 is Yes and any larger number No.
  if (!noRemember && !rememberKey.isEmpty()) {
    const int remembered = StrToIntDef(store.readString(rememberKey, QStringLiteral("0")), 0);
    if (remembered > 0) {
      if (field == 0) return IDOK;
      if (field == 4) return remembered == 1 ? IDYES : IDNO;
    }
  }

  auto dialog = std::make_unique<TPromptDialog>(QApplication::activeWindow(), topmost);
  dialog->prepare(caption, text, flags, position, noRemember);
  dialog->layoutDialog();
  // Must be set up before ShowModal, since it turns null if the dialog is destroyed meanwhile. The
  // release below then keeps the unique_ptr from deleting it a second time.
  const QPointer<TPromptDialog> alive(dialog.get());
  const int result = dialog->ShowModal();
  if (!alive) {
    // Its owner window went while the question was up and took the dialog
    // along: nothing is left to read, and nothing is remembered.
    (void)dialog.release();
    return result;
  }

  // A cancelled box stores nothing, even with the check box ticked. With noRemember the box is
  // disabled and unticked, so nothing is written either.
  if (!rememberKey.isEmpty() && dialog->cbDontShowAgain->Checked() && result != IDCANCEL) {
    int value = 0;
    if (field == 0) value = 1;
    else if (field == 4) value = result == IDYES ? 1 : 2;
    store.writeString(rememberKey, QString::number(value));
    // The options form shows the same value, and its next save keeps it.
    if (auto* combo = dynamic_cast<TComboBox*>(TRegistryOptions::findControl(rememberKey, liveOptionsForm())))
      combo->SetItemIndex(value);
  }
  return result;
}
