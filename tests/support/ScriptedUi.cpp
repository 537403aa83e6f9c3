/*
 * Answers the program's dialogs, menus and key queries from queues a test fills beforehand, one
 * queue for each kind of call. Each dialog or menu call is first added to the history, then takes
 * the front answer of its queue; with no fitting answer it goes through failUnanswered() and
 * returns a cancelling value. Order counts only within a kind: a file answer may be scripted
 * before a message box answer and used after it.
 */
#include "tests/support/ScriptedUi.h"

#include "platform/win32/VirtualKeys.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

namespace ol::test {

namespace {
ScriptedUi* gInstalled = nullptr;
} // namespace

// Needs an installed script, as it dereferences the pointer unchecked; code that may run without
// one asks installedScript() instead.
ScriptedUi& ui() { return *gInstalled; }
ScriptedUi* installedScript() { return gInstalled; }
void setInstalledScript(ScriptedUi* script) { gInstalled = script; }

void ScriptedUi::answerMessageBox(int result, const QString& textContains) {
  boxAnswers.push_back({result, textContains, {}});
}

void ScriptedUi::answerMessageBox(int result, const QString& textContains, std::function<void()> during) {
  boxAnswers.push_back({result, textContains, std::move(during)});
}

void ScriptedUi::onModal(const QString& form, std::function<int(QWidget*)> handler) {
  modalAnswers.push_back({form, std::move(handler)});
}

void ScriptedUi::answerFileDialog(const ui::FileDialogResult& result) { fileAnswers.push_back({result, {}}); }

void ScriptedUi::answerFileDialog(const ui::FileDialogResult& result, std::function<void()> during) {
  fileAnswers.push_back({result, std::move(during)});
}

void ScriptedUi::onPopupMenu(std::function<QAction*(QMenu*)> chooser) { menuAnswers.push_back(std::move(chooser)); }

void ScriptedUi::choosePopupItem(const QString& item) {
  // The path is held by value because the lambda runs only when a menu opens. For "Capture
  // Region/Capture Ellipse" the first step finds the sub-menu's action in the top menu, and the
  // second searches that action's menu. An action without a sub-menu leaves `menu` null, so a
  // further step finds nothing and fails the test. Of several items with the same text, the last
  // is taken.
  onPopupMenu([item](QMenu* menu) -> QAction* {
    QAction* found = nullptr;
    for (const QString& step : item.split(QLatin1Char('/'))) {
      found = nullptr;
      for (QAction* a : menu ? menu->actions() : QList<QAction*>{})
        if (QString(a->text()).remove(QLatin1Char('&')) == step) found = a;
      if (!found) {
        ADD_FAILURE() << "the popup menu has no item \"" << step.toStdString() << "\"";
        return nullptr;
      }
      menu = found->menu();
    }
    return found;
  });
}

void ScriptedUi::answerColorDialog(std::optional<uint32_t> rgb) { colorAnswers.push_back(rgb); }

// The key keeps this state until it is set again or reset() runs.
void ScriptedUi::setKeyDown(int virtualKey, bool down) { keys[virtualKey] = down; }

std::vector<UiCall> ScriptedUi::messageBoxes() const {
  std::vector<UiCall> out;
  for (const auto& c : history)
    if (c.kind == UiCall::MessageBox) out.push_back(c);
  return out;
}

QStringList ScriptedUi::unusedAnswers() const {
  QStringList out;
  for (const auto& a : boxAnswers)
    out << QStringLiteral("message box answer %1 for \"%2\"").arg(a.result).arg(a.textContains);
  for (const auto& a : modalAnswers)
    out << QStringLiteral("modal answer for %1").arg(a.form);
  for (size_t i = 0; i < fileAnswers.size(); ++i)
    out << QStringLiteral("file dialog answer");
  for (size_t i = 0; i < menuAnswers.size(); ++i)
    out << QStringLiteral("popup menu answer");
  for (size_t i = 0; i < colorAnswers.size(); ++i)
    out << QStringLiteral("colour dialog answer");
  return out;
}

// waitsEndedFor counts entries of unansweredCalls, so the two are cleared together. If it stayed
// at 2 over an emptied list, waitUntil() would not end for the next two unanswered calls.
void ScriptedUi::reset() {
  boxAnswers.clear();
  modalAnswers.clear();
  fileAnswers.clear();
  menuAnswers.clear();
  colorAnswers.clear();
  keys.clear();
  cursor = {};
  history.clear();
  unansweredCalls.clear();
  waitsEndedFor = 0;
}

// ADD_FAILURE does not stop the test, so the caller still goes on to return its cancelling answer.
void ScriptedUi::failUnanswered(const QString& what) {
  unansweredCalls << what;
  ADD_FAILURE() << what.toStdString();
}

int ScriptedUi::messageBox(QWidget*, const QString& text, const QString& caption, unsigned flags) {
  UiCall call;
  call.kind = UiCall::MessageBox;
  call.caption = caption;
  call.text = text;
  call.flags = flags;
  history.push_back(call);
  if (!boxAnswers.empty()) {
    // A copy, as the entry is popped before `during` runs. That order lets a second box opened
    // from `during` take the following answer instead of this one again.
    const BoxAnswer next = boxAnswers.front();
    if (next.textContains.isEmpty() || text.contains(next.textContains)) {
      boxAnswers.pop_front();
      if (next.during) next.during();
      return next.result;
    }
    // The answer that did not match stays at the front, so a later box can still use it, and it is
    // listed by unusedAnswers() if none does.
    failUnanswered(QStringLiteral("message box \"%1\" (caption \"%2\") does not match the scripted text \"%3\"")
                       .arg(text, caption, next.textContains));
    return IDCANCEL;
  }
  failUnanswered(QStringLiteral("unscripted message box: caption \"%1\", text \"%2\", flags 0x%3")
                     .arg(caption, text, QString::number(flags, 16)));
  return IDCANCEL;
}

// The real loop is not run: the handler works the form directly and its return value becomes the
// modal result.
int ScriptedUi::showModal(QWidget* form, const ui::ModalLoop&) {
  UiCall call;
  call.kind = UiCall::Modal;
  call.formClass = QString::fromLatin1(form->metaObject()->className());
  call.formName = form->objectName();
  call.caption = form->windowTitle();
  history.push_back(call);
  if (!modalAnswers.empty()) {
    // Moved out so that the handler outlives its queue entry and may itself lead to another modal
    // form, which then meets the next answer. On a mismatch it has to be moved back, or the front
    // entry would be left without its contents.
    ModalAnswer next = std::move(modalAnswers.front());
    if (next.form == call.formClass || next.form == call.formName) {
      modalAnswers.pop_front();
      return next.handler ? next.handler(form) : mrCancel;
    }
    failUnanswered(QStringLiteral("modal form %1 (\"%2\") does not match the scripted form %3")
                       .arg(call.formClass, call.caption, next.form));
    modalAnswers.front() = std::move(next);
    return mrCancel;
  }
  failUnanswered(QStringLiteral("unscripted modal form %1 (\"%2\")").arg(call.formClass, call.caption));
  return mrCancel;
}

ui::FileDialogResult ScriptedUi::fileDialog(const ui::FileDialogRequest& request) {
  UiCall call;
  call.kind = UiCall::FileDialog;
  call.caption = request.title;
  call.request = request;
  history.push_back(call);
  if (!fileAnswers.empty()) {
    // File answers carry no text to match, so whichever dialog comes next takes the front one,
    // whatever its title.
    auto next = fileAnswers.front();
    fileAnswers.pop_front();
    if (next.during) next.during();
    return next.result;
  }
  failUnanswered(QStringLiteral("unscripted file dialog \"%1\"").arg(request.title));
  return {};
}

// The sides count towards the generic key but not the other way round: with VK_LSHIFT down,
// VK_SHIFT reads as held, while VK_SHIFT alone leaves VK_LSHIFT up. A held key gives 0x8000 as a
// short, which is negative, so both a sign test and a mask of the high bit see it.
short ScriptedUi::keyState(int virtualKey) {
  auto down = [this](int vk) {
    const auto it = keys.find(vk);
    return it != keys.end() && it->second;
  };
  // As on the system, a key held on either side holds its generic key too.
  bool held = down(virtualKey);
  if (virtualKey == VK_SHIFT) held = held || down(VK_LSHIFT) || down(VK_RSHIFT);
  if (virtualKey == VK_CONTROL) held = held || down(VK_LCONTROL) || down(VK_RCONTROL);
  if (virtualKey == VK_MENU) held = held || down(VK_LMENU) || down(VK_RMENU);
  return held ? static_cast<short>(0x8000) : 0;
}

QAction* ScriptedUi::popupMenu(QMenu* menu, const QPoint& at) {
  UiCall call;
  call.kind = UiCall::PopupMenu;
  call.at = at;
  if (menu) {
    // The items are described before the chooser runs, so the history shows the menu as it opened.
    // A disabled, checked "&Grid" becomes "Grid (off) (x)", and hidden actions are left out.
    for (QAction* a : menu->actions()) {
      if (!a->isVisible()) continue;
      QString text = a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(QLatin1Char('&'));
      if (!a->isEnabled()) text += QStringLiteral(" (off)");
      if (a->isChecked()) text += QStringLiteral(" (x)");
      call.items << text;
    }
  }
  history.push_back(call);
  if (!menuAnswers.empty()) {
    auto chooser = std::move(menuAnswers.front());
    menuAnswers.pop_front();
    return chooser ? chooser(menu) : nullptr;
  }
  failUnanswered(QStringLiteral("unscripted popup menu: ") + call.items.join(QStringLiteral(", ")));
  return nullptr;
}

bool ScriptedUi::chooseColor(QWidget*, uint32_t& rgb) {
  UiCall call;
  call.kind = UiCall::ColorDialog;
  call.rgb = rgb;
  history.push_back(call);
  if (colorAnswers.empty()) {
    failUnanswered(QStringLiteral("unscripted colour dialog"));
    return false;
  }
  // An entry holding no colour is a scripted cancel and does not fail the test, unlike an empty
  // queue. In both cases `rgb` keeps the caller's value.
  const std::optional<uint32_t> next = colorAnswers.front();
  colorAnswers.pop_front();
  if (!next) return false;
  // Only the low 24 bits are passed on: 0xFF112233 gives 0x112233.
  rgb = *next & 0xFFFFFF;
  return true;
}

} // namespace ol::test
