// The add-on updater: the three steps a browser host asks for (check for an
// update, download and unpack it, install it), each run by a new object
// with its own progress window, and the download into memory that the
// standalone update check runs on its worker thread.
//
// Everything comes from the maker's update server (a setting) over HTTPS
// with the certificate checked. A package is unpacked only after its
// Ed25519 signature (a file beside it, ".sig") checks against the
// program's public key (a setting); version texts from the server are
// taken only as digits and dots; sizes are capped.
#pragma once
#include "platform/wininet/WinInet.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

class QWidget;
class TStatusForm;

// The largest update information or package the updater takes.
constexpr uint64_t kMaxDownloadBytes = 64ull * 1024 * 1024;
// The most the library files of one package may unpack to, together (the
// libraries it carries are a few ten megabytes, debugging data included).
constexpr uint64_t kMaxUnpackedBytes = 256ull * 1024 * 1024;

// Step results of fetchPackage.
enum TFetchResult : int {
  frSuccess = 1,
  frNoInfo = 2,
  frNoPackage = 3,
  frNoPackageFile = 4,
  frUnpackFailed = 7,
};

// The public key that signs update packages (base64 of its 32 bytes): a
// setting with a built-in default. The update server is makerSite().
QString updatePublicKey();
// Whether a server's version text may be used: 1 to 20 digits and dots.
bool isAcceptableVersion(const QString& version);
// Whether the detached signature of `data` checks against the base64 key.
bool verifyPackageSignature(const QByteArray& data, const QByteArray& signature, const QString& publicKey);

class TUpdater {
public:
  // `site`: the update server to use; null reads the setting (only on the
  // user-interface thread).
  explicit TUpdater(bool withStatusWindow, const QString& site = QString());
  ~TUpdater();
  TUpdater(const TUpdater&) = delete;
  TUpdater& operator=(const TUpdater&) = delete;

  void showStatus(const QString& text, int maximum);
  void setStatus(const QString& text, int position);
  void hideStatus();
  // Shows the status window's Cancel, for the steps that download.
  void offerCancel();

  // A new private folder for one download (0700); empty when none can be made.
  QString getTempFolder();
  // HEAD "/" on the update server: 0 for 200, the status otherwise, -100 when
  // the server cannot be asked; after a proxy's 407, what the credentials
  // dialog answered (12032: try again).
  int32_t probeConnection(QWidget* parent);
  // The body of `url` in a buffer from malloc of count + 1 bytes ending in a
  // zero byte (the caller frees it); false when it cannot be had whole.
  bool download(HINTERNET handle, const QString& url, bool skipProbe, bool showProgress, uint32_t& count,
                char*& buffer);
  // Unpacks the package's library files flat into target. Every one must
  // come out whole, as large as the archive says and with its checksum, and
  // together within kMaxUnpackedBytes; otherwise (or with fewer than three)
  // the result is false and none of them is left behind.
  bool extractPackage(const QString& archive, const QString& target, const QString& password);
  bool getUpdateInfo(QString& version, QString& packageUrl);
  // Buffers: the host's, kHostPathChars UTF-16 units each (null: none).
  int fetchPackage(char16_t* folderBuffer, char16_t* versionBuffer);
  bool downloadUpdate(char16_t* folderBuffer, char16_t* versionBuffer);
  QStringList collectInstallFiles(const QString& folder);
  bool installUpdate(const QString& destinationFolder, const QString& sourceFolder, const QString& newVersion,
                     const QString& oldVersion);
  bool isUpdateAvailable(const QString& currentVersion, bool silent);

  // Closes the session a download has open (from any thread), which makes
  // the download fail at once, and every later one of this updater.
  void cancel();

  std::unique_ptr<TStatusForm> pStatusWindow;
  QString strSite;

private:
  bool downloadFrom(HINTERNET session, const QString& url, bool showProgress, int redirects, uint32_t& count,
                    char*& buffer);
  std::atomic<HINTERNET> hActiveSession{nullptr};
  std::atomic<bool> bCancelled{false};
};
