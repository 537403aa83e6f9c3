#include "tests/support/Shots.h"

#include "tests/support/TestUtil.h"

#include <QPixmap>
#include <QWidget>

namespace ol::test {

void saveShot(const QImage& picture, const QString& name) {
  if (!picture.isNull()) picture.save(testOutputPath(name + QStringLiteral(".png")));
}

void saveShot(QWidget* widget, const QString& name) {
  if (widget) saveShot(widget->grab().toImage(), name);
}

} // namespace ol::test
