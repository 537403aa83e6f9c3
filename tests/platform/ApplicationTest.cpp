#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
class Thrower : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw Exception(QStringLiteral("boom from an event"));
    if (e->type() == QEvent::User + 1) throw std::runtime_error("std failure");
    if (e->type() == QEvent::User + 2) throw 42;
    return QObject::event(e);
  }
};
} // namespace

TEST(Application, NotifyRoutesEveryExceptionToTheHandler) {
  QStringList seen;
  Application->OnException = [&](const QString& m) { seen << m; };
  Thrower t;
  QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 1)));
  QCoreApplication::postEvent(&t, new QEvent(QEvent::Type(QEvent::User + 2)));
  Application->ProcessMessages();
  Application->OnException = nullptr;
  EXPECT_EQ(seen, (QStringList{QStringLiteral("boom from an event"), QStringLiteral("std failure"),
                               QStringLiteral("Unknown exception")}));
}

TEST(Application, WithoutAHandlerTheExceptionIsShownInAnErrorBox) {
  ol::test::ui().answerMessageBox(IDOK, QStringLiteral("shown"));
  const int r = ol::vcl::guarded<int>([]() -> int { throw Exception(QStringLiteral("shown")); }, -1);
  EXPECT_EQ(r, -1);
  ASSERT_EQ(ol::test::ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ol::test::ui().messageBoxes()[0].flags & MB_ICONMASK, MB_ICONSTOP);
}

TEST(Application, AThrowingHandlerDoesNotEscape) {
  Application->OnException = [](const QString&) { throw std::runtime_error("handler failed"); };
  EXPECT_NO_THROW(Application->HandleExceptionMessage(QStringLiteral("x")));
  Application->OnException = nullptr;
  EXPECT_EQ(ol::vcl::currentExceptionMessage(), QStringLiteral("Unknown exception")); // outside a catch
}

TEST(Application, RunReturnsAfterTerminate) {
  QTimer::singleShot(10, [] { Application->Terminate(); });
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  Application->ResetTerminated();
  EXPECT_FALSE(ol::vcl::ensureApplication()); // the test main's application is reused
}

// As the platform's quit message does, Terminate ends every modal loop that
// runs: a menu opened from a box opened from a modal form all close
// unanswered, innermost first, and a form shown afterwards ends at once.
TEST(Application, TerminateEndsTheModalLoopsThatRunAndThoseThatStartAfterIt) {
  ol::ui::installSeam(&ol::ui::realSeam());
  Application->ResetTerminated();
  TForm form;
  form.SetCaption(QStringLiteral("Modal form"));
  QMenu menu;
  menu.addAction(QStringLiteral("Item"));
  QStringList ended;
  bool menuShown = false, boxShown = false;
  // Kept from waiting for ever where a loop does not end: every 5 s the
  // watchdog ends whatever modal loop runs and names it, so a loop that
  // Terminate missed (this one or one started after it) fails the test.
  QStringList endedByWatchdog;
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      endedByWatchdog << QStringLiteral("a menu");
      popup->close();
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* d = qobject_cast<QDialog*>(modal)) {
      endedByWatchdog << QStringLiteral("the box \"%1\"").arg(d->windowTitle());
      d->reject();
    } else if (auto* f = dynamic_cast<TForm*>(modal)) {
      endedByWatchdog << QStringLiteral("the form \"%1\"").arg(f->windowTitle());
      f->SetModalResult(mrCancel);
    }
  });
  watchdog.start(5000);

  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, [&] {
        menuShown = menu.isVisible();
        Application->Terminate();
      });
      boxShown = QApplication::activeModalWidget() != &form;
      const QAction* chosen = ol::ui::seam().popupMenu(&menu, QPoint(10, 10));
      ended << (chosen ? QStringLiteral("menu: chosen") : QStringLiteral("menu: dismissed"));
    });
    const int answer = MessageBox(&form, QStringLiteral("Text"), QStringLiteral("Box"), MB_YESNO | MB_ICONQUESTION);
    ended << QStringLiteral("box: %1").arg(answer);
  });
  const int result = form.ShowModal();
  ended << QStringLiteral("form: %1").arg(result);
  EXPECT_TRUE(menuShown);
  EXPECT_TRUE(boxShown);
  EXPECT_EQ(ended, (QStringList{QStringLiteral("menu: dismissed"), QStringLiteral("box: %1").arg(IDCANCEL),
                                QStringLiteral("form: %1").arg(mrCancel)}));

  TForm later;
  later.SetCaption(QStringLiteral("Form shown after Terminate"));
  EXPECT_EQ(later.ShowModal(), mrCancel);
  EXPECT_FALSE(later.isVisible());
  EXPECT_TRUE(endedByWatchdog.isEmpty()) << "Terminate left these waiting until the watchdog ended them: "
                                         << endedByWatchdog.join(QStringLiteral(", ")).toStdString();
  Application->ResetTerminated();
  ol::ui::installSeam(&ol::test::ui());
}

// A wait that lets events run (a transfer's) watches for Terminate and ends
// with it, as a modal loop does; one begun afterwards ends at once. A box
// asked for after Terminate is not shown: it answers as if closed.
TEST(Application, TerminateEndsTheWaitsThatWatchForItAndTheBoxesAskedForAfterIt) {
  ol::ui::installSeam(&ol::ui::realSeam());
  Application->ResetTerminated();
  QStringList ended;
  {
    ol::vcl::TerminateWatch transfer([&] { ended << QStringLiteral("transfer"); });
    auto gone = std::make_unique<ol::vcl::TerminateWatch>([&] { ended << QStringLiteral("gone"); });
    gone.reset();
    EXPECT_TRUE(ended.isEmpty());
    Application->Terminate();
  }
  EXPECT_EQ(ended, QStringList{QStringLiteral("transfer")});
  ol::vcl::TerminateWatch later([&] { ended << QStringLiteral("later"); });
  EXPECT_EQ(ended, (QStringList{QStringLiteral("transfer"), QStringLiteral("later")}));

  // Kept from waiting for ever where a box shows.
  bool boxShown = false;
  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
        boxShown = true;
        d->reject();
      }
  });
  watchdog.start(50);
  const struct {
    unsigned flags;
    int answer;
  } boxes[] = {{MB_OK | MB_ICONERROR, IDOK}, {MB_YESNO | MB_ICONQUESTION, IDCANCEL}, {MB_OKCANCEL, IDCANCEL}};
  for (const auto& b : boxes)
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Text"), QStringLiteral("Box"), b.flags), b.answer);
  EXPECT_FALSE(boxShown);
  Application->ResetTerminated();
  ol::ui::installSeam(&ol::test::ui());
}
