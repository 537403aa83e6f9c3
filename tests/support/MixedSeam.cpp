#include "tests/support/MixedSeam.h"

#include "platform/vcl/Application.h"
#include "tests/support/ScriptedUi.h"

namespace ol::test {

MixedSeam::MixedSeam(unsigned real, std::function<bool(QWidget*)> realModalFor)
    : real(real), realModalFor(std::move(realModalFor)), previous(&ui::seam()) {
  ui::installSeam(this);
}

MixedSeam::~MixedSeam() { ui::installSeam(previous); }

ui::UiSeam& MixedSeam::to(Kind kind) const {
  if (real & kind) return ui::realSeam();
  return ui();
}

void MixedSeam::foreseeBox(const QString& textContains) { foreseenBoxes << textContains; }

int MixedSeam::messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
  if (!(real & MessageBoxes)) return ui().messageBox(owner, text, caption, flags);
  realBoxes << text;
  // Once the program is told to end, the real seam shows no box at all: it
  // answers as closed, and nobody has a box to foresee.
  if (Application->Terminated()) return ui::realSeam().messageBox(owner, text, caption, flags);
  if (!foreseenBoxes.isEmpty() && (foreseenBoxes.front().isEmpty() || text.contains(foreseenBoxes.front()))) {
    foreseenBoxes.removeFirst();
    return ui::realSeam().messageBox(owner, text, caption, flags);
  }
  // Shown, it would hold every wait (and a test body that is in no wait)
  // until somebody closed it by hand.
  ScriptedUi* script = installedScript();
  if (!script) return ui::realSeam().messageBox(owner, text, caption, flags);
  return script->messageBox(owner, text, caption, flags);
}

int MixedSeam::showModal(QWidget* form, const ui::ModalLoop& realLoop) {
  if (realModalFor && realModalFor(form)) return ui::realSeam().showModal(form, realLoop);
  return to(ModalLoops).showModal(form, realLoop);
}

ui::FileDialogResult MixedSeam::fileDialog(const ui::FileDialogRequest& request) {
  return to(FileDialogs).fileDialog(request);
}

short MixedSeam::keyState(int virtualKey) { return to(KeyStates).keyState(virtualKey); }

QPoint MixedSeam::cursorPos() { return to(CursorPos).cursorPos(); }

QAction* MixedSeam::popupMenu(QMenu* menu, const QPoint& at) { return to(PopupMenus).popupMenu(menu, at); }

bool MixedSeam::chooseColor(QWidget* owner, uint32_t& rgb) { return to(ColorDialogs).chooseColor(owner, rgb); }

} // namespace ol::test
