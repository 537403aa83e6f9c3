#include "tests/support/MixedSeam.h"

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

int MixedSeam::messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
  if (real & MessageBoxes) realBoxes << text;
  return to(MessageBoxes).messageBox(owner, text, caption, flags);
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
