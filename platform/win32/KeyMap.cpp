/*
 * Translates Qt key codes into virtual-key codes, and those codes into display names. A key event
 * enters at vkOfEvent, which settles the modifier keys itself and passes the rest to vkFromQtKey;
 * vkName works from the resulting code alone. Letters, digits, function keys and the keypad are
 * handled by ranges and switches, and both directions search kSpecial for what remains. Several Qt
 * keys can share one virtual key, so a code does not lead back to a single Qt key.
 */
#include "platform/win32/KeyMap.h"

#include "platform/win32/VirtualKeys.h"

#include <QKeyEvent>
#include <Qt>

namespace ol::keys {
namespace {

// One row serves two searches: vkFromQtKey matches qt, while vkName matches vk and takes the first
// row that fits. Rows that share a vk therefore carry the same name. The names in the
// shifted-digit rows are not reached, because vkName answers digits before it searches.
struct Pair {
  int qt;
  int vk;
  const char* name;
};

// Keys outside the letter, digit and function-key ranges.
constexpr Pair kSpecial[] = {
    {Qt::Key_Backspace, VK_BACK, "Backspace"},
    {Qt::Key_Tab, VK_TAB, "Tab"},
    {Qt::Key_Return, VK_RETURN, "Enter"},
    {Qt::Key_Enter, VK_RETURN, "Enter"},
    {Qt::Key_Pause, VK_PAUSE, "Pause"},
    {Qt::Key_Escape, VK_ESCAPE, "Esc"},
    {Qt::Key_Space, VK_SPACE, "Space"},
    {Qt::Key_PageUp, VK_PRIOR, "Page Up"},
    {Qt::Key_PageDown, VK_NEXT, "Page Down"},
    {Qt::Key_End, VK_END, "End"},
    {Qt::Key_Home, VK_HOME, "Home"},
    {Qt::Key_Left, VK_LEFT, "Left"},
    {Qt::Key_Up, VK_UP, "Up"},
    {Qt::Key_Right, VK_RIGHT, "Right"},
    {Qt::Key_Down, VK_DOWN, "Down"},
    {Qt::Key_Print, VK_SNAPSHOT, "Print Screen"},
    {Qt::Key_SysReq, VK_SNAPSHOT, "Print Screen"},
    {Qt::Key_Insert, VK_INSERT, "Insert"},
    {Qt::Key_Delete, VK_DELETE, "Delete"},
    {Qt::Key_Menu, VK_APPS, "Application"},
    {Qt::Key_NumLock, VK_NUMLOCK, "Num Lock"},
    {Qt::Key_ScrollLock, VK_SCROLL, "Scroll Lock"},
    {Qt::Key_Semicolon, VK_OEM_1, ";"},
    {Qt::Key_Colon, VK_OEM_1, ";"},
    {Qt::Key_Equal, VK_OEM_PLUS, "="},
    {Qt::Key_Plus, VK_OEM_PLUS, "="},
    {Qt::Key_Comma, VK_OEM_COMMA, ","},
    {Qt::Key_Less, VK_OEM_COMMA, ","},
    {Qt::Key_Minus, VK_OEM_MINUS, "-"},
    {Qt::Key_Underscore, VK_OEM_MINUS, "-"},
    {Qt::Key_Period, VK_OEM_PERIOD, "."},
    {Qt::Key_Greater, VK_OEM_PERIOD, "."},
    {Qt::Key_Slash, VK_OEM_2, "/"},
    {Qt::Key_Question, VK_OEM_2, "/"},
    {Qt::Key_QuoteLeft, VK_OEM_3, "`"},
    {Qt::Key_AsciiTilde, VK_OEM_3, "`"},
    {Qt::Key_BracketLeft, VK_OEM_4, "["},
    {Qt::Key_BraceLeft, VK_OEM_4, "["},
    {Qt::Key_Backslash, VK_OEM_5, "\\"},
    {Qt::Key_Bar, VK_OEM_5, "\\"},
    {Qt::Key_BracketRight, VK_OEM_6, "]"},
    {Qt::Key_BraceRight, VK_OEM_6, "]"},
    {Qt::Key_Apostrophe, VK_OEM_7, "'"},
    {Qt::Key_QuoteDbl, VK_OEM_7, "'"},
    // Shifted digits of the US layout: Qt reports the symbol, Windows the key.
    {Qt::Key_Exclam, '1', "1"},
    {Qt::Key_At, '2', "2"},
    {Qt::Key_NumberSign, '3', "3"},
    {Qt::Key_Dollar, '4', "4"},
    {Qt::Key_Percent, '5', "5"},
    {Qt::Key_AsciiCircum, '6', "6"},
    {Qt::Key_Ampersand, '7', "7"},
    {Qt::Key_Asterisk, '8', "8"},
    {Qt::Key_ParenLeft, '9', "9"},
    {Qt::Key_ParenRight, '0', "0"},
};

} // namespace

int vkFromQtKey(int key, bool keypad) {
  if (keypad) {
    // Qt gives both sets of digit keys the same codes, so the keypad has to be settled before the
    // ranges below: Key_7 becomes VK_NUMPAD0 + 7 here, but '7' without the flag.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    // Other keypad keys, such as Enter or the arrows, go on to the common lookup.
    default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  for (const Pair& p : kSpecial)
    if (p.qt == key) return p.vk;
  return 0;
}

QString vkName(int vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return QString(QChar(vk));
  // Function keys count from one: VK_F1 + 4 gives "F5".
  if (vk >= VK_F1 && vk <= VK_F24) return QStringLiteral("F%1").arg(vk - VK_F1 + 1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return QStringLiteral("Num %1").arg(vk - VK_NUMPAD0);
  switch (vk) {
  case VK_MULTIPLY: return QStringLiteral("Num *");
  case VK_ADD: return QStringLiteral("Num +");
  case VK_SUBTRACT: return QStringLiteral("Num -");
  case VK_DECIMAL: return QStringLiteral("Num Del");
  case VK_DIVIDE: return QStringLiteral("Num /");
  default: break;
  }
  for (const Pair& p : kSpecial)
    if (p.vk == vk) return QString::fromLatin1(p.name);
  // A code without a name shows as its number, 200 as "#200"; 0, which stands for no key, gives an
  // empty string.
  return vk ? QStringLiteral("#%1").arg(vk) : QString();
}

int vkOfEvent(const QKeyEvent* event) {
  // Modifiers are settled here because vkFromQtKey has no entry for them and would return 0.
  switch (event->key()) {
  case Qt::Key_Control:
    return VK_CONTROL;
  case Qt::Key_Shift:
    return VK_SHIFT;
  case Qt::Key_Alt:
    return VK_MENU;
  default:
    return vkFromQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
  }
}

} // namespace ol::keys
