// The program object: the one program-wide object of the core, reached
// through _pProgram. It starts and stops everything in a fixed order, owns
// the program's long-lived windows (options, palette, progress window,
// hidden message window, editor window), is the target of every assertion
// and the application's exception handler, and offers the progress calls,
// the editor-window services, the browser integration and URL opening.
#pragma once
#include "app/uDLLMain.h"
#include "base/uProgramServices.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QObject;
class TBitmap;
class TEditForm;
class TMForm;
class TPngImage;
class TTimer;
class TMessageHandlerForm;
struct TMessage;

// Why one of many pages opened at once (a project's) could not be made,
// told to the open instead of in a box of its own.
struct TPageFailure {
  // The text the box would have shown; empty while every page was made.
  QString strText;
  // The warning about pictures kept in main memory was given once.
  bool bToldMainMemory = false;
};

class TProgram : public TProgramServices, public TRegisteredCursors {
public:
  // Does no work: the creator stores the object in _pProgram, then runs init.
  TProgram();
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // Start-up, once per object; shut-down, once, before the object goes.
  void init();
  void shutdown();

  // ---- diagnostics
  // The target of every assertion: hides the progress window and raises the
  // silent error "skip".
  [[noreturn]] void reportAssertion(const char* expression, int line, const char* unit);
  // The application's exception handler: hides the progress window; "skip"
  // and messages that begin with "Cannot focus" are dropped, anything else
  // shows in the "An exception occured" box.
  void onException(QObject* sender, const QString& message);

  // ---- progress window (each call that shows or changes it lets pending
  // events run 300 times)
  void showProgress(const QString& text, int maximum) override;
  void setProgress(const QString& text, int position);
  void stepProgress(int step) override;
  void hideProgress() override;

  // ---- editor-window services
  void showOptions() override;
  void showEditor();
  void closeEditor() override;
  bool isEditorInFront();
  void applySettings() override;
  QString getProductName() const { return QStringLiteral("Ordelune"); }
  void createDefaultStyles();
  // Asks before the program (in a host: the host's process) ends while the
  // editor holds pages, which would end with it; true when it may end. The
  // answer can be remembered under "cmbExitWithCaptures".
  bool confirmEndWithPages();

  // ---- capture
  // A capture a host hands on: the picture (a bitmap, or a PNG read through
  // readPng, or neither for a screen capture), the action already reduced
  // modulo 100, and the size to bring it to when both are above 0. The new
  // page gets the URL and title annotations the options ask for, then the
  // action runs (0 shows the editor; the others remove the page again).
  void acceptCapture(const QString& url, const QString& title, TReadPngFunc readPng, std::unique_ptr<TBitmap> bitmap,
                     int action, int width, int height);
  // "openFromClipboard": the clipboard's bitmap as a new page.
  void openClipboardImage();
  // Brings the editor forward and says that no more captures can be made.
  void reportLowMemory();
  // Whether the free physical memory is below what a new page needs.
  static bool isMemoryLow();
  // The common core of every capture: a new page from the picture (png is
  // only read; the page takes the bitmap) or, with neither, from the screen;
  // added to the editor window under `name` unless noAdd, when the caller
  // gets it alone. Null when no page could be made.
  // A page needs 20000 KB of free memory and a trial bitmap three times the
  // picture's (or the screen's) height. `importedFrom` is how the page's
  // messages about the PNG name where it comes from (TEditForm::strImportedFrom).
  // With `failure` (one of many pages opened at once) no box is shown for
  // a page that cannot be made: its text goes there, for the caller to say
  // once, and the warning about pictures kept in main memory comes once.
  // A page that joined the editor and then could not be shown is taken out
  // again before the exception goes on.
  TEditForm* captureToEditor(const QString& name, const TPngImage* png, std::unique_ptr<TBitmap> bitmap,
                             const QString& url, const QString& title, bool noAdd,
                             const QString& importedFrom = QString(), TPageFailure* failure = nullptr);
  // Adds the page to the editor window and makes it current; unless noShow,
  // brings the editor window up.
  void addCaptureToEditor(TEditForm* page, const QString& name, bool noShow);
  // ---- opening files (uProgramOpen.cpp); quiet: no progress window
  // A compound file as a project (never as a picture), anything else as a
  // picture; whether a page was added.
  bool openFile(const QString& path, bool quiet) override;
  // A file is being opened (openFile has not returned yet).
  bool isOpening() const { return nOpening > 0; }
  // Whether at least one page stream became a page.
  bool openProject(const QString& path, bool quiet);
  // Whether the picture became a page; a PNG the program wrote keeps its annotations.
  bool openPicture(const QString& path, bool quiet);
  // The page of a picture file, as openPicture makes it: added to the
  // editor window, or (add false) left to the caller; null when none could
  // be made (after its messages). Throws EInvalidGraphic for a damaged PNG.
  TEditForm* pageOfPicture(const QString& path, bool add);
  // The file loaded as PNG when the program wrote it, else null. Throws
  // EInvalidGraphic for a damaged PNG.
  std::unique_ptr<TPngImage> loadNativePNG(const QString& path);
  // The file loaded as PNG, chunks and all; null when it is no regular file
  // that can be opened. Throws EInvalidGraphic for a damaged PNG.
  std::unique_ptr<TPngImage> loadPNG(const QString& path);
  // The compressed text chunks say "CREATOR" = "ORDELUNE" and "VERSION" = "1.8".
  static bool isNativePNG(const TPngImage& png);
  // "enableResumeMenu" with "enable" or "disable".
  void updateResumeMenu(bool enable) override;
  void setRegionShape(int shape) override;
  // The default name of a new capture from the naming template.
  QString expandFileNameTemplate(const QString& url, const QString& title) override;

  // ---- browser integration, versions, links
  void offerIEIntegration();
  void integrateIntoIE(const QString& argument);
  void showIEToolbar();
  void setAddonVersion(const QString& version);
  void openURL(const QString& url) override;
  void showHelp() override;

  // ---- update check and server directives
  void checkForUpdates(bool manual) override;
  bool onDownloaderMessage(TMessage& message);
  void onUpdateInfo(const QString& text);
  // The update check's download failed: told when the user asked for it.
  void onUpdateCheckFailed();
  QString getVersionString() const;
  void processInfo(const QString& text);
  void handleServerDirective(const QString& name, const QString& body);

  // ---- members other units read
  TMForm* pMainToolbar = nullptr;
  bool bManualUpdateCheck = false;
  TMessageHandlerForm* pMessageHandler = nullptr; // owned
  bool bCaptureTopWindow = false;

  bool bSilentCapture = false;
  // The cursor numbers are the inherited crPlus ... crBrush25.
  const TRegisteredCursors& registeredCursors() const override { return *this; }
  QString strVersion;
  QString strAddonVersion;

  // How long after a capture its counted-on file number is stored.
  static constexpr int kOptionsSaveDelayMs = 300;
  // Whether a page for the next screen capture is built and waiting.
  bool hasSparePage() const { return pSparePage != nullptr; }

private:
  // A page built while the program idles, for the next screen capture:
  // building one takes milliseconds that the capture would otherwise wait
  // for. Dropped when the options change (the page reads some at birth).
  void scheduleSparePage(int delayMs);
  void makeSparePage();
  std::unique_ptr<TEditForm> takeSparePage();
  // A page that could not be shown leaves the editor (or, not in it, goes).
  void dropFailedPage(TEditForm* page);

  bool bStarted = false;
  int nOpening = 0;
  bool bShutDown = false;
  std::unique_ptr<TEditForm> pSparePage;
  TTimer* tmrSparePage = nullptr;
  // Stores the options a little after a capture counted its number on.
  TTimer* tmrSaveOptions = nullptr;
  // In a host: holds the host's quit while the editor holds pages, until
  // the user agrees.
  std::unique_ptr<QObject> pQuitGuard;
};

OLX_EXPORT TProgram* _pProgram;

// Shows the editor window without making it modal and brings it to the
// front, restoring it when minimised.
void bringEditorToFront();
