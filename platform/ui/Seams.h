// The one seam through which every modal interaction passes: message boxes,
// modal forms, file and folder dialogs, and the keyboard and pointer state.
// The program installs nothing and gets real Qt dialogs; tests install a
// script that records each call and answers it, so no test ever waits on a
// window.
#pragma once
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// MessageBox flags as Windows defines them.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

// MessageBox results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// VCL modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

namespace ol::ui {

struct FileDialogRequest {
  enum Kind { Open, OpenMultiple, Save, Folder };
  Kind kind = Open;
  QWidget* owner = nullptr;
  QString title;
  QString initialDir;
  QString fileName;    // proposed name (save) or preselected file
  QString filter;      // VCL filter text: "PNG files|*.png|All files|*.*"
  int filterIndex = 1; // 1-based, as VCL
  QString defaultExt;  // without the dot
  bool overwritePrompt = false;
};

struct FileDialogResult {
  bool accepted = false;
  QStringList files; // one entry for Open, Save and Folder
  int filterIndex = 1;
};

// The real loop that a modal form runs when nothing intercepts it; it returns
// the form's modal result.
using ModalLoop = std::function<int()>;

class UiSeam {
public:
  virtual ~UiSeam() = default;
  virtual int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) = 0;
  // `form` is the form about to run modally; its class name and objectName
  // identify it to a script.
  virtual int showModal(QWidget* form, const ModalLoop& realLoop) = 0;
  virtual FileDialogResult fileDialog(const FileDialogRequest& request) = 0;
  // Windows key state: bit 15 set while the key is down, bit 0 the toggle.
  virtual short keyState(int virtualKey) = 0;
  virtual QPoint cursorPos() = 0;
  // A popup menu at `at` (screen coordinates), until it closes: the chosen
  // action, or null when it was dismissed.
  virtual QAction* popupMenu(QMenu* menu, const QPoint& at);
  // The colour dialog, fully opened, starting from `rgb` (0xRRGGBB): true
  // and the chosen colour in `rgb` when confirmed; false leaves it.
  virtual bool chooseColor(QWidget* owner, uint32_t& rgb);
};

// The seam in force. Never null: the real implementation until a test
// installs its own.
UiSeam& seam();
// Installs `replacement` (not owned); null restores the real implementation.
void installSeam(UiSeam* replacement);

// The real implementation, usable by a replacement that forwards some calls.
UiSeam& realSeam();

// Time as the system's code reads it: a millisecond tick count that wraps
// at 32 bits, and waits on the calling thread. The program uses the real
// clock; tests install one whose time moves only when they say (and by the
// length of every wait), so no test sleeps.
class Clock {
public:
  virtual ~Clock() = default;
  // Milliseconds since some fixed start, modulo 2^32.
  virtual uint32_t tickCount() = 0;
  // Blocks the calling thread for about `milliseconds`.
  virtual void sleep(uint32_t milliseconds) = 0;
};

// The clock in force: the real one until a test installs its own.
Clock& clock();
// Installs `replacement` (not owned); null restores the real clock.
void installClock(Clock* replacement);

// Converts a VCL filter ("Text|*.txt|All|*.*") to Qt's form ("Text (*.txt);;All (*.*)").
QString vclFilterToQt(const QString& vclFilter);

} // namespace ol::ui

// Windows-shaped entry points over the seam.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);
void ShowMessage(const QString& text);
short GetKeyState(int virtualKey);
short GetAsyncKeyState(int virtualKey);
bool GetCursorPos(QPoint* point);
// The clock seam's tick count and wait.
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);
