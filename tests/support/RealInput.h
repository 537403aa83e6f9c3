// The user's hand under a real X server: the pointer and the keyboard
// through XTest (xdotool), which the server takes as the user's own input.
#pragma once
#include "platform/x11/WindowSystem.h"

#include <QPoint>
#include <QRect>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace ol::test {

// xdotool run with `args` ("key", "ctrl+a"; "mousedown", "1"; a chain of
// its commands); true when it ran and succeeded.
bool xdotool(const QStringList& args);
// The real pointer moved to a point of the screen.
bool pointerTo(QPoint screen);
// A click of the real pointer at a point of the screen: the pointer moved
// there, then the button (1 left, 3 right) pressed and let go.
bool clickAt(QPoint screen, int button = 1);
// A left click of the real pointer at a point of the widget (its own
// coordinates; its middle when none is given).
bool clickOn(QWidget* widget, std::optional<QPoint> where = {});
// A left click of the real pointer at a point of a window's own area (a
// window manager's frame round it not counted).
bool clickInWindow(HWND window, QPoint at);
// Chooses an item of the menu the program shows next, with the real
// pointer: a menu runs its own loop inside the press or key that opened it,
// so a timer of the program's thread watches for it and clicks the item of
// that caption (without its "&" and shortcut) once the menu is up, within
// `timeoutMs`, after which it closes the menu shown, if any. The flag it
// returns turns true once the click was made. Given `shownAt`, it first
// asks the X server where the menu's window stands and keeps that there.
std::shared_ptr<bool> chooseInNextMenu(const QString& caption, int timeoutMs = 20000,
                                       std::shared_ptr<QRect> shownAt = nullptr);
// Whether the X server has the pointer at a point of the screen within a
// few seconds, asked on a connection of its own while this program reads
// none of its events (a window manager that binds a press holds the
// pointer until it has handed the press on).
bool serverPointerAt(QPoint screen);
// The middle of a window's title bar, where a window manager draws it
// above the window's own area.
QPoint titleBarOf(const QWidget& window);
// Where the X server has a window's own area on the screen (without a
// window manager's frame); empty when it cannot tell.
QRect windowArea(HWND window);

} // namespace ol::test
