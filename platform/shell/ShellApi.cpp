#include "platform/shell/ShellApi.h"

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
