/*
 * Checks a dialog's layout from the geometry and hidden flags of its widgets, so the dialog need
 * not be on screen. One function walks the controls below the dialog and reports bad sizes,
 * clipping and overlaps as text; the other compares named controls with an expected visibility.
 * Both decide what counts as shown by the same walk up the parents.
 */
#include "tests/support/DialogLayout.h"

#include "platform/vcl/Controls.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QWidget>

namespace ol::test {
namespace {

// Shown as far as the dialog decides, whether or not the dialog is.
bool shownIn(const QWidget* w, const QWidget* dialog) {
  // isHidden() tells whether a widget itself was hidden; isVisible() would be false for everything
  // in a dialog not yet shown.
  for (; w && w != dialog; w = w->parentWidget())
    if (w->isHidden()) return false;
  // A null widget, or one outside the dialog, runs off the top of the chain and counts as not
  // shown.
  return w == dialog;
}

bool isBackdrop(const QWidget* w) {
  const QLatin1String kind(w->metaObject()->className());
  return kind == QLatin1String("TImage") || kind == QLatin1String("TBevel");
}

QString describe(const QWidget* w) {
  return QStringLiteral("%1 at (%2, %3) %4 x %5")
      .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
      .arg(w->x())
      .arg(w->y())
      .arg(w->width())
      .arg(w->height());
}

// Whether `w`, stacked above `group`, only crosses the band of the group's
// top edge where a title goes.
bool isTitleOf(const QWidget* w, const QWidget* group) {
  if (!qobject_cast<const QGroupBox*>(group)) return false;
  // For a group at y 20 with a font height of 16 the band is rows 20 to 35. A label at y 14, 20
  // high, meets the group in rows 20 to 33 and passes; one 30 high reaches row 43 and is an
  // overlap.
  const QRect band(group->x(), group->y(), group->width(), QFontMetrics(group->font()).height());
  return band.contains(w->geometry() & group->geometry());
}

} // namespace

std::string dialogLayoutProblems(QWidget* dialog) {
  QStringList problems;
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (!asControl(w) || !shownIn(w, dialog)) continue;
    if (w->width() <= 0 || w->height() <= 0) {
      problems << describe(w) + QStringLiteral(": has no size");
      continue;
    }
    const QWidget* parent = w->parentWidget();
    if (!parent->rect().contains(w->geometry()))
      problems << describe(w) + QStringLiteral(": cut off by %1").arg(describe(parent));
    const QObjectList& siblings = parent->children();
    // Qt keeps children in stacking order, so later siblings lie on top.
    const qsizetype own = siblings.indexOf(w);
    // Each pair once: the control against those stacked above it.
    for (qsizetype i = own + 1; i < siblings.size(); ++i) {
      auto* above = qobject_cast<QWidget*>(siblings[i]);
      if (!above || !asControl(above) || above->isHidden() || !above->geometry().intersects(w->geometry())) continue;
      if (isBackdrop(w) || isTitleOf(above, w)) continue;
      problems << describe(w) + QStringLiteral(": overlaps %1").arg(describe(above));
    }
  }
  return problems.join(QLatin1Char('\n')).toStdString();
}

std::string controlsNotAsShown(QWidget* dialog, const QStringList& names, bool shown) {
  QStringList wrong;
  for (const QString& name : names) {
    const QWidget* w = dialog->findChild<QWidget*>(name);
    if (!w) {
      wrong << name + QStringLiteral(" (missing)");
      continue;
    }
    if ((shownIn(w, dialog) && w->width() > 0 && w->height() > 0) != shown) wrong << name;
  }
  return wrong.join(QStringLiteral(", ")).toStdString();
}

} // namespace ol::test
