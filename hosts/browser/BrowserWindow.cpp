/*
 * Hosts COM toolbar bands and tabbed Qt web views in one widget, and ties both to a tree of Win32
 * windows that the bands work with. The constructor makes the widgets, then the windows attached
 * to them, then the browser object that each band's site is given. Registered bands and
 * showBrowserBar both go through showBand, which finishes a change to vBands with layoutBands,
 * where the row gets its height. Tab switches and resizes of the current view reach
 * sizePageWindow, while a painter on hPage answers with pagePicture. Teardown runs bands, views,
 * browser object, windows.
 */
#include "hosts/browser/BrowserWindow.h"

#include "hosts/browser/PageLoads.h"
#include "hosts/browser/ScriptDialogs.h"
#include "hosts/browser/ScriptDom.h"
#include "platform/win32/Registry.h"
#include "platform/vcl/Classes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kToolbarKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar");
// Least height of a band, and the exact height of the notice shown in place of bands.
constexpr int kMinimumBandHeight = 26;
// How often a page window's picture is taken again before it is given as it is.
constexpr int kPictureTakes = 30;
// With kPictureTakes, a page that never stops changing costs at least 30 × 16 = 480 ms a picture.
constexpr int kTakeIntervalMs = 16;

LRESULT plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Registers the class on its first use only, so repeated calls with one name are fine. The window
// starts at zero size; whoever needs it larger must move it.
HWND makeWindow(const QString& className, HWND parent, DWORD style) {
  if (!GetClassInfo(nullptr, className, nullptr)) {
    WNDCLASS wc;
    wc.lpfnWndProc = plainWindowProc;
    wc.lpszClassName = className;
    RegisterClass(&wc);
  }
  return CreateWindowEx(0, className, QString(), style, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

// Waits in a nested event loop, so the engine can still deliver frames. User input is held back,
// but timers and other events run, so state may change across a call.
void pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void BrowserWindow::prepareEngine() {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (!QFile::exists(QStringLiteral("/dev/dri"))) {
    // Flags already set by the user are kept and the switch is added once; trimming drops the
    // leading space left when the variable was empty.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) flags += " --disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  }
}

BrowserWindow::BrowserWindow(bool reportLoads) : bReportLoads(reportLoads) {
  setWindowTitle(QStringLiteral("Browser"));
  // Off the record: nothing of the browsing is written to the home folder.
  pProfile = new QWebEngineProfile(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pBandRow = new QWidget(this);
  pBandRow->setFixedHeight(0);
  pTabs = new QTabWidget(this);
  pTabs->setDocumentMode(true);
  pTabs->setTabsClosable(true);
  // The last tab cannot be closed. removeTab only takes the view out of the tab widget, so it is
  // deleted separately, and later, once the signal has been handled.
  QObject::connect(pTabs, &QTabWidget::tabCloseRequested, pTabs, [this](int index) {
    if (pTabs->count() <= 1) return;
    QWidget* view = pTabs->widget(index);
    pTabs->removeTab(index);
    view->deleteLater();
  });
  layout->addWidget(pBandRow);
  layout->addWidget(pTabs, 1);
  // Views of background tabs may differ in size from the page window, so each switch measures
  // again. No tab exists yet, so this does not run before hPage is made below.
  QObject::connect(pTabs, &QTabWidget::currentChanged, this, [this] { sizePageWindow(); });

  hFrame = makeWindow(QStringLiteral("IEFrame"), nullptr, WS_OVERLAPPEDWINDOW);
  ol::win::attachWidget(hFrame, this);
  hBandRow = makeWindow(QStringLiteral("ReBarWindow32"), hFrame, WS_CHILD | WS_VISIBLE);
  ol::win::attachWidget(hBandRow, pBandRow);
  // The content windows stand for no widget of their own: they are hidden
  // and only the page window's picture matters.
  const HWND tab = makeWindow(QStringLiteral("Frame Tab"), hFrame, WS_CHILD);
  const HWND tabWindow = makeWindow(QStringLiteral("TabWindowClass"), tab, WS_CHILD);
  const HWND view = makeWindow(QStringLiteral("Shell DocObject View"), tabWindow, WS_CHILD);
  hPage = makeWindow(QStringLiteral("Internet Explorer_Server"), view, WS_CHILD);
  // The painter holds `this`, so the destructor has to take it off before the window object goes.
  ol::win::setWindowPainter(hPage, [this] { return pagePicture(); });

  pBrowser = new olhost::HostBrowser(*this);
}

BrowserWindow::~BrowserWindow() {
  // Bands go first, while the browser object and the row window they were sited on still exist.
  for (Band& band : vBands)
    closeBand(band);
  vBands.clear();
  // The views go before the profile they use.
  while (pTabs->count() > 0) {
    // Taking out a tab can make another current and so run sizePageWindow; hPage must therefore
    // outlive this loop.
    QWidget* view = pTabs->widget(0);
    pTabs->removeTab(0);
    delete view;
  }
  pBrowser->Release();
  ol::win::setWindowPainter(hPage, nullptr);
  ol::win::attachWidget(hBandRow, nullptr);
  ol::win::attachWidget(hFrame, nullptr);
  DestroyWindow(hFrame);
}

// ---------------------------------------------------------------- bands

void BrowserWindow::loadRegisteredBands() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (reg.OpenKeyReadOnly(kToolbarKey)) {
    TStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
      CLSID clsid;
      // The value names themselves are the class ids; the data is not read. Names that don't parse
      // are skipped, and a band that fails to start does not keep the others from loading.
      if (CLSIDFromString(names[i], &clsid)) showBand(names[i], true);
    }
  }
  if (vBands.empty()) showNoToolbarNotice();
}

void BrowserWindow::showNoToolbarNotice() {
  if (pNoToolbar) return;
  // The add-in and the registration program lie beside the browser in a
  // build; elsewhere they are named as the user finds them.
  const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
  // Gives the full path if the file lies beside the program, otherwise the bare name.
  const auto beside = [&](const QString& name) { return QFile::exists(folder + name) ? folder + name : name; };
  pNoToolbar = new QLabel(pBandRow);
  pNoToolbar->setObjectName(QStringLiteral("noToolbarNotice"));
  pNoToolbar->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pNoToolbar->setContentsMargins(6, 0, 6, 0);
  pNoToolbar->setText(QStringLiteral("No toolbar is registered. To get the Vornikap toolbar, run  %1 /s %2  "
                                     "and start the browser again.")
                          .arg(beside(QStringLiteral("regsvr32")), beside(QStringLiteral("libVkAddin.so"))));
  layoutBands();
}

// Safe to repeat: showing a band that is already there or closing one that is not returns S_OK and
// changes nothing. A new band enters vBands only after it has accepted its site.
HRESULT BrowserWindow::showBand(const QString& clsidText, bool show) {
  CLSID clsid;
  if (!CLSIDFromString(clsidText, &clsid)) return E_INVALIDARG;
  for (auto it = vBands.begin(); it != vBands.end(); ++it) {
    // Class ids are hexadecimal text, so the same id may arrive in either letter case.
    if (it->clsid.compare(clsidText, Qt::CaseInsensitive) != 0) continue;
    if (show) return S_OK;
    closeBand(*it);
    vBands.erase(it);
    layoutBands();
    return S_OK;
  }
  if (!show) return S_OK;

  Band band;
  band.clsid = clsidText;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&band.pBand));
  if (FAILED(hr)) return hr;
  // The band makes its window in the row while it is sited: the row must
  // have its width by then.
  pBandRow->setFixedHeight(std::max(pBandRow->height(), kMinimumBandHeight));
  pBandRow->resize(width(), pBandRow->height());
  ol::com::ComPtr<IObjectWithSite> withSite;
  // A band without IObjectWithSite is turned away through the same failure path as one whose
  // SetSite fails.
  hr = band.pBand->QueryInterface(IID_IObjectWithSite, withSite.putVoid());
  if (SUCCEEDED(hr)) {
    auto* site = new olhost::BandSite(hBandRow, pBrowser);
    hr = withSite->SetSite(static_cast<IOleWindow*>(site));
    // Drops only the reference from `new`; a band that keeps the site holds its own.
    site->Release();
  }
  if (FAILED(hr)) {
    if (withSite) withSite->SetSite(nullptr);
    band.pBand->Release();
    return hr;
  }
  ol::com::ComPtr<IDeskBand> deskBand;
  // Stands if the band has no IDeskBand or gives no information. Otherwise the largest value wins:
  // a minimum of 22 and an actual height of 30 give 30, while 20 and 24 give 26.
  band.height = kMinimumBandHeight;
  if (SUCCEEDED(band.pBand->QueryInterface(IID_IDeskBand, deskBand.putVoid()))) {
    DESKBANDINFO info;
    info.dwMask = DBIM_MINSIZE | DBIM_ACTUAL;
    if (SUCCEEDED(deskBand->GetBandInfo(static_cast<DWORD>(vBands.size()), 0, &info)))
      band.height = std::max<int>({kMinimumBandHeight, info.ptMinSize.y, info.ptActual.y});
    deskBand->GetWindow(&band.hWnd);
    deskBand->ShowDW(TRUE);
  }
  // The copy takes over the reference in pBand without an AddRef; from here closeBand is what
  // releases it.
  vBands.push_back(band);
  layoutBands();
  return S_OK;
}

// Closes the band's window, takes away its site, then drops the held reference, in that order. The
// entry stays in vBands with a null pBand, so a second call does nothing; removing it is the
// caller's part.
void BrowserWindow::closeBand(Band& band) {
  if (!band.pBand) return;
  ol::com::ComPtr<IDeskBand> deskBand;
  if (SUCCEEDED(band.pBand->QueryInterface(IID_IDeskBand, deskBand.putVoid()))) deskBand->CloseDW(0);
  deskBand.reset();
  ol::com::ComPtr<IObjectWithSite> withSite;
  if (SUCCEEDED(band.pBand->QueryInterface(IID_IObjectWithSite, withSite.putVoid()))) withSite->SetSite(nullptr);
  withSite.reset();
  band.pBand->Release();
  band.pBand = nullptr;
}

// One band a line, each over the row's width; without any, the notice.
void BrowserWindow::layoutBands() {
  int y = 0;
  for (const Band& band : vBands) {
    // A band without a live window is not moved but still takes up its height. Two bands of 26 and
    // 40 sit at 0 and 26 and make the row 66 high.
    if (band.hWnd && IsWindow(band.hWnd)) MoveWindow(band.hWnd, 0, y, pBandRow->width(), band.height, TRUE);
    y += band.height;
  }
  // Deleted for good once a band shows: closing the last band later leaves a row of height 0, not
  // the notice.
  if (pNoToolbar && !vBands.empty()) {
    delete pNoToolbar;
    pNoToolbar = nullptr;
  }
  if (pNoToolbar) {
    pNoToolbar->setGeometry(0, 0, pBandRow->width(), kMinimumBandHeight);
    pNoToolbar->show();
    y = kMinimumBandHeight;
  }
  pBandRow->setFixedHeight(y);
}

std::vector<HWND> BrowserWindow::bandWindows() const {
  std::vector<HWND> out;
  // In the order of the rows; an entry is null for a band that gave no window.
  for (const Band& band : vBands)
    out.push_back(band.hWnd);
  return out;
}

bool BrowserWindow::pressBandButton() {
  for (const Band& band : vBands) {
    QWidget* widget = band.hWnd ? ol::win::windowWidget(band.hWnd) : nullptr;
    if (!widget) continue;
    // The band's own button, not a tool bar's overflow arrow.
    for (QToolButton* button : widget->findChildren<QToolButton*>()) {
      if (button->objectName() == QLatin1String("qt_toolbar_ext_button") || !button->isVisible()) continue;
      button->click();
      return true;
    }
    // The first band that has a widget decides; later bands are not searched when it has no usable
    // button.
    return false;
  }
  return false;
}

void BrowserWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // layoutBands takes its widths from the row, so the row must have the new width first.
  pBandRow->resize(width(), pBandRow->height());
  layoutBands();
}

// ---------------------------------------------------------------- tabs

void BrowserWindow::navigate(const QString& url, bool newTab) {
  QWebEngineView* view = newTab ? nullptr : currentView();
  if (!view) {
    view = new QWebEngineView(pTabs);
    // Lets eventFilter see the view's resizes, which the page window has to follow.
    view->installEventFilter(this);
    auto* page = new olhost::HostPage(pProfile, view, pTabs);
    // Owned by the page, and made before the first address is set, since its scripts run as each
    // document is created.
    new olhost::PageLoads(page);
    view->setPage(page);
    const int index = pTabs->addTab(view, QStringLiteral("New tab"));
    QObject::connect(page, &QWebEnginePage::titleChanged, view, [this, view](const QString& title) {
      // Looked up each time, because closing another tab shifts the indexes.
      const int at = pTabs->indexOf(view);
      if (at >= 0) pTabs->setTabText(at, title.left(30));
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [this, page](bool ok) {
      if (!bReportLoads) return;
      std::printf("loaded %d %s\n", ok ? 1 : 0, page->url().toString().toUtf8().constData());
      std::fflush(stdout);
    });
    pTabs->setCurrentIndex(index);
  }
  // Accepts what a user would type: "example.org" becomes an http address.
  view->setUrl(QUrl::fromUserInput(url));
}

void BrowserWindow::sizePageWindow() {
  const QWebEngineView* view = currentView();
  const QSize size = view ? view->size() : QSize();
  // A view of 800 by 600 gives a page window of 804 by 604, the size pagePicture draws.
  MoveWindow(hPage, 0, 0, size.width() + 2 * kBorder, size.height() + 2 * kBorder, FALSE);
}

bool BrowserWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the current view counts here; the others are measured when their tab is chosen. The event
  // is passed on in either case.
  if (event->type() == QEvent::Resize && watched == currentView()) sizePageWindow();
  return QWidget::eventFilter(watched, event);
}

QWebEngineView* BrowserWindow::currentView() const { return qobject_cast<QWebEngineView*>(pTabs->currentWidget()); }

QWebEnginePage* BrowserWindow::currentPage() const {
  QWebEngineView* view = currentView();
  return view ? view->page() : nullptr;
}

QString BrowserWindow::currentUrl() const {
  QWebEnginePage* page = currentPage();
  return page ? page->url().toString() : QString();
}

QString BrowserWindow::currentTitle() const {
  QWebEnginePage* page = currentPage();
  return page ? page->title() : QString();
}

QImage BrowserWindow::screenshot() const {
  QImage picture = const_cast<BrowserWindow*>(this)->grab().toImage();
  // The engine's content is not part of a widget tree's picture.
  if (QWebEngineView* view = currentView()) {
    QPainter p(&picture);
    p.drawImage(view->mapTo(this, QPoint(0, 0)), view->grab().toImage());
  }
  return picture;
}

QImage BrowserWindow::pagePicture() const {
  QWebEngineView* view = currentView();
  if (!view) return {};
  // The view is our own widget: its picture is what the engine last gave
  // it, which may trail a scroll by a frame or, after the page changed, by
  // the engine's raster of it (a page just loaded may show nothing yet);
  // once the engine has drawn the page as it is, two takes that agree are
  // the page as it is now.
  olhost::waitForDrawnPage(view);
  QImage take = view->grab().toImage();
  for (int i = 0; i < kPictureTakes; ++i) {
    pause(kTakeIntervalMs);
    QImage again = view->grab().toImage();
    const bool same = again == take;
    // Each take is compared with the one just before it, not with the first. If no two agree
    // within the limit, the last one is used.
    take = std::move(again);
    if (same) break;
  }
  // The band measures the page in CSS pixels: one device pixel each.
  if (take.devicePixelRatio() != 1.0) {
    // At a ratio of 1.5, a view of 800 by 600 is grabbed as 1200 by 900 and scaled back to 800 by
    // 600.
    take = take.scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    take.setDevicePixelRatio(1.0);
  }
  QImage picture(take.width() + 2 * kBorder, take.height() + 2 * kBorder, QImage::Format_RGB32);
  // The page covers all but the outer kBorder pixels, so this grey remains only as the border.
  picture.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&picture);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(kBorder, kBorder, take.convertToFormat(QImage::Format_RGB32));
  return picture;
}

// ---------------------------------------------------------------- automation

HRESULT BrowserWindow::putVisible(bool visible) {
  setVisible(visible);
  return S_OK;
}

HRESULT BrowserWindow::showBrowserBar(const QString& clsid, bool show, int) { return showBand(clsid, show); }

HRESULT BrowserWindow::quit() {
  // Queued rather than called directly, so the caller gets its result before the event loop ends.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
  return S_OK;
}
