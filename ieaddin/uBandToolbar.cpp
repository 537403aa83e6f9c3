/*
 * Puts a drop-down button into a browser's toolbar band and turns its clicks and menu choices into
 * page captures, requests to a helper window or pages opened in a new tab. Window messages drive
 * it: a click arrives as WM_COMMAND, the arrow as WM_NOTIFY, and the item chosen from the menu
 * comes back as a posted WM_COMMAND whose id onCommand looks up in the constant tables. A capture
 * ends as a record posted to the helper. The drop-down menu exists only after WM_BAND_SET_FLAGS
 * has built it, and commands are dropped while the updating flag is set.
 */
#include "ieaddin/uBandToolbar.h"

#include "ieaddin/uHelperWindow.h"
#include "ieaddin/uPageCapture.h"
#include "ieaddin/uSettingsStore.h"
#include "ieaddin/uVkAddin.h"
#include "ieaddin/uWindowObject.h"
#include "platform/com/Registrar.h"
#include "platform/ui/Seams.h"
#include "platform/win32/CommCtrl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

const QString BandToolbar::kClassName = QStringLiteral("VKADDINTOOLBAR");

namespace {
// Where the add-in's own pages are.
const QString kMakerSite = QStringLiteral("https://www.ordelune.net");
// The window style the container gives the toolbar.
constexpr DWORD kToolbarStyle = 0x5401BB4D;
const QString kButtonText = QStringLiteral("Vornikap");

// ---------------------------------------------------------------- menus

enum TCaptureTarget { ctVisible, ctEntirePage, ctBrowserWindow };

// Ties a menu id to what is captured and to the action number passed on to the helper. The number
// is not the item's place in the menu: 32780 is the second item for the visible area but carries
// action 5.
struct CaptureCommand {
  UINT id;
  TCaptureTarget target;
  int action;
};

// The capture commands, in the menu's order within each sub-menu.
constexpr CaptureCommand kCaptureCommands[] = {
    {32778, ctVisible, 0},       {32780, ctVisible, 5},       {32804, ctVisible, 7},
    {32781, ctVisible, 1},       {32782, ctVisible, 2},       {32783, ctVisible, 3},
    {32784, ctVisible, 4},       {32785, ctEntirePage, 0},    {32786, ctEntirePage, 5},
    {32803, ctEntirePage, 7},    {32787, ctEntirePage, 1},    {32788, ctEntirePage, 2},
    {32789, ctEntirePage, 3},    {32790, ctEntirePage, 4},    {32805, ctBrowserWindow, 0},
    {32806, ctBrowserWindow, 5}, {32811, ctBrowserWindow, 7}, {32807, ctBrowserWindow, 1},
    {32808, ctBrowserWindow, 2}, {32809, ctBrowserWindow, 3}, {32810, ctBrowserWindow, 4},
};

// The order in which the check mark is set and cleared.
constexpr UINT kDefaultActionOrder[] = {32778, 32785, 32780, 32786, 32804, 32803, 32781,
                                        32787, 32782, 32788, 32783, 32789, 32784, 32790,
                                        32805, 32806, 32807, 32808, 32809, 32810, 32811};

// Matched by position to the commands of one target, so each target needs its seven commands in
// this order. The second one of ctVisible, 32780, becomes "Upload...".
const char* const kCaptureItemTexts[] = {"Edit...",  "Upload...", "Print...", "Save...", "Copy to Clipboard...",
                                         "E-Mail...", "Open in External Editor..."};

// One entry of the drop-down menu: an item, a separator (id 0, no text) or
// a capture sub-menu (its target).
struct MenuEntry {
  const char* text;
  UINT id;
  // Stays -1 for plain items and separators. ctVisible is 0, so a sub-menu has to be recognised by
  // a value that is not negative, not by one that is not zero.
  int captureTarget = -1;
};

const MenuEntry kDropDownMenu[] = {
    {"Resume editing...", 32768},
    {"Open File...", 32793},
    {"Open from Clipboard...", 32794},
    {"Capture visible Area and...", 0, ctVisible},
    {"Capture entire Page and...", 0, ctEntirePage},
    {"Capture Browser window and...", 0, ctBrowserWindow},
    {nullptr, 0},
    {"Editor preferences...", 32772},
    {"Capture and Update options...", 32795},
    {nullptr, 0},
    {"View Demo", 32774},
    {"Support", 32775},
    {"Check for update...", 32797},
    {"Vornikap on the Net...", 32777},
    {"Boost PC Performance...", 32812},
    {"Uninstall Vornikap", 32813},
};

// The same id stands in kDropDownMenu and in kHelperCommands; the three must agree, or rebuildMenu
// would no longer find the item it enables or disables.
constexpr UINT kResumeId = 32768;
constexpr UINT kUpdatingId = 32801;

// Requests a command posts to the helper.
struct HelperCommand {
  UINT id;
  UINT message;
};
constexpr HelperCommand kHelperCommands[] = {
    {32768, WM_HELPER_RESUME_EDITING},  {32772, WM_HELPER_OPEN_SETTINGS},   {32793, WM_HELPER_OPEN_FILE},
    {32794, WM_HELPER_OPEN_CLIPBOARD},  {32795, WM_HELPER_CAPTURE_OPTIONS}, {32797, WM_HELPER_CHECK_UPDATE},
};

struct LinkCommand {
  UINT id;
  // Appended directly to kMakerSite, so it has to begin with '/'.
  const char* path;
};
constexpr LinkCommand kLinkCommands[] = {
    {32774, "/vornikap/demo.php"},
    {32775, "/sup/frm12.htm"},
    {32777, "/vornikap/"},
    {32812, "/registry-checker-lnk2.php"},
};

// The id travels as the action's data: onDropDown reads it back to post the command, and
// forEachItem to find items.
QAction* addItem(QMenu* menu, const QString& text, UINT id) {
  QAction* action = menu->addAction(text);
  action->setData(static_cast<uint>(id));
  return action;
}

std::unique_ptr<QMenu> makeDropDownMenu() {
  auto menu = std::make_unique<QMenu>();
  for (const MenuEntry& entry : kDropDownMenu) {
    if (!entry.text) {
      menu->addSeparator();
      continue;
    }
    if (entry.captureTarget < 0) {
      addItem(menu.get(), QString::fromLatin1(entry.text), entry.id);
      continue;
    }
    QMenu* sub = menu->addMenu(QString::fromLatin1(entry.text));
    int n = 0;
    for (const CaptureCommand& c : kCaptureCommands) {
      if (c.target != entry.captureTarget) continue;
      addItem(sub, QString::fromLatin1(kCaptureItemTexts[n++]), c.id)->setCheckable(true);
    }
  }
  return menu;
}

// Shown in place of the drop-down menu while bUpdating is set. Its one item is disabled, so
// onDropDown posts no command for it.
std::unique_ptr<QMenu> makeUpdatingMenu() {
  auto menu = std::make_unique<QMenu>();
  addItem(menu.get(), QStringLiteral("Vornikap is currently looking for update, please wait..."), kUpdatingId)
      ->setEnabled(false);
  return menu;
}

// Every item of the menu and its sub-menus whose id is `id`.
template <typename F> void forEachItem(QMenu* menu, F f) {
  // Goes down into sub-menus and calls `f` with each item and its id. Separators and the sub-menu
  // headings themselves are not passed on, as they carry no id.
  for (QAction* action : menu->actions()) {
    if (action->menu()) forEachItem(action->menu(), f);
    else if (!action->isSeparator())
      f(action, action->data().toUInt());
  }
}

// The button's icon: a small camera of the add-in's own.
QIcon buttonIcon() {
  QPixmap pixmap(16, 16);
  // A new QPixmap has undefined contents, so it is cleared before anything is drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x2F, 0x3A, 0x4A));
  p.setBrush(QColor(0x4A, 0x78, 0xB8));
  // The half-pixel coordinates centre the one-pixel pen on whole pixels: the left edge at 1.5
  // fills column 1 and the right edge at 14.5 fills column 14, both sharp despite antialiasing.
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 2, 2);
  p.drawRect(QRectF(5.5, 2.5, 5, 2));
  p.setBrush(QColor(0xF2, 0xF5, 0xFA));
  p.drawEllipse(QPointF(8, 9), 2.8, 2.8);
  return QIcon(pixmap);
}

// A drop-down button whose arrow tells its window, as the toolbar control
// does, instead of opening a menu of its own.
class DropDownButton final : public QToolButton {
public:
  DropDownButton(QWidget* parent, HWND window) : QToolButton(parent), hWnd(window) {
    // An empty menu makes the style draw the arrow part; it is never shown.
    setMenu(&arrowOnly);
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
  }

protected:
  // Only a left press on the arrow part, whose place the style is asked for, is kept from
  // QToolButton, which would otherwise open the empty menu. Other presses go to the base class and
  // can end in clicked().
  void mousePressEvent(QMouseEvent* event) override {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QRect arrow = style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, this);
    if (event->button() == Qt::LeftButton && arrow.contains(event->position().toPoint())) {
      event->accept();
      notifyDropDown();
      return;
    }
    QToolButton::mousePressEvent(event);
  }

private:
  // SendMessage returns only after the window has handled the notice, so the structure can live on
  // the stack. That includes the time the menu is open, because onDropDown runs inside this call.
  void notifyDropDown() {
    NMTOOLBAR notice;
    notice.hdr = {hWnd, kBandButtonId, TBN_DROPDOWN};
    notice.iItem = static_cast<int>(kBandButtonId);
    const QRect r = geometry();
    // QRect's right() and bottom() name the last pixel inside, RECT's the first one outside: a
    // button at left 0 and 100 wide has right() 99 and is sent as 100. The coordinates are the
    // toolbar's, which onDropDown maps to the screen.
    notice.rcButton = RECT(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    SendMessage(hWnd, WM_NOTIFY, kBandButtonId, reinterpret_cast<LPARAM>(&notice));
  }
  HWND hWnd;
  QMenu arrowOnly;
};

void registerToolbarClass(HINSTANCE instance, WNDPROC proc) {
  // Several bands may be made in one process; those after the first find the class registered and
  // leave it alone.
  if (GetClassInfo(instance, BandToolbar::kClassName, nullptr)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.lpszClassName = BandToolbar::kClassName;
  RegisterClass(&wc);
}

// Looked up anew for each request and not kept, since the helper may be absent; callers must be
// ready for null.
HWND helperWindow() {
  HelperWindow* helper = HelperWindow::current();
  return helper ? helper->hWnd : nullptr;
}

} // namespace

// The class must be registered before the window is created. `this` goes along as the creation
// parameter, and WM_CREATE already works with hWnd, so most of the set-up is done before
// CreateWindowEx returns.
BandToolbar::BandToolbar(HWND parent, const RECT& rect, HINSTANCE instance) : hInstance(instance) {
  registerToolbarClass(instance, windowObjectProc<BandToolbar>);
  CreateWindowEx(0, kClassName, QString(), kToolbarStyle, rect.Left, rect.Top, rect.Width(), rect.Height(), parent,
                 nullptr, instance, this);
}

// The window's user data is zeroed before DestroyWindow, so messages sent during destruction find
// no pointer there to an object that is half gone. hHelperBand keeps the handle from WM_CREATE,
// which lets the band be unregistered even if its window was destroyed earlier.
BandToolbar::~BandToolbar() {
  hMenu.reset();
  hUpdatingMenu.reset();
  setBrowser(nullptr);
  if (hWnd && IsWindow(hWnd)) {
    SetWindowLongPtr(hWnd, GWLP_USERDATA, 0);
    DestroyWindow(hWnd);
  }
  if (hHelperBand) HelperWindow::unregisterBand(hHelperBand);
}

void BandToolbar::unregisterClass(HINSTANCE instance) { UnregisterClass(kClassName, instance); }

// ---------------------------------------------------------------- window

void BandToolbar::createToolbar() {
  QWidget* host = ol::win::windowWidget(hWnd);
  // Without a widget the band has neither toolbar nor button, yet WM_CREATE still succeeds. This
  // is why other methods test pToolbar and pButton before using them.
  if (!host) return;
  auto* layout = new QHBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  pToolbar = new QToolBar(host);
  pToolbar->setIconSize(QSize(16, 16));
  pToolbar->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pToolbar);
  layout->addStretch(1);
  // Qt's parent chain owns the toolbar, layout and button: they go with the window's widget and
  // must not be deleted by this class.
  pButton = new DropDownButton(pToolbar, hWnd);
  pButton->setObjectName(QStringLiteral("btnVornikap"));
  pButton->setText(kButtonText);
  pButton->setIcon(buttonIcon());
  pToolbar->addWidget(pButton);
  // The lambda captures the handle by value and not `this`, so a late click is checked against
  // IsWindow and does not reach into a deleted band.
  const HWND window = hWnd;
  QObject::connect(pButton, &QToolButton::clicked, pButton, [window] {
    if (IsWindow(window)) SendMessage(window, WM_COMMAND, kBandButtonId, 0);
  });
  // The band is 26 pixels high; a smaller button is padded to fill it.
  const QSize natural = pButton->sizeHint();
  // The same padding is added to width and height; a result of 0 leaves the button at its natural
  // size.
  if (const int pad = bandButtonPadding(natural.height())) pButton->setFixedSize(natural + QSize(pad, pad));
  host->show();
}

// Receives every message of the band's window, those of its own button as well as the WM_BAND_
// requests, which carry their value or a pointer in lParam.
LRESULT BandToolbar::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE:
    hHelperBand = hWnd;
    HelperWindow::registerBand(hInstance, hWnd);
    hUpdatingMenu = makeUpdatingMenu();
    createToolbar();
    return 0;
  case WM_NOTIFY: {
    const auto* notice = reinterpret_cast<const NMTOOLBAR*>(lParam);
    // When no menu could be shown, the notice falls through to the default handling.
    if (notice && notice->hdr.code == TBN_DROPDOWN && onDropDown(notice->rcButton)) return TBDDRET_DEFAULT;
    return DefWindowProc(hWnd, message, wParam, lParam);
  }
  case WM_COMMAND:
    // A high word of 0 marks a menu choice or a plain click; other notification codes are ignored.
    // The updating test stands here, so it also stops a command that was posted before the update
    // began.
    if (HIWORD(wParam) == 0 && !bUpdating) onCommand(LOWORD(wParam));
    return 0;
  case WM_TIMER:
    if (wParam == kWelcomeTimer) showWelcomePage();
    return 0;
  case WM_BAND_SET_FLAGS:
    if (const auto* flags = reinterpret_cast<const HelperFlags*>(lParam)) rebuildMenu(flags->bResumeEnabled);
    return 0;
  case WM_BAND_ENABLE:
    bButtonEnabled = lParam != 0;
    if (pButton) pButton->setEnabled(bButtonEnabled);
    return 0;
  case WM_BAND_OPEN_URL: {
    // The handler owns this string and frees it after use, also when openInNewTab returns early
    // for want of a browser. The sender must not free it again once the message is delivered.
    const BSTR url = reinterpret_cast<BSTR>(lParam);
    openInNewTab(ol::com::fromBstr(url));
    SysFreeString(url);
    return 0;
  }
  case WM_BAND_SET_UPDATING:
    bUpdating = lParam != 0;
    return 0;
  default:
    return DefWindowProc(hWnd, message, wParam, lParam);
  }
}

// Shows the menu and waits for the choice; the result tells whether there was a menu to show, not
// whether something was chosen. hMenu is null until the first WM_BAND_SET_FLAGS.
bool BandToolbar::onDropDown(const RECT& button) {
  QMenu* menu = bUpdating ? hUpdatingMenu.get() : hMenu.get();
  if (!menu) return false;
  QPoint at(button.Left, button.Bottom);
  if (pToolbar) at = pToolbar->mapToGlobal(at);
  // Centred on the button's left edge, below it.
  at.rx() -= menu->sizeHint().width() / 2;
  QAction* chosen = ol::ui::seam().popupMenu(menu, at);
  // Posted, not sent, so the command runs after this call and the notice around it have returned.
  // A capture started directly would run while the button is still handling its mouse press.
  if (chosen && chosen->isEnabled()) PostMessage(hWnd, WM_COMMAND, chosen->data().toUInt(), 0);
  return true;
}

// Builds a new menu each time, so the state of the resume item and the check mark have to be
// applied again. The stored default is only read here, hence `false`.
void BandToolbar::rebuildMenu(bool resumeEnabled) {
  bResumeEnabled = resumeEnabled;
  hMenu = makeDropDownMenu();
  forEachItem(hMenu.get(), [&](QAction* item, UINT id) {
    if (id == kResumeId) item->setEnabled(resumeEnabled);
  });
  setDefaultAction(SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("defAction"), kDefaultCaptureId),
                   false);
}

// Checks the item with this id and clears the other captures, so one at most is checked over all
// three sub-menus. For 32785 the item "Edit..." of the entire page is checked and the other 20 are
// cleared. A capture id missing from kDefaultActionOrder would keep its old mark. Without a menu
// nothing is stored either.
void BandToolbar::setDefaultAction(UINT id, bool store) {
  if (!hMenu) return;
  if (store) SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("defAction"), id);
  for (UINT capture : kDefaultActionOrder)
    forEachItem(hMenu.get(), [&](QAction* item, UINT itemId) {
      if (itemId == capture) item->setChecked(capture == id);
    });
}

// ---------------------------------------------------------------- commands

void BandToolbar::onCommand(UINT id) {
  // A click on the button itself repeats the stored default capture. With 32780 stored it
  // continues as that command and ends in capturePage(true, 5), just as if the item had been
  // chosen from the menu.
  if (id == kBandButtonId)
    id = SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("defAction"), kDefaultCaptureId);
  for (const CaptureCommand& c : kCaptureCommands) {
    if (c.id != id) continue;
    // The choice is stored before the capture starts, so it becomes the button's default even if
    // the capture then fails.
    setDefaultAction(id, true);
    if (c.target == ctBrowserWindow)
      captureBrowserWindow(c.action);
    else
      capturePage(c.target == ctVisible, c.action);
    return;
  }
  for (const HelperCommand& c : kHelperCommands)
    if (c.id == id) return postToHelper(c.message);
  for (const LinkCommand& c : kLinkCommands)
    if (c.id == id) return openInNewTab(kMakerSite + QString::fromLatin1(c.path));
  if (id == 32813) uninstall();
}

// The band's handle goes along in wParam, so the helper can tell which band asks. Without a helper
// the request is dropped silently.
void BandToolbar::postToHelper(UINT message) {
  if (const HWND helper = helperWindow()) PostMessage(helper, message, reinterpret_cast<WPARAM>(hWnd), 0);
}

// Removes the registration only: the running band keeps its window, and the user is asked to
// restart the browser.
void BandToolbar::uninstall() {
  // The toolbar list keeps its entry, as the installer's own removal would
  // leave it; a browser skips an entry whose class is gone.
  const HRESULT hr = ol::com::unregisterScript(quorvBandScript());
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  const bool classGone = !reg.KeyExists(QStringLiteral("CLSID\\") + kQuorvBandClsid);
  // Only a registration that is really gone is reported as uninstalled.
  if (SUCCEEDED(hr) && classGone)
    MessageBox(nullptr, QStringLiteral("Thank you for trying Vornikap. Please restart your browser."),
               QStringLiteral("Vornikap uninstalled"), MB_OK | MB_TOPMOST | MB_ICONINFORMATION);
  else
    MessageBox(nullptr,
               QStringLiteral("Vornikap could not be uninstalled: its registration could not be removed."),
               QStringLiteral("Vornikap"), MB_OK | MB_TOPMOST | MB_ICONERROR);
}

namespace {
// A page held by its script's dialog cannot be scrolled or measured; the
// user has the answer in hand. A page that did not scroll where the capture
// asked gives no picture of the rows it did not show.
void tellIfPageBusy(const PageCapture& capture) {
  // The dialog case is tested first and wins when both hold. When neither holds, the capture ends
  // without a message.
  if (capture.pageBusy())
    MessageBox(nullptr,
               QStringLiteral("The page waits for an answer to its message.\nAnswer it, then capture the page again."),
               QStringLiteral("Vornikap"), MB_OK | MB_ICONINFORMATION);
  else if (capture.pageStuck())
    MessageBox(nullptr,
               QStringLiteral("The page did not scroll as the capture asked, so it could not be captured whole.\n"
                              "Capture it again, or capture its visible area."),
               QStringLiteral("Vornikap"), MB_OK | MB_ICONINFORMATION);
}
} // namespace

// Measures the page, gets a bitmap of that size from the helper, draws into it and then posts the
// record. Each step needs the one before, and a failure ends the capture with no record posted;
// only failures of measuring and drawing are explained to the user.
void BandToolbar::capturePage(bool visibleOnly, int action) {
  if (!pBrowser) return;
  PageCapture capture(pBrowser);
  int width = 0, height = 0;
  if (!capture.getPageSize(visibleOnly, width, height)) return tellIfPageBusy(capture);
  const HWND helper = helperWindow();
  if (!helper) return;
  // The core's bitmap for the page; asked for again when the page's height
  // changes while it is captured.
  const auto bitmap = [&](int w, int h) {
    HDC dc = nullptr;
    BitmapRequest request{&dc, w, h};
    // Has to be sent, not posted: `request` and `dc` are on this stack frame and the helper fills
    // in `dc` through the pointer. If it does not, `dc` stays null and the capture stops.
    SendMessage(helper, WM_HELPER_GET_BITMAP_DC, reinterpret_cast<WPARAM>(hWnd), reinterpret_cast<LPARAM>(&request));
    return dc;
  };
  // Content that scrolls where the capture cannot follow it: the visible
  // area is what can be taken, and the user is told.
  const bool visibleAreaOnly = !visibleOnly && capture.visibleAreaOnly();
  if (visibleAreaOnly) visibleOnly = true;
  HDC dc = bitmap(width, height);
  if (!dc) return;
  if (!capture.drawPage(dc, visibleOnly, width, height, bitmap)) return tellIfPageBusy(capture);
  postCapture(helper, action, visibleOnly ? ckVisible : ckEntirePage);
  if (visibleAreaOnly)
    MessageBox(nullptr,
               QStringLiteral("Only the visible area of the page was taken: what the page shows scrolls inside a "
                              "frame or a part of it that cannot be taken whole."),
               QStringLiteral("Vornikap"), MB_OK | MB_ICONINFORMATION);
}

void BandToolbar::captureBrowserWindow(int action) {
  if (!pBrowser) return;
  // The core takes the window from the screen: the menu the command came
  // from must be gone from it, and the window must show what it covered.
  SHANDLE_PTR frame = 0;
  if (SUCCEEDED(pBrowser->get_HWND(&frame)) && frame) UpdateWindow(reinterpret_cast<HWND>(frame));
  if (const HWND helper = helperWindow()) postCapture(helper, action, ckBrowserWindow);
}

// Both callers have checked pBrowser, which is used here untested. Address and title are read now,
// so the record describes the page at the time of capture even if the user moves on before the
// helper handles it. If reading one fails its pointer can stay null, which SysFreeString accepts.
void BandToolbar::postCapture(HWND helper, int action, int kind) {
  auto* record = new CaptureRecord{action, kind, nullptr, nullptr};
  pBrowser->get_LocationURL(&record->URL);
  pBrowser->get_LocationName(&record->title);
  // From here the helper owns the record, unless it never gets it.
  if (!PostMessage(helper, WM_HELPER_CAPTURE_DONE, reinterpret_cast<WPARAM>(hWnd), reinterpret_cast<LPARAM>(record))) {
    SysFreeString(record->URL);
    SysFreeString(record->title);
    delete record;
  }
}

// ---------------------------------------------------------------- browser

void BandToolbar::setBrowser(IWebBrowser2* browser) {
  if (pBrowser) pBrowser->Release();
  pBrowser = browser;
  if (!pBrowser) return;
  pBrowser->AddRef();
  if (hWnd) SetTimer(hWnd, kWelcomeTimer, kWelcomeDelayMs, nullptr);
}

// The address and target strings belong to this method, so both are cleared after the call;
// `flags` holds a plain number and needs no clearing. The outcome of the navigation is not looked
// at.
void BandToolbar::openInNewTab(const QString& url) {
  if (!pBrowser) return;
  VARIANT address, flags, target, postData, headers;
  address.vt = VT_BSTR;
  address.bstrVal = ol::com::toBstr(url);
  flags.vt = VT_I4;
  flags.lVal = navOpenInNewTab;
  target.vt = VT_BSTR;
  target.bstrVal = SysAllocString(u"_blank");
  pBrowser->Navigate2(&address, &flags, &target, &postData, &headers);
  VariantClear(&address);
  VariantClear(&target);
}

// Killing the timer first makes it fire once per setBrowser. While a registration is in progress
// the flags stay untouched, so a later band can still show the page.
void BandToolbar::showWelcomePage() {
  KillTimer(hWnd, kWelcomeTimer);
  if (SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("registerInProgress"), 0) != 0) return;
  // A missing value counts as 1, so a first start finds both flags set. Both are cleared in the
  // same run and the installed page wins; otherwise the next start would show the updated page as
  // well.
  const bool installed = SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("firstRun"), 1) == 1;
  if (installed) SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("firstRun"), 0);
  const bool updated = SettingsStore::readDword(SettingsStore::kIE, QStringLiteral("isUpdated"), 1) == 1;
  if (updated) SettingsStore::writeDword(SettingsStore::kIE, QStringLiteral("isUpdated"), 0);
  if (!installed && !updated) return;
  QString version;
  if (!getAddinVersion(version)) return;
  const QString page = installed ? QStringLiteral("/vornikap/installed.php?browser=IE")
                                 : QStringLiteral("/vornikap/updated.php?browser=IE");
  openInNewTab(kMakerSite + page + QStringLiteral("&ver=") + version);
}
