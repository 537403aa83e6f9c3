// The about box: its title in each host mode, its links handed to the
// desktop with the click sound, the ways it closes, and captions that fit.
#include "app/uAbout.h"
#include "app/uProgram.h"
#include "app/uWelcomeDialog.h"
#include "base/uMiscUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Opens the about box for different hosts and checks its captions, its links and the ways it ends.
// startProgram comes before the box is built, because the title depends on the host and its
// version; tests that go through several hosts call shutdownCore before starting the next. Clicks
// reach the box directly or through a handler that ScriptedUi runs in place of the modal loop,
// while recorded links and sounds show what they did.
class About : public CoreTest {
protected:
  // A program object for the host, with the add-on version a browser host
  // would have set.
  void startProgram(THostMode mode, const QString& addonVersion) {
    useHost(mode);
    // Stops here if there is no program, before the pointer below is used.
    ASSERT_TRUE(ensureProgram());
    _pProgram->strAddonVersion = addonVersion;
  }
  // Counts only the sounds with CLICK in their name, so others played meanwhile do not matter.
  int clickSounds() const { return static_cast<int>(sounds.played.filter(QStringLiteral("CLICK")).size()); }
};

} // namespace

TEST_F(About, TheTitleNamesTheProductAndVersionOfTheHost) {
  struct Case {
    THostMode mode;
    const char* title;
  };
  const Case cases[] = {{hmIE, "Vornikap plugin for Internet Explorer v.2.5.1"},
                        {hmFirefox, "Vornikap plugin for Firefox v.2.5.1"},
                        {hmThunderbird, "Vornikap plugin for Thunderbird v.2.5.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    startProgram(c.mode, QStringLiteral("2.5.1"));
    TAboutForm box(nullptr);
    EXPECT_EQ(box.lblAppName->Caption(), QString::fromLatin1(c.title));
    shutdownCore();
  }

  // The standalone program shows its own version, not an add-on's.
  startProgram(hmStandalone, QStringLiteral("2.5.1"));
  // The host still gets 2.5.1 as its add-on version, so a title that used it would fail the
  // comparison.
  TAboutForm box(nullptr);
  EXPECT_EQ(box.lblAppName->Caption(), QStringLiteral("Ordelune v.") + _pProgram->getVersionString());
  EXPECT_TRUE(box.lblAppName->Caption().startsWith(QStringLiteral("Ordelune v.1.9.")));
  EXPECT_EQ(box.Caption(), QStringLiteral("About"));
  EXPECT_EQ(box.size(), QSize(416, 260));
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(box.lblVersion->Visible());
  EXPECT_EQ(box.lblEmail->Caption(), makerContactAddress());
}

TEST_F(About, TheLinksGoToTheDesktopWithAClickSound) {
  struct Case {
    THostMode mode;
    const char* subject;
  };
  for (const Case& c : {Case{hmStandalone, "%22Ordelune%22"}, Case{hmIE, "%22Vornikap%22"}}) {
    SCOPED_TRACE(c.subject);
    startProgram(c.mode, QStringLiteral("1.0"));
    opener.opened.clear();
    sounds.played.clear();
    TAboutForm box(nullptr);
    box.show();
    // The order of these three matters, as the opened links are compared by index. For the last
    // two the press alone is enough.
    QTest::mouseClick(box.lblEmail, Qt::LeftButton);
    QTest::mousePress(box.lblWeb, Qt::LeftButton);
    QTest::mousePress(box.Label2, Qt::LeftButton);
    // The picture and captions only move the window.
    QTest::mousePress(box.imgLogo, Qt::LeftButton);
    QTest::mousePress(box.lblEmailCaption, Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 3);
    // The product name stands between encoded quotes (%22), so the encoded form is compared.
    EXPECT_EQ(QUrl(opener.opened[0]).toEncoded(),
              QByteArray("mailto:support@ordelune.net?subject=") + QByteArray(c.subject));
    EXPECT_EQ(opener.opened[1], makerSite());
    EXPECT_EQ(opener.opened[2], makerSite() + QStringLiteral("/sup/frm12.htm"));
    EXPECT_EQ(clickSounds(), 3);
    shutdownCore();
  }
}

TEST_F(About, CloseEnterAndEscapeAllCloseWithOK) {
  startProgram(hmStandalone, QString());
  struct Case {
    const char* how;
    std::function<void(TAboutForm*)> act;
    int sounds;
  };
  // Only the Close link clicks. Escape ends with OK like the others, not with Cancel.
  const Case cases[] = {
      {"Close link", [](TAboutForm* d) { QTest::mouseClick(d->lblClose, Qt::LeftButton); }, 1},
      {"Enter", [](TAboutForm* d) { QTest::keyClick(d->btnOK, Qt::Key_Return); }, 0},
      {"Escape", [](TAboutForm* d) { QTest::keyClick(d->btnOK, Qt::Key_Escape); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    sounds.played.clear();
    ui().onModal(QStringLiteral("TAboutForm"), [&c](QWidget* w) {
      auto* d = static_cast<TAboutForm*>(w);
      // The box must start without a result, or the check after the action would prove nothing.
      EXPECT_EQ(d->ModalResult(), mrNone);
      c.act(d);
      EXPECT_EQ(d->ModalResult(), mrOk);
      return d->ModalResult();
    });
    showAboutBox(nullptr);
    // The checks in the handler count only if it ran, and this shows that it did, exactly once.
    // The reset below lets the next case start from no calls.
    ASSERT_EQ(ui().calls().size(), 1u);
    EXPECT_EQ(ui().calls()[0].formName, QStringLiteral("AboutForm"));
    EXPECT_EQ(clickSounds(), c.sounds);
    ui().reset();
  }
}

// Every caption of both frameless dialogs fits its label, and every label
// lies inside the dialog, with the longest title and welcome text there are.
TEST_F(About, EveryCaptionFitsInBothDialogs) {
  startProgram(hmIE, QStringLiteral("10.12.345"));
  TAboutForm box(nullptr);
  TWelcomeDlg welcome(nullptr);
  welcome.lblMessage->SetCaption(
      QStringLiteral("Ordelune is now running in your system tray.\nPlease press \"Ctrl+Shift+Alt+Print Screen\" to "
                     "annotate a new screen.\nPress \"Ctrl+Shift+Alt+Print Screen\" to continue the annotation of "
                     "previous screen.\nPress Escape to deactivate the annotation mode."));
  for (TForm* form : std::initializer_list<TForm*>{&box, &welcome}) {
    form->show();
    const QRect inside = form->rect();
    for (TLabel* label : form->findChildren<TLabel*>()) {
      // Hidden labels, such as the version label, take no room the user sees and need not fit.
      if (!label->isVisibleTo(form)) continue;
      SCOPED_TRACE(label->Name().toStdString());
      // A wrapped label has no single natural size: its width is taken as given, and only the
      // height its lines need at that width can be too much.
      const QSize need =
          label->WordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
      EXPECT_LE(need.width(), label->width());
      EXPECT_LE(need.height(), label->height());
      // A label may sit inside another control, so its corner is first turned into the form's own
      // coordinates.
      EXPECT_TRUE(inside.contains(QRect(label->mapTo(form, QPoint(0, 0)), label->size())));
    }
  }
}

// The handler deletes the owner, and with it the box, before showAboutBox has returned. It answers
// with a fixed result because the box can no longer be asked, and the test must not delete the
// owner again.
TEST_F(About, AnOwnerThatGoesWhileTheBoxIsUpTakesItAlong) {
  auto* owner = new TForm(nullptr);
  ui().onModal(QStringLiteral("TAboutForm"), [owner](QWidget*) {
    delete owner;
    return mrCancel;
  });
  showAboutBox(owner);
  EXPECT_EQ(ui().calls().size(), 1u);
}
