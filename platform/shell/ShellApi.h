// The shell's "open" verb: a web address goes to the desktop's browser and a
// local file to the program the desktop associates with it. Nothing is ever
// run through a command line here; programs start through the process seam.
// A test installs an opener that records what would be opened.
#pragma once
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

class QWidget;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;

// ShellExecute results at or below 32 are errors.
constexpr intptr_t SE_ERR_FNF = 2;
constexpr intptr_t SE_ERR_NOASSOC = 31;

namespace ol::shell {

class UrlOpener {
public:
  virtual ~UrlOpener() = default;
  // Hands the address to the desktop (QDesktopServices in the program).
  virtual bool openUrl(const QUrl& url) = 0;
};

UrlOpener& urlOpener();
// Installs `replacement` (not owned); null restores the desktop's opener.
void installUrlOpener(UrlOpener* replacement);

// Whether a web address may be opened: http, https and ftp only.
bool isOpenableWebAddress(const QUrl& url);

// Hands a web address (http, https, ftp) or a mailto: address to the
// desktop, as the "open" verb does, and tells when that failed: `failed`
// runs once, at once or later on the user-interface thread, when the
// address is none of those or nothing opened it. The desktop's opener
// (xdg-open, through the process seam) tells that only by how it ends,
// which on a busy desktop may take seconds: the caller is not held
// meanwhile. An installed opener answers at once.
void openAddress(const QUrl& url, std::function<void()> failed);

} // namespace ol::shell

// Opens `file` (a web address or a local path) with the verb "open" (or no
// verb). Parameters and folder are not used by either kind. Returns 42 when
// it was handed on; SE_ERR_FNF for a missing local file, SE_ERR_NOASSOC for
// any other address or verb, or when the desktop refused it.
intptr_t ShellExecute(QWidget* owner, const QString& verb, const QString& file, const QString& parameters,
                      const QString& directory, int showCommand);
