// The add-on updater: the three steps a browser host asks for (check for an
// update, download and unpack it, install it), each run by a new object
// with its own progress window. So far the steps report that nothing was
// done; the update information, the download and the installation come with
// the updater itself.
#pragma once
#include <QString>
#include <memory>

class TStatusForm;

class TUpdater {
public:
  explicit TUpdater(bool withStatusWindow);
  ~TUpdater();
  TUpdater(const TUpdater&) = delete;
  TUpdater& operator=(const TUpdater&) = delete;

  // "downloadUpdate": on success the folder of the unpacked package goes to
  // `folderBuffer` and the new version to `versionBuffer`, each a host
  // buffer of kHostPathChars UTF-16 units (null: not available).
  bool downloadUpdate(char16_t* folderBuffer, char16_t* versionBuffer);
  // "installUpdate".
  bool installUpdate(const QString& destinationFolder, const QString& sourceFolder, const QString& newVersion,
                     const QString& oldVersion);
  // "isUpdateAvailable".
  bool isUpdateAvailable(const QString& currentVersion, bool silent);

  std::unique_ptr<TStatusForm> pStatusWindow;
};
