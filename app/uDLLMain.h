// The core library's exports and the host interface: the block of entry
// points a host receives from _initLibrary, the one callback through which
// the core talks back to its host, and the command dispatcher.
//
// A word of the interface block is pointer-sized, so that it can carry the
// addresses it was made for (48 bytes here). Wide strings at this boundary
// are zero-terminated UTF-16, command names to the host 8-bit. No exception
// ever leaves an entry point: each catches at its edge, reports through the
// application's exception handler and answers false where it answers.
#pragma once
#include "base/uExport.h"
#include "base/uReaderStream.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace ol::ipc {
class SharedMemory;
}

extern "C" {

// The host's callback: an 8-bit command name and a wide argument.
typedef void (*THostCallback)(const char* command, const char16_t* argument);

typedef void (*TSetHostFunc)(THostCallback* cell);
typedef void (*TProcessCaptureFunc)(const char16_t* url, const char16_t* title, const char16_t* marker,
                                    TReadPngFunc readPng, int32_t action, int32_t unused1, int32_t unused2,
                                    int32_t unused3, int32_t width, int32_t height);
typedef void (*TShutdownFunc)();
typedef bool (*TExecuteFunc)(const char16_t* command, uintptr_t a1, uintptr_t a2, uintptr_t a3);
typedef void (*TDeliverCaptureFunc)(int32_t flag, const char16_t* url, const char16_t* title, int32_t action);

// The interface block, owned by the host.
struct _TCoreInterface {
  uintptr_t nVersion;
  TSetHostFunc pfnSetHost;
  TProcessCaptureFunc pfnProcessCapture;
  TShutdownFunc pfnShutdown;
  TExecuteFunc pfnExecute;
  TDeliverCaptureFunc pfnDeliverCapture;
};

} // extern "C"

constexpr uintptr_t CORE_INTERFACE_VERSION = 3;

// Fills the host's block when its version is 3 and its size is exactly the
// block's; clears the host callback in every case.
OLX_EXPORT bool _initLibrary(_TCoreInterface* block, uint32_t size);
// Runs the whole standalone program with the command line of this process;
// the exit code for the process: 0, or 1 for a "-TERMINATE" start that
// could not reach the running instances.
OLX_EXPORT int _runOlApplication();

// The entry points of the block, also callable from inside the core.
void setHost(THostCallback* cell);
void processCapture(const char16_t* url, const char16_t* title, const char16_t* marker, TReadPngFunc readPng,
                    int32_t action, int32_t unused1, int32_t unused2, int32_t unused3, int32_t width, int32_t height);
void shutdownCore();
bool executeCommand(const char16_t* command, uintptr_t a1, uintptr_t a2, uintptr_t a3);
void deliverCapture(int32_t flag, const char16_t* url, const char16_t* title, int32_t action);

// Creates and starts the program object when there is none; whether one
// exists afterwards.
bool ensureProgram();

// The host callback in force (null: no host, core-to-host commands are
// dropped).
THostCallback getHostCallback();
void setHostCallback(THostCallback callback);
// Sends a command to the host when there is a callback.
void callHost(const char* command, const QString& argument);
// "scrollTo" with "%d:%d".
void hostScrollTo(int x, int y);
// The standalone program's callback: "openURL" opens the address with the
// shell; everything else is ignored.
void standaloneHostCallback(const char* command, const char16_t* argument);

// The size of the host's buffers of "downloadUpdate", in UTF-16 units.
constexpr int kHostPathChars = 260;

// ---------------------------------------------------------------- standalone program

// The most characters a start hands to the running instance.
constexpr int kHandOverMax = 10000;

// The standalone program with these arguments (the command line's, without
// the program): "-TERMINATE" ends the running instances; unless "-MULTI" is
// the first or second argument, a start while another instance runs hands
// its file over to it and returns; otherwise it runs the toolbar window
// until the program is told to end. The exit code: 1 for a "-TERMINATE"
// that could not reach the running instances (said on the error output).
int runStandalone(const QStringList& arguments);
// The arguments the standalone program was started with (empty in a host).
QStringList standaloneArguments();
// The command line's text from the first argument on: the arguments joined
// with blanks, at most kHandOverMax characters.
QString commandLineTail(const QStringList& arguments);
// What a second start hands over: the tail without its quotes, a relative
// name made whole against `workingFolder` (the start's own); at most
// kHandOverMax characters.
QString handOverText(const QStringList& arguments, const QString& workingFolder);
// The named shared block: made anew with `size` bytes (create), or the
// existing one; null when there is none or it cannot be had.
std::unique_ptr<ol::ipc::SharedMemory> mapSharedMemory(const QString& name, uint32_t size, bool create);
// The text of a hand-over block: its 8-bit text up to the first zero byte,
// never read past the block's end, at most kHandOverMax characters.
QString readHandOverText(const ol::ipc::SharedMemory& block);

// What a second start sends with its restore message: when its process
// started (the kernel's start time, in clock ticks since boot), which puts
// the files of quick starts in the order they were started, its process id
// (with the start time, the name of its notice while it is on its way), and
// the text it hands over, 8-bit as in the block. Each message carries its
// own file, so no start can take or remove another's.
struct THandOver {
  bool valid = false; // false: not a payload of this form (an older start's empty one)
  uint64_t started = 0;
  int64_t pid = 0;
  QString text;
};
// Where the text begins in the payload.
constexpr int kHandOverTextAt = 16;
// The payload of this process (its id goes with it).
QByteArray handOverPayload(uint64_t started, const QString& text);
THandOver readHandOverPayload(const QByteArray& payload);
// When this process started, in clock ticks since boot; 0 when unknown.
uint64_t processStartTicks();

