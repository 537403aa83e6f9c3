// The toolbar window's tray icon and menu, its global hot keys and the
// messages of the other instances.
#include "app/uMainToolbar.h"
#include "app/uProgram.h"
#include "app/uToolbarIcon.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "base/uResources.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/ui/Tray.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win32/Ipc.h"
#include "platform/win32/LastError.h"
#include "platform/x11/WindowSystem.h"

#include <algorithm>
#include <QApplication>
#include <QScopedValueRollback>
#include <QTimer>
#include <QPainter>

namespace {

// The least width of a tray menu item; mnuExitMeasureItem goes beyond it for long captions.
constexpr int kMenuWidth = 210;
constexpr int kCaptionRightMargin = 12;
constexpr int kSubMenuArrowWidth = 16;
// Marks a separator: createMenus compares captions with it to choose the drawing handler and to
// disable the item.
const QString kBreakCaption = QStringLiteral("br");

} // namespace

// ---------------------------------------------------------------- menus

void TMForm::createMenus() {
  pmMainMenu = new TPopupMenu(this);
  pmMainMenu->setObjectName(QStringLiteral("pmMainMenu"));
  pmMainMenu->SetOwnerDraw(true);
  // The menu is popped up by onTrayEvent, which first checks that no modal window is open.
  pmMainMenu->AutoPopup = false;
  pmMainMenu->Images = ilstPopupIcons.get();
  pmMainMenu->OnPopup = [this](TObject* sender) { pmMainMenuPopup(sender); };

  // Builds one item, hooks it up and appends it to its parent, so the order of the calls below is
  // the order in the menu. A null handler leaves OnClick unset, as for separators and the parents
  // of sub-menus.
  auto item = [this](TMenuItem* parent, const char* name, const QString& caption, int image,
                     void (TMForm::*handler)(TObject*)) {
    auto* i = new TMenuItem;
    i->setObjectName(QString::fromLatin1(name));
    i->SetCaption(caption);
    i->SetImageIndex(image);
    if (handler) i->OnClick = [this, handler](TObject* sender) { (this->*handler)(sender); };
    if (caption == kBreakCaption) {
      // A separator cannot be chosen, and it gets no measuring handler, so the width rule for
      // captions does not touch it.
      i->SetEnabled(false);
      i->OnDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, bool on) { br1DrawItem(s, c, r, on); };
    } else {
      i->OnDrawItem = [this](TObject* s, TCanvas* c, const TRect& r, bool on) { mnuExitDrawItem(s, c, r, on); };
      i->OnMeasureItem = [this](TObject* s, TCanvas* c, int& w, int& h) { mnuExitMeasureItem(s, c, w, h); };
    }
    parent->Add(i);
    return i;
  };
  TMenuItem* root = pmMainMenu->Items();
  mnuContinue = item(root, "mnuContinue", QStringLiteral("Show &Editor..."), 2, &TMForm::mnuContinueClick);
  // Takes the same way as the toolbar's full-screen button. The silent flag is set in
  // mnuTakeSilentScreenshotClick, which the hot key calls.
  mnuTakeSilentScreenshot =
      item(root, "mnuTakeSilentScreenshot", QStringLiteral("&Capture whole Screen"), 3, &TMForm::tbtnFullClick);
  mnuCaptureWindow = item(root, "mnuCaptureWindow", QStringLiteral("Capture &Window"), 4, &TMForm::tbtnWindowClick);
  Capture1 = item(root, "Capture1", QStringLiteral("Capture &Region"), 8, nullptr);
  // Shares its handler with the shapes menu; mnuPolygonClick tells the items apart by comparing
  // the sender with the member pointers, so these must be assigned.
  mnuRectangle1 = item(Capture1, "mnuRectangle1", QStringLiteral("Capture Rectangle"), 0, &TMForm::mnuPolygonClick);
  mnuEllipse1 = item(Capture1, "mnuEllipse1", QStringLiteral("Capture Ellipse"), 1, &TMForm::mnuPolygonClick);
  mnuAnnotate =
      item(root, "mnuAnnotate", QStringLiteral("T&ake Screenshot and show Editor"), -1, &TMForm::mnuAnnotateClick);
  // Hidden from the menu, but its handler is still in use by the hot key, the delay timer and the
  // full-screen button.
  mnuAnnotate->SetVisible(false);
  mnuAnnotateTopWindow = item(root, "mnuAnnotateTopWindow", QStringLiteral("Annotate top &window and show Editor"), -1,
                              &TMForm::mnuAnnotateTopWindowClick);
  mnuAnnotateTopWindow->SetVisible(false);
  mnuDelayedAnnotate = item(root, "mnuDelayedAnnotate", QStringLiteral("Take Screenshot in &5 Seconds"), 10,
                            &TMForm::mnuDelayedAnnotateClick);
  br1 = item(root, "br1", kBreakCaption, -1, nullptr);
  mnuLoadFile = item(root, "mnuLoadFile", QStringLiteral("&Load file..."), 5, &TMForm::mnuLoadFileClick);
  mnuPublish = item(root, "mnuPublish", QStringLiteral("&Save"), 13, nullptr);
  mnuPublish->SetVisible(false);
  mnuDisk = item(mnuPublish, "mnuDisk", QStringLiteral("To Disk or Web"), 13, &TMForm::tbtnSaveClick);
  mnuClipboard = item(mnuPublish, "mnuClipboard", QStringLiteral("To Clipboard"), 14, &TMForm::tbtnSaveClick);
  mnuMail = item(mnuPublish, "mnuMail", QStringLiteral("To E-Mail"), 15, &TMForm::tbtnSaveClick);
  mnuExternalEditor =
      item(mnuPublish, "mnuExternalEditor", QStringLiteral("Open in External Editor"), 16, &TMForm::tbtnSaveClick);
  br3 = item(root, "br3", kBreakCaption, -1, nullptr);
  mnuDisplayToolbar =
      item(root, "mnuDisplayToolbar", QStringLiteral("&Display program Toolbar"), -1, &TMForm::mnuDisplayToolbarClick);
  mnuOptions = item(root, "mnuOptions", QStringLiteral("&Options..."), -1, &TMForm::mnuOptionsClick);
  br2 = item(root, "br2", kBreakCaption, -1, nullptr);
  mnuHelp = item(root, "mnuHelp", QStringLiteral("&Help"), 18, &TMForm::tbtnHelpClick);
  mnuHelp->SetVisible(false);
  mnuCheckForUpdate =
      item(root, "mnuCheckForUpdate", QStringLiteral("Check &for update"), -1, &TMForm::mnuCheckForUpdateClick);
  mnuAbout = item(root, "mnuAbout", QStringLiteral("A&bout..."), -1, &TMForm::mnuAboutClick);
  mnuExit = item(root, "mnuExit", QStringLiteral("E&xit"), -1, &TMForm::mnuExitClick);

  pmShapes = new TPopupMenu(this);
  pmShapes->setObjectName(QStringLiteral("pmShapes"));
  pmShapes->Images = ilstPopupIcons.get();
  // The position in this menu matters: mnuPolygonClick clears the ticks of the editor's shape menu
  // by the same index.
  auto shape = [this](const char* name, const char* caption, int image) {
    auto* i = new TMenuItem;
    i->setObjectName(QString::fromLatin1(name));
    i->SetCaption(QString::fromLatin1(caption));
    i->SetImageIndex(image);
    i->OnClick = [this](TObject* sender) { mnuPolygonClick(sender); };
    pmShapes->Items()->Add(i);
    return i;
  };
  mnuRectangle = shape("mnuRectangle", "Rectangle", 0);
  mnuEllipse = shape("mnuEllipse", "Ellipse", 1);
  mnuPolygon = shape("mnuPolygon", "Polygon", -1);
  mnuPolygon->SetVisible(false);
  // A first tick is needed, so that the region button, which passes no sender, finds a shape
  // before the user has chosen one.
  mnuRectangle->SetChecked(true);
}

// Refreshes what can be chosen each time the menu opens. A running countdown greys both groups
// below; a page in pen mode greys the first group but leaves the editor reachable.
void TMForm::pmMainMenuPopup(TObject*) {
  TEditForm* page = _pMainEditor ? _pMainEditor->getCurrentEditForm() : nullptr;
  const bool busy = tmrDelay->Enabled() || (page && page->isPenMode());
  for (TMenuItem* i : {mnuDelayedAnnotate, mnuAnnotate, mnuAnnotateTopWindow, mnuLoadFile})
    i->SetEnabled(!busy);
  // The delay timer's enabled state doubles as the sign that a delayed capture is pending.
  const bool pages = _pMainEditor && !_pMainEditor->vectEditForms.empty() && !tmrDelay->Enabled();
  mnuContinue->SetEnabled(pages);
  mnuPublish->SetEnabled(pages);
}

void TMForm::mnuExitMeasureItem(TObject* sender, TCanvas* canvas, int& width, int&) {
  // 210 wide, or wider where a caption (and a sub-menu's arrow) needs it:
  // the text starts right of the icons and keeps clear of the edge.
  auto* item = static_cast<TMenuItem*>(sender);
  QString caption = item->Caption();
  // The ampersand marks the access key and is not drawn as a character, so it must not count
  // towards the width.
  caption.remove(QLatin1Char('&'));
  // The 29 matches the text offset in mnuExitDrawItem; change both together. With icons 16 wide
  // and a caption of 170 the sum is 16 + 29 + 170 + 12 = 227, or 243 with a sub-menu arrow. A
  // caption of 100 gives 157, and the item stays at 210.
  const int needed = ilstPopupIcons->Width() + 29 + canvas->TextWidth(caption) + kCaptionRightMargin +
                     (item->Count() > 0 ? kSubMenuArrowWidth : 0);
  width = std::max(kMenuWidth, needed);
}

void TMForm::mnuExitDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected) {
  auto* item = static_cast<TMenuItem*>(sender);
  canvas->Brush->SetColor(selected ? clHighlight : clMenu);
  TColor textColour = selected ? clMenu : clMenuText;
  // Comes after the choice by selection, so a disabled item stays grey even while it is
  // highlighted.
  if (!item->Enabled()) textColour = clGrayText;
  TRect r = rect;
  // The background starts right of the strip at the left edge, where the bar is painted at the
  // end.
  r.Left = 22;
  r.Top += 1;
  canvas->FillRect(r);

  if (item->ImageIndex() >= 0 || item->Checked()) {
    // A ticked, enabled item shows image 19 of the active list in place of its own picture; that
    // is how an item without an image, such as the toolbar one, shows its tick.
    if (item->Checked() && item->Enabled()) {
      ilstPopupIconsActive->Draw(canvas, 25, r.Top + 3, 19);
    } else {
      const TImageList* list = !item->Enabled() ? ilstPopupIconsDisabled.get()
                               : selected       ? ilstPopupIconsActive.get()
                                                : ilstPopupIcons.get();
      list->Draw(canvas, 24, r.Top + 2, item->ImageIndex());
    }
  }
  r.Left = ilstPopupIcons->Width() + 29;
  QPainter p(canvas->Surface());
  p.setFont(canvas->Font->toQFont());
  if (item->Caption() != kBreakCaption) {
    p.setPen(ol::vcl::toQColor(textColour));
    // The width is held at zero or more for an item narrower than the text offset; without
    // clipping the caption is still drawn whole.
    p.drawText(QRect(r.Left, r.Top, std::max(0, r.Width()), r.Height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextDontClip,
               item->Caption());
  }
  // The bar at the left: its picture at the bottom of the menu, its first
  // row stretched above it. A menu shorter than the picture shows the lens
  // at its foot, not a piece of the name.
  const int height = canvas->ClipRect().Height();
  const QImage& bar = height >= imgBar.height() ? imgBar : imgBarLens;
  const int barHeight = bar.height(), barWidth = bar.width();
  // With a menu 300 high and a picture 200 high, the first row fills the upper 100 and the picture
  // starts at 100. At equal heights the stretched part is empty.
  p.drawImage(QRect(0, 0, barWidth, height - barHeight), bar.copy(0, 0, barWidth, 1));
  p.drawImage(0, height - barHeight, bar);
}

// Draws a single grey line just below the middle: for an item from 40 to 50 the middle is 45 and
// the line lies at 46. It starts right of the bar and stops 10 short of the right edge.
void TMForm::br1DrawItem(TObject*, TCanvas* canvas, const TRect& rect, bool) {
  const int middle = rect.Top + (rect.Bottom - rect.Top) / 2;
  canvas->Pen->SetColor(0xC0C0C0);
  canvas->MoveTo(31, middle + 1);
  canvas->LineTo(rect.Right - 10, middle + 1);
}

// ---------------------------------------------------------------- tray

void TMForm::createTrayIcon() {
  // Has no parent, so pTrayForm alone owns it. Its window handle is what the hot keys are
  // registered on, so it must exist before registerHotKeys runs.
  pTrayForm = std::make_unique<TForm>(nullptr);
  pTrayForm->setObjectName(QStringLiteral("TrayForm"));
  // The result is kept because tellRefusedHotKeys speaks through the icon when there is one and
  // opens a box otherwise.
  bTrayIcon = ol::ui::tray().addIcon(kTrayIconId, loadIconResource(QStringLiteral("MAINICON_Ol")),
                                     QStringLiteral("Ordelune"), [this](ol::ui::TrayEvent event) { onTrayEvent(event); });
  _pToolbarIcon = new TToolbarIcon(this);
  _pToolbarIcon->OnLogoMouseMove = [this](TObject* sender) { imgLogoMouseMove(sender); };
}

// Undoes createTrayIcon and stops listening on the bus. The hot keys go first, as unregistering
// them needs the tray window's handle. A second call finds the pointers empty and changes nothing.
void TMForm::removeTrayIcon() {
  if (pTrayForm) {
    // The hot keys belong to the tray window and go with it.
    unregisterHotKeys();
    ol::ui::tray().removeIcon(kTrayIconId);
    bTrayIcon = false;
    pTrayForm.reset();
  }
  pBus.reset();
  delete _pToolbarIcon;
  _pToolbarIcon = nullptr;
}

void TMForm::onTrayEvent(ol::ui::TrayEvent event) {
  // Activation is passed on before the modal test, which holds back just the menu.
  if (event == ol::ui::TrayEvent::Activate) {
    mnuContinueClick(nullptr);
    return;
  }
  if (!mnuOptions->Enabled()) return;
  QPoint cursor;
  GetCursorPos(&cursor);
  pmMainMenu->Popup(cursor.x(), cursor.y());
}

// ---------------------------------------------------------------- hot keys

void TMForm::registerHotKeys() {
  // clang-format off
  OL_ASSERT(pTrayForm != NULL, "uMainToolbar");
  // clang-format on
  const HWND window = hwndOf(pTrayForm.get());
  // Presses arrive with the window they were registered for, and those of other windows are passed
  // over. The handler keeps this object's pointer, so unregisterHotKeys must replace it before the
  // object goes.
  ol::x11::windowSystem().setHotKeyHandler([this, window](HWND w, int id) {
    if (w == window) onHotKey(id);
  });
  if (!_OptionsHolder) return;
  const std::pair<int, THotKey*> keys[] = {{hotCreateOlId, _OptionsHolder->hotCreateOl},
                                           {hotContinueEditingId, _OptionsHolder->hotContinueEditing},
                                           {hotCaptureTopWindowId, _OptionsHolder->hotCaptureTopWindow},
                                           {hotSilentCaptureId, _OptionsHolder->hotSilentCapture}};
  QStringList refused;
  for (const auto& [id, control] : keys) {
    // A key changed in the options replaces the one registered before.
    UnregisterHotKey(window, id);
    // Zero means no key is chosen: the old registration is already gone, nothing new is registered
    // and the note is cleared.
    const int shortcut = TRegistryOptions::getControlValue(control);
    QString note;
    if (shortcut != 0 && !registerGlobalHotKey(window, id, shortcut)) {
      // The error code has to be read right after the failed call, before another call can
      // overwrite it.
      const bool taken = GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED;
      note = taken ? QStringLiteral("Taken by another program") : QStringLiteral("No such key on this keyboard");
      refused << QStringLiteral("\"%1\" (%2) %3.")
                     .arg(hotKeyName(shortcut), _OptionsHolder->hotKeyPurpose(control),
                          taken ? QStringLiteral("is taken by another program")
                                : QStringLiteral("has no key on this keyboard"));
    }
    // Also set for accepted keys: the empty note wipes out one left by an earlier refusal.
    _OptionsHolder->setHotKeyNote(control, note);
  }
  // Where there is no desktop no key can be had, and nothing is told.
  if (!refused.isEmpty() && !bHotKeysRefusedTold && ol::x11::windowSystem().available()) {
    // Set before telling, because the message box handles messages while it is open and a further
    // registration must not bring up a second one.
    bHotKeysRefusedTold = true;
    tellRefusedHotKeys(refused);
  }
}

void TMForm::tellRefusedHotKeys(const QStringList& refused) {
  const QString text =
      (refused.size() == 1 ? QStringLiteral("This hot key does nothing:\n") : QStringLiteral("These hot keys do nothing:\n")) +
      refused.join(QLatin1Char('\n')) +
      QStringLiteral("\nChoose other keys in Options, on the page General > Hotkeys.");
  // The box is the fallback both when there is no tray icon and when the icon's message could not
  // be shown.
  if (bTrayIcon && ol::ui::tray().showMessage(kTrayIconId, QStringLiteral("Ordelune"), text)) return;
  MessageBox(nullptr, text, QStringLiteral("Ordelune"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

// Needs the tray window still alive for its handle. The ids listed here must match those in
// registerHotKeys, or a key would stay registered.
void TMForm::unregisterHotKeys() {
  const HWND window = hwndOf(pTrayForm.get());
  for (int id : {hotCreateOlId, hotContinueEditingId, hotCaptureTopWindowId, hotSilentCaptureId})
    UnregisterHotKey(window, id);
  ol::x11::windowSystem().setHotKeyHandler({});
}

void TMForm::onHotKey(int id) {
  if (!mnuOptions->Enabled()) {
    // A modal window of the toolbar is open: it comes to the front.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->raise();
      modal->activateWindow();
    }
    return;
  }
  // While the editor is in front the four keys do nothing, so a press there starts no capture.
  if (!_pProgram || _pProgram->isEditorInFront()) return;
  switch (id) {
  case hotCreateOlId:
    mnuAnnotateClick(nullptr);
    break;
  case hotContinueEditingId:
    // Without an open page there is nothing to continue, and the press is ignored.
    if (_pMainEditor && !_pMainEditor->vectEditForms.empty()) mnuContinueClick(nullptr);
    break;
  case hotCaptureTopWindowId:
    mnuAnnotateTopWindowClick(nullptr);
    break;
  case hotSilentCaptureId:
    mnuTakeSilentScreenshotClick(nullptr);
    break;
  default:
    break;
  }
}

// ---------------------------------------------------------------- messages of the other instances

int64_t TMForm::onBusMessage(const QString& name, const QByteArray& payload) {
  // Names other than these two are ignored, and the answer is 0 in every case.
  if (name == kRestoreMessage)
    onRestore(payload);
  else if (name == kTerminateMessage)
    Application->Terminate();
  return 0;
}

void TMForm::onRestore(const QByteArray& payload) {
  // Taken in at once, so the start waits no longer than that; opened in
  // turn afterwards.
  THandedOver item{UINT64_MAX, QString(), true};
  // A valid payload replaces the defaults set above. Otherwise the start time stays at UINT64_MAX,
  // which queues an older start behind those whose time is known.
  const THandOver handed = readHandOverPayload(payload);
  if (handed.valid) {
    item.started = handed.started;
    item.text = handed.text;
    // An empty text means a start without a file; openHandedOver then just brings the editor
    // forward.
    item.existed = !handed.text.isEmpty();
    // From here on this start's notice no longer holds up the queue, even if it stays posted for a
    // while.
    setTakenStarts.insert({handed.started, handed.pid});
  } else {
    // An older start's block, read now: it goes once this returns.
    auto block = mapSharedMemory(kSharedMemName, 0, false);
    item.existed = block != nullptr;
    if (block) item.text = readHandOverText(*block);
  }
  queueHandedOver(std::move(item));
  // The zero timer lets this message return to its sender before a file is opened. With this
  // object as context, the call is dropped if the window is destroyed first.
  QTimer::singleShot(0, this, [this] { openHandedOver(); });
}

void TMForm::queueHandedOver(THandedOver item) {
  // Quick starts may arrive in any order: the one that began first goes first.
  const auto at = std::upper_bound(vectHandedOver.begin(), vectHandedOver.end(), item.started,
                                   [](uint64_t started, const THandedOver& o) { return started < o.started; });
  // With 100 and 300 queued, a start of 200 goes between them. Equal times keep their order of
  // arrival, since upper_bound points behind the equal ones.
  vectHandedOver.insert(at, std::move(item));
}

// Compares the notices still held with the first queued file. If that file's start began at 500
// and notices of 300 and 400 are held, the answer is true until both are gone, taken or given up.
bool TMForm::earlierStartOnItsWay() {
  if (vectHandedOver.empty()) return false;
  const uint64_t first = vectHandedOver.front().started;
  std::vector<uint64_t> earlier;
  std::set<std::pair<uint64_t, int64_t>> takenAndHeld;
  for (const ol::ipc::HeldNotice& notice : ol::ipc::heldNotices(kStartingNoticeGroup)) {
    // Matched by time and process together, so that two starts with the same time are not
    // confused. Those still holding a notice are collected, and the swap below forgets the rest.
    if (setTakenStarts.count({notice.key, notice.pid})) {
      takenAndHeld.insert({notice.key, notice.pid});
      continue;
    }
    if (notice.key < first && !setGivenUpStarts.count(notice.key)) earlier.push_back(notice.key);
  }
  // A notice taken back never comes again.
  setTakenStarts.swap(takenAndHeld);
  if (earlier.empty()) {
    bWaitingForEarlier = false;
    return false;
  }
  if (!bWaitingForEarlier) {
    // One clock runs for the whole wait: openHandedOver asks again every 50 ms, and those calls
    // must not start it anew.
    bWaitingForEarlier = true;
    waitedForEarlier.start();
  }
  // A start that hangs on its way holds up the others only so long, and
  // only once: the files after it do not wait for it anew.
  if (waitedForEarlier.elapsed() <= kEarlierStartWaitMs) return true;
  // Gives up on all the starts waited for at once. A later file skips these times in the test
  // above, while an earlier start not yet in the set still gets its own wait.
  setGivenUpStarts.insert(earlier.begin(), earlier.end());
  bWaitingForEarlier = false;
  return false;
}

void TMForm::openHandedOver() {
  // Until the window is made (a start-up box may be up), the files wait;
  // once the program is told to end, they stay unopened.
  if (bOpeningHandedOver || !bReadyToOpen || Application->Terminated()) return; // the loop below takes it
  // Opening a file can show a box and handle messages, so a timer may call this method again
  // meanwhile; that call returns at once. The flag is reset on both ways out.
  QScopedValueRollback busy(bOpeningHandedOver, true);
  while (!vectHandedOver.empty() && !Application->Terminated()) {
    // A file being opened (a dropped one, one whose box is up) finishes
    // first, and a start that began before the first file's and is still on
    // its way to this program hands its file over first.
    if ((_pProgram && _pProgram->isOpening()) || earlierStartOnItsWay()) {
      // Asks again in 50 ms instead of blocking. The busy flag is already reset when that call
      // comes.
      QTimer::singleShot(50, this, [this] { openHandedOver(); });
      return;
    }
    // Copied and removed before opening: messages handled by openFile may insert into the queue,
    // which would invalidate a reference into it.
    const THandedOver item = vectHandedOver.front();
    vectHandedOver.erase(vectHandedOver.begin());
    const bool opened = !item.text.isEmpty() && _pProgram && _pProgram->openFile(item.text, false);
    // The editor comes forward for an opened file and for a start that handed over nothing. It
    // does not for a file that could not be opened, nor for an older start's block without text.
    if (opened || !item.existed) mnuContinueClick(nullptr);
  }
}
