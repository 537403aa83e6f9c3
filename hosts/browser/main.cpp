// A browser for the add-in on this platform: a window with the registered
// toolbar bands above tabbed web pages on Qt WebEngine. Its file name
// contains "iexplore", by which the core knows it runs inside a browser.
//
// Usage: ol-iexplore [--report-loads] [--script] [URL]
//   --report-loads  prints "loaded <0|1> <url>" after each page load
//   --script        reads commands from standard input, one a line:
//                   "click" presses the first band's button, "load <url>"
//                   opens a page in the current tab, "shot <file>" saves a
//                   picture of the window, "quit" ends
// Started by a caller for automation it gets "-Embedding <address>".
#include "hosts/browser/BrowserWindow.h"
#include "platform/com/BrowserHost.h"
#include "platform/vcl/Application.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// The engine's settings must be made before the application object.
void prepareEngine() {
  BrowserWindow::prepareEngine();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void runCommand(BrowserWindow& window, const QByteArray& line) {
  if (line.startsWith("load ")) {
    window.navigate(QString::fromUtf8(line.mid(5)), false);
    return;
  }
  if (line.startsWith("shot ")) {
    window.screenshot().save(QString::fromUtf8(line.mid(5)));
    std::printf("shot\n");
    std::fflush(stdout);
    return;
  }
  if (line == "quit") {
    QCoreApplication::quit();
    return;
  }
  if (line == "click") {
    window.pressBandButton();
    std::printf("clicked\n");
    std::fflush(stdout);
  }
}

} // namespace

int main(int argc, char** argv) {
  prepareEngine();
  QApplication app(argc, argv);
  ol::vcl::ensureApplication();
  QStringList arguments = app.arguments().mid(1);
  const bool reportLoads = arguments.removeAll(QStringLiteral("--report-loads")) > 0;
  const bool script = arguments.removeAll(QStringLiteral("--script")) > 0;
  int rc = 0;
  {
    BrowserWindow window(reportLoads);
    ol::com::BrowserHostServer server(window, arguments);
    const qsizetype embedding = arguments.indexOf(QStringLiteral("-Embedding"));
    if (embedding >= 0) arguments.remove(embedding, std::min<qsizetype>(2, arguments.size() - embedding));
    window.resize(1100, 800);
    window.show();
    window.loadRegisteredBands();
    window.navigate(arguments.value(0, QStringLiteral("about:blank")), true);

    std::unique_ptr<QSocketNotifier> input;
    if (script) {
      input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
      QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
          input->setEnabled(false);
          return;
        }
        static QByteArray pending;
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
          const QByteArray line = pending.left(end).trimmed();
          pending.remove(0, end + 1);
          runCommand(window, line);
        }
      });
    }
    rc = app.exec();
  }
  CoFreeUnusedLibraries();
  return rc;
}
