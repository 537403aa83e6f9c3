// The welcome dialog: shown only while the option says so, stored as shown
// only by OK, Enter or Continue, never closed by Escape, and always
// answering 1.
#include "app/uWelcomeDialog.h"
#include "base/uFormOptions.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class Welcome : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    useHost(hmStandalone);
  }
  void store(const QString& value) {
    TRegistryOptions options(nullptr, settingsRoot());
    options.writeString(QStringLiteral("cmbShowWelcomeMessage"), value);
  }
  QString stored() const { return storedValue(settingsRoot(), QStringLiteral("cmbShowWelcomeMessage")); }
  // Runs the dialog's call; `close` plays the user's part when it shows.
  int run(std::function<int(TWelcomeDlg*)> close) {
    ui().onModal(QStringLiteral("TWelcomeDlg"), [close](QWidget* w) { return close(static_cast<TWelcomeDlg*>(w)); });
    TWelcomeDlg dialog(nullptr);
    return dialog.ShowModal();
  }
  bool shown() const { return !ui().calls().empty(); }
};

} // namespace

TEST_F(Welcome, OnlyAStoredZeroOrNoNumberShowsIt) {
  struct Case {
    const char* value; // null: nothing stored
    bool shows;
  };
  const Case cases[] = {{nullptr, true}, {"0", true}, {"x", true}, {"1", false}, {"2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "<none>");
    if (c.value) store(QString::fromLatin1(c.value));
    ui().reset();
    // Shown, it is closed without OK (as by the window's close command).
    EXPECT_EQ(run([](TWelcomeDlg*) { return mrCancel; }), 1);
    EXPECT_EQ(shown(), c.shows);
    if (!c.shows) ui().reset(); // the unused answer
    EXPECT_EQ(stored(), c.value ? QString::fromLatin1(c.value) : QStringLiteral("<none>"));
  }
}

TEST_F(Welcome, ContinueOrEnterStoresItAsShownAndTellsTheOptions) {
  ASSERT_TRUE(ensureProgram());
  auto* combo = dynamic_cast<TComboBox*>(
      TRegistryOptions::findControl(QStringLiteral("cmbShowWelcomeMessage"), liveOptionsForm()));
  ASSERT_NE(combo, nullptr);
  struct Case {
    const char* how;
    std::function<void(TWelcomeDlg*)> act;
    int sounds;
  };
  const Case cases[] = {
      {"Continue", [](TWelcomeDlg* d) { QTest::mouseClick(d->lblContinue, Qt::LeftButton); }, 1},
      {"Enter", [](TWelcomeDlg* d) { QTest::keyClick(d->btnOK, Qt::Key_Return); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    store(QStringLiteral("0"));
    combo->SetItemIndex(0);
    sounds.played.clear();
    ui().reset();
    EXPECT_EQ(run([&c](TWelcomeDlg* d) {
                c.act(d);
                return d->ModalResult();
              }),
              1);
    EXPECT_TRUE(shown());
    EXPECT_EQ(stored(), QStringLiteral("1"));
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(sounds.played.size(), c.sounds);
  }
  // Shown once: the next start shows nothing.
  ui().reset();
  EXPECT_EQ(run([](TWelcomeDlg*) { return mrOk; }), 1);
  EXPECT_FALSE(shown());
  ui().reset();
}

TEST_F(Welcome, EscapeDoesNotCloseIt) {
  EXPECT_EQ(run([](TWelcomeDlg* d) {
              QTest::keyClick(d->btnOK, Qt::Key_Escape);
              QTest::keyClick(d, Qt::Key_Escape);
              EXPECT_EQ(d->ModalResult(), mrNone);
              // The user then closes the window by its close command.
              return mrCancel;
            }),
            1);
  EXPECT_EQ(stored(), QStringLiteral("<none>"));
  // So it comes again.
  ui().reset();
  EXPECT_EQ(run([](TWelcomeDlg*) { return mrCancel; }), 1);
  EXPECT_TRUE(shown());
}
