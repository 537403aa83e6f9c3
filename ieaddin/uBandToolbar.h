// The band's toolbar window inside its container: one drop-down button
// "Vornikap" whose face runs the user's default capture and whose arrow
// opens the menu of every capture, the editor's commands and the links.
// Registered with the process's helper for its lifetime, it keeps the state
// the helper reports (the flags, whether its button is enabled, whether an
// update check runs), holds the band's browser, captures its page, opens
// pages in new tabs, and shows the welcome page once after an installation
// or an update.
#pragma once
#include "platform/com/WebBrowser.h"
#include "platform/win32/WindowMessages.h"

#include <QString>
#include <memory>

class QMenu;
class QToolBar;
class QToolButton;

// The toolbar's one-second timer for the welcome page.
constexpr UINT_PTR kWelcomeTimer = 1;
constexpr UINT kWelcomeDelayMs = 1000;

// The button's command id, and the capture it runs for a fresh user.
constexpr UINT kBandButtonId = 102;
constexpr UINT kDefaultCaptureId = 32785;
// The band's height, which the button is padded to fill.
constexpr int kBandHeight = 26;

// The padding that makes a button of `buttonHeight` fill the band: 0 when
// none is applied.
constexpr int bandButtonPadding(int buttonHeight) {
  const int pad = kBandHeight - buttonHeight;
  return pad > 2 && pad < 100 ? pad : 0;
}

class BandToolbar {
public:
  static const QString kClassName;

  // Creates the toolbar window as a child of `parent` over `rect`; its
  // creation registers the band with the helper.
  BandToolbar(HWND parent, const RECT& rect, HINSTANCE instance);
  // Releases the browser, destroys the window when it still exists and
  // unregisters the band.
  ~BandToolbar();
  BandToolbar(const BandToolbar&) = delete;
  BandToolbar& operator=(const BandToolbar&) = delete;

  // Holds `browser` (a reference is taken; null releases the one held) and,
  // with a browser, starts the welcome timer.
  void setBrowser(IWebBrowser2* browser);
  // Navigate2 with the address, in a new tab.
  void openInNewTab(const QString& url);
  // Checks the capture `id` in the menu; with `store` it becomes the
  // button's command.
  void setDefaultAction(UINT id, bool store);
  // The page (its visible part or all of it) into a bitmap of the core, then
  // handed to the helper with `action`. A page that waits for the answer to
  // its script's dialog, or that does not scroll where the capture asks, is
  // not captured, and the user is told why.
  void capturePage(bool visibleOnly, int action);
  // Asks the helper to have the core capture the browser's window.
  void captureBrowserWindow(int action);

  static void unregisterClass(HINSTANCE instance);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND hWnd = nullptr;
  IWebBrowser2* pBrowser = nullptr;
  bool bUpdating = false;
  bool bResumeEnabled = false;
  bool bButtonEnabled = true;

private:
  void createToolbar();
  void onCommand(UINT id);
  // The arrow's menu; false when there is none to show.
  bool onDropDown(const RECT& button);
  void rebuildMenu(bool resumeEnabled);
  void uninstall();
  void postToHelper(UINT message);
  // Hands the browser's address and title with the capture to the helper.
  void postCapture(HWND helper, int action, int kind);
  void showWelcomePage();

  HINSTANCE hInstance;
  HWND hHelperBand = nullptr; // the handle the helper knows the band by
  std::unique_ptr<QMenu> hMenu;
  std::unique_ptr<QMenu> hUpdatingMenu;
  QToolBar* pToolbar = nullptr;  // child of the window's widget
  QToolButton* pButton = nullptr; // child of pToolbar
};
