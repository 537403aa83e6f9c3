// The output dispatcher: one object per output action on the editor
// window's captures (clipboard, e-mail, save, external program, project
// file, save as, print). It is a form only so that it can own the dialogs
// and the two arrow pictures the output needs; it is never shown.
//
// Definitions by concern: uSaver.cpp (the object, the mode switch, printing,
// the pages it works on), uSaverImages.cpp (page images and joining),
// uSaverFiles.cpp (staging folders, file names, saving, zip archive),
// uSaverProject.cpp (the project file), uSaverMail.cpp (mail and the external
// program). The dialogs of the output dialogs
// unit are reached through uSaverDialogs.h.
#pragma once
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IStorage;
class QFile;
class TBitmap;
class TEditForm;
class TMemoryStream;

// One byte, as stored and passed on.
using TOutputMode = uint8_t;
constexpr TOutputMode omClipboard = 0;
constexpr TOutputMode omEMail = 1;
constexpr TOutputMode omSave = 2;
constexpr TOutputMode omExternalEditor = 3;
constexpr TOutputMode omProject = 4;
constexpr TOutputMode omSaveAs = 5;
constexpr TOutputMode omPrint = 6;

class TSaver : public TForm {
  Q_OBJECT
public:
  // Stores the mode, then creates the save dialog for every mode but the
  // project file (FormCreate).
  TSaver(QWidget* owner, TOutputMode mode);
  // Deletes the save dialog, which stores its settings when it was closed with OK.
  ~TSaver() override;

  // Image types, the save dialog's cmbImageType index.
  static constexpr int itPNG = 0;
  static constexpr int itJPEG = 1;
  static constexpr int itGIF = 2;
  static constexpr int itBMP = 3;

  // Runs the mode's body once; false for a mode outside 0 to 6.
  bool execute();
  TOutputMode getMode() const { return nMode; }

  // ---- printing (uSaver.cpp)
  bool printPages();

  // ---- page images and joining (uSaverImages.cpp)
  // The images of the selected pages written into the staging folder (a
  // path ending with "/"): the written files, or the archive alone when
  // zipping; none for the clipboard, where the joined image goes.
  bool createImages(const QString& folder, QStringList& files);
  // The selected pages joined into one bitmap; null after a failure (reported).
  std::unique_ptr<TBitmap> concatenateImages();
  // ".png", ".jpg", ".gif" or ".bmp" for the save dialog's image type.
  QString getImageExtension() const;

  // ---- files, saving and the zip archive (uSaverFiles.cpp)
  bool saveImages();
  // Writes the whole stream to path + extension (the name part cut to fit,
  // and numbered when this run staged a file of that name already); the
  // file's full name, or "" after a failure (reported).
  QString writeImageFile(TMemoryStream& stream, const QString& path, const QString& extension);
  // Adds the file to the archive, creating it afresh when `first`; whether
  // the entry was added (failures are reported).
  bool addToArchive(const QString& archivePath, const QString& filePath, bool first, const QString& entryName);
  // The picture save dialog for one file: on true dlgSavePicture's FileName
  // is the file to write and cmbImageType its type.
  bool askFileName(const QString& folder, const QString& name, bool askQuality);
  // The image type a file name's extension names ("jpeg" too, any case),
  // -1 for none.
  static int pictureTypeOfName(const QString& fileName);
  // ".png", ".jpg", ".gif" or ".bmp" for an image type (".bmp" for any
  // other value).
  static QString pictureExtension(int type);
  // A page named after a file: its name without the folder and, when it is
  // a picture type's, the extension.
  static QString pageNameOfFile(const QString& path);
  // Asks the save-as name; the page and the save dialog take it only once
  // the file is written (finishSaveAs).
  bool prepareSaveAs();
  // After the copy to the save-as name: the page is named after the file and
  // the save dialog stores its folder as the most recent one.
  void finishSaveAs(const QString& target);
  // A staged file made again in the image type now chosen (the page, or
  // the joined picture for page -1), beside the first; its name, or ""
  // after a failure (reported).
  QString restageFile(const QString& staged, int page);
  // The staging folder of the mode, with a trailing "/".
  QString getStagingFolder() const;

  // ---- the project file (uSaverProject.cpp)
  bool saveProject();
  bool writeNames(IStorage* storage, const QStringList& names);

  // ---- the programs the images are handed to (uSaverMail.cpp)
  // Opens the folder of the file in the desktop's file manager with the
  // file selected; tells the user when no file manager showed it, which
  // may be known only seconds later (the window is not held meanwhile).
  // The file manager's helper is one of this run's hand-overs.
  void openFolderWithFile(const QString& file);
  bool mailImages();
  // One new message of the desktop's mail program with the files attached;
  // false when the mail helper could not start. Whether a mail program took
  // the message is known only when the helper ends: a failure is told then.
  bool sendMail(const QStringList* pFileList);
  bool openInExternalEditor();
  // The mail helper, the external program and the file manager's helper
  // answer only when they end, seconds later on a busy desktop, while the
  // editor goes on. `then` runs
  // once every program this run handed its images to has ended well within
  // kHandOverAnswerMs of the first start: at once (late = false) when the
  // run handed nothing over, else from the last one's end (late = true).
  // It never runs when one failed (that failure is told) or when one is
  // still running by then: a mail program or viewer that the helper started
  // itself stays as long as the user works in it, and a question about this
  // output would come out of the blue when it ends. The answers may come
  // after this object is gone.
  void whenHandedOver(std::function<void(bool late)> then);
  static constexpr int kHandOverAnswerMs = 15000;

  // ---- components
  TSaveDialog dlgSaveProjectAs;
  // 30 x 16, a black arrow pointing right on white (white is transparent).
  QImage imgNextHoriz;
  // 16 x 30, pointing down.
  QImage imgNextVert;
  TSaveDialog dlgSavePicture;
  // The save dialog of the mode; null for the project file.
  std::unique_ptr<TForm> pSaveWizard;

  // ---- the pages the output works on
  // Indexes (in list order) of the pages whose capture-list items are selected.
  std::vector<int> selectedPages() const;
  static TEditForm* pageAt(int index);
  static int pageCount();
  static QString captureName(int index);
  // The page's position in the list; -1 when it has none.
  static int indexOfPage(const TEditForm* page);
  // Gives the capture a new name (cleaned and made unique by the editor
  // window); an empty name changes nothing.
  static void renamePage(int index, const QString& name);

  // ---- the save dialog's settings, by control name (absent controls read
  // as unchecked, index 0 and empty text)
  QWidget* wizardControl(const char* name) const;
  bool wizardChecked(const char* name) const;
  bool wizardEnabled(const char* name) const;
  // Checked and enabled: a box greyed, or hidden by the dialog's simple
  // layout, is no choice of the user's.
  bool wizardChosen(const char* name) const;
  int wizardIndex(const char* name) const;
  QString wizardText(const char* name) const;
  void setWizardChecked(const char* name, bool checked);
  void setWizardText(const char* name, const QString& text);
  void setWizardIndex(const char* name, int index);
  void setWizardPosition(const char* name, int position);

private:
  // The save dialog's number texts: a whole number, or `def` when the text is none.
  int wizardNumber(const char* name, int def) const;
  // The page encoded by the chosen format into the stream.
  void encodePage(TEditForm* page, TMemoryStream& stream);
  // The joined bitmap encoded by the chosen format into the stream.
  void encodeJoined(std::unique_ptr<TBitmap> bitmap, TMemoryStream& stream);

  struct THandOver;
  // The answers of the programs started by this run (shared with their end
  // callbacks); made with the first of them.
  std::shared_ptr<THandOver> handOver();

  const TOutputMode nMode;
  std::shared_ptr<THandOver> pHandOver;
  // The names of the files staged by this run (case-folded), so that no
  // two pages go to one file.
  QSet<QString> vStagedNames;
  // The page each file that createImages gave back shows, in the same order
  // (-1: the joined picture); empty for an archive.
  std::vector<int> vStagedPages;
  // Save as: the page to be named, and the zip and join boxes as they were
  // before this run unchecked them (they are stored as they were).
  int nSaveAsPage = -1;
  bool bPackBeforeSaveAs = false;
  bool bJoinBeforeSaveAs = false;
};

namespace ol::output {

// A name from outside (a capture name, a page title, a name read from a
// file) made a plain file name: no "/" or "\\" (each becomes "_"), no NUL,
// and never "." or "..".
QString plainFileName(const QString& name);
// The text after the last "/" or "\\".
QString lastPathComponent(const QString& path);
// folder + name + extension, the name cut so that name and extension have
// at most 250 characters and at most 255 bytes of UTF-8 (the longest name
// a Linux file system takes), never inside a character.
QString stagedFileName(const QString& folder, const QString& name, const QString& extension);
// stagedFileName made unique among the names `given` so far in one run
// (compared without case, so no two meet on a case-blind disk or in an
// archive unpacked there): "A_B.png", then "A_B_1.png", "A_B_2.png", ...; the
// number is kept when the name is cut. The name returned joins `given`.
QString uniqueStagedFileName(const QString& folder, const QString& name, const QString& extension,
                             QSet<QString>& given);
// Writes `target` through a temporary file beside it, put in its place in
// one step once `write` has filled it; false when any step failed (the
// target is then left as it was). A replaced file keeps its permissions.
bool replaceFile(const QString& target, const std::function<bool(QFile&)>& write);
// Copies the file over `target` as replaceFile does.
bool copyFileReplacing(const QString& source, const QString& target);

} // namespace ol::output
