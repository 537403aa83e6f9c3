// The about box on a real X server under a window manager, shown for real
// and clicked with the real pointer (XTest through xdotool), on a desktop
// where nothing opens its links: xdg-open finds no program, a moment after
// it started, as on a desktop without a browser or mail program. The user
// is told, and the next click on Close closes the box where it stands.
#include "app/uAbout.h"
#include "base/uMiscUtils.h"
#include "platform/shell/Process.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/RealInput.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// A left click of the real pointer on the middle of the widget. (Where a
// window manager moved the frameless box after mapping it, the toolkit may
// not yet know it: the point is taken from the box's own place.)
bool clickWithThePointer(QWidget* widget) {
  QWidget* box = widget->window();
  return clickAt(box->geometry().topLeft() + widget->mapTo(box, widget->rect().center()));
}

class AboutOnX11 : public QuietStandaloneTest {
protected:
  void SetUp() override {
    QuietStandaloneTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(ensureProgram());
    // The desktop's own opener, and its xdg-open that opens nothing.
    ol::shell::installUrlOpener(nullptr);
    ASSERT_TRUE(bin.isValid());
    ASSERT_TRUE(writeFile(bin.filePath(QStringLiteral("xdg-open")),
                          "#!/bin/sh\n/bin/sleep 1\necho 'xdg-open: no method available' >&2\nexit 3\n", true));
    path = std::make_unique<ScopedEnv>("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
  }
  void TearDown() override {
    path.reset();
    QuietStandaloneTest::TearDown();
  }

  QTemporaryDir bin;
  std::unique_ptr<ScopedEnv> path;
};

} // namespace

TEST_F(AboutOnX11, ALinkNothingOpensIsToldAndTheNextClickOnCloseClosesTheBoxWhereItStands) {
  WindowManager wm;
  ASSERT_TRUE(wm.running()) << wm.error().toStdString();
  const struct {
    const char* name;
    std::function<TLabel*(TAboutForm*)> link;
    QString told;
  } cases[] = {
      {"Web", [](TAboutForm* d) { return d->lblWeb; },
       QStringLiteral("The page \"%1\" could not be opened.\r\n"
                      "Please check that a web browser is installed and set as the default one.")
           .arg(makerSite())},
      {"Discussion", [](TAboutForm* d) { return d->Label2; },
       QStringLiteral("The page \"%1/sup/frm12.htm\" could not be opened.\r\n"
                      "Please check that a web browser is installed and set as the default one.")
           .arg(makerSite())},
      {"Email", [](TAboutForm* d) { return d->lblEmail; },
       QStringLiteral("No mail program could create the message.\r\n"
                      "Please check that a mail program is installed and set as the default one.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    // The failure box, shown for real when it comes, and closed by the user.
    bool told = false;
    ui().answerMessageBox(IDOK, c.told, [&told, name = QString::fromLatin1(c.name)] {
      told = true;
      const UiCall asked = ui().messageBoxes().back();
      QTimer::singleShot(0, [name] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        waitUntil([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, 5000);
        saveShot(settledScreen(), QStringLiteral("about-link-failed-") + name.toLower() + QStringLiteral("-screen"));
        box->close();
      });
      ol::ui::realSeam().messageBox(nullptr, asked.text, asked.caption, asked.flags);
    });
    QPoint placed, after;
    bool closedByTheClick = false;
    ui().onModal(QStringLiteral("TAboutForm"), [&](QWidget* w) {
      auto* d = static_cast<TAboutForm*>(w);
      d->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      d->activateWindow();
      EXPECT_TRUE(waitUntil([d] { return QApplication::activeWindow() == d; }, 5000)) << "the box is not active";
      settledScreen();
      placed = d->frameGeometry().topLeft();
      EXPECT_TRUE(clickWithThePointer(c.link(d)));
      EXPECT_TRUE(waitUntil([&] { return told && !QApplication::activeModalWidget(); }, 20000))
          << "the failure was not told";
      saveShot(settledScreen(d->frameGeometry()),
               QStringLiteral("about-after-failed-link-") + QString::fromLatin1(c.name).toLower());
      EXPECT_TRUE(clickWithThePointer(d->lblClose));
      closedByTheClick = waitUntil([&] { return d->ModalResult() == mrOk; }, 5000);
      after = d->frameGeometry().topLeft();
      d->hide();
      return d->ModalResult();
    });
    showAboutBox(nullptr);
    EXPECT_TRUE(closedByTheClick) << "the click on Close did not close the box";
    EXPECT_EQ(after, placed) << "the box moved";
    EXPECT_TRUE(told);
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].text, c.told);
    EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  }
}
