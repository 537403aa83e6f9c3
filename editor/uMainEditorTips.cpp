// The editor window's tips bar: one short tip at a time below the page, with
// a link for some, the next one every minute or on a click, and a close
// button that switches the bar off in the options. The tip index is shared
// by every editor window of the process and goes on where it stopped.
#include "editor/uMainEditor.h"

#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "base/uProgramServices.h"
#include "base/uVornikapOptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QFont>
#include <QMouseEvent>
#include <functional>
#include <iterator>

namespace {

// One tip: its text and the kind of link shown beside it.
struct TTipRow {
  // Read as UTF-8 by showNextHint.
  const char* text;
  // 0 means no link. Another number is looked up both in linkCaption and in hintLinkPath, so a new
  // kind with its own caption needs a case in each.
  int nLinkKind;
};

// Browser hosts.
const TTipRow kBrowserTips[] = {
    {"Find yourself confused by Vornikap? Make sure you've seen the demo.", 7},
    {"Hold CTRL while dragging a shape to create a copy.", 0},
    {"Want to share your captures between your friends or use it at your blog? Use Upload service.", 0},
    {"Use styles to speed up the process of editing your captures.", 0},
    {"Organize your editings into projects to manage them effectively", 0},
    {"You can create one image from a set of the captures by using concatenation of the images", 0},
    {"Found a flaw in Vornikap? Give us a chance to fix it by reporting the problem!", 4},
    {"Got a good idea? Want to share it? Then please take a moment to submit it!", 5},
    {"In case of Flash isn't captured entirely, try playing around with preferences opened by Vornikap's tool menu "
     "from the browser.",
     0},
    {"Use Ctrl+Alt+Z as hotkey for quick captures", 0},
    {"Screen captures can be resized before editing. Use preferences to setup this action.", 0},
    {"Use effects to make your captures more illustrative.", 0},
    {"Vornikap can automatically add webpage's URL as text object at the capture moment. Use preferences.", 0},
    {"Vornikap is used by more than 300000 users daily.", 0},
    {"You can set up a template to create the names of your captures by default.", 0},
    {"Hold Shift while creating new objects or resizing existing ones to get square shapes or horizontal, vertical "
     "or lines at 45 degrees.",
     0},
    {"Need browser-independent screen capture tool? Try Ordelune", 9},
};

// The standalone program.
const TTipRow kStandaloneTips[] = {
    {"Find yourself confused by Ordelune? Make sure you've seen the demo.", 7},
    {"Try saving captures as PNGs : this format is loseless and you will be able to re-open them in Ordelune "
     "further editing.",
     0},
    {"Hold CTRL while dragging a shape to create a copy.", 0},
    {"Want to share your captures between your friends or use it at your blog? Use Upload service.", 0},
    {"Use styles to speed up the process of editing your captures.", 0},
    {"Organize your editings into projects to manage them effectively", 0},
    {"You can create one image from a set of the captures by using concatenation of the images", 0},
    {"Found a flaw in Ordelune? Give us a chance to fix it by reporting the problem!", 4},
    {"Got a good idea? Want to share it? Then please take a moment to submit it!", 5},
    {"Use Ctrl+Alt+Z as hotkey for quick captures", 0},
    {"Screen captures can be resized before editing. Use preferences to setup this action.", 0},
    {"Use Ctrl+Tab to change between the editors.", 0},
    {"Use effects to make your captures more illustrative.", 0},
    {"Ordelune is used by more than 300000 users daily.", 0},
    {"You can set up a template to create the names of your captures by default.", 0},
    {"Ordelune provides unlimited Undo. Don't be afraid of experiments - everything can be rolled back!", 0},
    {"Hold Shift while creating new objects or resizing existing ones to get square shapes or horizontal, vertical "
     "or lines at 45 degrees.",
     0},
};

// Starts before the first row, so the first call of showNextHint steps to 0.
int gHintIndex = -1;

// A click on the bar shows the next tip; the bar's close button keeps to
// its right end.
class TTipsBarFilter : public QObject {
public:
  // The filter is a child of the parent given, so it is deleted with the bar. The callbacks use
  // the editor window, which must exist as long as events reach the bar.
  TTipsBarFilter(QObject* parent, std::function<void()> click, std::function<void()> resized)
      : QObject(parent), onClick(std::move(click)), onResize(std::move(resized)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Acts on the release of the left button. Only the click callback goes through runGuarded; the
    // resize callback is called directly.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      ol::vcl::runGuarded(onClick);
    else if (event->type() == QEvent::Resize)
      onResize();
    // The event is passed on rather than consumed, so the panel still handles its own clicks and
    // resizing.
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> onClick, onResize;
};

QWidget* optionControl(const char* name) {
  return TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm());
}

// The caption of a link kind; kind 9 keeps the caption shown before.
QString linkCaption(int kind, const QString& previous) {
  // Kind 0 also ends in the default branch. The old caption stays on the label, unseen, because
  // showNextHint hides the link for that kind.
  switch (kind) {
  case 4: return QStringLiteral("Report now...");
  case 5: return QStringLiteral("Submit now...");
  case 7: return QStringLiteral("View demo...");
  case 8: return QStringLiteral("Donate now...");
  default: return previous;
  }
}

} // namespace

// Returned by reference, so a caller can set the position as well as read it.
int& TMainEditor::hintIndex() { return gHintIndex; }

QString TMainEditor::hintLinkPath(int kind) {
  // Gives the path without the site; lblActionClick puts makerSite() in front. An empty result
  // means there is nothing to open.
  switch (kind) {
  case 4: return QStringLiteral("/sup/frm13.htm");
  case 5: return QStringLiteral("/sup/frm14.htm");
  case 7: return isStandalone() ? QStringLiteral("/demo.php") : QStringLiteral("/vornikap/demo.php");
  case 8: return QStringLiteral("/vornikap/donate.php");
  case 9: return QStringLiteral("/");
  default: return QString();
  }
}

void TMainEditor::createTipsBar() {
  // Builds the bar's controls once, on the first call of updateSidePanels. It shows no tip and
  // does not start the timer; updateSidePanels and showNextHint do that.
  pnlHints->setFixedHeight(27);
  pnlHints->SetBevelOuter(bvNone);
  pnlHints->setAutoFillBackground(true);
  pnlHints->installEventFilter(
      new TTipsBarFilter(pnlHints, [this] { Button1Click(pnlHints); }, [this] { layoutTipsBar(); }));
  Label2 = makeLabel(pnlHints, QStringLiteral("Label2"), QStringLiteral("Hint:"), 8, 7);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  Label2->SetCaption(Label2->Caption()); // sized in the bold face
  // Placed from the width of "Hint:", so it must come after that label has been resized for the
  // bold face, or the two texts could overlap.
  lblHint = makeLabel(pnlHints, QStringLiteral("lblHint"), QString(), Label2->Left() + Label2->Width() + 6, 7);
  // The left position of 0 is provisional: showNextHint moves the link behind each tip's text.
  lblAction = makeLabel(pnlHints, QStringLiteral("lblAction"), QString(), 0, 7);
  QFont link = lblAction->font();
  link.setUnderline(true);
  lblAction->setFont(link);
  QPalette blue = lblAction->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
  lblAction->setPalette(blue);
  lblAction->setCursor(Qt::PointingHandCursor);
  lblAction->OnClick = [this](TObject* s) { lblActionClick(s); };
  lblAction->hide();
  tbCloseHint = new TToolBar(pnlHints);
  tbCloseHint->setObjectName(QStringLiteral("tbCloseHint"));
  tbCloseHint->SetButtonWidth(23);
  tbCloseHint->SetButtonHeight(22);
  btnCloseHint = new TToolButton(tbCloseHint);
  btnCloseHint->setObjectName(QStringLiteral("btnCloseHint"));
  btnCloseHint->SetCaption(QStringLiteral("x"));
  btnCloseHint->SetHint(QStringLiteral("Close"));
  btnCloseHint->OnClick = [this](TObject* s) { btnCloseHintClick(s); };
  tbCloseHint->Relayout();
  tmrHints->SetOnTimer([this](TObject* s) { tmrHintsTimer(s); });
  takeCanvasDrags(pnlHints);
}

void TMainEditor::layoutTipsBar() {
  // The resize filter is installed before the close button is made, so a resize can arrive here
  // while there is nothing to place yet.
  if (!tbCloseHint) return;
  // The button starts 27 pixels from the right edge and is 23 wide, which leaves 4 free. On a bar
  // 800 wide it covers 773 to 796.
  tbCloseHint->setGeometry(pnlHints->width() - 27, 2, 23, 22);
}

void TMainEditor::updateSidePanels() {
  // lblHint doubles as the sign that the bar has been built.
  if (!lblHint) createTipsBar();
  QWidget* option = optionControl("chkDisplayHintsNew");
  // If the option's control can't be found, the bar counts as switched off.
  const bool show = option && TRegistryOptions::getControlValue(option) != 0;
  // Read before the visibility changes, or the switch from off to on would be lost. isHidden tells
  // the panel's own state, so it works while the window itself is not on screen.
  const bool wasHidden = pnlHints->isHidden();
  pnlHints->SetVisible(show);
  if (tbCloseHint) tbCloseHint->SetVisible(true);
  QPalette face = pnlHints->palette();
  face.setColor(QPalette::Window, palette().color(QPalette::Button));
  pnlHints->setPalette(face);
  // The timer runs just while the bar is wanted, so a hidden bar does not use up tips.
  tmrHints->SetEnabled(show);
  layoutTipsBar();
  // Switched back on: the tip after the last one shown, at once.
  if (show && wasHidden) showNextHint();
}

void TMainEditor::showNextHint() {
  // Returns before the index moves, so a call on a hidden bar does not skip a tip for the other
  // windows that share it.
  if (pnlHints->isHidden() || !lblHint) return;
  const TTipRow* rows = isStandalone() ? kStandaloneTips : kBrowserTips;
  const int count = static_cast<int>(isStandalone() ? std::size(kStandaloneTips) : std::size(kBrowserTips));
  // Goes back to the first row after the last: with 17 rows, 16 is followed by 0. An index set too
  // high from outside also ends at 0, so the row read below exists.
  gHintIndex = gHintIndex + 1 >= count ? 0 : gHintIndex + 1;
  const TTipRow& row = rows[gHintIndex];
  lblHint->SetCaption(QString::fromUtf8(row.text));
  // The kind travels in the label's Tag, where lblActionClick reads it to find the path.
  lblAction->Tag = row.nLinkKind;
  lblAction->SetVisible(row.nLinkKind != 0);
  // Must follow the new caption above, since the position depends on the width of the tip's text;
  // 30 pixels are left between them.
  lblAction->move(lblHint->Left() + lblHint->Width() + 30, lblAction->Top());
  lblAction->SetCaption(linkCaption(row.nLinkKind, lblAction->Caption()));
}

void TMainEditor::tmrHintsTimer(TObject*) {
  // A window that is not showing lets its turn pass, so the shared index is not advanced for tips
  // nobody sees.
  if (isVisible()) showNextHint();
}

void TMainEditor::Button1Click(TObject*) { showNextHint(); }

void TMainEditor::lblActionClick(TObject* Sender) {
  playClickSound();
  // A sender that is not a control gives an empty path, and the click then has no effect beyond
  // the sound.
  const TControl* link = asControl(Sender);
  const QString path = link ? hintLinkPath(static_cast<int>(link->Tag)) : QString();
  if (path.isEmpty()) return;
  if (TProgramServices* program = ol::programServices()) program->openURL(makerSite() + path);
}

void TMainEditor::btnCloseHintClick(TObject*) {
  // This is the same control updateSidePanels reads, so clearing it keeps the bar hidden the next
  // time the panels are updated.
  if (auto* box = qobject_cast<TCheckBox*>(optionControl("chkDisplayHintsNew"))) box->SetChecked(false);
  if (_OptionsHolder) _OptionsHolder->onSettingsChanged(this);
  // Hidden and stopped here directly, so the bar goes away at once even when there is no options
  // holder to tell.
  pnlHints->hide();
  tmrHints->SetEnabled(false);
}
