#include "platform/shell/ShellApi.h"

#include "platform/shell/Process.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace ol::shell {
namespace {

class DesktopOpener final : public UrlOpener {
public:
  bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

DesktopOpener gDesktop;
UrlOpener* gInstalled = nullptr;

} // namespace

UrlOpener& urlOpener() { return gInstalled ? *gInstalled : gDesktop; }
void installUrlOpener(UrlOpener* replacement) { gInstalled = replacement; }

bool isOpenableWebAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

void openAddress(const QUrl& url, std::function<void()> failed) {
  const auto fail = [&failed] {
    if (failed) failed();
  };
  const bool mail = url.isValid() && url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
  if (!mail && !isOpenableWebAddress(url)) return fail();
  if (gInstalled) {
    if (!gInstalled->openUrl(url)) fail();
    return;
  }
  ProcessRequest open;
  open.program = QStringLiteral("xdg-open");
  open.arguments = {QString::fromLatin1(url.toEncoded())};
  open.hidden = true;
  open.onEnd = [failed](const ProcessResult& result) {
    if (!endedWell(result) && failed) failed();
  };
  if (startProcess(open).started) return;
  // No xdg-open: the toolkit's own way, which says only whether it started.
  if (!QDesktopServices::openUrl(url)) fail();
}

} // namespace ol::shell

intptr_t ShellExecute(QWidget*, const QString& verb, const QString& file, const QString&, const QString&, int) {
  if (!verb.isEmpty() && verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0) return SE_ERR_NOASSOC;
  const QString target = file.trimmed();
  if (target.isEmpty()) return SE_ERR_FNF;
  // A local path first: an absolute path also parses as a URL without a scheme.
  if (target.startsWith(QLatin1Char('/'))) {
    const QFileInfo info(target);
    if (!info.exists()) return SE_ERR_FNF;
    return ol::shell::urlOpener().openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? 42 : SE_ERR_NOASSOC;
  }
  const QUrl url(target, QUrl::StrictMode);
  if (!ol::shell::isOpenableWebAddress(url)) return SE_ERR_NOASSOC;
  return ol::shell::urlOpener().openUrl(url) ? 42 : SE_ERR_NOASSOC;
}
