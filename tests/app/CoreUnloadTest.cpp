// A host that frees the core and runs on, as the browser host does when the
// add-in unloads the core: what the core put into the platform (the readers
// of its PNG chunks) must leave with it, or the host's next PNG runs code
// that is gone.
#include "app/uDLLMain.h"
#include "app/uProgram.h"
#include "editor/uEditor.h"
#include "platform/vcl/Classes.h"
#include "tests/app/CoreFixture.h"
#include "tests/support/TestUtil.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

class CoreUnload : public CoreTest {};

} // namespace

TEST_F(CoreUnload, AHostThatFreedTheCoreReadsAnnotatedPngsWithoutItsReaders) {
  // A picture with an annotation, saved by the program from a page.
  ASSERT_TRUE(ensureProgram());
  auto bitmap = std::make_unique<TBitmap>();
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(0xFF406080);
  bitmap->AssignImage(image);
  TEditForm* page = _pProgram->captureToEditor(QStringLiteral("made"), nullptr, std::move(bitmap), QString(), QString(), false);
  ASSERT_NE(page, nullptr);
  TAnnotationSettings s;
  page->setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.shape.rect = TRect(5, 5, 30, 20);
  page->addShape(&s);
  TMemoryStream saved;
  page->savePNG(&saved);
  QTemporaryDir files;
  const QString annotated = files.filePath(QStringLiteral("annotated.png"));
  ASSERT_TRUE(writeFile(annotated, saved.data()));

  // The core in a folder of its own, where its settings file goes.
  QTemporaryDir install, home;
  ASSERT_TRUE(install.isValid() && home.isValid());
  ASSERT_TRUE(QFile::copy(binPath(QStringLiteral("libOlx.so")), install.path() + QStringLiteral("/libOlx.so")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

  const RunResult run = runProgram(binPath(QStringLiteral("ol-unloadhost")), {install.path(), annotated}, env);
  ASSERT_TRUE(run.finished) << "the host did not end within 30 s";
  ASSERT_EQ(run.exitCode, 0) << "the host died after freeing the core (exit " << run.exitCode << ")\n"
                             << run.out.constData() << run.err.constData();
  const QByteArrayList lines = run.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << run.out.constData();
  // While the core runs it reads its chunks; once it is gone the platform
  // skips them as chunks of a type nobody registered.
  EXPECT_TRUE(lines[0].contains("qKIn") && lines[0].contains("qKPn")) << lines[0].constData();
  EXPECT_TRUE(lines[1].startsWith("freed: ")) << lines[1].constData();
  EXPECT_FALSE(lines[1].contains("qKIn") || lines[1].contains("qKPn")) << lines[1].constData();
}
