/*
 * Runs the program's main form, a small tool window that collapses to an icon and opens again
 * under the mouse. Its constructor sets up controls, tray icon, message bus and the program object
 * in that order, and opens files handed over meanwhile only when the rest is done. Two values
 * steer the display: nToolbarState is 1 for the icon and 2 for the full toolbar, while
 * bToolbarDisplayed says whether either may be seen. Hovering expands, and a timer collapses once
 * the mouse has left. The commands pass their work on to _pProgram or _pMainEditor and check these
 * for null first, as both can be gone.
 */
#include "app/uMainToolbar.h"

#include "annotation/uGraphUtils.h"
#include "app/uAbout.h"
#include "app/uProgram.h"
#include "app/uToolbarArt.h"
#include "app/uToolbarIcon.h"
#include "app/uWelcomeDialog.h"
#include "base/uDefaultViewer.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "base/uVornikapOptions.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/Ipc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPixmap>
#include <QTimer>

extern "C" {
// Exported under its plain C name, so it can be looked up by that name from outside. The
// destructor clears it if it still points to the form being destroyed.
__attribute__((visibility("default"))) TMForm* _MForm = nullptr;
}

namespace {

// The region button gives up the arrow's width: 178 - 12 = 166, plus 12 for the arrow, makes that
// row as wide as the others.
constexpr int kButtonWidth = 178;
constexpr int kButtonHeight = 38;
constexpr int kArrowWidth = 12;
// Used by both ends of the form's life: the constructor restores the placement from this key and
// the destructor saves it there.
const QString kPlacementKey = settingsRoot() + QStringLiteral("\\Wndws");

QIcon glyph(const QImage& image) { return QIcon(QPixmap::fromImage(image)); }

bool editorHasPages() { return _pMainEditor && !_pMainEditor->vectEditForms.empty(); }

} // namespace

// ---------------------------------------------------------------- making and destroying

TMyPopup::TMyPopup(TMForm* owner) : TPopupMenu(owner), pForm(owner) {}

// Shows the form's shape menu in place of this menu's own items. Switching the timer back on
// afterwards starts a fresh interval, so the toolbar does not collapse at once.
void TMyPopup::Popup(int x, int y) {
  // The toolbar stays open while the shape menu is up.
  pForm->tmrHideToolbar->SetEnabled(false);
  pForm->pmShapes->Popup(x, y);
  pForm->tmrHideToolbar->SetEnabled(true);
}

TMForm::TMForm(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("MForm"));
  SetCaption(QStringLiteral(" Ordelune"));
  SetBorderStyle(bsToolWindow);
  SetFormStyle(fsStayOnTop);
  // A tool window with only its close button.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  createControls();
  createMenus();

  try {
    createTrayIcon();
    // Listens before anything can show a box: a box at start-up (a hot key
    // the desktop holds) runs a loop of its own, in which quick second
    // starts hand over their files and "-TERMINATE" ends the program.
    pBus = std::make_unique<ol::ipc::BusListener>(
        [this](const QString& name, const QByteArray& payload) { return onBusMessage(name, payload); });

    // The global is set before init runs, so that handlers called from a loop inside init already
    // find the program, and through it this toolbar.
    _pProgram = new TProgram;
    _pProgram->pMainToolbar = this;
    _pProgram->init();

    // The desktop has no menu selection fade to switch off around a menu.
    bSelectionFade = false;
    pShapesPopup = std::make_unique<TMyPopup>(this);
    registerViewerType();
    // Needs the normal icons, which createControls has loaded; until here the disabled list is
    // empty.
    makeDisabledImageList(ilstPopupIcons.get(), ilstPopupIconsDisabled.get());
    // Told to end while a start-up box was up: nothing more is shown or opened.
    const bool ending = Application->Terminated();
    if (isStandalone() && !ending) showWelcome();

    // This start's own file takes its place among the files handed over
    // meanwhile, by when each start began.
    const QStringList arguments = standaloneArguments();
    // The program is checked again because the welcome dialog ran its own loop, in which the end
    // may have been asked for.
    if (!arguments.isEmpty() && _pProgram && !Application->Terminated()) {
      const QString tail = commandLineTail(arguments);
      // A tail that is just "-MULTI", in any letter case, names no file and is not queued.
      // Anything else is queued without its quotes, together with the start time that decides its
      // place.
      if (tail.toUpper() != QLatin1String("-MULTI"))
        queueHandedOver(THandedOver{processStartTicks(), stripQuotes(tail), true});
    }

    layoutToolbar();
    {
      TWindowExtentsHolder placement(this, kPlacementKey);
      // Without a stored placement the toolbar goes to the upper right: on a screen 1920 wide, a
      // form of 184 lands at 1920 - 184 - 20 = 1716.
      if (!placement.restore()) {
        SetPosition(poDesigned);
        move(GetSystemMetrics(SM_CXSCREEN) - Width() - 20, 50);
      }
    }
    // A restored size need not match the buttons visible now, so the size is taken from them
    // again.
    fitToButtons();
    // A little above the screen is accepted: a top of -20 stays, one of -21 is moved to 8.
    if (Top() < -20) move(Left(), 8);
    // Set directly, since the form is laid out in full but nothing should be shown or moved yet.
    // It also makes the change to state 1 below a real one, which setToolbarState would otherwise
    // skip.
    nToolbarState = 2;

    if (_OptionsHolder && _OptionsHolder->chkShowToolbar->Checked()) {
      // The tick has to come before showToolbar, which returns at once without it.
      mnuDisplayToolbar->SetChecked(true);
      tmrHideToolbar->SetEnabled(false);
      tmrHideToolbar->SetEnabled(true);
      showToolbar(true);
    } else {
      // Hiding first clears bToolbarDisplayed, so the collapse that follows only puts the icon in
      // its place and shows nothing.
      hideToolbar();
      setToolbarState(1, true);
    }
    tmrUpdateCheck->SetEnabled(_OptionsHolder && _OptionsHolder->chkCheckForOlUpdates->Checked());
    // Opening waits for the event loop, when this constructor has returned. Since the timer is
    // bound to the form, nothing is called if the form is destroyed before that.
    bReadyToOpen = true;
    if (!vectHandedOver.empty()) QTimer::singleShot(0, this, [this] { openHandedOver(); });
  } catch (...) {
    // A start that failed leaves nothing behind that could call back here.
    if (_pProgram) {
      // The destructor does not run for a form whose constructor throws, so the program is taken
      // down here. A second failure during shutdown is swallowed, to let the first one reach the
      // caller.
      std::unique_ptr<TProgram> failed(_pProgram);
      _pProgram = nullptr;
      try {
        failed->shutdown();
      } catch (...) {
      }
    }
    removeTrayIcon();
    throw;
  }
}

TMForm::~TMForm() {
  try {
    // Timers and nested event loops may still call the handlers while the
    // program goes: they find no program.
    if (_pProgram) {
      std::unique_ptr<TProgram> program(_pProgram);
      _pProgram = nullptr;
      program->shutdown();
    }
    hide();
    setToolbarState(1, true);
    // The form is put under the icon, right edges aligned, before its placement is saved, so the
    // next start finds the toolbar where the icon stood. An icon at 1800 and 40 wide puts a form
    // of 184 at 1656.
    if (_pToolbarIcon) move(_pToolbarIcon->Left() + _pToolbarIcon->Width() - Width(), _pToolbarIcon->Top());
    removeTrayIcon();
    TWindowExtentsHolder(this, kPlacementKey).save();
  } catch (...) {
    Application->HandleException();
  }
  if (_MForm == this) _MForm = nullptr;
}

void TMForm::createControls() {
  pnlButtons = new TPanel(this);
  pnlButtons->SetName(QStringLiteral("pnlButtons"));
  pnlButtons->SetBevelOuter(bvNone);

  // Makes a button at the origin; layoutToolbar gives it its place later. The handler is captured
  // by value, as the connection outlives this call.
  auto button = [this](const char* name, const QString& caption, const QString& hint, const QImage& image,
                       void (TMForm::*handler)(TObject*)) {
    auto* b = new TSpeedButton(pnlButtons);
    b->SetName(QString::fromLatin1(name));
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetFlat(true);
    b->setIcon(glyph(image));
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->SetBounds(0, 0, kButtonWidth, kButtonHeight);
    // Without tracking, Qt reports mouse moves only while a button is held. The event filter needs
    // them all to put off the collapse.
    b->setMouseTracking(true);
    b->installEventFilter(this);
    b->OnClick = [this, handler](TObject* sender) { (this->*handler)(sender); };
    return b;
  };
  auto bevel = [this](const char* name) {
    auto* b = new TBevel(pnlButtons);
    b->SetName(QString::fromLatin1(name));
    b->SetShape(bsTopLine);
    b->SetBounds(0, 0, kButtonWidth, 2);
    return b;
  };

  tbtnShowEditor = button("tbtnShowEditor", QStringLiteral("Show Editor..."), QStringLiteral("Show editor's window"),
                          popupIcon(2, false), &TMForm::mnuContinueClick);
  Bevel2 = bevel("Bevel2");
  // Hidden, so layoutToolbar passes over it and it takes no room.
  Bevel2->Hide();
  tbtnFull = button("tbtnFull", QStringLiteral("Capture whole screen"), QStringLiteral("Capture entire screen"),
                    popupIcon(3, false), &TMForm::tbtnFullClick);
  tbtnWindow = button("tbtnWindow", QStringLiteral("Capture windows..."),
                      QStringLiteral("Capture the contents of specified windows"), popupIcon(4, false),
                      &TMForm::tbtnWindowClick);
  tbtnShape =
      button("tbtnShape", QStringLiteral("Capture region..."), QStringLiteral("Capture contents of defined region"),
             popupIcon(8, false), &TMForm::tbtnShapeClick);
  tbtnShape->SetWidth(kButtonWidth - kArrowWidth);
  tbtnShapeDropDown = button("tbtnShapeDropDown", QString(), QStringLiteral("Capture contents of defined region"),
                             dropDownGlyph(), &TMForm::tbtnShapeDropDownClick);
  tbtnShapeDropDown->setIconSize(QSize(7, 4));
  tbtnShapeDropDown->SetWidth(kArrowWidth);
  Bevel1 = bevel("Bevel1");
  tbtnPreferences = button("tbtnPreferences", QStringLiteral("Options..."), QStringLiteral("Open preferences"),
                           optionsGlyph(), &TMForm::mnuOptionsClick);
  tbtnExit = button("tbtnExit", QStringLiteral("Exit program"), QStringLiteral("Close Ordelune"), exitGlyph(),
                    &TMForm::mnuExitClick);

  pnlSplitter = new TPanel(pnlButtons);
  pnlSplitter->SetName(QStringLiteral("pnlSplitter"));
  pnlSplitter->SetBevelOuter(bvNone);
  pnlSplitter->SetBounds(0, 0, 6, 6);

  tmrDelay = new TTimer(this);
  tmrDelay->SetEnabled(false);
  tmrDelay->SetInterval(5000);
  tmrDelay->SetOnTimer([this](TObject* sender) { tmrDelayTimer(sender); });
  tmrHideToolbar = new TTimer(this);
  tmrHideToolbar->SetEnabled(false);
  tmrHideToolbar->SetInterval(400);
  tmrHideToolbar->SetOnTimer([this](TObject* sender) { tmrHideToolbarTimer(sender); });
  tmrUpdateCheck = new TTimer(this);
  tmrUpdateCheck->SetEnabled(false);
  tmrUpdateCheck->SetInterval(1000);
  tmrUpdateCheck->SetOnTimer([this](TObject* sender) { tmrUpdateCheckTimer(sender); });

  ilstPopupIcons = std::make_unique<TImageList>(16, 16);
  ilstPopupIconsActive = std::make_unique<TImageList>(16, 16);
  ilstPopupIconsDisabled = std::make_unique<TImageList>(16, 16);
  // Both lists are filled in the same order, so one index means the same icon in each.
  for (int i = 0; i < kPopupIconCount; ++i) {
    ilstPopupIcons->AddImage(popupIcon(i, false));
    ilstPopupIconsActive->AddImage(popupIcon(i, true));
  }
  imgBar = menuBarPicture(true);
  imgBarLens = menuBarPicture(false);
}

// ---------------------------------------------------------------- layout and state

void TMForm::layoutToolbar() {
  tbtnShowEditor->SetVisible(editorHasPages());
  int x = 0, y = 0;
  // The order here is the order on screen, and the arrow must directly follow the region button
  // whose row it shares. Without the editor button and Bevel2 the rows start at 0, 39 and 78, the
  // bevel lies at 120, and the last two buttons at 126 and 165, which puts the splitter at 204.
  for (TControl* c : std::initializer_list<TControl*>{tbtnShowEditor, Bevel2, tbtnFull, tbtnWindow, tbtnShape,
                                                      tbtnShapeDropDown, Bevel1, tbtnPreferences, tbtnExit}) {
    if (!c->Visible()) {
      c->SetTop(1);
      continue;
    }
    const bool bevel = c == Bevel1 || c == Bevel2;
    if (bevel) y += 3;
    c->SetBounds(x, y, c->Width(), c->Height());
    if (c == tbtnShape) {
      // The arrow sits on the same row, to the right of the region button.
      x = c->Left() + c->Width();
      continue;
    }
    y += c->Height() + 1;
    if (bevel) y += 3;
    x = 0;
  }
  pnlSplitter->SetBounds(tbtnFull->Width(), y, 6, 6);
  pnlButtons->SetHeight(210);
  // Lets queued events be handled before the buttons are measured. Handlers can therefore run
  // inside this method, and callers must not count on state staying as it was before the call.
  for (int i = 0; i < 10; ++i)
    Application->ProcessMessages();
  fitToButtons();
}

void TMForm::fitToButtons() {
  // Automatic sizing: the panel around its visible controls, the form around
  // the panel.
  QRect bounds;
  // Tests isHidden rather than visibility, because children of a form not yet shown are not
  // visible but still have to count. QRect's right and bottom are the last pixels inside, hence
  // the + 1: a splitter of 6 by 6 at 178, 204 gives 184 by 210.
  for (QObject* o : pnlButtons->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isHidden()) bounds |= w->geometry();
  pnlButtons->SetBounds(0, 0, bounds.right() + 1, bounds.bottom() + 1);
  resize(pnlButtons->Width(), pnlButtons->Height());
}

void TMForm::setToolbarState(uint8_t state, bool hideEditor) {
  // A repeated request changes nothing, and neither does one from events handled during
  // layoutToolbar, as the new state is noted before the work starts.
  if (state == nToolbarState) return;
  nToolbarState = state;
  if (!_pToolbarIcon) return;
  if (state == 1) {
    hLastForeground = nullptr;
    const int iconWidth = _pToolbarIcon->Width(), iconHeight = _pToolbarIcon->Height();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // The icon takes over the form's right edge and is then kept on the screen. On a screen 1920
    // wide, a form at 1800 and 184 wide with an icon of 40 gives 1944, which is pulled back to
    // 1880.
    int x = Left() + Width() - iconWidth;
    if (x < 0) x = 0;
    if (screenWidth < iconWidth + x) x = screenWidth - iconWidth;
    if (iconWidth + x <= 0) x = 0;
    // The form itself is moved when the icon would fall off below or above, because the icon takes
    // its top from the form.
    if (Top() + iconHeight > GetSystemMetrics(SM_CYVIRTUALSCREEN))
      move(Left(), GetSystemMetrics(SM_CYSCREEN) - iconHeight);
    if (Top() + iconHeight <= 0) move(Left(), 0);
    _pToolbarIcon->move(x, Top());
    if (bToolbarDisplayed) {
      Hide();
      _pToolbarIcon->Show();
    }
    // Brings back an editor that expanding had hidden. The flag is dropped in either case, so the
    // editor is not shown by some later collapse; callers that want it left alone clear the flag
    // beforehand.
    if (bEditorHidden && _pMainEditor && bToolbarDisplayed) _pMainEditor->Show();
    bEditorHidden = false;
    return;
  }
  _pToolbarIcon->Hide();
  // Remembers that the editor was visible, for the collapse to show it again.
  if (_pMainEditor && _pMainEditor->isVisible() && hideEditor) {
    _pMainEditor->Hide();
    bEditorHidden = true;
  }
  layoutToolbar();
  // Done after the layout, because the width may have changed with the editor button and the right
  // edge has to stay on the icon's.
  move(_pToolbarIcon->Left() + _pToolbarIcon->Width() - Width(), Top());
  tmrHideToolbar->SetEnabled(false);
  tmrHideToolbar->SetEnabled(true);
  if (bToolbarDisplayed) Show();
}

void TMForm::showToolbar(bool keepFocus) {
  if (!mnuDisplayToolbar->Checked()) return;
  bToolbarDisplayed = true;
  // Taken before anything is shown, since showing can move the foreground to the toolbar; without
  // keepFocus it is given back at the end.
  HWND previous = GetForegroundWindow();
  layoutToolbar();
  if (nToolbarState == 1) {
    if (_pToolbarIcon) _pToolbarIcon->Show();
  } else {
    Show();
  }
  if (!keepFocus) SetForegroundWindow(previous);
}

// Leaves nToolbarState alone, so a later showToolbar brings back the same form, icon or full.
void TMForm::hideToolbar() {
  bToolbarDisplayed = false;
  Hide();
  if (_pToolbarIcon) _pToolbarIcon->Hide();
}

void TMForm::imgLogoMouseMove(TObject*) {
  // Noted before the toolbar opens and can take the foreground itself; collapsing clears it again.
  // While the Options item is disabled the icon does not expand.
  hLastForeground = GetForegroundWindow();
  if (!mnuOptions->Enabled()) return;
  setToolbarState(2, true);
  tmrHideToolbar->SetEnabled(true);
}

void TMForm::tmrHideToolbarTimer(TObject* sender) {
  // Called without a sender, or with the toolbar switched off, it collapses at once. Otherwise it
  // holds off while the mouse is over the form or captured by one of its controls, and the timer,
  // still running, asks again at its next tick.
  if (sender && bToolbarDisplayed) {
    QWidget* grabber = QWidget::mouseGrabber();
    const bool captured = grabber && (grabber == this || isAncestorOf(grabber));
    QPoint cursor;
    GetCursorPos(&cursor);
    const bool inside =
        cursor.x() >= Left() && cursor.x() < Left() + Width() && cursor.y() >= Top() && cursor.y() < Top() + Height();
    if (captured || inside) return;
  }
  tmrHideToolbar->SetEnabled(false);
  setToolbarState(1, true);
}

void TMForm::tbtnFullMouseMove() {
  // Switching off and on starts the interval anew, so every mouse move over a button postpones the
  // collapse check.
  tmrHideToolbar->SetEnabled(false);
  tmrHideToolbar->SetEnabled(true);
}

void TMForm::mnuDisplayToolbarClick(TObject*) {
  const bool on = !mnuDisplayToolbar->Checked();
  // The tick is changed before the option, so if that change leads to applyToolbarOption, it finds
  // the two equal and does not toggle again.
  mnuDisplayToolbar->SetChecked(on);
  if (_OptionsHolder) _OptionsHolder->chkShowToolbar->SetChecked(on);
  if (on) {
    // Opens the full toolbar without hiding the editor, and clears the flag so that the next
    // collapse does not show an editor the toolbar had not hidden.
    setToolbarState(2, false);
    bEditorHidden = false;
    showToolbar(true);
  } else {
    hideToolbar();
  }
}

void TMForm::applyToolbarOption() {
  if (!_OptionsHolder) return;
  // The tray's tick is the toolbar's state: the option's change takes the
  // way the tray's item takes.
  if (_OptionsHolder->chkShowToolbar->Checked() != mnuDisplayToolbar->Checked()) mnuDisplayToolbarClick(nullptr);
}

void TMForm::closeEvent(QCloseEvent* event) {
  if (bToolbarDisplayed) {
    // Closing the toolbar switches it off; the program goes on in the tray.
    event->ignore();
    // Guarded because an exception must not travel through Qt's event delivery.
    ol::vcl::runGuarded([this] { mnuDisplayToolbarClick(nullptr); });
    return;
  }
  TForm::closeEvent(event);
}

bool TMForm::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::ToolTip:
    return true; // the buttons' hints are not shown
  case QEvent::MouseMove:
    tbtnFullMouseMove();
    break;
  case QEvent::Enter:
  case QEvent::Leave: {
    // The region button and its arrow highlight together.
    if (bMirroringHover) break;
    const bool region = watched == tbtnShape || watched == tbtnShapeDropDown;
    const bool on = region && event->type() == QEvent::Enter;
    bMirroringHover = true;
    // The button under the mouse gets its highlight from Qt, so only its partner is set here.
    // Entering any other button clears both, and moving from the region button to the arrow clears
    // the highlight on leaving and sets it again on entering.
    for (TSpeedButton* b : {tbtnShape, tbtnShapeDropDown}) {
      if (b == watched) continue;
      b->setAttribute(Qt::WA_UnderMouse, on);
      b->update();
    }
    bMirroringHover = false;
    break;
  }
  default:
    break;
  }
  return TForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- welcome

QString TMForm::hotKeyName(int shortcut) {
  // "Sys Req" has seven characters, and exactly those are replaced at the end: "Ctrl+Sys Req"
  // becomes "Ctrl+Print Screen". The "+" in the test makes sure that a whole key name is matched.
  QString name = ShortCutToText(static_cast<TShortCut>(shortcut));
  if (name == QLatin1String("Sys Req") || name.endsWith(QLatin1String("+Sys Req")))
    name.replace(name.size() - 7, 7, QStringLiteral("Print Screen"));
  return name;
}

QString TMForm::welcomeText() const {
  auto keyName = [](QWidget* control) {
    const QString name = ShortCutToText(static_cast<TShortCut>(TRegistryOptions::getControlValue(control)));
    return name == QLatin1String("Sys Req") ? QStringLiteral("Print Screen") : name;
  };
  // Without the options form both names are empty and the text shows empty quotes.
  const QString key1 = _OptionsHolder ? keyName(_OptionsHolder->hotCreateOl) : QString();
  const QString key2 = _OptionsHolder ? keyName(_OptionsHolder->hotContinueEditing) : QString();
  return QStringLiteral("Ordelune is now running in your system tray.\nPlease press \"%1\" to annotate a new screen.\n"
                        "Press \"%2\" to continue the annotation of previous screen.\nPress Escape to deactivate "
                        "the annotation mode.")
      .arg(key1, key2);
}

void TMForm::showWelcome() {
  TWelcomeDlg welcome(this);
  welcome.lblMessage->SetCaption(welcomeText());
  welcome.ShowModal();
}

// ---------------------------------------------------------------- commands

void TMForm::mnuContinueClick(TObject*) {
  if (_pProgram) _pProgram->showEditor();
}

void TMForm::mnuOptionsClick(TObject*) {
  if (!_pProgram) return;
  // Cleared before the collapse, which would otherwise bring the hidden editor up next to the
  // options.
  bEditorHidden = false;
  setToolbarState(1, true);
  const TModalScope modal(mnuOptions);
  _pProgram->showOptions();
}

void TMForm::mnuAboutClick(TObject*) {
  const TModalScope modal(mnuOptions);
  showAboutBox(this);
}

void TMForm::tbtnHelpClick(TObject*) {
  if (!_pProgram) return;
  const TModalScope modal(mnuOptions);
  _pProgram->showHelp();
}

void TMForm::mnuLoadFileClick(TObject*) {
  if (_pMainEditor) _pMainEditor->btnLoadProjectClick(nullptr);
}

void TMForm::tbtnSaveClick(TObject* sender) {
  if (!_pMainEditor) return;
  // The editor's handler is given one of its own buttons as the sender, not the menu item. An item
  // without a counterpart here does nothing.
  TObject* button = nullptr;
  if (sender == mnuDisk)
    button = _pMainEditor->btnPublish;
  else if (sender == mnuClipboard)
    button = _pMainEditor->btnCopy;
  else if (sender == mnuMail)
    button = _pMainEditor->btnMail;
  else if (sender == mnuExternalEditor)
    button = _pMainEditor->btnExternalViewer;
  if (!button) return;
  const TModalScope modal(mnuOptions);
  _pMainEditor->btnCopyClick(button);
}

void TMForm::mnuCheckForUpdateClick(TObject*) {
  if (_pProgram) _pProgram->checkForUpdates(true);
}

void TMForm::tmrUpdateCheckTimer(TObject*) {
  if (_pProgram) _pProgram->checkForUpdates(false);
  // Makes the timer fire once: the check at start-up is not repeated by it.
  tmrUpdateCheck->SetEnabled(false);
}

void TMForm::mnuExitClick(TObject*) {
  // The editor's close button keeps the pages; ending the program would
  // drop them, so it asks first.
  if (_pProgram) {
    bool agreed = false;
    {
      // The scope ends with the question, so the Options item is released before the editor is
      // brought forward or the program ends.
      const TModalScope modal(mnuOptions);
      agreed = _pProgram->confirmEndWithPages();
    }
    if (!agreed) {
      // Refused, also by an answer remembered as "Don't Exit" (then nothing
      // is asked): the editor comes forward with the pages that keep the
      // program, so the user sees why, as a browser host's refused quit does.
      bringEditorToFront();
      return;
    }
  }
  Application->Terminate();
}
