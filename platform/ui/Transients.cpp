#include "platform/ui/Transients.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace ol::ui {
namespace {

// A window a box may belong to. One the window manager does not manage
// (the tray's icon, docked in the desktop's tray in a screen corner) is
// none: a box over it would stand in that corner.
bool isOrdinaryWindow(const QWidget* w) {
  if (!w || !w->isWindow() || (w->windowFlags() & Qt::BypassWindowManagerHint)) return false;
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

// Whether `window` belongs to `owner`, directly or through other windows.
bool belongsTo(const QWidget* window, const QWidget* owner) {
  const QWindow* target = owner ? owner->windowHandle() : nullptr;
  if (!target || !window) return false;
  for (const QWindow* w = window->windowHandle(); w; w = w->transientParent())
    if (w == target) return true;
  return false;
}

// Follows which windows the user met last, and puts a box back above its
// owner when the owner comes up over it.
class TOwnerKeeper final : public QObject {
public:
  std::vector<QPointer<QWidget>> vRecent; // the last met at the back

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
      if (watched->isWidgetType()) noteMet(static_cast<QWidget*>(watched));
      break;
    case QEvent::Expose:
      if (auto* window = qobject_cast<QWindow*>(watched)) {
        // Qt would rather have paint events handled, but only the expose
        // says which part the window system uncovered.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        raiseCoveredTransients(window, static_cast<QExposeEvent*>(event)->region());
#pragma GCC diagnostic pop
      }
      break;
    default:
      break;
    }
    return false;
  }

private:
  void noteMet(QWidget* w) {
    if (!isOrdinaryWindow(w)) return;
    vRecent.erase(
        std::remove_if(vRecent.begin(), vRecent.end(), [w](const QPointer<QWidget>& p) { return !p || p == w; }),
        vRecent.end());
    vRecent.emplace_back(w);
  }

  // The owner was exposed (it came up, or something over it went away):
  // its shown transients that the exposed part meets were covered by it.
  static void raiseCoveredTransients(QWindow* owner, const QRegion& exposed) {
    if (!owner->isVisible() || exposed.isEmpty()) return;
    const QRegion onScreen = exposed.translated(owner->geometry().topLeft());
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w != owner && w->transientParent() == owner && w->isVisible() && onScreen.intersects(w->frameGeometry()))
        w->raise();
  }
};

TOwnerKeeper* keeper() {
  static QPointer<TOwnerKeeper> instance;
  if (!instance && QCoreApplication::instance()) {
    instance = new TOwnerKeeper;
    instance->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(instance);
  }
  return instance;
}

// Followed from the start, so that the first box knows where it belongs.
void startKeeping() { keeper(); }
Q_COREAPP_STARTUP_FUNCTION(startKeeping)

} // namespace

QWidget* ownerWindowFor(const QWidget* window) {
  auto fits = [window](QWidget* w) {
    return w && w != window && w->isVisible() && isOrdinaryWindow(w) && !belongsTo(w, window);
  };
  QWidget* modal = QApplication::activeModalWidget();
  if (fits(modal)) return modal;
  QWidget* active = QApplication::activeWindow();
  if (fits(active)) return active;
  if (TOwnerKeeper* k = keeper())
    for (auto it = k->vRecent.rbegin(); it != k->vRecent.rend(); ++it)
      if (fits(*it)) return *it;
  return nullptr;
}

void keepAboveOwner(QWidget* window, QWidget* owner) {
  if (!window || !owner) return;
  owner = owner->window();
  if (owner == window || belongsTo(owner, window)) return;
  keeper();
  window->winId();
  owner->winId();
  if (QWindow* handle = window->windowHandle()) handle->setTransientParent(owner->windowHandle());
}

} // namespace ol::ui
