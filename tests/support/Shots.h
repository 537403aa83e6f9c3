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

} // namespace ol::test
