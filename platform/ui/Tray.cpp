#include "platform/ui/Tray.h"

#include "platform/vcl/Controls.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <memory>

namespace ol::ui {
namespace {

// How long a message waits for the tray to take its icon in, and how often
// it looks.
constexpr int kPlacementWaitMs = 5000;
constexpr int kPlacementPollMs = 50;

class DesktopTray final : public TraySeam {
public:
  bool addIcon(int id, const QIcon& icon, const QString& tip, TrayHandler handler) override {
    removeIcon(id);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    auto item = std::make_unique<QSystemTrayIcon>(icon);
    item->setToolTip(tip);
    QObject::connect(item.get(), &QSystemTrayIcon::activated, item.get(),
                     [handler](QSystemTrayIcon::ActivationReason reason) {
                       if (!handler) return;
                       // Many desktop trays report a single click only: it
                       // does what a double click does elsewhere.
                       if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                         ol::vcl::runGuarded([&] { handler(TrayEvent::Activate); });
                       else if (reason == QSystemTrayIcon::Context)
                         ol::vcl::runGuarded([&] { handler(TrayEvent::ContextMenu); });
                     });
    item->show();
    unplaced[id] = item->geometry();
    icons[id] = std::move(item);
    return true;
  }
  void removeIcon(int id) override {
    icons.erase(id);
    unplaced.erase(id);
  }
  bool showMessage(int id, const QString& title, const QString& text) override {
    const auto it = icons.find(id);
    if (it == icons.end()) return false;
    QPointer<QSystemTrayIcon> item = it->second.get();
    auto show = [item, title, text] {
      if (item) item->showMessage(title, text, QSystemTrayIcon::Warning, 15000);
    };
    // The tray takes a new icon in when it gets to it. Until then the icon
    // is where it was made, the screen's top-left corner, and the message
    // would point there (the tray may put the icon in without moving or
    // resizing it, so nothing tells the message afterwards): it waits until
    // the icon has its place, a while at most.
    const QRect madeAt = unplaced.count(id) ? unplaced[id] : QRect();
    if (item->geometry() != madeAt) {
      unplaced.erase(id);
      show();
      return true;
    }
    auto* poll = new QTimer(item);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [this, id, item, poll, madeAt, waited, show] {
      *waited += kPlacementPollMs;
      if (item->geometry() == madeAt && *waited < kPlacementWaitMs) return;
      unplaced.erase(id);
      poll->deleteLater();
      show();
    });
    poll->start(kPlacementPollMs);
    return true;
  }

private:
  std::map<int, std::unique_ptr<QSystemTrayIcon>> icons;
  // Where each icon was when it was made, while the tray has not placed it.
  std::map<int, QRect> unplaced;
};

TraySeam* gInstalled = nullptr;

TraySeam& desktopTray() {
  static DesktopTray instance;
  return instance;
}

} // namespace

TraySeam& tray() { return gInstalled ? *gInstalled : desktopTray(); }
void installTray(TraySeam* replacement) { gInstalled = replacement; }

} // namespace ol::ui
