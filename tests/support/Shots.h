// Pictures of what a user sees, saved in the build's "test-output" folder
// for a person to look at.
#pragma once
#include <QImage>
#include <QString>

class QWidget;

namespace ol::test {

// Saves the picture as <name>.png in the build's "test-output" folder.
void saveShot(const QImage& picture, const QString& name);
void saveShot(QWidget* widget, const QString& name);
// Shows the message box as the program's own seam shows it (MessageBox's
// text, caption and flags), saves its picture and closes it.
void saveMessageBoxShot(const QString& text, const QString& caption, unsigned flags, const QString& name);

} // namespace ol::test
