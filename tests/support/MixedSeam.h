// A user interface seam for tests that meet part of the user interface for
// real: each kind of call goes either to the real implementation (a box
// shown, a modal loop run, the pointer as the X server has it) or to the
// test's script (ui()). It installs itself for its lifetime and gives the
// seam in force before it back when it goes.
//
// A message box shows for real only where the test foresaw it
// (foreseeBox): one it did not foresee goes to the script, which fails the
// test naming it and answers it as closed, so that it ends the running wait
// at once instead of standing on the screen until somebody closes it.
#pragma once
#include "platform/ui/Seams.h"

#include <QStringList>
#include <functional>

namespace ol::test {

class MixedSeam final : public ui::UiSeam {
public:
  // The kinds of call, to be or-ed together.
  enum Kind : unsigned {
    MessageBoxes = 1u << 0,
    ModalLoops = 1u << 1,
    FileDialogs = 1u << 2,
    KeyStates = 1u << 3,
    CursorPos = 1u << 4,
    PopupMenus = 1u << 5,
    ColorDialogs = 1u << 6,
  };
  // The keyboard and the pointer as the X server has them.
  static constexpr unsigned kLiveInput = KeyStates | CursorPos;

  // Calls of the kinds in `real` go to the real seam, the others to the
  // script. Modal runs of the forms `realModalFor` accepts run their real
  // loop too, whatever `real` says of modal loops.
  explicit MixedSeam(unsigned real, std::function<bool(QWidget*)> realModalFor = {});
  ~MixedSeam() override;
  MixedSeam(const MixedSeam&) = delete;
  MixedSeam& operator=(const MixedSeam&) = delete;

  // The next message box whose text contains `textContains` (any text when
  // empty) shows for real, for the test to find and answer on the screen.
  // Boxes are foreseen in the order they come.
  void foreseeBox(const QString& textContains = {});

  // The texts of the message boxes asked for with real boxes on, in the
  // order asked (foreseen or not).
  QStringList realBoxes;

  int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
  int showModal(QWidget* form, const ui::ModalLoop& realLoop) override;
  ui::FileDialogResult fileDialog(const ui::FileDialogRequest& request) override;
  short keyState(int virtualKey) override;
  QPoint cursorPos() override;
  QAction* popupMenu(QMenu* menu, const QPoint& at) override;
  bool chooseColor(QWidget* owner, uint32_t& rgb) override;

private:
  const unsigned real;
  const std::function<bool(QWidget*)> realModalFor;
  ui::UiSeam* const previous;
  QStringList foreseenBoxes;
  // The seam that takes calls of `kind`.
  ui::UiSeam& to(Kind kind) const;
};

} // namespace ol::test
