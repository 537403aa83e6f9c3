// Looking at what a user sees: pictures of windows saved for a person to look
// at, and a walk over a window's controls that finds texts cut off and
// controls that stick out of their parent.
#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

class QWidget;

namespace ol::test {

// Saves the widget's picture as <name>.png in $OL_SHOTS_DIR when that is set.
void saveShot(QWidget* widget, const QString& name);
void saveShot(const QImage& picture, const QString& name);

// One line per problem ("lblName: text cut off", "btnName: outside its
// parent") among the visible controls below `window`; empty when all fit.
QStringList captionsCutOff(QWidget* window);

} // namespace ol::test
