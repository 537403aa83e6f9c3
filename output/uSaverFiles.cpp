// Staging folders, the naming of staged files, writing and copying them,
// the zip archive, and the clipboard, save and save-as modes.
#include "output/uSaver.h"

#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "base/uProgramServices.h"
#include "base/uPromptDialog.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uSaverDialogs.h"
#include "platform/shell/ShellFolders.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SysTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <zip.h>

namespace ol::output {

QString plainFileName(const QString& name) { return ol::text::makePlainFileName(name); }

QString lastPathComponent(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(cut + 1);
}

QString stagedFileName(const QString& folder, const QString& name, const QString& extension) {
  return folder + ol::text::fitFileName(name, extension);
}

bool replaceFile(const QString& target, const std::function<bool(QFile&)>& write) {
  const QFileInfo destination(target);
  // A short name beside the target, not the target's own name with a
  // suffix: that would pass the file system's limit on a name for the
  // longest names a capture may have.
  QFile temporary;
  for (int attempt = 0; attempt < 16 && !temporary.isOpen(); ++attempt) {
    const quint32 tag = QRandomGenerator::global()->generate();
    temporary.setFileName(destination.absolutePath() + QStringLiteral("/.ol-%1.tmp").arg(tag, 8, 16, QLatin1Char('0')));
    // A new file only, never one that happens to have that name.
    temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  if (!temporary.isOpen()) return false;
  bool ok = write(temporary) && temporary.flush() && ::fsync(temporary.handle()) == 0;
  temporary.close();
  // A file that is replaced keeps its permissions.
  if (ok && destination.exists()) ok = temporary.setPermissions(destination.permissions());
  ok = ok && ::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) == 0;
  if (!ok) temporary.remove();
  return ok;
}

bool copyFileReplacing(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  return replaceFile(target, [&in](QFile& out) {
    while (!in.atEnd()) {
      const QByteArray buffer = in.read(1 << 20);
      if (buffer.isEmpty() && in.error() != QFileDevice::NoError) return false;
      if (out.write(buffer) != buffer.size()) return false;
    }
    return true;
  });
}

QString uniqueStagedFileName(const QString& folder, const QString& name, const QString& extension,
                             QSet<QString>& given) {
  return folder + ol::text::fitUniqueFileName(name, extension, given);
}

} // namespace ol::output

namespace {

// General-purpose flag bit 11: the entry's name is UTF-8.
constexpr uLong kZipUtf8Names = 1u << 11;
// "Version made by" (APPNOTE.TXT 4.4.2): a Unix host, zip 2.0. Readers
// convert the names of entries made on a DOS or NTFS host from the OEM code
// page, whatever bit 11 says; on a Unix host the external attributes carry
// the file's mode in their upper half (without it an extracted file gets
// mode 000), the DOS archive bit staying in the lowest byte.
constexpr uLong kZipMadeOnUnix = (3u << 8) | 20u;
constexpr uLong kZipArchiveFileAttributes = (0100644u << 16) | 0x20u;

void errorBox(const QString& text, unsigned icon) {
  MessageBox(nullptr, text, QStringLiteral("Error"), MB_OK | icon | MB_TOPMOST);
}

QString folderOf(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return cut < 0 ? QString() : path.left(cut + 1);
}

} // namespace

QString TSaver::getStagingFolder() const {
  const QString product = isStandalone() ? QStringLiteral("Ordelune") : QStringLiteral("Vornikap");
  switch (nMode) {
  case omEMail:
    return getProductFolder(CSIDL_APPDATA, product + QStringLiteral("/mail"));
  case omExternalEditor: {
    QString folder = TRegistryOptions::getControlText(
        TRegistryOptions::findControl(QStringLiteral("edtWorkingFolderPath"), liveOptionsForm()));
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
  }
  default:
    return getProductFolder(CSIDL_APPDATA, product + QStringLiteral("/publish"));
  }
}

QString TSaver::writeImageFile(TMemoryStream& stream, const QString& path, const QString& extension) {
  const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
  const QString name = ol::output::uniqueStagedFileName(path.left(cut + 1), path.mid(cut + 1), extension, vStagedNames);
  const QByteArray& bytes = stream.data();
  if (!ol::output::replaceFile(name, [&bytes](QFile& file) { return file.write(bytes) == bytes.size(); })) {
    errorBox(QStringLiteral("Cannot create file: %1 for writing").arg(name), MB_ICONINFORMATION);
    return QString();
  }
  return name;
}

bool TSaver::addToArchive(const QString& archivePath, const QString& filePath, bool first,
                          const QString& entryName) {
  const QDateTime now = Now();
  QFile file(filePath);
  QByteArray data;
  bool read = file.open(QIODevice::ReadOnly);
  if (read) {
    data = file.readAll();
    read = file.error() == QFileDevice::NoError;
  }
  if (!read) {
    errorBox(QStringLiteral("Cannot create file: %1 for reading.").arg(filePath), MB_ICONINFORMATION);
    return false;
  }
  const QByteArray archiveName = QFile::encodeName(archivePath);
  zipFile zf = zipOpen64(archiveName.constData(), first ? APPEND_STATUS_CREATE : APPEND_STATUS_ADDINZIP);
  if (!zf) {
    errorBox(QStringLiteral("Cannot create file: %1 for writing").arg(archivePath), MB_ICONINFORMATION);
    return false;
  }
  zip_fileinfo info{};
  info.tmz_date.tm_sec = static_cast<uInt>(now.time().second());
  info.tmz_date.tm_min = static_cast<uInt>(now.time().minute());
  info.tmz_date.tm_hour = static_cast<uInt>(now.time().hour());
  info.tmz_date.tm_mday = static_cast<uInt>(now.date().day());
  info.tmz_date.tm_mon = static_cast<uInt>(now.date().month() - 1);
  info.tmz_date.tm_year = static_cast<uInt>(now.date().year());
  info.dosDate = 0;
  info.internal_fa = 0x20;
  info.external_fa = kZipArchiveFileAttributes;
  const QByteArray entry = ol::text::encodeAnsi(entryName);
  const QByteArray comment = QStringLiteral("Created in Ordelune.\n%1").arg(makerSite()).toUtf8();
  // The zip format's names are CP437 unless the entry's general-purpose
  // flag bit 11 says UTF-8 (APPNOTE.TXT 4.4.4 and appendix D); ours are
  // UTF-8, so every name beyond ASCII carries the flag.
  const bool ascii =
      std::all_of(entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const uLong flags = ascii ? 0 : kZipUtf8Names;
  bool ok = zipOpenNewFileInZip4_64(zf, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kZipMadeOnUnix, flags,
                                    0) == ZIP_OK;
  if (ok) {
    ok = zipWriteInFileInZip(zf, data.constData(), static_cast<unsigned>(data.size())) == ZIP_OK;
    ok = zipCloseFileInZip(zf) == ZIP_OK && ok;
  }
  ok = zipClose(zf, comment.constData()) == ZIP_OK && ok;
  if (!ok) errorBox(QStringLiteral("Cannot create file: %1 for writing").arg(archivePath), MB_ICONINFORMATION);
  return ok;
}

bool TSaver::askFileName(const QString& folder, const QString& name, bool askQuality) {
  dlgSavePicture.InitialDir = folder;
  dlgSavePicture.FileName = name;
  dlgSavePicture.FilterIndex = wizardIndex("cmbImageType") + 1;
  if (!dlgSavePicture.Execute(this)) return false;
  QDir::setCurrent(QCoreApplication::applicationDirPath());

  // The file named is the file written: a picture type's extension typed
  // with the name picks the type, whatever entry of the filter is chosen;
  // a name without one takes the filter's type and its extension.
  QString chosen = dlgSavePicture.FileName;
  int type = pictureTypeOfName(chosen);
  if (type < 0) {
    switch (dlgSavePicture.FilterIndex) {
    case 2:
      type = itJPEG;
      break;
    case 3:
      type = itGIF;
      break;
    case 4:
      type = itBMP;
      break;
    default:
      type = itPNG;
      break;
    }
    chosen += pictureExtension(type);
  }
  if (type == itJPEG && askQuality) {
    int quality = wizardNumber("edtCompressionQ", 100);
    if (!ol::output::saverDialogs().askJPEGQuality(this, quality)) return false;
    setWizardPosition("tbCompressionQ", quality);
    setWizardText("edtCompressionQ", QString::number(quality));
  }
  setWizardIndex("cmbImageType", type);
  dlgSavePicture.FileName = chosen;
  return true;
}

int TSaver::pictureTypeOfName(const QString& fileName) {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("png")) return itPNG;
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return itJPEG;
  if (suffix == QLatin1String("gif")) return itGIF;
  if (suffix == QLatin1String("bmp")) return itBMP;
  return -1;
}

QString TSaver::pictureExtension(int type) {
  switch (type) {
  case itPNG:
    return QStringLiteral(".png");
  case itJPEG:
    return QStringLiteral(".jpg");
  case itGIF:
    return QStringLiteral(".gif");
  default:
    return QStringLiteral(".bmp");
  }
}

QString TSaver::pageNameOfFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  if (pictureTypeOfName(name) < 0) return name;
  return name.left(name.size() - QFileInfo(name).suffix().size() - 1);
}

bool TSaver::prepareSaveAs() {
  TEditForm* current = _pMainEditor ? _pMainEditor->getCurrentEditForm() : nullptr;
  nSaveAsPage = indexOfPage(current);
  if (!askFileName(wizardText("cmbFolderPath"), captureName(nSaveAsPage), true)) return false;
  // Stores nothing when it goes: the folder is stored once the file is written.
  if (pSaveWizard) pSaveWizard->SetModalResult(mrAbort);
  bPackBeforeSaveAs = wizardChecked("chkPack");
  bJoinBeforeSaveAs = wizardChecked("chkConcatImages");
  setWizardChecked("chkPack", false);
  setWizardChecked("chkConcatImages", false);
  return true;
}

void TSaver::finishSaveAs(const QString& target) {
  setWizardText("cmbFolderPath", folderOf(target));
  const QString name = QFileInfo(target).fileName();
  if (nSaveAsPage >= 0) renamePage(nSaveAsPage, pageNameOfFile(name));
  setWizardChecked("chkPack", bPackBeforeSaveAs);
  setWizardChecked("chkConcatImages", bJoinBeforeSaveAs);
  if (pSaveWizard) ol::output::saverDialogs().saveRecentFolders(pSaveWizard.get());
}

bool TSaver::saveImages() {
  const QString staging = getStagingFolder();
  const QString folder = createFolderPath(staging);
  if (folder.isEmpty()) {
    errorBox(QStringLiteral("[2] Failed to get access to folder \"%1\"").arg(staging), MB_ICONERROR);
    return false;
  }
  cleanupFolder(folder, 5);

  QStringList files;
  if (!createImages(folder, files)) return false;
  if (nMode == omClipboard) return true;
  if (files.isEmpty()) return false;

  const bool pack = wizardChosen("chkPack");
  // Save as makes the folder of the chosen file.
  const QString asked = nMode == omSaveAs ? folderOf(dlgSavePicture.FileName)
                        : pack            ? folderOf(wizardText("edtZIPName"))
                                          : wizardText("cmbFolderPath");
  const QString destination = createFolderPath(asked);
  if (destination.isEmpty()) {
    errorBox(QStringLiteral("[3] Failed to get access to folder \"%1\"").arg(asked), MB_ICONERROR);
    return false;
  }

  if (nMode == omSaveAs) {
    const QString target = dlgSavePicture.FileName;
    // Nobody is told a file was saved that was not, and only a written file
    // names the page and is remembered.
    if (!ol::output::copyFileReplacing(files.first(), target)) {
      errorBox(QStringLiteral("Cannot create file: %1 for writing").arg(target), MB_ICONINFORMATION);
      return false;
    }
    finishSaveAs(target);
    const int answer =
        showPromptDialog(QStringLiteral("Saved successfully"),
                         QStringLiteral("Would you like the target folder to be opened by default\r\nafter successful "
                                        "saving?"),
                         MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbOpenFolderAfterSaving"), poScreenCenter);
    if (answer == IDYES) openFolderWithFile(target);
    return true;
  }

  QString lastCopied;
  bool allCopied = true;
  const bool askEach = wizardChecked("radSaveIndividually") && !pack;
  const int stagedType = wizardIndex("cmbImageType");
  for (qsizetype i = 0; i < files.size(); ++i) {
    const int page = i < static_cast<qsizetype>(vStagedPages.size()) ? vStagedPages[static_cast<size_t>(i)] : -1;
    QString source = files[i];
    QString target;
    if (askEach) {
      // The quality is asked when the file becomes a JPEG here.
      if (!askFileName(wizardText("edtLastUsedFolder"), QFileInfo(source).fileName(), stagedType != itJPEG)) break;
      target = dlgSavePicture.FileName;
      // Another type picked: the file is made again in it, so that its
      // contents are what its name says.
      if (wizardIndex("cmbImageType") != stagedType) source = restageFile(source, page);
      if (source.isEmpty()) {
        allCopied = false;
        continue;
      }
    } else {
      target = destination + ol::output::plainFileName(QFileInfo(source).fileName());
    }
    if (!ol::output::copyFileReplacing(source, target)) {
      allCopied = false;
      errorBox(QStringLiteral("Cannot create file: %1 for writing").arg(target), MB_ICONINFORMATION);
      continue;
    }
    lastCopied = target;
    if (askEach) {
      // Only a written file names its page and is where the next one starts.
      setWizardText("edtLastUsedFolder", folderOf(target));
      if (!wizardChosen("chkConcatImages") && page >= 0) renamePage(page, pageNameOfFile(target));
    }
  }
  // A walk cancelled before its first file wrote nothing: there is no success to report.
  if (lastCopied.isEmpty()) return false;
  if (wizardChosen("chkOpenFolder")) openFolderWithFile(lastCopied);
  return allCopied;
}

QString TSaver::restageFile(const QString& staged, int page) {
  TMemoryStream stream;
  if (page >= 0) {
    TEditForm* pEditForm = pageAt(page);
    OL_ASSERT(pEditForm!=NULL, "uSaver");
    encodePage(pEditForm, stream);
  } else {
    std::unique_ptr<TBitmap> pResultBmp = concatenateImages();
    if (TProgramServices* program = ol::programServices()) program->hideProgress();
    if (!pResultBmp) return QString();
    encodeJoined(std::move(pResultBmp), stream);
  }
  // An encoder that failed has said why.
  if (stream.Size() == 0) return QString();
  const QString stem = staged.left(staged.size() - QFileInfo(staged).suffix().size() - 1);
  return writeImageFile(stream, stem, getImageExtension());
}
