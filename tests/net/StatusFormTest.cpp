// The status popup: where and how it shows, and the upload dialog it keeps
// open while events run inside a transport operation.
#include "net/uInternetStatusForm.h"
#include "net/uProxySettingsForm.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {
class StatusPopup : public CoreTest {};
} // namespace

TEST_F(StatusPopup, SetStatusShowsTheHiddenPopupBorderlessCentredAndOnTop) {
  TInternetStatusForm popup;
  EXPECT_FALSE(popup.isVisible());
  popup.SetStatus(QStringLiteral("Connecting to host..."));
  EXPECT_TRUE(popup.isVisible());
  EXPECT_EQ(popup.lblStatus->Caption(), QStringLiteral("Connecting to host..."));
  EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(popup.size(), QSize(369, 75));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((popup.frameGeometry().center() - screen.center()).manhattanLength(), 2);
  EXPECT_LE(popup.lblStatus->x() + popup.lblStatus->width(), popup.width());
  popup.SetStatus(QStringLiteral("Sending request..."));
  EXPECT_EQ(popup.lblStatus->Caption(), QStringLiteral("Sending request..."));
  popup.grab().save(QStringLiteral("/tmp/ol_status_popup.png"));
}

TEST_F(StatusPopup, TheWindowOwningTheProxySettingsCannotCloseWhileEventsRun) {
  TForm owner;
  owner.show();
  _ProxySettings = new TProxySettings(&owner);
  TInternetStatusForm popup;
  bool enabledDuring = true;
  QMetaObject::invokeMethod(
      &owner, [&] { enabledDuring = owner.isEnabled(); }, Qt::QueuedConnection);
  QMetaObject::invokeMethod(&owner, "close", Qt::QueuedConnection);
  popup.SetStatus(QStringLiteral("Sending request..."));
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(owner.isVisible());
  EXPECT_TRUE(owner.isEnabled());
  // Outside a transport operation the window closes as usual.
  owner.close();
  EXPECT_FALSE(owner.isVisible());
  delete _ProxySettings;
  EXPECT_EQ(_ProxySettings, nullptr);
}
