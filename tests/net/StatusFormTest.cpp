// The status popup: where and how it shows, its Cancel, and the upload
// dialog it keeps open while events run inside a transport operation.
#include "net/uInternetStatusForm.h"
#include "net/uProxySettingsForm.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/Shots.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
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

TEST_F(StatusPopup, CancelIsAButtonBesideTheTextThatEscapeClicksOnceUntilTheNextWork) {
  TInternetStatusForm popup;
  int cancels = 0;
  popup.OnCancel = [&] { ++cancels; };
  popup.SetStatus(QStringLiteral("Connecting to host..."));
  ASSERT_TRUE(popup.btnCancel->isVisible());
  EXPECT_EQ(popup.btnCancel->Caption(), QStringLiteral("Cancel"));
  // Beside the text, inside the popup.
  EXPECT_GT(popup.btnCancel->x(), popup.lblStatus->x() + popup.lblStatus->width());
  EXPECT_TRUE(QRect(QPoint(0, 0), popup.size()).contains(popup.btnCancel->geometry()));
  saveShot(&popup, QStringLiteral("status-popup-cancel"));

  QTest::mouseClick(popup.btnCancel, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  // Pressed once: a second click or Escape while the work ends does nothing.
  EXPECT_FALSE(popup.btnCancel->isEnabled());
  QTest::mouseClick(popup.btnCancel, Qt::LeftButton);
  QTest::keyClick(&popup, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);

  // Shown again for new work, Escape cancels as the button does.
  popup.Hide();
  popup.showWorking(QStringLiteral("Sending request..."));
  EXPECT_EQ(popup.lblStatus->Caption(), QStringLiteral("Sending request..."));
  EXPECT_TRUE(popup.btnCancel->isEnabled());
  QTest::keyClick(&popup, Qt::Key_Escape);
  EXPECT_EQ(cancels, 2);
}

TEST_F(StatusPopup, ACloseOfTheLockedWindowRunsTheCancelInsteadOfClosingIt) {
  TForm owner;
  owner.show();
  _ProxySettings = new TProxySettings(&owner);
  int cancels = 0;
  {
    TProxyOwnerLock lock([&] { ++cancels; });
    EXPECT_FALSE(owner.isEnabled());
    // A nested lock (the status shown inside the operation) changes nothing.
    { TProxyOwnerLock inner; }
    EXPECT_FALSE(owner.isEnabled());
    owner.close();
    EXPECT_TRUE(owner.isVisible());
    EXPECT_EQ(cancels, 1);
  }
  EXPECT_TRUE(owner.isEnabled());
  owner.close();
  EXPECT_FALSE(owner.isVisible());
  EXPECT_EQ(cancels, 1);
  delete _ProxySettings;
}
