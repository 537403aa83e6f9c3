#include "app/uDLLMain.h"

#include "app/uIECaptureOptions.h"
#include "app/uProgram.h"
#include "app/uUpdater.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "base/uPromptDialog.h"
#include "editor/uMainEditor.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/CodePage.h"
#include "platform/x11/WindowSystem.h"

#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

THostCallback pHostCallback = nullptr;
// The bitmap a host draws into, until deliverCapture hands it on.
std::unique_ptr<TBitmap> pCaptureBitmap;

QString wide(const char16_t* text) { return text ? ol::text::fromWide(text) : QString(); }
QString wideArgument(uintptr_t word) { return wide(reinterpret_cast<const char16_t*>(word)); }
// The 8-bit text of a variable that holds the address of a string.
QString ansiIndirect(uintptr_t word) {
  const char* const* cell = reinterpret_cast<const char* const*>(word);
  return cell && *cell ? ol::text::decodeAnsi(*cell) : QString();
}
int32_t number(uintptr_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word)); }

// A bitmap as "getBitmapDC" makes it: the width set first, then the height.
std::unique_ptr<TBitmap> makeCaptureBitmap(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  return bitmap;
}

// As "getBitmapDC" makes it: the pending bitmap replaced by a new one.
TBitmap* newCaptureBitmap(int width, int height) {
  pCaptureBitmap.reset();
  pCaptureBitmap = makeCaptureBitmap(width, height);
  return pCaptureBitmap.get();
}

// A plain copy of `tile` into the bitmap at (x, y), clipped to the bitmap.
void copyTile(TBitmap* bitmap, const QImage& tile, int x, int y) {
  if (tile.isNull()) return;
  QImage& dest = bitmap->Image();
  if (dest.isNull()) return;
  const QImage src = tile.format() == dest.format() ? tile : tile.convertToFormat(dest.format());
  const int bpp = dest.depth() / 8;
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(dest.width(), x + src.width()), bottom = std::min(dest.height(), y + src.height());
  for (int row = top; row < bottom; ++row)
    std::memcpy(dest.scanLine(row) + static_cast<size_t>(left) * bpp,
                src.constScanLine(row - y) + static_cast<size_t>(left - x) * bpp,
                static_cast<size_t>(std::max(0, right - left)) * bpp);
}

int toInt(const QString& field) {
  bool ok = false;
  const int v = field.toInt(&ok);
  return ok ? v : 0;
}

// The target size of a delivered capture by the resize method.
void resizeTarget(int method, int percent, int width, int height, int w, int h, int& tw, int& th) {
  tw = th = 0;
  // A picture without size is delivered as it is: there is nothing to scale.
  if (w <= 0 || h <= 0) return;
  auto clamp32 = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
  switch (method) {
  case 1:
    tw = static_cast<int>(w * 0.1L);
    th = static_cast<int>(h * 0.1L);
    break;
  case 2:
    tw = static_cast<int>(w * 0.25L);
    th = static_cast<int>(h * 0.25L);
    break;
  case 3:
    tw = static_cast<int>(w * 0.5L);
    th = static_cast<int>(h * 0.5L);
    break;
  case 4:
    tw = clamp32(static_cast<long long>(w) * percent / 100);
    th = clamp32(static_cast<long long>(h) * percent / 100);
    break;
  case 5:
    tw = width;
    th = clamp32(static_cast<long long>(h) * width / w);
    break;
  case 6:
    tw = clamp32(static_cast<long long>(w) * height / h);
    th = height;
    break;
  case 7:
    tw = width;
    th = height;
    break;
  default:
    break;
  }
}

bool grabTB(uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  const QStringList fields = wideArgument(a1).split(QLatin1Char(':'));
  if (fields.size() != 4) {
    ShowMessage(QStringLiteral("Wrong arguments number."));
    return false;
  }
  const int totalWidth = toInt(fields[0]);
  const int totalHeight = toInt(fields[1]);
  const bool visibleOnly = toInt(fields[2]) != 0;
  const int action = toInt(fields[3]);

  HWND window = GetForegroundWindow();
  for (const char* className :
       {"MozillaWindowClass", "MozillaContentWindowClass", "MozillaWindowClass", "MozillaWindowClass"})
    window = FindWindowEx(window, nullptr, QString::fromLatin1(className), QString());
  if (!window) {
    MessageBox(nullptr,
               QStringLiteral("An error occured while capturing from Thunderbird. Please report this problem."),
               QStringLiteral("Error"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  auto& ws = ol::x11::windowSystem();
  TRect rect;
  ws.windowRect(window, rect);
  int tw = rect.Width(), th = rect.Height();

  // The grab fills a bitmap of its own and makes it the pending one only when
  // it is complete: the host runs its own code in every "scrollTo" and may
  // send commands meanwhile ("getBitmapDC", shutdownCore) that replace or
  // free the pending bitmap.
  pCaptureBitmap.reset();
  std::unique_ptr<TBitmap> grabbed;
  if (visibleOnly) {
    grabbed = makeCaptureBitmap(tw, th);
    if (tw > 0 && th > 0) copyTile(grabbed.get(), ws.grabWindow(window, Bounds(0, 0, tw, th)), 0, 0);
  } else {
    grabbed = makeCaptureBitmap(totalWidth, totalHeight);
    TBitmap* bitmap = grabbed.get();
    if (tw <= 0) tw = 10;
    if (th <= 0) th = 10;
    for (long long y = 0; y < totalHeight; y += th) {
      hostScrollTo(0, static_cast<int>(y));
      for (long long x = 0; x < totalWidth; x += tw) {
        hostScrollTo(static_cast<int>(x), static_cast<int>(y));
        // The host cannot scroll past the end: the last row and column lie
        // further down and right in the window.
        const int sx = x + tw > totalWidth ? static_cast<int>(x + tw - totalWidth) : 0;
        const int sy = y + th > totalHeight ? static_cast<int>(y + th - totalHeight) : 0;
        copyTile(bitmap, ws.grabWindow(window, Bounds(sx, sy, tw, th)), static_cast<int>(x), static_cast<int>(y));
      }
    }
  }
  pCaptureBitmap = std::move(grabbed);
  deliverCapture(visibleOnly ? 1 : 0, reinterpret_cast<const char16_t*>(a2), reinterpret_cast<const char16_t*>(a3),
                 static_cast<int32_t>(static_cast<uint32_t>(action) + 100u));
  return true;
}

bool captureBrowser(uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  if (!ensureProgram()) return false;
  const QStringList fields = wideArgument(a1).split(QLatin1Char(':'));
  if (fields.size() != 2) {
    ShowMessage(QStringLiteral("Wrong arguments number."));
    return false;
  }
  // Reduced as every other capture's action is, so that a host's +100 never
  // turns into an unknown action that drops the capture.
  const int action = toInt(fields[0]) % 100;
  const std::u16string marker = ol::text::toWide(fields[1]);
  const std::u16string url = ol::text::toWide(wideArgument(a2));
  processCapture(url.c_str(), reinterpret_cast<const char16_t*>(a3), marker.c_str(), nullptr, action, 0, 0, 0, 0, 0);
  return true;
}

bool dispatch(const QString& command, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  if (command == QLatin1String("resumeEditing")) {
    if (_pProgram && _pMainEditor && _pMainEditor->getCurrentEditForm()) {
      bringEditorToFront();
      _pProgram->updateResumeMenu(!_pMainEditor->vectEditForms.empty());
    }
    return true;
  }
  if (command == QLatin1String("openSettings")) {
    if (ensureProgram()) _pProgram->showOptions();
    return true;
  }
  if (command == QLatin1String("openFile")) {
    if (ensureProgram() && _pMainEditor) {
      // The Open dialog runs a message loop in which the host may shut the
      // core down: the editor is looked at again afterwards.
      TMainEditor* const editor = _pMainEditor;
      const size_t before = editor->vectEditForms.size();
      editor->btnLoadProjectClick(nullptr);
      if (!_pProgram || _pMainEditor != editor) return true;
      if (editor->vectEditForms.size() > before) {
        _pProgram->updateResumeMenu(true);
        bringEditorToFront();
        showPromptDialog(QStringLiteral("Hint"),
                         QStringLiteral("You can drag and drop files directly onto Editor to open them."),
                         MB_OK | MB_ICONINFORMATION, QStringLiteral("cmbLoadingFilesViaDDropHint"));
      }
    }
    return true;
  }
  if (command == QLatin1String("openFromClipboard")) {
    if (ensureProgram()) _pProgram->openClipboardImage();
    return true;
  }
  if (command == QLatin1String("getBitmapDC")) {
    TBitmap* bitmap = newCaptureBitmap(number(a2), number(a3));
    if (a1) *reinterpret_cast<HDC*>(a1) = bitmap->Canvas()->Handle();
    return true;
  }
  if (command == QLatin1String("ieCaptureOptions")) {
    if (ensureProgram()) {
      const auto dialog = std::make_unique<TIECaptureOptions>(nullptr);
      dialog->ShowModal();
    }
    return true;
  }
  if (command == QLatin1String("downloadUpdate")) {
    auto buffer = [](uintptr_t word) {
      char16_t* const* cell = reinterpret_cast<char16_t* const*>(word);
      return cell ? *cell : nullptr;
    };
    TUpdater updater(true);
    return updater.downloadUpdate(buffer(a1), buffer(a2));
  }
  if (command == QLatin1String("installUpdate")) {
    TUpdater updater(true);
    QString host = ol::shell::executablePath().left(260);
    const qsizetype cut = std::max(host.lastIndexOf(QLatin1Char('/')), host.lastIndexOf(QLatin1Char('\\')));
    host = cut >= 0 ? host.left(cut) : QString();
    const bool ok = updater.installUpdate(ansiIndirect(a1), host, ansiIndirect(a2), ansiIndirect(a3));
    if (ok)
      Application->MessageBox(
          QStringLiteral("Vornikap has been successfully installed/updated.\nPlease restart Internet "
                         "Explorer to take changes into effect."),
          QStringLiteral("Installed successfully"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    else
      Application->MessageBox(
          QStringLiteral("Vornikap was not properly installed/updated.\nPlease check your "
                         "permissions to install applications, close Internet Explorer and try again."),
          QStringLiteral("Not installed successfully"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return ok;
  }
  if (command == QLatin1String("integrateIntoIE")) {
    if (ensureProgram()) _pProgram->integrateIntoIE(wideArgument(a1));
    return true;
  }
  if (command == QLatin1String("isUpdateAvailable")) {
    TUpdater updater(true);
    return updater.isUpdateAvailable(wideArgument(a1), wideArgument(a2) == QLatin1String("silent"));
  }
  if (command == QLatin1String("setAddonVersion")) {
    if (ensureProgram()) _pProgram->setAddonVersion(wideArgument(a1));
    return true;
  }
  if (_pProgram && command == QLatin1String("processInfo")) {
    _pProgram->processInfo(wideArgument(a1));
    return true;
  }
  if (command == QLatin1String("grabTB")) return grabTB(a1, a2, a3);
  if (command == QLatin1String("captureBrowser")) return captureBrowser(a1, a2, a3);
  ShowMessage(QStringLiteral("Unknown function: ") + command);
  return false;
}

} // namespace

// ---------------------------------------------------------------- host callback

THostCallback getHostCallback() { return pHostCallback; }
void setHostCallback(THostCallback callback) { pHostCallback = callback; }

void callHost(const char* command, const QString& argument) {
  if (!pHostCallback) return;
  const std::u16string text = ol::text::toWide(argument);
  pHostCallback(command, text.c_str());
}

void hostScrollTo(int x, int y) { callHost("scrollTo", QStringLiteral("%1:%2").arg(x).arg(y)); }

void standaloneHostCallback(const char* command, const char16_t* argument) {
  try {
    if (!command || std::strcmp(command, "openURL") != 0) return;
    // The addresses come from servers too (update information, server
    // directives): only a web address goes to the desktop, never a local
    // file, which the desktop would open with whatever program it is for.
    const QString url = wide(argument).trimmed();
    if (!ol::shell::isOpenableWebAddress(QUrl(url, QUrl::StrictMode))) return;
    ShellExecute(nullptr, QStringLiteral("open"), url, QString(), QString(), SW_SHOWNORMAL);
  } catch (...) {
    Application->HandleException();
  }
}

// ---------------------------------------------------------------- program object

bool ensureProgram() {
  if (!_pProgram) {
    ol::vcl::ensureApplication();
    _pProgram = new TProgram;
    try {
      _pProgram->init();
    } catch (...) {
      // A start-up that failed leaves no half-made program behind: the next
      // command tries again from the beginning.
      std::unique_ptr<TProgram> failed(_pProgram);
      try {
        failed->shutdown();
      } catch (...) {
      }
      _pProgram = nullptr;
      throw;
    }
  }
  return _pProgram != nullptr;
}

// ---------------------------------------------------------------- entry points

OLX_EXPORT bool _initLibrary(_TCoreInterface* block, uint32_t size) {
  pHostCallback = nullptr;
  // Exactly the block's size: a smaller block would miss entries, a larger
  // one would be written past.
  if (!block || size != sizeof(_TCoreInterface) || block->nVersion != CORE_INTERFACE_VERSION) return false;
  block->nVersion = CORE_INTERFACE_VERSION;
  block->pfnSetHost = &setHost;
  block->pfnProcessCapture = &processCapture;
  block->pfnShutdown = &shutdownCore;
  block->pfnExecute = &executeCommand;
  block->pfnDeliverCapture = &deliverCapture;
  return true;
}

void setHost(THostCallback* cell) {
  if (!cell) return;
  try {
    pHostCallback = *cell;
    const QString path = ol::shell::executablePath().toUpper();
    THostMode mode = hmFirefox;
    if (path.contains(QLatin1String("IEXPLORE")))
      mode = hmIE;
    else if (path.contains(QLatin1String("THUNDERBIRD")))
      mode = hmThunderbird;
    selectSettingsFile(mode);
  } catch (...) {
    ol::vcl::ensureApplication();
    Application->HandleException();
  }
}

void processCapture(const char16_t* url, const char16_t* title, const char16_t*, TReadPngFunc readPng, int32_t action,
                    int32_t, int32_t, int32_t, int32_t width, int32_t height) {
  try {
    if (!ensureProgram()) return;
    // The offer is a box whose message loop runs the host's code, which may
    // shut the core down: then the capture ends here.
    TProgram* const program = _pProgram;
    if (!isHostIE()) program->offerIEIntegration();
    if (_pProgram != program) return;
    program->acceptCapture(wide(url), wide(title), readPng, nullptr, action, width, height);
  } catch (...) {
    Application->HandleException();
  }
}

void shutdownCore() {
  try {
    pCaptureBitmap.reset();
    if (_pProgram) {
      std::unique_ptr<TProgram> program(_pProgram);
      try {
        program->shutdown();
      } catch (...) {
        _pProgram = nullptr;
        throw;
      }
      program.reset();
      _pProgram = nullptr;
    }
  } catch (...) {
    Application->HandleException();
  }
}

bool executeCommand(const char16_t* command, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  try {
    ol::vcl::ensureApplication();
    return dispatch(wide(command), a1, a2, a3);
  } catch (...) {
    Application->HandleException();
    return false;
  }
}

void deliverCapture(int32_t, const char16_t* url, const char16_t* title, int32_t action) {
  try {
    if (!_pProgram || !pCaptureBitmap) return;
    int method = 0, percent = 0, width = 0, height = 0;
    bool sound = false;
    {
      // A hidden dialog, only to read the stored values.
      TIECaptureOptions options(nullptr);
      method = options.cmbResizeMethod->ItemIndex();
      percent = TRegistryOptions::getControlValue(options.spnResizePercents);
      width = TRegistryOptions::getControlValue(options.spnResizeWidth);
      height = TRegistryOptions::getControlValue(options.spnResizeHeight);
      sound = options.chkPlaySound->Checked();
    }
    // From here the bitmap is the capture's: a "getBitmapDC" that the host
    // sends while the capture is handled (the editor may run modally) makes
    // a new pending bitmap, which stays pending.
    std::unique_ptr<TBitmap> bitmap = std::move(pCaptureBitmap);
    int tw = 0, th = 0;
    resizeTarget(method, percent, width, height, bitmap->Width(), bitmap->Height(), tw, th);
    if (sound && action < 100) playPhotoSound();
    _pProgram->acceptCapture(wide(url), wide(title), nullptr, std::move(bitmap), action % 100, tw, th);
  } catch (...) {
    Application->HandleException();
  }
}
