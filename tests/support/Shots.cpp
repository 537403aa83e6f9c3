#include "tests/support/Shots.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <vector>

namespace ol::test {

void saveShot(const QImage& picture, const QString& name) {
  const QString dir = qEnvironmentVariable("OL_SHOTS_DIR");
  if (dir.isEmpty() || picture.isNull()) return;
  QDir().mkpath(dir);
  picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void saveShot(QWidget* widget, const QString& name) {
  if (widget) saveShot(widget->grab().toImage(), name);
}

namespace {

QString nameOf(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Whether the widget's own text needs more room than it has.
bool textCutOff(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return false;
    const QRect room = label->contentsRect();
    if (label->wordWrap()) return label->heightForWidth(label->width()) > label->height();
    const QSize need = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
    return need.width() > room.width() || need.height() > room.height();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (button->text().isEmpty()) return false;
    if (qobject_cast<QToolButton*>(w)) {
      // Icon and text side by side or the text alone, with the style's margins.
      return button->sizeHint().width() > button->width() || button->sizeHint().height() > button->height();
    }
    if (qobject_cast<QPushButton*>(w)) {
      // The text's line with a little room around it (styles ask more of a
      // push button's size than its text needs).
      const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
      const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
      return text.width() + icon + 12 > button->width() || text.height() + 4 > button->height();
    }
    return button->sizeHint().width() > button->width() || button->fontMetrics().height() > button->height();
  }
  return false;
}

void walk(QWidget* w, QStringList& out) {
  std::vector<QWidget*> shown;
  for (QObject* child : w->children()) {
    auto* c = qobject_cast<QWidget*>(child);
    if (!c || c->isWindow() || c->isHidden()) continue;
    if (textCutOff(c)) out << nameOf(c) + QStringLiteral(": text cut off");
    if (!w->rect().contains(c->geometry())) out << nameOf(c) + QStringLiteral(": outside its parent");
    for (QWidget* other : shown)
      if (c->geometry().intersects(other->geometry())) out << nameOf(c) + QStringLiteral(": overlaps ") + nameOf(other);
    shown.push_back(c);
    walk(c, out);
  }
}

} // namespace

QStringList captionsCutOff(QWidget* window) {
  QStringList out;
  if (!window) return out;
  window->ensurePolished();
  walk(window, out);
  return out;
}

} // namespace ol::test
