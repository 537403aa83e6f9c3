// A browser host for the add-in's tests: one emulated browser window that
// answers the browser's automation over the message bus. ShowBrowserBar
// loads the band of the class through the registry and shows it. Each call
// is appended to the file named by OL_EMULATED_HOST_JOURNAL. Started by a
// caller ("-Embedding <address>") it quits when asked; started by hand it
// prints "listening" once it can be reached, and runs until it is killed.
#include "platform/com/BrowserHost.h"
#include "platform/vcl/Application.h"
#include "tests/support/EmulatedBrowser.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

void note(const QString& line) {
  QFile f(qEnvironmentVariable("OL_EMULATED_HOST_JOURNAL"));
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

class HostApp final : public ol::com::WebBrowserApp {
public:
  explicit HostApp(ol::test::EmulatedBrowser& b) : browser(b) {}
  HRESULT putVisible(bool visible) override {
    note(QStringLiteral("visible %1").arg(visible ? 1 : 0));
    return S_OK;
  }
  HRESULT showBrowserBar(const QString& clsidText, bool show, int size) override {
    note(QStringLiteral("bar %1 %2 %3").arg(clsidText).arg(show ? 1 : 0).arg(size));
    CLSID clsid;
    if (!CLSIDFromString(clsidText, &clsid)) return E_INVALIDARG;
    if (!show) {
      browser.closeBand();
      return S_OK;
    }
    const HRESULT hr = browser.openBand(clsid);
    note(QStringLiteral("band %1").arg(SUCCEEDED(hr) ? QStringLiteral("shown") : QStringLiteral("failed")));
    return hr;
  }
  HRESULT quit() override {
    note(QStringLiteral("quit"));
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    return S_OK;
  }

private:
  ol::test::EmulatedBrowser& browser;
};

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ol::vcl::ensureApplication();
  int rc = 0;
  {
    ol::test::EmulatedBrowser browser;
    HostApp hostApp(browser);
    ol::com::BrowserHostServer server(hostApp, app.arguments().mid(1));
    if (!server.isListening()) return 2;
    if (server.startedForAutomation() && !server.announced()) return 3;
    if (!server.startedForAutomation()) {
      std::printf("listening\n");
      std::fflush(stdout);
    }
    rc = app.exec();
    browser.closeBand();
  }
  CoFreeUnusedLibraries();
  return rc;
}
