// A notification area for tests: records the icons and the messages shown
// by them, and lets the test activate one or ask it for its menu.
#pragma once
#include "platform/ui/Tray.h"

#include <map>
#include <vector>

namespace ol::test {

class FakeTray final : public ui::TraySeam {
public:
  struct Icon {
    QIcon icon;
    QString tip;
    ui::TrayHandler handler;
  };

  // Installs itself for its lifetime.
  FakeTray() { ui::installTray(this); }
  ~FakeTray() override { ui::installTray(nullptr); }

  bool addIcon(int id, const QIcon& icon, const QString& tip, ui::TrayHandler handler) override {
    if (!bDesktopHasTray) return false;
    icons[id] = {icon, tip, std::move(handler)};
    return true;
  }
  void removeIcon(int id) override { icons.erase(id); }
  bool showMessage(int id, const QString& title, const QString& text) override {
    if (!icons.count(id)) return false;
    messages.push_back({id, title, text});
    return true;
  }

  // As the user's double click or right click on the icon; false when there
  // is no such icon.
  bool activate(int id, ui::TrayEvent event) {
    const auto it = icons.find(id);
    if (it == icons.end() || !it->second.handler) return false;
    const ui::TrayHandler handler = it->second.handler;
    handler(event);
    return true;
  }

  // False: the desktop has no notification area (no icon shows).
  bool bDesktopHasTray = true;
  std::map<int, Icon> icons;
  struct Message {
    int id;
    QString title;
    QString text;
  };
  std::vector<Message> messages;
};

} // namespace ol::test
