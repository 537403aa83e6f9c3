#include "platform/ui/Tray.h"

#include "platform/vcl/Controls.h"

#include <QSystemTrayIcon>
#include <map>
#include <memory>

namespace ol::ui {
namespace {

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
    icons[id] = std::move(item);
    return true;
  }
  void removeIcon(int id) override { icons.erase(id); }
  bool showMessage(int id, const QString& title, const QString& text) override {
    const auto it = icons.find(id);
    if (it == icons.end()) return false;
    it->second->showMessage(title, text, QSystemTrayIcon::Warning, 15000);
    return true;
  }

private:
  std::map<int, std::unique_ptr<QSystemTrayIcon>> icons;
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
