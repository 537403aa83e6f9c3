#include "tests/support/Shots.h"

#include "platform/ui/Seams.h"
#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace ol::test {

void saveShot(const QImage& picture, const QString& name) {
  if (!picture.isNull()) picture.save(testOutputPath(name + QStringLiteral(".png")));
}

void saveShot(QWidget* widget, const QString& name) {
  if (widget) saveShot(widget->grab().toImage(), name);
}

void saveMessageBoxShot(const QString& text, const QString& caption, unsigned flags, const QString& name) {
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&look, &name] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !QTest::qWaitForWindowExposed(box)) return;
    look.stop();
    saveShot(box, name);
    box->reject();
  });
  look.start(20);
  ui::realSeam().messageBox(nullptr, text, caption, flags);
}

} // namespace ol::test
