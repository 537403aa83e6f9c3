// The browser window the band's menu tests start from: its band loaded and
// a grid page shown as the user sees it, with where the band button's menu
// arrow is.
#pragma once
#include "hosts/browser/BrowserWindow.h"
#include "platform/x11/WindowSystemX11.h"
#include "tests/ieaddin/BrowserPages.h"
#include "tests/support/PyServer.h"
#include "tests/support/TestUtil.h"

#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace ol::test {

// Shows `window` at (40, 40), 1100 x 800, with its band and the 1000 x 700
// grid page of `server`, and waits until the page shows on the screen. The
// band's button comes back in `button`, its menu arrow (in the button's
// coordinates) in `arrow`.
inline ::testing::AssertionResult showGridPageWithBand(BrowserWindow& window, PyServer& server, QToolButton*& button,
                                                       QRect& arrow) {
  window.resize(1100, 800);
  window.move(40, 40);
  window.show();
  window.loadRegisteredBands();
  if (window.bandWindows().size() != 1u)
    return ::testing::AssertionFailure() << window.bandWindows().size() << " bands, not one";
  window.navigate(server.url(QStringLiteral("/grid?w=1000&h=700")), true);
  bool loaded = false;
  QObject::connect(window.currentPage(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
  if (!waitUntil([&] { return loaded; }, 120000)) return ::testing::AssertionFailure() << "the page did not load";
  if (!QTest::qWaitForWindowExposed(&window, 10000))
    return ::testing::AssertionFailure() << "the window did not show";
  // The user sees the page before choosing the command.
  auto* view = window.findChild<QWebEngineView*>();
  if (!view) return ::testing::AssertionFailure() << "no page view";
  const QPoint viewAt = view->mapToGlobal(QPoint(0, 0));
  int samples = 0;
  if (!waitUntil(
          [&] {
            const QImage shown = x11::WindowSystemX11().grabScreen(Bounds(viewAt.x(), viewAt.y(), 1000, 700));
            return !shown.isNull() && checkGridCells(shown, samples).empty();
          },
          30000))
    return ::testing::AssertionFailure() << "the page does not show";
  button = window.findChild<QToolButton*>(QStringLiteral("btnVornikap"));
  if (!button) return ::testing::AssertionFailure() << "no band button";
  QStyleOptionToolButton option;
  option.initFrom(button);
  option.features = QStyleOptionToolButton::MenuButtonPopup;
  option.subControls = QStyle::SC_ToolButtonMenu;
  arrow = button->style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, button);
  if (!arrow.isValid()) return ::testing::AssertionFailure() << "the button has no menu arrow";
  return ::testing::AssertionSuccess();
}

} // namespace ol::test
