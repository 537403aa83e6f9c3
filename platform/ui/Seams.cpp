/*
 * Message boxes, modal forms, file dialogs, menus, key state and time pass through two replaceable
 * objects, a UiSeam and a Clock. The Windows-shaped functions at the end hold no state; they
 * forward to whichever object seam() or clock() returns at that moment. Each of those tests a
 * plain global pointer and falls back to a real instance made on first use, so a replacement takes
 * effect with the next call. The real seam turns Windows flags into Qt dialogs and turns Qt's
 * answers back into Windows codes.
 */
#include "platform/ui/Seams.h"

#include "platform/ui/FileDialogs.h"
#include "platform/ui/Transients.h"
#include "platform/vcl/Application.h"
#include "platform/win32/VirtualKeys.h"
#include "platform/x11/WindowSystem.h"

#include <QColorDialog>
#include <QCursor>
#include <QMenu>
#include <QElapsedTimer>
#include <QThread>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace ol::ui {
namespace {

QMessageBox::Icon iconFor(unsigned flags) {
  switch (flags & MB_ICONMASK) {
  case MB_ICONERROR:
    return QMessageBox::Critical;
  case MB_ICONQUESTION:
    return QMessageBox::Question;
  case MB_ICONWARNING:
    return QMessageBox::Warning;
  case MB_ICONINFORMATION:
    return QMessageBox::Information;
  default:
    return QMessageBox::NoIcon;
  }
}

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int result;
};

// The order counts: messageBox uses the default-button flag as an index into this list. An
// unlisted type gets a single OK button.
std::vector<ButtonSpec> buttonsFor(unsigned flags) {
  switch (flags & MB_TYPEMASK) {
  case MB_OKCANCEL:
    return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
  case MB_ABORTRETRYIGNORE:
    return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
  case MB_YESNOCANCEL:
    return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
  case MB_YESNO:
    return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
  case MB_RETRYCANCEL:
    return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
  default:
    return {{QMessageBox::Ok, IDOK}};
  }
}

class RealSeam final : public UiSeam {
public:
  int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
    const auto buttons = buttonsFor(flags);
    // Once the application is told to terminate a box is not shown, as the
    // platform's quit message ends a box's loop before it shows: it answers
    // as if closed.
    if (Application->Terminated()) return closedBoxAnswer(buttons);
    // A box belongs to a window and stays above it, also when its caller
    // named none.
    owner = owner ? owner->window() : ownerWindowFor(nullptr);
    QMessageBox box(iconFor(flags), caption.isEmpty() ? QStringLiteral("Error") : caption, text, QMessageBox::NoButton,
                    owner);
    // Only the standard button goes into the box; its Windows result is looked up again in the
    // same list after the box closes.
    for (const auto& b : buttons)
      box.addButton(b.button);
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1: with MB_YESNO that is No. An index
    // past the list, such as MB_DEFBUTTON3 with two buttons, leaves the choice to Qt.
    const size_t def = (flags & MB_DEFMASK) >> 8;
    if (def < buttons.size()) box.setDefaultButton(buttons[def].button);
    // Set before exec, because changing window flags hides a window that is already shown.
    if (flags & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    // A box that ends without a clicked button gives NoButton here, which matches no entry and so
    // falls through to the closed answer.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& b : buttons)
      if (b.button == clicked) return b.result;
    return closedBoxAnswer(buttons);
  }

  // Closed with the window's close button: Windows answers Cancel where the
  // box has one, otherwise the only button.
  static int closedBoxAnswer(const std::vector<ButtonSpec>& buttons) {
    for (const auto& b : buttons)
      if (b.result == IDCANCEL) return IDCANCEL;
    // A lone OK box answers IDOK. MB_YESNO and MB_ABORTRETRYIGNORE answer IDCANCEL although they
    // show no such button, so callers must be ready for a result outside the buttons they asked
    // for.
    return buttons.size() == 1 ? buttons.front().result : IDCANCEL;
  }

  // Calling an empty std::function would throw, so a missing loop counts as a cancelled form.
  int showModal(QWidget*, const ModalLoop& realLoop) override { return realLoop ? realLoop() : mrCancel; }

  FileDialogResult fileDialog(const FileDialogRequest& r) override { return runFileDialog(r); }

  short keyState(int vk) override {
    // Qt's modifiers do not tell the left key from the right one; the
    // window system's key map does.
    bool sided = false;
    // The return value says whether the key map could answer, and `sided` holds the answer. On
    // false the code below asks Qt, where the left, right and plain codes of a modifier all give
    // the same result.
    if (ol::x11::windowSystem().sidedKeyDown(vk, sided)) return sided ? static_cast<short>(0x8000) : 0;
    const auto mods = QGuiApplication::queryKeyboardModifiers();
    const auto buttons = QGuiApplication::mouseButtons();
    bool down = false;
    switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      down = mods & Qt::ShiftModifier;
      break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      down = mods & Qt::ControlModifier;
      break;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      down = mods & Qt::AltModifier;
      break;
    case VK_LBUTTON:
      down = buttons & Qt::LeftButton;
      break;
    case VK_RBUTTON:
      down = buttons & Qt::RightButton;
      break;
    case VK_MBUTTON:
      down = buttons & Qt::MiddleButton;
      break;
    default:
      break;
    }
    // 0x8000 as a short is negative, so callers may test either the sign or bit 15.
    return down ? static_cast<short>(0x8000) : 0;
  }

  QPoint cursorPos() override { return QCursor::pos(); }
};

RealSeam& realInstance() {
  static RealSeam instance;
  return instance;
}

UiSeam* gInstalled = nullptr;

class RealClock final : public Clock {
public:
  // Counting starts when the clock is first used, not when the system started, so only differences
  // between ticks mean anything. Take them in uint32_t: from 4294967290 to 5 across the wrap gives
  // 11.
  RealClock() { timer.start(); }
  // The low 32 bits of a monotonic count: wraps as the system's tick count does.
  uint32_t tickCount() override { return static_cast<uint32_t>(timer.elapsed()); }
  void sleep(uint32_t milliseconds) override { QThread::msleep(milliseconds); }

private:
  QElapsedTimer timer;
};

RealClock& realClock() {
  static RealClock instance;
  return instance;
}

Clock* gClock = nullptr;

} // namespace

// A replacement that does not override this opens a real menu and waits on it; the same holds for
// chooseColor.
QAction* UiSeam::popupMenu(QMenu* menu, const QPoint& at) { return menu ? menu->exec(at) : nullptr; }

bool UiSeam::chooseColor(QWidget* owner, uint32_t& rgb) {
  QColorDialog dialog(QColor::fromRgb(rgb & 0xFFFFFF), owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  // rgb() carries the alpha in its top byte, so 0xFF3366CC is cut to 0x3366CC.
  rgb = dialog.selectedColor().rgb() & 0xFFFFFF;
  return true;
}

Clock& clock() { return gClock ? *gClock : realClock(); }
void installClock(Clock* replacement) { gClock = replacement; }

UiSeam& realSeam() { return realInstance(); }
UiSeam& seam() { return gInstalled ? *gInstalled : realInstance(); }
// The pointer is kept as it is, so the replacement must outlive its installation; pass null before
// destroying it.
void installSeam(UiSeam* replacement) { gInstalled = replacement; }

QString vclFilterToQt(const QString& vclFilter) {
  const QStringList parts = vclFilter.split(QLatin1Char('|'));
  QStringList out;
  // Texts and patterns come in pairs; a last text without a pattern is dropped. "PNG files
  // (*.png)|*.png;*.PNG|All|*.*" becomes "PNG files (*.png *.PNG);;All (*)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // "*.*" is every file on Windows; here it would be only names with a dot.
    for (QString& p : patterns)
      if (p.trimmed() == QLatin1String("*.*")) p = QStringLiteral("*");
    QString name = parts[i];
    // VCL filter names often repeat the pattern already: "PNG (*.png)".
    if (name.contains(QLatin1Char('('))) name = name.left(name.indexOf(QLatin1Char('('))).trimmed();
    // The two-argument arg() fills both places in one pass, so a "%2" inside a filter's name stays
    // as text.
    out << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
  }
  return out.join(QStringLiteral(";;"));
}

} // namespace ol::ui

int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
  return ol::ui::seam().messageBox(owner, text, caption, flags);
}

void ShowMessage(const QString& text) {
  QString caption = QGuiApplication::applicationDisplayName();
  // With no owner named, the real seam looks for a fitting window itself.
  ol::ui::seam().messageBox(nullptr, text, caption, MB_OK);
}

short GetKeyState(int virtualKey) { return ol::ui::seam().keyState(virtualKey); }
short GetAsyncKeyState(int virtualKey) { return ol::ui::seam().keyState(virtualKey); }

bool GetCursorPos(QPoint* point) {
  // A null pointer fails before the seam is asked.
  if (!point) return false;
  *point = ol::ui::seam().cursorPos();
  return true;
}

uint32_t GetTickCount() { return ol::ui::clock().tickCount(); }
void Sleep(uint32_t milliseconds) { ol::ui::clock().sleep(milliseconds); }
