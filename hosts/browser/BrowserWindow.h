// The browser host's window: a row for toolbar bands above tabbed web
// views. In the window tree of this process it is the frame window with the
// band row and, for the band's page capture, the chain of the browser's
// content windows down to the page window, whose picture is the current
// tab's view inside a 2-pixel border.
#pragma once
#include "platform/com/BrowserAutomation.h"
#include "platform/com/DeskBand.h"
#include "platform/com/WebBrowser.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QTabWidget;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

class BrowserWindow final : public QWidget, public ol::com::WebBrowserApp {
public:
  // The engine's settings from the environment, made before the first view:
  // software rendering without a GPU, and no sandbox for root, where the
  // engine refuses to start with it.
  static void prepareEngine();
  // With `reportLoads`, each finished page load is printed as
  // "loaded <0|1> <url>".
  explicit BrowserWindow(bool reportLoads);
  ~BrowserWindow() override;

  // Loads every band the registry lists for the browser's toolbars; where
  // it lists none, the band row says how to register the add-in.
  void loadRegisteredBands();
  // The band row's notice of how to register the add-in; null while a band
  // shows.
  QLabel* noToolbarNotice() const { return pNoToolbar; }
  // Shows or closes the band of `clsid` (text form with braces).
  HRESULT showBand(const QString& clsid, bool show);
  void navigate(const QString& url, bool newTab);

  QWebEnginePage* currentPage() const;
  QString currentUrl() const;
  QString currentTitle() const;
  HWND frameWindow() const { return hFrame; }
  HWND pageWindow() const { return hPage; }
  // A picture of the whole window with the current page in it.
  QImage screenshot() const;
  // The band row's band windows (their containers).
  std::vector<HWND> bandWindows() const;
  // Presses the first band's own button, as a user would; false when there
  // is none.
  bool pressBandButton();

  // WebBrowserApp, for a caller over the message bus.
  HRESULT putVisible(bool visible) override;
  HRESULT showBrowserBar(const QString& clsid, bool show, int size) override;
  HRESULT quit() override;

  static constexpr int kBorder = 2;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Band {
    QString clsid;
    IUnknown* pBand = nullptr; // held
    HWND hWnd = nullptr;
    int height = 0;
  };
  QWebEngineView* currentView() const;
  // The page window's picture: the current view inside the border, taken
  // again until two takes 16 ms apart agree.
  QImage pagePicture() const;
  void layoutBands();
  // Gives the page window the size of the current view inside its border.
  void sizePageWindow();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeBand(Band& band);
  void showNoToolbarNotice();

  bool bReportLoads;
  QWebEngineProfile* pProfile;
  QWidget* pBandRow;
  QLabel* pNoToolbar = nullptr;
  QTabWidget* pTabs;
  IWebBrowser2* pBrowser; // held
  std::vector<Band> vBands;
  HWND hFrame = nullptr;
  HWND hBandRow = nullptr;
  HWND hPage = nullptr;
};
