// Mail and the external program: the message the mail program gets (one
// xdg-email run with the subject and one attachment per file, or the one
// archive or joined picture), the program started once per image with its
// own arguments, the folder errors, and the working folder's clean-up.
#include "base/uMiscUtils.h"
#include "base/uPromptDialog.h"
#include "base/uVornikapOptions.h"
#include "editor/uMainEditor.h"
#include "output/uExternalEditorConfig.h"
#include "platform/mapi/Mapi.h"
#include "platform/shell/ShellFolders.h"
#include "platform/win32/VirtualKeys.h"
#include "tests/output/OutputFixture.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace ol::test;

namespace {

class MailAndProgram : public OutputTest {
protected:
  void SetUp() override {
    OutputTest::SetUp();
    addPage(QStringLiteral("first"), 40, 30, 0xFF0000);
    addPage(QStringLiteral("second"), 50, 20, 0x00FF00);
    addPage(QStringLiteral("third"), 30, 30, 0x0000FF);
    select({0, 1, 2});
  }
  QWidget* option(const char* name) {
    return TRegistryOptions::findControl(QString::fromLatin1(name), liveOptionsForm());
  }
  void setWorkingFolder(const QString& folder) {
    static_cast<TEdit*>(option("edtWorkingFolderPath"))->SetText(folder);
  }
  void storeEditor(const QString& program, const QString& parameters) {
    TRegistryBased holder(settingsRoot() + QStringLiteral("\\EditorSettings"));
    holder.writeString(QStringLiteral("edtExternalEditor"), program);
    holder.writeString(QStringLiteral("edtCmdLine"), parameters);
    holder.writeString(QStringLiteral("chkDontDisplay"), QStringLiteral("1"));
  }
  // The arguments xdg-email got: "--subject", "Screenshots", then "--attach" pairs.
  QStringList attachments(const ol::shell::ProcessRequest& r) {
    QStringList files;
    for (int i = 0; i + 1 < r.arguments.size(); ++i)
      if (r.arguments[i] == QStringLiteral("--attach")) files << r.arguments[i + 1];
    return files;
  }
  QTemporaryDir work;
};

} // namespace

TEST_F(MailAndProgram, AMessageWithOneAttachmentPerImage) {
  ASSERT_TRUE(run(omEMail));
  ASSERT_EQ(launcher.requests.size(), 1u);
  const auto& r = launcher.requests[0];
  EXPECT_EQ(r.program, QStringLiteral("xdg-email"));
  const QStringList files = attachments(r);
  ASSERT_EQ(files.size(), 3);
  QStringList expected{QStringLiteral("--subject"), QStringLiteral("Screenshots")};
  for (const QString& f : files) expected << QStringLiteral("--attach") << f;
  EXPECT_EQ(r.arguments, expected);
  for (const QString& f : files) {
    EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_TRUE(f.contains(QStringLiteral("/Ordelune/mail/"))) << f.toStdString();
  }
  EXPECT_TRUE(ui().messageBoxes().empty());
}

TEST_F(MailAndProgram, ZippingAttachesOneArchiveAndJoiningOnePicture) {
  // The archive is a .zip file whatever name was typed for it.
  const struct {
    const char* typed;
    const char* attached;
  } names[] = {{"holiday", "holiday.zip"},
               {"my shots", "my shots.zip"},
               {"3", "3.zip"},
               {"ready.zip", "ready.zip"},
               {"LOUD.ZIP", "LOUD.ZIP"}};
  QStringList files;
  for (const auto& n : names) {
    SCOPED_TRACE(n.typed);
    launcher.requests.clear();
    dialogs.setUp = [&n](FakeSaveWizard& w) {
      w.chkPack->SetChecked(true);
      w.edtZIPName->SetText(QString::fromUtf8(n.typed));
    };
    ASSERT_TRUE(run(omEMail));
    ASSERT_EQ(launcher.requests.size(), 1u);
    files = attachments(launcher.requests[0]);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QString::fromUtf8(n.attached));
    // A real archive of the three pictures.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), files[0]});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 3);
  }

  launcher.requests.clear();
  dialogs.setUp = [](FakeSaveWizard& w) { w.chkConcatImages->SetChecked(true); };
  ASSERT_TRUE(run(omEMail));
  ASSERT_EQ(launcher.requests.size(), 1u);
  files = attachments(launcher.requests[0]);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].endsWith(QStringLiteral(".png")));
}

TEST_F(MailAndProgram, ACancelledSaveDialogSendsNothing) {
  dialogs.wizardResult = mrCancel;
  EXPECT_FALSE(run(omEMail));
  EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(MailAndProgram, TheMailButtonSaysSoWhenNoMailProgramTookTheMessage) {
  // xdg-email as the desktop has it, or none; the real start. It tells how
  // it did only by how it ends, which comes after the click has returned.
  ol::shell::installLauncher(nullptr);
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QByteArray release = QFile::encodeName(bin.filePath(QStringLiteral("release")));
  const struct {
    const char* name;
    QByteArray script; // empty: no xdg-email at all
    bool created;
    bool staysAWhile; // runs until the test lets it end (well)
  } cases[] = {
      {"no xdg-email", {}, false, false},
      {"no mail program", "echo \"xdg-email: no method available for opening 'mailto:'\" >&2\nexit 3\n", false, false},
      {"the mail program failed", "exit 4\n", false, false},
      {"a compose window opened", "exit 0\n", true, false},
      // A mail program that xdg-email started itself keeps it running.
      // (At most a minute, should the test end first.)
      {"a mail program stays a while",
       "i=0\nwhile [ ! -e '" + release + "' ] && [ $i -lt 1200 ]; do /bin/sleep 0.05; i=$((i + 1)); done\nexit 0\n",
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    QFile::remove(QFile::decodeName(release));
    const QString tool = bin.filePath(QStringLiteral("xdg-email"));
    QFile::remove(tool);
    if (!c.script.isEmpty()) {
      ASSERT_TRUE(writeFile(tool, QByteArray("#!/bin/sh\n") + c.script, true));
    }
    ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    if (c.created)
      ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
        auto* prompt = qobject_cast<TPromptDialog*>(w);
        EXPECT_TRUE(prompt);
        if (!prompt) return mrCancel;
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Created successfully"));
        QTest::mouseClick(prompt->visibleButtons().back(), Qt::LeftButton); // "No": the editor stays
        return prompt->ModalResult();
      });
    else
      ui().answerMessageBox(IDOK, QStringLiteral("mail"));
    _pMainEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
    QTest::mouseClick(_pMainEditor->btnMail, Qt::LeftButton);
    // The editor is free again at once, whatever the helper does.
    EXPECT_FALSE(_pMainEditor->bBusy);
    if (c.staysAWhile) {
      EXPECT_FALSE(waitUntil([] { return !ui().calls().empty(); }, 1000)) << "nothing is told while it runs";
      EXPECT_TRUE(writeFile(QFile::decodeName(release), "go"));
    }
    ASSERT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 20000))
        << "the answer to the helper's end: " << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
    const auto boxes = ui().messageBoxes();
    if (c.created) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, QStringLiteral("No mail program could create the message.\r\n"
                                              "Please check that a mail program is installed and set as the default "
                                              "one."));
      EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
      EXPECT_EQ(boxes[0].flags, MB_ICONERROR | MB_TOPMOST);
      // No word of success, then or later.
      QCoreApplication::processEvents();
      for (const UiCall& call : ui().calls())
        EXPECT_NE(call.formClass, QStringLiteral("TPromptDialog"));
      if (c.script.isEmpty())
        saveMessageBoxShot(boxes[0].text, boxes[0].caption, boxes[0].flags, QStringLiteral("output-mail-failed"));
    }
    EXPECT_TRUE(_pMainEditor->isVisible());
    EXPECT_FALSE(_pMainEditor->bBusy);
  }
}

TEST_F(MailAndProgram, TheExternalProgramsEndTellsWhetherItOpenedEachImage) {
  // The default program, xdg-open, as the desktop has it; the real start.
  setWorkingFolder(work.path());
  storeEditor(QStringLiteral("xdg-open"), QStringLiteral("$FILENAME"));
  ol::shell::installLauncher(nullptr);
  select({0, 1});
  const struct {
    const char* name;
    const char* script;
    bool opened;
  } cases[] = {{"nothing opens pictures", "echo 'xdg-open: no method available' >&2\nexit 3\n", false},
               {"a viewer opened them", "exit 0\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    ASSERT_TRUE(writeFile(bin.filePath(QStringLiteral("xdg-open")), QByteArray("#!/bin/sh\n") + c.script, true));
    ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    if (c.opened)
      ui().onModal(QStringLiteral("TPromptDialog"), [](QWidget* w) {
        auto* prompt = qobject_cast<TPromptDialog*>(w);
        EXPECT_TRUE(prompt);
        if (!prompt) return mrCancel;
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Created successfully"));
        QTest::mouseClick(prompt->visibleButtons().back(), Qt::LeftButton);
        return prompt->ModalResult();
      });
    else
      for (int i = 0; i < 2; ++i)
        ui().answerMessageBox(IDOK, QStringLiteral("xdg-open"));
    _pMainEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_pMainEditor));
    QTest::mouseClick(_pMainEditor->btnExternalViewer, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return ui().unusedAnswers().isEmpty(); }, 20000))
        << "the answer to the program's end: " << ui().unusedAnswers().join(QStringLiteral("; ")).toStdString();
    QCoreApplication::processEvents();
    const auto boxes = ui().messageBoxes();
    if (c.opened) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    // Once per image, naming it; and no word of success.
    ASSERT_EQ(boxes.size(), 2u);
    QStringList named;
    for (const UiCall& box : boxes) {
      EXPECT_EQ(box.caption, QStringLiteral("Error"));
      EXPECT_EQ(box.flags, MB_ICONERROR | MB_TOPMOST);
      EXPECT_TRUE(box.text.startsWith(
          QStringLiteral("The external program \"xdg-open\" ended with an error (code 3) while opening\r\n\"%1/")
              .arg(work.path())))
          << box.text.toStdString();
      EXPECT_TRUE(
          box.text.endsWith(QStringLiteral(".png\".\r\nPlease check the program and its command-line parameters.")))
          << box.text.toStdString();
      named << box.text.section(QLatin1Char('"'), 3, 3);
    }
    named.removeDuplicates();
    EXPECT_EQ(named.size(), 2);
    for (const UiCall& call : ui().calls())
      EXPECT_NE(call.formClass, QStringLiteral("TPromptDialog"));
  }
}

TEST(MailMessage, TheRecordsBecomeXdgEmailArguments) {
  MapiMessage m;
  m.lpszSubject = QByteArrayLiteral("Screenshots");
  MapiRecipDesc blank;
  blank.ulRecipClass = MAPI_TO;
  blank.lpszName = QByteArrayLiteral(" ");
  m.recips.push_back(blank);
  MapiFileDesc f;
  f.nPosition = 0xFFFFFFFFu;
  f.lpszPathName = QStringLiteral("/tmp/Ünïcode shot.png").toLocal8Bit();
  f.lpszFileName = QStringLiteral("Ünïcode shot.png").toLocal8Bit();
  m.files.push_back(f);
  // The blank "To" line adds nothing; the subject and the attachment go as they are.
  EXPECT_EQ(ol::mapi::xdgEmailArguments(m),
            (QStringList{QStringLiteral("--subject"), QStringLiteral("Screenshots"), QStringLiteral("--attach"),
                         QStringLiteral("/tmp/Ünïcode shot.png")}));
}

TEST_F(MailAndProgram, TheProgramStartsOncePerImageWithItsOwnArguments) {
  setWorkingFolder(work.path());
  storeEditor(QStringLiteral("gimp"), QStringLiteral("--new-instance \"$FILENAME\" $BODY"));
  ASSERT_TRUE(run(omExternalEditor));
  ASSERT_EQ(launcher.requests.size(), 3u);
  for (const auto& r : launcher.requests) {
    EXPECT_EQ(r.program, QStringLiteral("gimp"));
    ASSERT_EQ(r.arguments.size(), 3);
    EXPECT_EQ(r.arguments[0], QStringLiteral("--new-instance"));
    EXPECT_TRUE(r.arguments[1].startsWith(work.path() + QLatin1Char('/')));
    EXPECT_TRUE(QFile::exists(r.arguments[1]));
    EXPECT_EQ(r.arguments[2], QFileInfo(r.arguments[1]).completeBaseName());
    EXPECT_FALSE(r.wait);
  }
}

TEST_F(MailAndProgram, AHostileCaptureNameStaysOneArgument) {
  setWorkingFolder(work.path());
  storeEditor(QStringLiteral("viewer"), QStringLiteral("$FILENAME"));
  _pMainEditor->setCaptureName(0, QStringLiteral("a\" --evil \"$BODY $PATH"));
  select({0});
  ASSERT_TRUE(run(omExternalEditor));
  ASSERT_EQ(launcher.requests.size(), 1u);
  const QStringList& args = launcher.requests[0].arguments;
  ASSERT_EQ(args.size(), 1);
  EXPECT_TRUE(QFile::exists(args[0])) << args[0].toStdString();
  // The quotes are made "_" with the page's name; the rest stays in the one argument.
  EXPECT_TRUE(args[0].endsWith(QStringLiteral("/a_ --evil _$BODY $PATH.png"))) << args[0].toStdString();
}

TEST_F(MailAndProgram, EveryFailedStartIsReportedAndTheRunStillSucceeds) {
  setWorkingFolder(work.path());
  storeEditor(QStringLiteral("no-such-program"), QStringLiteral("$FILENAME"));
  ol::shell::installLauncher(nullptr); // the real start, which fails
  for (int i = 0; i < 3; ++i) ui().answerMessageBox(IDOK, QStringLiteral("external editor"));
  EXPECT_TRUE(run(omExternalEditor));
  const auto boxes = ui().messageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("An error occured while starting external editor.\r\n"
                                          "Please check whether specified path exists."));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes[0].flags, MB_ICONINFORMATION | MB_TOPMOST);
}

TEST_F(MailAndProgram, AFolderThatCannotBeMadeIsReported) {
  // A file where a folder should be.
  QFile blocker(work.path() + QStringLiteral("/file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString asked = work.path() + QStringLiteral("/file/sub");
  setWorkingFolder(asked);
  ui().answerMessageBox(IDOK, QStringLiteral("[4]"));
  EXPECT_FALSE(run(omExternalEditor));
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text, QStringLiteral("[4] Failed to get access to folder \"%1\"").arg(asked));
  EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(MailAndProgram, ACancelledProgramDialogStartsNothing) {
  setWorkingFolder(work.path());
  ui().onModal(QStringLiteral("TExternalEditorConfig"), [](QWidget*) { return mrCancel; });
  EXPECT_FALSE(run(omExternalEditor));
  EXPECT_TRUE(launcher.requests.empty());
  EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(MailAndProgram, TheCleanUpRemovesOnlyOldFilesAndOnlyWhenOn) {
  const QString folder = work.path() + QStringLiteral("/working");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
  QTemporaryDir outside;
  const QString outsideFile = outside.path() + QStringLiteral("/precious.png");
  auto makeFile = [](const QString& path, int daysOld) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const time_t when = ::time(nullptr) - time_t(daysOld) * 86400 - 3600;
    const struct utimbuf times{when, when};
    EXPECT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
  };
  makeFile(folder + QStringLiteral("/old.png"), 10);
  makeFile(folder + QStringLiteral("/sub/old.png"), 10);
  makeFile(folder + QStringLiteral("/new.png"), 1);
  makeFile(outsideFile, 10);
  ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                      QFile::encodeName(folder + QStringLiteral("/link")).constData()),
            0);
  setWorkingFolder(folder);
  storeEditor(QStringLiteral("viewer"), QStringLiteral("$FILENAME"));

  // Off: everything stays.
  static_cast<TCheckBox*>(option("chkFolderCleanup"))->SetChecked(false);
  ASSERT_TRUE(run(omExternalEditor));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/old.png")));

  static_cast<TCheckBox*>(option("chkFolderCleanup"))->SetChecked(true);
  static_cast<TUpDown*>(option("spnFolderCleanupMax"))->SetPosition(5);
  ASSERT_TRUE(run(omExternalEditor));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/old.png")));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/sub/old.png")));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/new.png")));
  EXPECT_TRUE(QFile::exists(outsideFile));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link")).isSymLink());
}

TEST_F(MailAndProgram, TheDefaultWorkingFolderIsTheProgramsOwnInsidePictures) {
  // Cleaning the default folder can never reach the user's own pictures.
  const QString folder = TRegistryOptions::getControlText(option("edtWorkingFolderPath"));
  QString pictures;
  ASSERT_TRUE(SHGetSpecialFolderPath(CSIDL_MYPICTURES, pictures, true));
  EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(pictures + QStringLiteral("/Ordelune")));
  storeEditor(QStringLiteral("viewer"), QStringLiteral("$FILENAME"));
  ASSERT_TRUE(run(omExternalEditor));
  ASSERT_EQ(launcher.requests.size(), 3u);
  EXPECT_TRUE(launcher.requests[0].arguments[0].startsWith(QDir::cleanPath(folder) + QLatin1Char('/')));
}
