// Automation of the browser that hosts the add-in's toolbar band: reach its
// application object, keep it invisible, ask it to show a browser bar by
// class identifier, and quit it. The program's implementation reaches a
// browser host the user runs over the message bus (BrowserHost.h), where
// "invisible" and "quit" end only this session; with none running there is
// no application object. Tests may install one that records the calls.
#pragma once
#include "platform/win32/WinTypes.h"

#include <QString>
#include <memory>

namespace ol::com {

// The calls the system makes on the browser's application object.
class WebBrowserApp {
public:
  virtual ~WebBrowserApp() = default;
  virtual HRESULT putVisible(bool visible) = 0;
  // `clsid` in its text form with braces; `show` and `size` as the browser's
  // ShowBrowserBar takes them.
  virtual HRESULT showBrowserBar(const QString& clsid, bool show, int size) = 0;
  virtual HRESULT quit() = 0;
};

class BrowserAutomation {
public:
  virtual ~BrowserAutomation() = default;
  // The browser's application object, or null with the failure in `result`.
  virtual std::unique_ptr<WebBrowserApp> createBrowser(HRESULT& result) = 0;
};

BrowserAutomation& browserAutomation();
// Installs `replacement` (not owned); null restores the program's own.
void installBrowserAutomation(BrowserAutomation* replacement);

} // namespace ol::com
