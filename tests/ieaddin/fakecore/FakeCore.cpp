// A core library for the add-in's tests. It appends what happens to it to
// the file named by OL_FAKE_CORE_JOURNAL, one line each: "load", "init
// <size>", "setHost", "cmd <name> <arguments>", "end <name>", "deliver <flag>
// <url> <title> <action>", "shutdown", "unload".
//
// Scripted by the environment:
//   OL_FAKE_CORE_INIT_FAILS=1     _initLibrary answers false
//   OL_FAKE_CORE_FPU=1            loading switches the rounding mode upward
//   OL_FAKE_CORE_UPDATE=1         "isUpdateAvailable" answers true
//   OL_FAKE_CORE_DOWNLOAD=<folder>|<version>   "downloadUpdate" fills the
//                                 buffers and answers true
//   OL_FAKE_CORE_NO_DC=1          "getBitmapDC" gives no device context
//   OL_FAKE_CORE_CAPTURES=<folder>   each delivered capture bitmap is
//                                 saved there as capture-<n>.png
//   OL_FAKE_CORE_ON_<command>=<action>;...     during the command, each
//                                 action in turn: "<callback>=<argument>"
//                                 calls the host, "pump" delivers the
//                                 posted window messages (as a modal loop
//                                 of the core would)
#include "app/uDLLMain.h"
#include "platform/win32/WindowMessages.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cfenv>
#include <cstdio>

namespace {

THostCallback gCallback = nullptr;
// The capture bitmap the host draws into, until it is delivered; unfilled
// parts stay this colour.
HDC gCaptureDC = nullptr;
HBITMAP gCaptureBitmap = nullptr;
constexpr QRgb kUnpainted = 0xFFFF00FF;
int gDelivered = 0;

void dropCaptureBitmap() {
  if (gCaptureDC) DeleteDC(gCaptureDC);
  if (gCaptureBitmap) DeleteObject(gCaptureBitmap);
  gCaptureDC = nullptr;
  gCaptureBitmap = nullptr;
}

HDC newCaptureDC(int width, int height) {
  dropCaptureBitmap();
  gCaptureDC = CreateCompatibleDC(nullptr);
  gCaptureBitmap = CreateCompatibleBitmap(gCaptureDC, width, height);
  SelectObject(gCaptureDC, gCaptureBitmap);
  gCaptureDC->surface->fill(kUnpainted);
  return gCaptureDC;
}

void note(const QString& line) {
  const QByteArray path = qgetenv("OL_FAKE_CORE_JOURNAL");
  if (path.isEmpty()) return;
  QFile f(QString::fromLocal8Bit(path));
  if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

QString wide(uintptr_t a) {
  return a ? QString::fromUtf16(reinterpret_cast<const char16_t*>(a)) : QStringLiteral("(null)");
}

void runActions(const QString& command) {
  const QString script = qEnvironmentVariable(("OL_FAKE_CORE_ON_" + command.toUtf8()).constData());
  for (const QString& action : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (action == QLatin1String("pump")) {
      ol::win::dispatchPostedMessages();
      continue;
    }
    const qsizetype eq = action.indexOf(QLatin1Char('='));
    if (eq < 0 || !gCallback) continue;
    const QByteArray name = action.left(eq).toUtf8();
    const QString argument = action.mid(eq + 1);
    gCallback(name.constData(), reinterpret_cast<const char16_t*>(argument.utf16()));
  }
}

void fill(uintptr_t cell, const QString& text) {
  auto* const* buffer = reinterpret_cast<char16_t* const*>(cell);
  if (!buffer || !*buffer) return;
  const qsizetype n = std::min<qsizetype>(text.size(), kHostPathChars - 1);
  for (qsizetype i = 0; i < n; ++i)
    (*buffer)[i] = text[i].unicode();
  (*buffer)[n] = 0;
}

void fakeSetHost(THostCallback* cell) {
  note(QStringLiteral("setHost"));
  if (cell) gCallback = *cell;
}

void fakeProcessCapture(const char16_t*, const char16_t*, const char16_t*, TReadPngFunc, int32_t, int32_t, int32_t,
                        int32_t, int32_t, int32_t) {}

void fakeShutdownCore() {
  note(QStringLiteral("shutdown"));
  dropCaptureBitmap();
}

bool fakeExecuteCommand(const char16_t* command, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  const QString name = QString::fromUtf16(command);
  bool result = true;
  if (name == QLatin1String("getBitmapDC")) {
    note(QStringLiteral("cmd getBitmapDC %1 %2").arg(a2).arg(a3));
    if (a1 && qgetenv("OL_FAKE_CORE_NO_DC") != "1")
      *reinterpret_cast<HDC*>(a1) = newCaptureDC(static_cast<int>(a2), static_cast<int>(a3));
  } else if (name == QLatin1String("setAddonVersion") || name == QLatin1String("isUpdateAvailable") ||
             name == QLatin1String("captureBrowser")) {
    QString line = QStringLiteral("cmd ") + name + QLatin1Char(' ') + wide(a1);
    if (name != QLatin1String("setAddonVersion")) line += QLatin1Char(' ') + wide(a2);
    if (name == QLatin1String("captureBrowser")) line += QLatin1Char(' ') + wide(a3);
    note(line);
    if (name == QLatin1String("isUpdateAvailable")) result = qgetenv("OL_FAKE_CORE_UPDATE") == "1";
  } else if (name == QLatin1String("downloadUpdate")) {
    note(QStringLiteral("cmd downloadUpdate"));
    const QStringList parts = qEnvironmentVariable("OL_FAKE_CORE_DOWNLOAD").split(QLatin1Char('|'));
    result = parts.size() == 2;
    if (result) {
      fill(a1, parts[0]);
      fill(a2, parts[1]);
    }
  } else {
    note(QStringLiteral("cmd ") + name);
  }
  runActions(name);
  note(QStringLiteral("end ") + name);
  return result;
}

void fakeDeliverCapture(int32_t flag, const char16_t* url, const char16_t* title, int32_t action) {
  note(QStringLiteral("deliver %1 %2 %3 %4")
           .arg(flag)
           .arg(wide(reinterpret_cast<uintptr_t>(url)), wide(reinterpret_cast<uintptr_t>(title)))
           .arg(action));
  const QString folder = qEnvironmentVariable("OL_FAKE_CORE_CAPTURES");
  if (!folder.isEmpty() && gCaptureDC) {
    // Whole or not at all: a test waits for the file to appear.
    const QString file = QDir(folder).filePath(QStringLiteral("capture-%1.png").arg(++gDelivered));
    if (gCaptureDC->surface->save(file + QStringLiteral(".part"), "PNG")) QFile::rename(file + QStringLiteral(".part"), file);
  }
  dropCaptureBitmap();
}

__attribute__((constructor)) void loaded() {
  note(QStringLiteral("load"));
  if (qgetenv("OL_FAKE_CORE_FPU") == "1") std::fesetround(FE_UPWARD);
}

__attribute__((destructor)) void unloaded() { note(QStringLiteral("unload")); }

} // namespace

extern "C" __attribute__((visibility("default"))) bool _initLibrary(_TCoreInterface* block, uint32_t size) {
  note(QStringLiteral("init %1").arg(size));
  if (qgetenv("OL_FAKE_CORE_INIT_FAILS") == "1") return false;
  if (!block || size != sizeof(_TCoreInterface) || block->nVersion != CORE_INTERFACE_VERSION) return false;
  block->pfnSetHost = fakeSetHost;
  block->pfnProcessCapture = fakeProcessCapture;
  block->pfnShutdown = fakeShutdownCore;
  block->pfnExecute = fakeExecuteCommand;
  block->pfnDeliverCapture = fakeDeliverCapture;
  gCallback = nullptr;
  return true;
}
