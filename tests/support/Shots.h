// Pictures of what a user sees, saved in the build's "test-output" folder
// for a person to look at.
#pragma once
#include "platform/x11/WindowSystem.h"

#include <QImage>
#include <QRect>
#include <QString>

class QWidget;

namespace ol::test {

// Saves the picture as <name>.png in the build's "test-output" folder.
void saveShot(const QImage& picture, const QString& name);
void saveShot(QWidget* widget, const QString& name);
// Saves the whole screen, as large as the window system has it.
void saveScreenShot(ol::x11::WindowSystem& ws, const QString& name);
// Shows the message box as the program's own seam shows it (MessageBox's
// text, caption and flags), saves its picture and closes it.
// The screen's area (the whole screen when empty) once what it shows has
// stopped changing: windows painted, frames and title bars drawn by the
// window manager. Looks again every tenth of a second until three looks in
// a row agree; after timeoutMs the test fails naming the area, and the
// last look is returned.
QImage settledScreen(const QRect& area = QRect(), int timeoutMs = 10000);
void saveMessageBoxShot(const QString& text, const QString& caption, unsigned flags, const QString& name);

} // namespace ol::test
