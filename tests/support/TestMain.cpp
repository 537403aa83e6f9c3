// Main of every test program: a QApplication on the offscreen platform (or on
// the X server for programs named *_x11), Fusion style, 96 dpi, the scripted
// UI seam, and private XDG folders so no test touches the user's files.
#include "platform/vcl/Application.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestEnvironment.h"

#include <QStyleFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ol::test {
namespace {
class ResetScript : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { installedScript()->reset(); }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const QStringList unused = installedScript()->unusedAnswers();
    if (!unused.isEmpty())
      std::fprintf(stderr, "[ note ] %s.%s left scripted answers unused: %s\n", info.test_suite_name(), info.name(),
                   unused.join(QStringLiteral("; ")).toUtf8().constData());
  }
};
} // namespace
} // namespace ol::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS(); // discovery needs no display

  const QString self = QString::fromLocal8Bit(argv[0]);
  const bool x11 = self.endsWith(QLatin1String("_x11"));
  if (x11 && qgetenv("DISPLAY").isEmpty()) {
    std::fprintf(stderr, "%s needs an X display (run it under xvfb-run)\n", argv[0]);
    return 2;
  }
  QTemporaryDir home;
  if (!ol::test::setUpTestEnvironment(home, !x11)) return 2;

  TQApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  ol::test::ScriptedUi script;
  ol::test::setInstalledScript(&script);
  ol::ui::installSeam(&script);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ol::test::ResetScript);
  const int rc = RUN_ALL_TESTS();
  ol::ui::installSeam(nullptr);
  ol::test::setInstalledScript(nullptr);
  return rc;
}
