#include "platform/vcl/Application.h"
#include "platform/vcl/SysUtils.h"
#include "tests/support/ScriptedUi.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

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
