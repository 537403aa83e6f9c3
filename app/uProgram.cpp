#include "app/uProgram.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uPageCost.h"
#include "annotation/uPalette.h"
#include "annotation/uStylePicker.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "app/uMainEditorOutput.h"
#include "app/uMainToolbar.h"
#include "app/uDownloaderThread.h"
#include "app/uMessageHandler.h"
#include "base/uMiscUtils.h"
#include "base/uPromptDialog.h"
#include "base/uResources.h"
#include "base/uSelfFreeingWindows.h"
#include "base/uStatusWnd.h"
#include "base/uVornikapOptions.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/com/BrowserAutomation.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/DecodingProgress.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Memory.h"
#include "platform/win32/SysTime.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"
#include "platform/x11/WindowSystem.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdlib>
#include <utility>

namespace {

// The cursors the program registers: identifier member, number, picture.
struct CursorEntry {
  int16_t TProgram::*member;
  int16_t number;
  const char* resource;
};

// In the order in which they are loaded and registered.
const CursorEntry kCursors[] = {
    {&TProgram::crPlus, 5, "PLUSCUR"},
    {&TProgram::crNumber, 6, "NUMCUR"},
    {&TProgram::crCircle, 7, "CIRCLECUR"},
    {&TProgram::crSelectColor, 8, "SELECTCOLORCUR"},
    {&TProgram::crBrush1, 10, "1XBRUSHCUR"},
    {&TProgram::crBrush3, 11, "3XBRUSHCUR"},
    {&TProgram::crBrush5, 12, "5XBRUSHCUR"},
    {&TProgram::crBrush9, 13, "9XBRUSHCUR"},
    {&TProgram::crBrush13, 14, "13XBRUSHCUR"},
    {&TProgram::crBrush19, 15, "19XBRUSHCUR"},
    {&TProgram::crBrush25, 16, "25XBRUSHCUR"},
    {&TProgram::crShapes, 17, "SHAPESCUR"},
    {&TProgram::crLines, 18, "LINESCUR"},
    {&TProgram::crCross, 19, "CROSSCUR"},
    {&TProgram::crCrossMinus, 20, "CROSSCUR_MINUS"},
    {&TProgram::crCrossPlus, 21, "CROSSCUR_PLUS"},
};

// Free physical memory a new page needs.
constexpr uint64_t kMinFreeMemoryKb = 20000;

// How long a screen capture waits for the windows under a closed menu to
// paint its place again: a program that takes longer shows the menu's
// pieces in the capture rather than hold it up longer.
constexpr int kUncoverWaitMs = 1000;

const QString kBandClsid = QStringLiteral("{3B7F21C4-5E90-4a6d-8C13-F04A92D6B7E5}");

// The option control of that name on the options form.
QWidget* option(const char* name) { return TRegistryOptions::findControl(QString::fromLatin1(name), _OptionsHolder); }

void pumpMessages() {
  for (int i = 0; i < 300; ++i)
    Application->ProcessMessages();
}

void restoreAndActivate(TForm* form) {
  if (!form || !form->isVisible()) return;
  if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
  // The toolkit's own request carries the time of the last event it read,
  // which a window manager that keeps the keyboard where the user works
  // may refuse (a hot key is read apart from it): the window system asks
  // as a pager does, with the time of the user's input, and gives the
  // window the keyboard.
  SetForegroundWindow(hwndOf(form));
  form->raise();
  form->activateWindow();
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) TProgram* _pProgram = nullptr;
}

namespace {
// The units below the program reach it through its services exactly while
// _pProgram points at it: a program being shut down is already gone for them.
[[maybe_unused]] const bool bServicesSourceSet =
    (ol::setProgramServicesSource([]() -> TProgramServices* { return _pProgram; }), true);
} // namespace

namespace {
// The update check's worker says that its download failed.
constexpr UINT kUpdateCheckFailedMessage = WM_USER + 3;

// Whether `window` counts, as Qt counts it, among the shown windows whose
// closing last quits the application: a primary window (no transient
// parent), not a tool tip, and for a widget's window one that quits on close.
bool keepsApplication(QWindow* window, QWidget* widget) {
  if (!window->isTopLevel() || window->type() == Qt::ToolTip || window->transientParent()) return false;
  if (widget) return widget->testAttribute(Qt::WA_QuitOnClose) && widget->isVisible();
  return window->isVisible();
}

// Whether closing `closing` quits the application: it is the last shown
// window that keeps it.
bool closingEndsApplication(QWidget* closing) {
  if (!QGuiApplication::quitOnLastWindowClosed() || !closing->isWindow()) return false;
  QWindow* own = closing->windowHandle();
  if (!own || !keepsApplication(own, closing)) return false;
  QHash<QWindow*, QWidget*> widgets;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (QWindow* handle = w->windowHandle()) widgets.insert(handle, w);
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window != own && keepsApplication(window, widgets.value(window))) return false;
  return true;
}

// In a host, the process ends when the host's application quits, as it does
// once its last window is closed: the pages the editor holds (hidden, as its
// close button leaves it) would end without a word. The close of the last
// window asks first, while the window is still there, so that "No" keeps
// it; any other quit waits for the answer in the same way. A refusal brings
// the editor forward with the pages that kept the host from ending.
class TQuitGuard final : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      auto* window = qobject_cast<QWidget*>(watched);
      // An agreed quit closes the windows that are left; the question's own
      // window closes as it answers.
      if (!window || bAsking || bQuitAgreed || !closingEndsApplication(window)) return false;
      if (!confirmEnd()) return refuse(event);
      // The quit this close brings is agreed to already.
      bCloseAgreed = true;
      pAgreedClose = window;
      return false;
    }
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
    // A quit that comes while the question is up (its own window closed
    // last) goes with the answer to the first.
    if (bAsking) {
      event->ignore();
      return true;
    }
    // The agreed window has gone (hidden, or freed on close); one still
    // shown was kept by its host after all, and this quit is another's.
    const bool closedAsAgreed =
        std::exchange(bCloseAgreed, false) && (pAgreedClose.isNull() || !pAgreedClose->isVisible());
    pAgreedClose = nullptr;
    if (!closedAsAgreed && !confirmEnd()) return refuse(event);
    // The application closes its windows as it quits; a quit that a window
    // refused leaves the next close to ask again.
    bQuitAgreed = true;
    QMetaObject::invokeMethod(
        this, [this] { bQuitAgreed = false; }, Qt::QueuedConnection);
    return false;
  }

private:
  bool confirmEnd() {
    bool agreed = true;
    const QScopedValueRollback asking(bAsking, true);
    ol::vcl::runGuarded([&agreed] { agreed = !_pProgram || _pProgram->confirmEndWithPages(); });
    return agreed;
  }
  static bool refuse(QEvent* event) {
    event->ignore();
    ol::vcl::runGuarded([] { bringEditorToFront(); });
    return true;
  }

  bool bAsking = false;
  bool bQuitAgreed = false;
  bool bCloseAgreed = false;
  QPointer<QWidget> pAgreedClose;
};
} // namespace

void bringEditorToFront() {
  if (!_pMainEditor) return;
  _pMainEditor->Show();
  restoreAndActivate(_pMainEditor);
}

TProgram::TProgram() = default;
TProgram::~TProgram() = default;

// ---------------------------------------------------------------- start-up and shut-down

void TProgram::init() {
  if (bStarted) return;
  bStarted = true;
  ol::vcl::ensureApplication();

  Application->OnException = [this](const QString& message) { onException(nullptr, message); };
  ol::setAssertionTarget([this](const char* e, int line, const char* unit) { reportAssertion(e, line, unit); });

  createWorkBitmap();

  bManualUpdateCheck = false;
  bCaptureTopWindow = false;
  bSilentCapture = false;
  _OptionsHolder = nullptr;
  _pMainEditor = nullptr;

  strVersion = getVersionString();

  if (isStandalone()) setHostCallback(standaloneHostCallback);

  _OptionsHolder = new TVornikapOptions(nullptr);
  setLiveOptionsForm(_OptionsHolder);
  // A file dialog with no folder of its own opens in the working folder as
  // the options name it at that moment.
  ol::ui::setFallbackDialogFolder([] {
    QWidget* folder = TRegistryOptions::findControl(QStringLiteral("edtWorkingFolderPath"), liveOptionsForm());
    return folder ? TRegistryOptions::getControlText(folder) : QString();
  });

  for (const CursorEntry& c : kCursors)
    this->*(c.member) = c.number;
  for (const CursorEntry& c : kCursors)
    if (const auto cursor = loadCursorResource(QString::fromLatin1(c.resource))) Screen->SetCursors(c.number, *cursor);

  RegisterChunk<TChunkqKIn>();
  RegisterChunk<TChunkqKPn>();
  // While a large picture is decoded under the loading window, the windows
  // (that one and the bus's) keep answering; told to end meanwhile (by a
  // "-TERMINATE" start), the decode stops: the program ends at once, not
  // once the picture is whole.
  setDecodingProgress([this] {
    if (_pStatusForm && _pStatusForm->isVisible()) stepProgress(0);
    return !Application->Terminated();
  });

  _PaletteForm = new TPaletteForm(nullptr);
  _pStatusForm = new TStatusForm(nullptr);
  pMessageHandler = new TMessageHandlerForm(nullptr, [this](TMessage& m) { return onDownloaderMessage(m); });
  _MessageHandlerForm = pMessageHandler;

  const char* icon = "MAINICON";
  switch (getHostMode()) {
  case hmIE:
    icon = "MAINICON_IE";
    break;
  case hmThunderbird:
    icon = "MAINICON_TB";
    break;
  case hmStandalone:
    icon = "MAINICON_Ol";
    break;
  default:
    break;
  }
  QApplication::setWindowIcon(loadIconResource(QString::fromLatin1(icon)));

  if (!_OptionsHolder->chkDefStylesCreated->Checked()) {
    createDefaultStyles();
    _OptionsHolder->chkDefStylesCreated->SetChecked(true);
    _OptionsHolder->onSettingsChanged(nullptr);
  }

  // The editor window reaches the output, upload and about units through
  // these.
  installEditorOutputCommands();
  _pMainEditor = new TMainEditor(nullptr);
  // One-shot timers of the program's own, tied to the editor window: they
  // go with it at shut-down.
  tmrSparePage = new TTimer(_pMainEditor);
  tmrSparePage->SetEnabled(false);
  tmrSparePage->SetOnTimer([this](TObject*) {
    tmrSparePage->SetEnabled(false);
    makeSparePage();
  });
  tmrSaveOptions = new TTimer(_pMainEditor);
  tmrSaveOptions->SetEnabled(false);
  tmrSaveOptions->SetInterval(kOptionsSaveDelayMs);
  tmrSaveOptions->SetOnTimer([this](TObject*) {
    tmrSaveOptions->SetEnabled(false);
    // Only the number changed: nothing to apply.
    if (_OptionsHolder && _OptionsHolder->pRegistryOptions) _OptionsHolder->pRegistryOptions->save();
  });

  if (!isStandalone()) {
    pQuitGuard = std::make_unique<TQuitGuard>();
    QCoreApplication::instance()->installEventFilter(pQuitGuard.get());
  }

  applySettings();
  scheduleSparePage(1000);
}

void TProgram::shutdown() {
  if (bShutDown) return;
  bShutDown = true;
  pQuitGuard.reset();
  closeSelfFreeingWindows();
  if (Application->OnException) Application->OnException = nullptr;
  ol::setAssertionTarget({});

  pSparePage.reset();
  tmrSparePage = tmrSaveOptions = nullptr;
  delete _pMainEditor;
  _pMainEditor = nullptr;

  // The options form saves every option as it goes.
  delete _OptionsHolder;
  _OptionsHolder = nullptr;
  setLiveOptionsForm(nullptr);
  ol::ui::setFallbackDialogFolder({});
  delete _PaletteForm;
  _PaletteForm = nullptr;
  delete _pStatusForm;
  _pStatusForm = nullptr;
  // No update check may hand its answer to the window after it has gone.
  TDownloaderThread::stopAll(5000);
  delete pMessageHandler;
  pMessageHandler = nullptr;
  _MessageHandlerForm = nullptr;

  freeWorkBitmap();

  // The cursors are the core's pictures, and the chunk readers its code:
  // none outlives it (a host unloads the core and runs on).
  for (const CursorEntry& c : kCursors)
    Screen->RemoveCursor(c.number);
  UnregisterChunk(QByteArray(TChunkqKIn::Type));
  UnregisterChunk(QByteArray(TChunkqKPn::Type));
  setDecodingProgress({});
}

bool TProgram::confirmEndWithPages() {
  const size_t pages = _pMainEditor ? _pMainEditor->vectEditForms.size() : 0;
  if (pages == 0) return true;
  const QString question = isStandalone() ? QStringLiteral("Are you sure you want to exit Ordelune?")
                                          : QStringLiteral("Are you sure you want to close the browser?");
  const QString held = pages == 1 ? QStringLiteral("The editor holds 1 capture, which will be lost.")
                                  : QStringLiteral("The editor holds %1 captures, which will be lost.").arg(pages);
  return showPromptDialog(QStringLiteral("Confirmation"), question + QLatin1Char('\n') + held,
                          MB_YESNO | MB_ICONQUESTION, QStringLiteral("cmbExitWithCaptures"), poScreenCenter) == IDYES;
}

// ---------------------------------------------------------------- diagnostics

void TProgram::reportAssertion(const char*, int, const char*) {
  hideProgress();
  throw Exception(QStringLiteral("skip"));
}

void TProgram::onException(QObject*, const QString& message) {
  hideProgress();
  if (message == QLatin1String("skip")) return;
  if (message.startsWith(QLatin1String("Cannot focus"))) return;
  MessageBox(nullptr, message, QStringLiteral("An exception occured"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// ---------------------------------------------------------------- progress window

void TProgram::showProgress(const QString& text, int maximum) {
  if (_pMainEditor) _pMainEditor->setWindowEnabled(false);
  if (_pStatusForm) {
    _pStatusForm->lblStatusMsg->SetCaption(text);
    _pStatusForm->pbProgress->SetPosition(0);
    _pStatusForm->pbProgress->SetMax(maximum);
    _pStatusForm->Show();
    _pStatusForm->pbProgress->Repaint();
  }
  pumpMessages();
}

void TProgram::setProgress(const QString& text, int position) {
  if (_pStatusForm) {
    _pStatusForm->lblStatusMsg->SetCaption(text);
    _pStatusForm->pbProgress->SetPosition(position);
    _pStatusForm->pbProgress->Repaint();
  }
  pumpMessages();
}

void TProgram::stepProgress(int step) {
  if (_pStatusForm) {
    _pStatusForm->pbProgress->StepBy(step);
    _pStatusForm->pbProgress->Repaint();
  }
  pumpMessages();
}

void TProgram::hideProgress() {
  if (_pStatusForm) _pStatusForm->Hide();
  if (!_pMainEditor) return;
  _pMainEditor->setWindowEnabled(true);
  if (_pMainEditor->isVisible()) _pMainEditor->raise();
}

// ---------------------------------------------------------------- editor-window services

void TProgram::showOptions() {
  restoreAndActivate(_pMainEditor);
  if (!_OptionsHolder) return;
  // Brings the program to the front: once the modal loop runs, the options
  // window is raised and asked for the keyboard, so it never opens behind
  // another program's windows.
  QPointer<TVornikapOptions> options(_OptionsHolder);
  QTimer::singleShot(0, options, [options] {
    if (!options || !options->isVisible()) return;
    options->raise();
    options->activateWindow();
  });
  options->ShowModal();
  // The options save each change as it is made; the toolbar shown or not
  // is taken up once they close, with OK or Escape alike.
  if (_pProgram == this && !bShutDown && isStandalone() && pMainToolbar) pMainToolbar->applyToolbarOption();
}

void TProgram::showEditor() {
  if (_pMainEditor && _pMainEditor->getCurrentEditForm()) bringEditorToFront();
}

void TProgram::closeEditor() {
  if (!_pMainEditor) return;
  _pMainEditor->Hide();
  _pMainEditor->SetModalResult(1);
  // The user is done with the editor for now: the next capture's page is
  // built meanwhile.
  scheduleSparePage(100);
}

bool TProgram::isEditorInFront() {
  if (!_pMainEditor) return false;
  if (_pMainEditor->bBusy) return true;
  return _pMainEditor->isVisible() && GetForegroundWindow() == hwndOf(_pMainEditor);
}

void TProgram::applySettings() {
  if (isStandalone() && pMainToolbar) pMainToolbar->registerHotKeys();
  if (_pMainEditor) _pMainEditor->applySettings();
  if (pSparePage) {
    pSparePage.reset();
    scheduleSparePage(1000);
  }
}

void TProgram::scheduleSparePage(int delayMs) {
  // Only the standalone program captures the screen at a key press.
  if (!isStandalone() || !tmrSparePage || pSparePage) return;
  tmrSparePage->SetInterval(delayMs);
  tmrSparePage->SetEnabled(true);
}

void TProgram::makeSparePage() {
  if (pSparePage || bShutDown || !_pMainEditor) return;
  pSparePage = std::make_unique<TEditForm>(nullptr, _pMainEditor, nullptr, nullptr);
  ol::x11::windowSystem().prepareScreenGrab();
}

std::unique_ptr<TEditForm> TProgram::takeSparePage() {
  std::unique_ptr<TEditForm> page = std::move(pSparePage);
  // Styles saved since it was built.
  if (page && page->pStylePicker) page->pStylePicker->fillStyleList();
  return page;
}

void TProgram::createDefaultStyles() {
  // Fields that no column sets keep the named styles' own defaults.
  TAnnotationSettings s;
  s.text.nAlignment = 2;
  s.text.nSnapping = 2;
  s.nNumberPosition = 1;
  TShapeStyle style{QString()};
  auto common = [&s](bool filled, TColor shapeColor, TColor shapeFrame, int opacity, int fontSize, TColor backColor,
                     TColor textFrame) {
    s.shape.bVisible = true;
    s.shape.bFilled = filled;
    s.shape.color = shapeColor;
    s.shape.frameColor = shapeFrame;
    s.shape.nShapeType = 0;
    s.shape.nOpacity = opacity;
    s.text.bVisible = true;
    s.text.strFontName = QStringLiteral("Arial");
    s.text.nFontSize = fontSize;
    s.text.color = 0x000000;
    s.text.bFilled = true;
    s.text.backColor = backColor;
    s.text.frameColor = textFrame;
    s.line.bVisible = true;
  };
  auto line = [&s](int left, int right, int width, TColor colour, TColor frame) {
    s.line.leftEnd = static_cast<uint8_t>(left);
    s.line.rightEnd = static_cast<uint8_t>(right);
    s.line.nPenWidth = width;
    s.line.color = colour;
    s.line.frameColor = frame;
  };
  auto store = [&](const char* name) {
    style.assignFrom(s);
    style.save(QString::fromLatin1(name));
  };

  common(false, 0xFFECCC, 0x0000FF, 46, 12, 0xFEFEFE, 0x0000FF);
  s.text.bBold = s.text.bItalic = s.text.bUnderlined = false;
  line(0, 0, 3, 0x0000FF, 0x0000CC);
  s.number.bVisible = false;
  store("Red Frame");

  common(false, 0x99FF99, 0x00CC00, 70, 16, 0xFEFEFE, 0x00CF00);
  line(0, 0, 3, 0x00CF00, 0x808080);
  store("Green Frame (big text)");

  common(true, 0x00FFFF, 0x000000, 60, 12, 0xCCFFFF, 0x808080);
  line(0, 0, 3, 0x333333, 0x808080);
  store("Yellow Rectangle");

  common(true, 0xFF6600, 0x000000, 65, 12, 0xFFFFFF, 0x808080);
  s.text.bBold = true;
  s.text.nAlignment = 0;
  s.text.nSnapping = 2;
  line(2, 1, 1, 0x0000FF, 0x00009B);
  s.number.bVisible = true;
  s.nNumberPosition = 1;
  store("Cold Glass");

  common(true, 0x008000, 0x000000, 60, 11, 0xD1FFFF, 0x808080);
  s.text.bBold = false;
  s.text.nAlignment = 0;
  s.text.nSnapping = 2;
  line(2, 1, 1, 0x0000FF, 0x00009B);
  s.number.bVisible = true;
  s.nNumberPosition = 1;
  store("Default");
}

// ---------------------------------------------------------------- capture

namespace {

// Reads the host's PNG through its reading function: it answers the number
// of bytes it put into the buffer, 0 at the end. A picture larger than the
// limit is refused.
constexpr qint64 kMaxPngBytes = qint64(1) << 30;

bool readHostPng(TReadPngFunc readPng, TPngImage& png) {
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    const int32_t got = readPng(buffer, static_cast<int32_t>(sizeof buffer));
    if (got <= 0) break;
    if (bytes.size() + got > kMaxPngBytes) return false;
    bytes.append(buffer, std::min<int32_t>(got, static_cast<int32_t>(sizeof buffer)));
  }
  TMemoryStream stream;
  stream.write(bytes);
  stream.seek(0);
  png.LoadFromStream(stream);
  return png.Width() > 0 && png.Height() > 0;
}

} // namespace

void TProgram::acceptCapture(const QString& url, const QString& title, TReadPngFunc readPng,
                             std::unique_ptr<TBitmap> bitmap, int action, int width, int height) {
  // The bitmap is this call's until a page takes it: every way out frees it.
  std::unique_ptr<TPngImage> png;
  if (readPng) {
    png = std::make_unique<TPngImage>();
    bool loaded = false;
    try {
      loaded = readHostPng(readPng, *png);
    } catch (const std::exception&) {
      loaded = false;
    }
    if (!loaded) {
      MessageBox(nullptr, QStringLiteral("Error loading PNG"), QStringLiteral("Error"),
                 MB_OK | MB_ICONERROR | MB_TOPMOST);
      return;
    }
  }
  try {
    if (width > 0 && height > 0) {
      if (png && (png->Width() != width || png->Height() != height)) {
        TBitmap resized;
        resized.Assign(png.get());
        resizeBitmap(&resized, width, height);
        png->AssignImage(resized.ToImage());
      } else if (!png && bitmap && (bitmap->Width() != width || bitmap->Height() != height)) {
        if (std::unique_ptr<TBitmap> copy = createResizedBitmap(bitmap.get(), width, height)) bitmap = std::move(copy);
      }
    }
    if (!png && !bitmap) bCaptureTopWindow = true;
    TEditForm* page = captureToEditor(QString(), png.get(), std::move(bitmap), url, title, false);
    if (page) {
      bCaptureTopWindow = false;
      png.reset();
      int y = 5;
      if (!url.isEmpty() && TRegistryOptions::getControlValue(option("chkAddURL")) != 0) {
        if (TQKShape* box = page->addTextAnnotation(url, 5, y, true))
          y += (box->getTextObject() ? box->getTextObject()->getRect().Height() : 0) + 5;
      }
      if (!url.isEmpty() && TRegistryOptions::getControlValue(option("chkAddTitle")) != 0)
        page->addTextAnnotation(title, 5, y, false);

      // The page this capture made: a nested loop of an action may change
      // which page is current, and only this one may go again.
      QPointer<TEditForm> made(page);
      TMainEditor* editor = _pMainEditor;
      switch (action) {
      case 0:
        editor->activateEditForm(page, false);
        if (ol::shell::executablePath().contains(QLatin1String("hostrun.exe"))) {
          editor->ShowModal();
        } else {
          updateResumeMenu(true);
          bringEditorToFront();
        }
        break;
      case 1:
        editor->savePageAs(page);
        break;
      case 2:
        editor->btnCopy->Click();
        break;
      case 3:
        editor->btnMail->Click();
        break;
      case 4:
        editor->btnExternalViewer->Click();
        break;
      case 5:
        editor->btnUpload->Click();
        break;
      case 7:
        editor->btnPrint->Click();
        break;
      default:
        break;
      }
      if (action != 0 && _pMainEditor && _pMainEditor->ModalResult() != 3 && made) _pMainEditor->removeEditForm(made);
    }
    if (_pMainEditor) updateResumeMenu(_pMainEditor->getEditFormCount() > 0);
  } catch (const std::exception&) {
    MessageBox(nullptr, QStringLiteral("Oops, unknown error..."), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
  }
}

bool TProgram::isMemoryLow() {
  MEMORYSTATUS memory;
  GlobalMemoryStatus(&memory);
  return memory.dwAvailPhys < kMinFreeMemoryKb * 1024;
}

void TProgram::reportLowMemory() {
  if (_pMainEditor && _pMainEditor->isVisible()) restoreAndActivate(_pMainEditor);
  MessageBox(nullptr, QStringLiteral("System works at low memory.\nIt`s impossible to make more screenshots."),
             QStringLiteral("Warning"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TProgram::openClipboardImage() {
  if (!Clipboard()->HasFormat(CF_BITMAP)) {
    MessageBox(nullptr,
               QStringLiteral("This option works only with bitmaps stored in clipboard.\nTo see how it works, press "
                              "Print Screen key (copy your screen into clipboard) and try using this feature again."),
               QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return;
  }
  auto bitmap = std::make_unique<TBitmap>();
  Clipboard()->GetBitmap(*bitmap);
  // A picture is held to what a page can hold however it comes.
  const TPageCost cost = costOfPicture(bitmap->Width(), bitmap->Height());
  if (const TPageRefusal refusal = refusalOf(cost); refusal != prNone) {
    bitmap.reset();
    MessageBox(nullptr, refusalText(QStringLiteral("The picture on the clipboard"), cost, refusal),
               QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return;
  }
  if (!captureToEditor(QString(), nullptr, std::move(bitmap), QString(), QString(), false)) return;
  bringEditorToFront();
  updateResumeMenu(true);
}

TEditForm* TProgram::captureToEditor(const QString& name, const TPngImage* png, std::unique_ptr<TBitmap> bitmap,
                                     const QString& url, const QString& title, bool noAdd, const QString& importedFrom,
                                     TPageFailure* failure) {
  if (!_pMainEditor) return nullptr;
  // One of many pages (a project's) says why it failed to its caller, which
  // says it once for all of them.
  const auto warn = [failure](const QString& text) {
    if (failure)
      failure->strText = text;
    else
      MessageBox(nullptr, text, QStringLiteral("Warning"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
  };
  if (isMemoryLow()) {
    MEMORYSTATUS memory;
    GlobalMemoryStatus(&memory);
    if (!failure) restoreAndActivate(_pMainEditor);
    warn(QStringLiteral("System works at low memory.\nYou need at least %1 MB, but you have only %2 MB.\nTry "
                        "minimizing some applications.")
             .arg(19)
             .arg(memory.dwAvailPhys / 1048576));
    if (!failure) reportLowMemory();
    return nullptr;
  }

  const TSize screen = ol::x11::windowSystem().screenSize();
  const int pictureWidth = png ? png->Width() : bitmap ? bitmap->Width() : 0;
  const int pictureHeight = png ? png->Height() : bitmap ? bitmap->Height() : 0;
  const int testWidth = std::max(pictureWidth, screen.cx);
  const int testHeight = std::max(pictureHeight, screen.cy);
  bool mainMemory = false;
  if (!ol::win32::canCreateBitmap(testWidth, 3 * testHeight, false)) {
    mainMemory = true;
    const auto tellMainMemory = [this] {
      showPromptDialog(
          QStringLiteral("Warning"),
          QStringLiteral("The image is too big to be stored in video memory, so it will be stored in "
                         "RAM.\nAs result of it, GUI operations and rendering will be slower than usually."),
          MB_OK | MB_ICONINFORMATION, QStringLiteral("cmbDIBImagesWarning"));
    };
    // One of many pages is told about main memory only when it is made
    // there, and once: the pages the pipeline cannot make end the open with
    // one box.
    if (!failure) tellMainMemory();
    if (!ol::win32::canCreateBitmap(testWidth, 3 * testHeight, true)) {
      // 64-bit: a large picture's figure would overflow 32 bits.
      const int64_t bytes = int64_t(12) * testWidth * testHeight;
      const int64_t megabytes = static_cast<int64_t>(static_cast<long double>(bytes / 1048576) * 1.5L);
      warn(QStringLiteral("Insufficient video memory.\nYou need at least %1 MB of RAM.").arg(megabytes));
      return nullptr;
    }
    if (failure && !std::exchange(failure->bToldMainMemory, true)) tellMainMemory();
  }

  const bool fromScreen = !png && !bitmap;
  // A menu whose item started this has just closed: the screen is taken
  // once the windows under it have painted its place again, or it would
  // hold pieces of the menu.
  if (fromScreen) ol::x11::windowSystem().waitUntilUncovered(kUncoverWaitMs);
  // The page only reads the PNG. A page of a given picture makes its
  // controls when the editor shows it: one among many opened at once costs
  // its picture, not a page's worth of controls.
  std::unique_ptr<TEditForm> page = fromScreen ? takeSparePage() : nullptr;
  if (!page)
    page =
        std::make_unique<TEditForm>(nullptr, _pMainEditor, const_cast<TPngImage*>(png), std::move(bitmap), fromScreen);
  if (fromScreen) scheduleSparePage(1500);
  page->setCaptureSource(url, title);
  page->strImportedFrom = importedFrom;
  page->bLeftOutToCaller = failure != nullptr;
  if (!page->startEditing(bCaptureTopWindow, mainMemory)) {
    warn(QStringLiteral("Error during init. Out of resources."));
    page.reset();
    if (!failure) reportLowMemory();
    return nullptr;
  }
  page->applySettings();
  if (fromScreen && TRegistryOptions::getControlValue(option("chkFlashlight")) != 0)
    ol::x11::windowSystem().flashScreen(Bounds(0, 0, screen.cx, screen.cy), 150);
  TEditForm* made = page.release();
  // A fresh screen capture of the standalone program brings the editor up
  // at once, unless it was made silently.
  if (!noAdd) {
    try {
      addCaptureToEditor(made, name, !(isStandalone() && fromScreen && !bSilentCapture));
    } catch (...) {
      // A page that cannot be shown (its canvas more than can be had) goes
      // again with what it holds: no page of it, and no editor window that
      // only it brought up, stays behind.
      dropFailedPage(made);
      throw;
    }
  }
  return made;
}

void TProgram::dropFailedPage(TEditForm* page) {
  try {
    if (_pMainEditor && _pMainEditor->indexOfEditForm(page) >= 0) {
      _pMainEditor->removeEditForm(page);
      return;
    }
  } catch (...) {
    // Taken out of the editor or not, the page itself goes below.
    if (_pMainEditor && _pMainEditor->indexOfEditForm(page) >= 0) return;
  }
  page->hide();
  page->deleteLater();
}

void TProgram::addCaptureToEditor(TEditForm* page, const QString& name, bool noShow) {
  if (!_pMainEditor || !page) return;
  // The editor comes up with the page: its list picture can wait for that.
  _pMainEditor->addEditForm(page, name, !noShow);
  _pMainEditor->activateEditForm(page, false, !noShow && !_pMainEditor->isVisible());
  _pMainEditor->setupToolbar();
  if (noShow) return;
  bringEditorToFront();
}

void TProgram::updateResumeMenu(bool enable) {
  callHost("enableResumeMenu", enable ? QStringLiteral("enable") : QStringLiteral("disable"));
}

void TProgram::setRegionShape(int shape) {
  if (pMainToolbar) pMainToolbar->nRegionShape = shape;
}

QString TProgram::expandFileNameTemplate(const QString& url, const QString& title) {
  QString counter = QString::number(TRegistryOptions::getControlValue(option("spnNextNum")));
  if (TRegistryOptions::getControlValue(option("chkPadNumber")) != 0) {
    const int digits = TRegistryOptions::getControlValue(option("spnNumberPadding"));
    while (counter.size() < digits)
      counter.prepend(QLatin1Char('0'));
  }
  QString address = url;
  for (int pass = 0; pass < 2; ++pass)
    address.remove(QStringLiteral("http://"), Qt::CaseInsensitive);
  address.remove(QStringLiteral("ftp://"), Qt::CaseInsensitive);
  address.remove(QStringLiteral("https://"), Qt::CaseInsensitive);

  const QString pattern = TRegistryOptions::getControlText(option("edtFilenameTemplate"));
  const QDateTime now = Now();
  QString name = pattern;
  name.replace(QStringLiteral("%u"), address);
  name.replace(QStringLiteral("%t"), title);
  name.replace(QStringLiteral("%y"), now.toString(QStringLiteral("yyyy")));
  name.replace(QStringLiteral("%m"), now.toString(QStringLiteral("MM")));
  name.replace(QStringLiteral("%d"), now.toString(QStringLiteral("dd")));
  name.replace(QStringLiteral("%H"), now.toString(QStringLiteral("HH")));
  name.replace(QStringLiteral("%M"), now.toString(QStringLiteral("mm")));
  name.replace(QStringLiteral("%S"), now.toString(QStringLiteral("ss")));
  name.replace(QStringLiteral("%n"), counter);

  const std::pair<char, char> replacements[] = {{'/', '_'}, {'.', '_'}, {'?', '_'}, {':', '_'},  {'*', '_'},
                                                {'|', 'I'}, {'<', '{'}, {'>', '}'}, {'\\', '_'}, {'"', '_'}};
  for (const auto& [from, to] : replacements)
    name.replace(QLatin1Char(from), QLatin1Char(to));
  if (name.isEmpty()) name = QStringLiteral("Untitled");

  if (pattern.contains(QLatin1String("%n"))) {
    if (auto* spin = dynamic_cast<TUpDown*>(option("spnNextNum"))) {
      // The number counts on at once; storing all options takes
      // milliseconds that a capture on its way to the screen should not
      // wait for, so that comes right after (the options form stores
      // everything when it goes, should the program end first).
      bool noForm = false;
      const QScopedValueRollback<bool> quiet(_OptionsHolder ? _OptionsHolder->bLoading : noForm, true);
      spin->SetPosition(TRegistryOptions::getControlValue(spin) + 1);
      if (tmrSaveOptions && !tmrSaveOptions->Enabled()) tmrSaveOptions->SetEnabled(true);
    }
  }
  return name;
}

// ---------------------------------------------------------------- browser integration and links

void TProgram::offerIEIntegration() {
  if (!_OptionsHolder || !_OptionsHolder->chkFirstPromotionIEIntegration->Checked()) return;
  _OptionsHolder->chkFirstPromotionIEIntegration->SetChecked(false);
  _OptionsHolder->onSettingsChanged(nullptr);
  const int answer = MessageBox(nullptr, QStringLiteral("Do you want Vornikap to be available in Internet Explorer?"),
                                QStringLiteral("Vornikap Integration"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
  // The box's message loop may have shut the program down.
  if (_pProgram != this) return;
  if (answer == IDYES) integrateIntoIE(QString());
}

void TProgram::integrateIntoIE(const QString& argument) {
  const QString module = GetModuleFileName(getModuleInstance());
  if (module.isEmpty()) {
    ShowMessage(QStringLiteral("error GetModuleFileName"));
    return;
  }
  const QString folder = module.left(std::max<qsizetype>(0, module.lastIndexOf(QLatin1Char('/'))));
  // The folder goes on as one argument whatever characters it holds; the
  // host's argument adds its words after it.
  QStringList arguments{QStringLiteral("install"), folder};
  arguments += ol::shell::splitWindowsCommandLine(argument);
  const int result =
      shellExecuteAndWait(QString(), folder + QStringLiteral("/vornikap-install.exe"), arguments, folder);
  if (result > 32) {
    showIEToolbar();
    return;
  }
  MessageBox(nullptr,
             QStringLiteral("Vornikap was not properly integrated into Internet Explorer. Error code: %1").arg(result),
             QStringLiteral("Not installed"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TProgram::showIEToolbar() {
  bool shown = false;
  {
    TRegistryBased values(settingsRoot() + QStringLiteral("\\IE"));
    values.writeInteger(QStringLiteral("firstRun"), 1);
    values.writeInteger(QStringLiteral("registerInProgress"), 1);
    try {
      values.pIniFile->UpdateFile();
      HRESULT hr = S_OK;
      if (auto browser = ol::com::browserAutomation().createBrowser(hr)) {
        browser->putVisible(false);
        shown = SUCCEEDED(browser->showBrowserBar(kBandClsid, true, 1));
        browser->quit();
      }
    } catch (...) {
      // Whatever went wrong, the activation is over.
      values.writeInteger(QStringLiteral("registerInProgress"), 0);
      throw;
    }
    values.writeInteger(QStringLiteral("registerInProgress"), 0);
  }
  if (!shown)
    MessageBox(
        nullptr,
        QStringLiteral("Failed to make Vornikap toolbar visible.\nPlease restart Explorer and use View->Toolbars "
                       "menu to display it manually."),
        QStringLiteral("Information"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

void TProgram::setAddonVersion(const QString& version) {
  strAddonVersion = version;
  strVersion = version;
}

void TProgram::openURL(const QString& url) {
  if (!getHostCallback()) return;
  callHost("openURL", url);
  // The host's callback and the hint's message loop run the host's code,
  // which may shut the program down.
  if (_pProgram != this || isStandalone() || !_pMainEditor) return;
  showPromptDialog(QStringLiteral("Hiding Vornikap"),
                   QStringLiteral("The editor will be closed now, but you can continue editing\r\nusing \"Resume "
                                  "option\" in Vornikap's context menu."),
                   MB_OK | MB_ICONINFORMATION, QStringLiteral("cmbHideBeforeNavigation"));
  if (_pProgram != this || !_pMainEditor) return;
  _pMainEditor->SetModalResult(3);
}

void TProgram::showHelp() {
  const int answer = MessageBox(
      nullptr,
      QStringLiteral("We are sorry, but help is not available for this version of software currently.\nWould you like "
                     "to view online demo demonstrating basic principles of working?"),
      QStringLiteral("Question"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
  if (answer != IDYES) return;
  if (isStandalone()) {
    ShellExecute(nullptr, QStringLiteral("open"), makerSite() + QStringLiteral("/demos/intro.html"), QString(),
                 QString(), SW_SHOWMAXIMIZED);
    return;
  }
  if (!getHostCallback()) return;
  callHost("openURL", makerSite() + QStringLiteral("/vornikap/demo.php"));
  if (_pMainEditor) _pMainEditor->SetModalResult(3);
}

// ---------------------------------------------------------------- update check and server directives

void TProgram::checkForUpdates(bool manual) {
  if (!isStandalone()) return;
  bManualUpdateCheck = manual;
  // Over HTTPS with the certificate checked: the answer names a page the
  // user is offered to open.
  auto* worker = new TDownloaderThread;
  worker->nFailureMessageId = kUpdateCheckFailedMessage;
  worker->start(makerSite() + QStringLiteral("/update.dat"), pMessageHandler, WM_USER + 2, false);
}

bool TProgram::onDownloaderMessage(TMessage& message) {
  if (message.Msg == kUpdateCheckFailedMessage) onUpdateCheckFailed();
  if ((message.Msg == WM_USER + 1 || message.Msg == WM_USER + 2) && message.WParam != 0) {
    char* buffer = reinterpret_cast<char*>(message.WParam);
    const QString text = ol::text::decodeAnsi(buffer);
    std::free(buffer);
    if (message.Msg == WM_USER + 1)
      processInfo(text);
    else
      onUpdateInfo(text);
  }
  return false;
}

namespace {
// An http or https address, as a server may name for the user to open.
bool isWebAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

void TProgram::onUpdateInfo(const QString& text) {
  const qsizetype lf = text.indexOf(QLatin1Char('\n'));
  const QString newVersion = lf < 0 ? QString() : trimControls(text.left(lf));
  const QString page = lf < 0 ? QString() : trimControls(text.mid(lf + 1, 1000));
  const QString current = getVersionString();
  // Longer counts as newer, else the greater text: no version arithmetic.
  const bool newer = newVersion.size() > current.size() || QString::compare(newVersion, current) > 0;
  if (newer) {
    const int answer = Application->MessageBox(
        QStringLiteral("Your current version of Ordelune is %1. A newer version %2 is available.\r\nDo you want to "
                       "open download webpage?")
            .arg(current, newVersion),
        QStringLiteral("Update available"), MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST);
    // The page comes from a server: only a web address is opened.
    if (answer == IDYES && _pProgram == this && isWebAddress(page)) openURL(page);
    return;
  }
  if (bManualUpdateCheck)
    Application->MessageBox(QStringLiteral("Your version is up to date"), QStringLiteral("No updates found"),
                            MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

void TProgram::onUpdateCheckFailed() {
  if (!bManualUpdateCheck) return;
  Application->MessageBox(QStringLiteral("Ordelune could not check for updates:\nthe update server could not be "
                                         "reached or gave no answer.\nPlease check your Internet connection and try "
                                         "again later."),
                          QStringLiteral("Update check failed"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

QString TProgram::getVersionString() const {
  if (!isStandalone()) return strAddonVersion;
  QString version, language;
  getFileVersionInfo(GetModuleFileName(getModuleInstance()), version, language);
  const qsizetype cut = version.indexOf(QLatin1String(".0.0"));
  if (cut >= 0) version = version.left(cut);
  return QStringLiteral("1.9.") + version.mid(2);
}

void TProgram::processInfo(const QString& text) {
  // Lines as the platform's string extraction gives them: split at CR and
  // LF, line breaks at the start of a line skipped, no empty lines; a quote
  // opens a stretch in which line breaks do not split.
  QStringList lines;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && (text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
      ++i;
    const qsizetype head = i;
    QChar quote;
    while (i < n) {
      const QChar c = text[i];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        quote = c;
      } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
        break;
      }
      ++i;
    }
    if (i > head) lines << text.mid(head, i - head);
    if (i < n) ++i;
  }

  QString name, body;
  for (const QString& line : lines) {
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1Char('!'))) {
      if (!name.isEmpty() && !body.isEmpty()) {
        handleServerDirective(name, body);
        // A directive's box may have shut the program down.
        if (_pProgram != this) return;
      }
      const qsizetype colon = line.indexOf(QLatin1Char(':'));
      name = colon < 0 ? QString() : line.left(colon);
      body = colon < 0 ? line : line.mid(colon + 1, 10000);
      continue;
    }
    if (!body.isEmpty()) body += QStringLiteral("\r\n");
    body += line;
  }
  if (!name.isEmpty() && !body.isEmpty()) handleServerDirective(name, body);
}

void TProgram::handleServerDirective(const QString& name, const QString& body) {
  if (name == QLatin1String("!MESSAGE"))
    Application->MessageBox(body, QStringLiteral("Server Message"), MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST);
  else if (name == QLatin1String("!ERROR"))
    Application->MessageBox(body, QStringLiteral("Server Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
  else if (name == QLatin1String("!LINKS") && isWebAddress(body))
    callHost("openURL", body);
}
