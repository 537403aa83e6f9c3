// The band's toolbar window inside its container: registered with the
// process's helper for its lifetime, it keeps the state the helper reports
// (the flags, whether its button is enabled, whether an update check runs),
// holds the band's browser, opens pages in new tabs, and shows the welcome
// page once after an installation or an update.
//
// FIXME: the button, its drop-down menu and the capture commands are not
// built yet; the state they would show is kept here.
#pragma once
#include "platform/com/WebBrowser.h"
#include "platform/win32/WindowMessages.h"

#include <QString>

// The toolbar's one-second timer for the welcome page.
constexpr UINT_PTR kWelcomeTimer = 1;
constexpr UINT kWelcomeDelayMs = 1000;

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

  static void unregisterClass(HINSTANCE instance);
  LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND hWnd = nullptr;
  IWebBrowser2* pBrowser = nullptr;
  bool bUpdating = false;
  bool bResumeEnabled = false;
  bool bButtonEnabled = true;

private:
  void showWelcomePage();
  HINSTANCE hInstance;
  HWND hHelperBand = nullptr; // the handle the helper knows the band by
};
