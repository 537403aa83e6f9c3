// The scripted UI seam every test program installs. Each call is recorded;
// each is answered from the script; a call the script did not foresee fails
// the running test and gets a cancelling answer instead of a window.
#pragma once
#include "platform/ui/Seams.h"

#include <QPoint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ol::test {

struct UiCall {
  enum Kind { MessageBox, Modal, FileDialog, PopupMenu, ColorDialog };
  Kind kind = MessageBox;
  QString caption;
  QString text;
  unsigned flags = 0;
  QString formClass; // Modal: the form's class name
  QString formName;  // Modal: the form's objectName
  ui::FileDialogRequest request;
  QPoint at;         // PopupMenu: where it opened
  QStringList items; // PopupMenu: its visible items, "-" for a separator,
                     // "(off)" after a disabled one, "(x)" after a checked one
  uint32_t rgb = 0;  // ColorDialog: the colour it started from (0xRRGGBB)
};

class ScriptedUi final : public ui::UiSeam {
public:
  // The next message box whose text contains `textContains` (any text when
  // empty) is answered with `result`. Answers are used in order.
  void answerMessageBox(int result, const QString& textContains = {});
  // The same, running `during` while the box is up (as a host or a timer
  // may, in the box's message loop) before it answers.
  void answerMessageBox(int result, const QString& textContains, std::function<void()> during);
  // The next modal run of a form whose class name or objectName is `form`
  // calls `handler`, which may work the form's controls, and returns its result.
  void onModal(const QString& form, std::function<int(QWidget*)> handler);
  // The next file or folder dialog returns `result`.
  void answerFileDialog(const ui::FileDialogResult& result);
  void answerFileDialog(const QString& file) { answerFileDialog(ui::FileDialogResult{true, {file}, 1}); }
  // The next popup menu calls `chooser` with the menu; it returns the action
  // to choose (null: dismissed).
  void onPopupMenu(std::function<QAction*(QMenu*)> chooser);
  // The next colour dialog is confirmed with `rgb` (0xRRGGBB), or cancelled
  // when none is given.
  void answerColorDialog(std::optional<uint32_t> rgb);
  // The next popup menu chooses the item whose text (without "&") is `item`;
  // a path "Capture Region/Capture Ellipse" goes through a sub-menu.
  void choosePopupItem(const QString& item);
  // The next file or folder dialog runs `during` while it is up, then
  // returns `result`.
  void answerFileDialog(const ui::FileDialogResult& result, std::function<void()> during);

  void setKeyDown(int virtualKey, bool down = true);
  void setCursor(QPoint p) { cursor = p; }

  const std::vector<UiCall>& calls() const { return history; }
  std::vector<UiCall> messageBoxes() const;
  // Scripted answers nobody asked for (empty when all were used).
  QStringList unusedAnswers() const;
  // The calls the script had no answer for (none foreseen, or another one
  // foreseen), each described, in order.
  const QStringList& unanswered() const { return unansweredCalls; }
  // How many of them a wait has already ended for (see waitUntil).
  qsizetype waitsEndedFor = 0;
  void reset();

  int messageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
  int showModal(QWidget* form, const ui::ModalLoop& realLoop) override;
  ui::FileDialogResult fileDialog(const ui::FileDialogRequest& request) override;
  short keyState(int virtualKey) override;
  QPoint cursorPos() override { return cursor; }
  QAction* popupMenu(QMenu* menu, const QPoint& at) override;
  bool chooseColor(QWidget* owner, uint32_t& rgb) override;

private:
  struct BoxAnswer {
    int result;
    QString textContains;
    std::function<void()> during;
  };
  struct FileAnswer {
    ui::FileDialogResult result;
    std::function<void()> during;
  };
  struct ModalAnswer {
    QString form;
    std::function<int(QWidget*)> handler;
  };
  std::deque<BoxAnswer> boxAnswers;
  std::deque<ModalAnswer> modalAnswers;
  std::deque<FileAnswer> fileAnswers;
  std::deque<std::function<QAction*(QMenu*)>> menuAnswers;
  std::deque<std::optional<uint32_t>> colorAnswers;
  std::map<int, bool> keys;
  QPoint cursor;
  std::vector<UiCall> history;
  QStringList unansweredCalls;
  // Fails the running test with `what` and keeps it for unanswered().
  void failUnanswered(const QString& what);
};

// The instance the test main installed.
ScriptedUi& ui();
// The same, or null in a program whose own main installed none.
ScriptedUi* installedScript();
void setInstalledScript(ScriptedUi* script);

} // namespace ol::test
