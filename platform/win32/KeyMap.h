// Windows virtual-key codes for Qt's key codes, and the names a hot-key
// control shows for them.
#pragma once
#include <QString>

class QKeyEvent;

namespace ol::keys {

// The virtual-key code of a Qt key (Qt::Key; `keypad` when the key event
// carries the keypad modifier), 0 when it has none.
int vkFromQtKey(int qtKey, bool keypad = false);
// The virtual-key code of a key event, the modifier keys (VK_CONTROL,
// VK_SHIFT, VK_MENU) included.
int vkOfEvent(const QKeyEvent* event);
// The key's name as a hot-key control shows it ("A", "F5", "Print Screen").
QString vkName(int vk);

} // namespace ol::keys
