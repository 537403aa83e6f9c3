// The real file dialogs: where they start, Qt's dialog on folders that hold
// special files (a FIFO, /proc) with every column shown whole, and the
// desktop portal's file chooser, asked on a D-Bus bus of the test's own.
#include "platform/ui/FileDialogs.h"
#include "platform/ui/FilePortal.h"
#include "tests/support/PyServer.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/Shots.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ol::test {
namespace {

// ---------------------------------------------------------------- where a dialog starts

using ui::dialogKind;
using ui::FileDialogRequest;
using ui::FileDialogResult;
using ui::prepareQtFileDialog;
using ui::setFallbackDialogFolder;
using ui::showFileDialog;
using ui::startFolderOf;

// A scripted answer for the seam: the user picks `file`.
FileDialogResult picked(const QString& file, int filterIndex = 1) {
  // Filter entries count from 1, so the default 1 stands for the first entry and 2 for the second.
  return FileDialogResult{true, {file}, filterIndex};
}

// The folder the seam was last asked to open a dialog in.
QString lastAskedFolder() {
  // An empty string means that no call was recorded, which keeps back() from being used on an
  // empty list.
  const auto& calls = ui().calls();
  return calls.empty() ? QString() : calls.back().request.initialDir;
}

TEST(FileDialogs, TheKindOfADialogIsTheTypeOfFileItIsFor) {
  // Each row gives a request and the kind it must yield. In "PNG|*.png|JPEG|*.jpg|GIF|*.gif" index
  // 2 selects the second label and pattern pair, hence "jpg"; index 7 lies past the two entries of
  // its row and falls back to the first, "png". Where an entry lists several patterns the first
  // one names the kind, in lower case, so "*.QLP;*.png;" gives "qlp". A filter without an
  // extension, or no filter, gives "*", and a folder request gives "folder".
  const struct {
    FileDialogRequest::Kind kind;
    const char* filter;
    int filterIndex;
    const char* defaultExt;
    const char* expected;
  } cases[] = {
      {FileDialogRequest::Save, "Ordelune Project file (*.qlp)|*.qlp", 1, "qlp", "qlp"},
      {FileDialogRequest::OpenMultiple, "All supported files|*.QLP;*.png;|Pictures|*.png", 1, "", "qlp"},
      {FileDialogRequest::Save, "PNG|*.png|JPEG|*.jpg|GIF|*.gif", 2, "", "jpg"},
      {FileDialogRequest::Save, "PNG|*.png|JPEG|*.jpg", 7, "", "png"},
      {FileDialogRequest::Save, "Zip files (*.zip)|*.zip", 1, "ZIP", "zip"},
      {FileDialogRequest::Open, "Programs|*", 1, "", "*"},
      {FileDialogRequest::Open, "", 1, "", "*"},
      {FileDialogRequest::Folder, "", 1, "", "folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    FileDialogRequest request;
    request.kind = c.kind;
    request.filter = QString::fromUtf8(c.filter);
    request.filterIndex = c.filterIndex;
    request.defaultExt = QString::fromLatin1(c.defaultExt);
    EXPECT_EQ(dialogKind(request), QString::fromLatin1(c.expected));
  }
}

TEST(FileDialogs, ADialogOpensInItsFolderElseWhereItsKindWasLastPickedElseInTheFallbackFolder) {
  QTemporaryDir named, fallback, picks;
  ASSERT_TRUE(named.isValid() && fallback.isValid() && picks.isValid());
  // The lambda below holds this string by reference, so a later assignment changes what the
  // fallback is without registering it again. As the string is a local, the lambda must be
  // replaced before the test ends.
  QString fallbackFolder = fallback.path();
  setFallbackDialogFolder([&fallbackFolder] { return fallbackFolder; });
  // The program changes its own folder; the dialogs do not follow it.
  const QString before = QDir::currentPath();
  // The root folder is none of the folders expected below, so a dialog that followed the current
  // folder would fail the comparisons.
  QDir::setCurrent(QDir::rootPath());
  // Kinds of this test's own, so that no other test's picks count.
  auto request = [](const char* kind, const QString& initialDir, const QString& fileName) {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Save;
    r.defaultExt = QString::fromLatin1(kind);
    r.filter = QStringLiteral("Test files|*.") + r.defaultExt;
    r.initialDir = initialDir;
    r.fileName = fileName;
    return r;
  };

  const QString pickedFolder = picks.filePath(QStringLiteral("picked"));
  ASSERT_TRUE(QDir().mkpath(pickedFolder));
  ui().reset();
  // The file itself is never created: what gets remembered is the folder it lies in, and that one
  // has to exist.
  ui().answerFileDialog(picked(pickedFolder + QStringLiteral("/one.tkb")));
  // This accepted pick is what the later rows for "tkb" rely on. The dialog itself still opens in
  // the fallback folder, as the pick becomes known after the folder was chosen.
  EXPECT_TRUE(showFileDialog(request("tkb", QString(), QStringLiteral("one.tkb"))).accepted);
  EXPECT_EQ(lastAskedFolder(), fallback.path()) << "nothing of the kind picked yet";

  // The rows go down the order of choice: the request's own folder, the folder part of a full file
  // name, the last pick of the kind, the fallback. A named folder that does not exist counts as
  // none, so "gone" leads to the last pick.
  const struct {
    const char* name;
    FileDialogRequest request;
    QString expected;
  } cases[] = {
      {"its folder", request("tkb", named.path(), QStringLiteral("shot.tkb")), named.path()},
      {"a full name", request("tkb", QString(), named.path() + QStringLiteral("/old.tkb")), named.path()},
      {"no folder: the last pick of its kind", request("tkb", QString(), QStringLiteral("shot.tkb")), pickedFolder},
      {"a folder that is gone", request("tkb", named.path() + QStringLiteral("/gone"), QString()), pickedFolder},
      {"another kind: the fallback", request("tkc", QString(), QString()), fallback.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same folder is checked along three paths: the function that works it out, the request
    // that reaches the seam, and a QFileDialog prepared but not shown.
    EXPECT_EQ(startFolderOf(c.request), c.expected);
    ui().reset();
    // A default result is a cancelled dialog. It leaves the remembered folders alone, so no row
    // changes what the next one expects.
    ui().answerFileDialog(FileDialogResult{});
    EXPECT_FALSE(showFileDialog(c.request).accepted);
    EXPECT_EQ(QDir(lastAskedFolder()).absolutePath(), QDir(c.expected).absolutePath());
    QFileDialog dialog;
    prepareQtFileDialog(dialog, c.request);
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(c.expected).absolutePath());
  }

  // A remembered folder that is gone, or a fallback that is gone, is passed over.
  ASSERT_TRUE(QDir(pickedFolder).removeRecursively());
  EXPECT_EQ(startFolderOf(request("tkb", QString(), QString())), fallback.path());
  // The registered lambda now returns a path that does not exist. With the remembered folder
  // removed too, the home folder is what is left.
  fallbackFolder = fallback.filePath(QStringLiteral("gone"));
  EXPECT_EQ(startFolderOf(request("tkb", QString(), QString())), QDir::homePath());
  // An empty function means that there is no fallback at all, which ends at the home folder as
  // well. It also drops the reference to the local string.
  setFallbackDialogFolder({});
  EXPECT_EQ(startFolderOf(request("tkb", QString(), QString())), QDir::homePath());
  // The current folder belongs to the whole process, so it is put back for the tests that run
  // after this one.
  QDir::setCurrent(before);
  ui().reset();
}

TEST(FileDialogs, WhatTheUserPicksIsRememberedForTheKindAskedAndTheKindChosen) {
  QTemporaryDir first, second, folders;
  // Without a fallback a forgotten pick would show up as the home folder, which differs from the
  // temporary folders expected here.
  setFallbackDialogFolder({});
  FileDialogRequest save;
  save.kind = FileDialogRequest::Save;
  save.filter = QStringLiteral("First|*.tka|Second|*.tkd");
  // Picked through the second filter entry: both kinds remember the folder.
  ui().reset();
  // The request asks with its first entry, kind "tka", and the answer comes back with entry 2,
  // kind "tkd". Both must now lead to the first folder.
  ui().answerFileDialog(picked(first.filePath(QStringLiteral("a.tkd")), 2));
  ASSERT_TRUE(showFileDialog(save).accepted);
  EXPECT_EQ(startFolderOf(save), QDir(first.path()).absolutePath());
  // The copy differs in its index alone, so it asks for "tkd" and reads the memory of the chosen
  // kind separately from that of the asked one.
  FileDialogRequest asSecond = save;
  asSecond.filterIndex = 2;
  EXPECT_EQ(startFolderOf(asSecond), QDir(first.path()).absolutePath());
  // Cancelling remembers nothing.
  ui().answerFileDialog(FileDialogResult{});
  EXPECT_FALSE(showFileDialog(asSecond).accepted);
  EXPECT_EQ(startFolderOf(asSecond), QDir(first.path()).absolutePath());
  // An open dialog of the same kind shares the folder; a folder dialog
  // remembers the folder picked itself.
  FileDialogRequest open;
  open.kind = FileDialogRequest::Open;
  // One entry with two patterns has the kind of its first pattern, "tka". The pick below therefore
  // moves "tka" to the second folder and leaves "tkd" at the first, which the two expectations
  // after it tell apart.
  open.filter = QStringLiteral("Either|*.tka;*.tkd");
  ui().answerFileDialog(picked(second.filePath(QStringLiteral("b.tka"))));
  ASSERT_TRUE(showFileDialog(open).accepted);
  EXPECT_EQ(startFolderOf(save), QDir(second.path()).absolutePath());
  EXPECT_EQ(startFolderOf(asSecond), QDir(first.path()).absolutePath());
  FileDialogRequest folder;
  folder.kind = FileDialogRequest::Folder;
  // For files the parent folder is remembered; here the picked path is itself the folder, and
  // taking its parent would give the wrong place.
  ui().answerFileDialog(picked(folders.path()));
  ASSERT_TRUE(showFileDialog(folder).accepted);
  EXPECT_EQ(startFolderOf(folder), QDir(folders.path()).absolutePath());
  // An answer left over would mean that one of the dialogs above never reached the seam.
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
  ui().reset();
}

// ---------------------------------------------------------------- Qt's dialog on special files

// The rows the dialog's list shows at the moment.
QStringList listedNames(QTreeView* view) {
  // Reads the names in column 0 directly under the view's root, without going into subfolders.
  // Qt's file system model fills its rows in the background, so one reading can be incomplete and
  // the caller has to poll.
  QStringList out;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row)
    out << view->model()->index(row, 0, root).data().toString();
  return out;
}

TEST(FileDialogs, QtsDialogOpensOnFoldersWithSpecialFilesShowsEveryColumnWholeAndCloses) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A picture of a few dozen KiB, a text, and FIFOs named like pictures:
  // nothing may read them to tell what they are.
  QImage noise(160, 120, QImage::Format_RGB32);
  // The mixed bit patterns keep PNG compression from shrinking the picture to almost nothing. The
  // pixel at x = 1, y = 2, for example, gets red 37 + 22 = 59, green 2 and blue 3.
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, (x ^ y) & 0xFF));
  ASSERT_TRUE(noise.save(dir.filePath(QStringLiteral("capture.png"))));
  QFile text(dir.filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("notes\n");
  text.close();
  // Opening a FIFO to read blocks until something opens it to write, and nothing here does. A
  // dialog that looked into the contents would hang. One name has a picture's extension and the
  // other has none, so both ways of guessing a type are met.
  for (const char* fifo : {"stream.png", "pipe"})
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(QString::fromLatin1(fifo))).constData(), 0600), 0);

  // Each row names a file that must turn up in the list, which tells that the folder was really
  // read.
  const struct {
    const char* name;
    QString folder;
    QString shownFile;
  } cases[] = {{"fifo", dir.path(), QStringLiteral("capture.png")},
               {"proc", QStringLiteral("/proc"), QStringLiteral("version")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::FileDialogRequest request;
    request.kind = ui::FileDialogRequest::Open;
    request.title = QStringLiteral("Open Image");
    request.initialDir = c.folder;
    request.filter = QStringLiteral("All files|*.*");
    QFileDialog dialog;
    ui::prepareQtFileDialog(dialog, request);
    bool looked = false;
    // exec() below does not return until the dialog closes, so the checks are queued first and run
    // inside its event loop. The captured locals outlive that loop.
    QTimer::singleShot(0, &dialog, [&] {
      // "treeView" is the object name of the detail list in Qt's own dialog; a native dialog would
      // have no such child.
      auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_TRUE(view);
      // qWaitFor goes on handling events between its looks, which the model needs to deliver its
      // rows.
      EXPECT_TRUE(QTest::qWaitFor([&] { return listedNames(view).contains(c.shownFile); }, 10000))
          << listedNames(view).join(QLatin1Char(' ')).toStdString();
      QTest::qWait(100);
      saveShot(&dialog, QStringLiteral("file-dialog-") + QString::fromLatin1(c.name));
      // Size, type and date are as wide as what they show.
      auto* items = static_cast<QAbstractItemView*>(view);
      // Starts at 1 because names can be of any length: column 0 has a minimum width, checked
      // below, instead of having to fit its contents.
      for (int column = 1; column < view->header()->count(); ++column)
        EXPECT_GE(view->header()->sectionSize(column), items->sizeHintForColumn(column)) << "column " << column;
      EXPECT_GE(view->header()->sectionSize(0), 200) << "the names keep room";
      looked = true;
      // Ends the exec() that this lambda runs in, with Rejected as its result.
      dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Tells a dialog that closed after the checks ran to their end from one that closed without
    // them.
    EXPECT_TRUE(looked);
  }
}

// A name typed into a save dialog without an extension is the name with the
// chosen type's extension, before the dialog looks whether it would replace
// a file (the program saves it so).
TEST(FileDialogs, ANameTypedWithoutAnExtensionTakesTheChosenTypesBeforeTheDialogLooksForIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ui::FileDialogRequest request;
  request.kind = ui::FileDialogRequest::Save;
  request.title = QStringLiteral("Save Screenshot...");
  request.initialDir = dir.path();
  request.filter = QStringLiteral("Portable Network Graphics (*.png)|*.png|CompuServe GIF Image (*.gif)|*.gif|"
                                  "All files|*.*");
  // Counted from 1, so this is the GIF entry, which sits at row 0 + 1 = 1 of the type list.
  request.filterIndex = 2;
  QFileDialog dialog;
  prepareQtFileDialog(dialog, request);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The two children are found by the object names Qt gives them in its own dialog, so that the
  // test can type and choose as a user does.
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_TRUE(name && types);
  QTest::keyClicks(name, QStringLiteral("shot"));
  // selectedFiles() gives the typed text as a full path in the dialog's folder, with the extension
  // already added: "shot" under the GIF entry becomes "shot.gif". No file has to exist for this.
  EXPECT_EQ(dialog.selectedFiles(), QStringList{dir.filePath(QStringLiteral("shot.gif"))});
  // Another type chosen from the list.
  types->setFocus();
  // Up moves from row 1 to row 0, the PNG entry. The typed text is still "shot", so the extension
  // must follow the new type and not stick at the earlier one.
  QTest::keyClick(types, Qt::Key_Up);
  ASSERT_EQ(types->currentIndex(), 0);
  EXPECT_EQ(dialog.selectedFiles(), QStringList{dir.filePath(QStringLiteral("shot.png"))});
  // End goes to the last entry, whose "*.*" names no extension to add.
  QTest::keyClick(types, Qt::Key_End);
  EXPECT_EQ(dialog.selectedFiles(), QStringList{dir.filePath(QStringLiteral("shot"))}) << "all files: as typed";
  // A name typed with its extension stays as typed.
  QTest::keyClick(types, Qt::Key_Home);
  name->clear();
  QTest::keyClicks(name, QStringLiteral("far.gif"));
  EXPECT_EQ(dialog.selectedFiles(), QStringList{dir.filePath(QStringLiteral("far.gif"))});
  dialog.reject();
}

// ---------------------------------------------------------------- the desktop portal

// A D-Bus bus of the test's own, gone with it.
class PrivateBus {
public:
  PrivateBus() {
    // Printing to descriptor 1 puts the address on the output that is read below, and without
    // forking the daemon stays the process that the destructor can kill.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
      address = QString::fromUtf8(daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    daemon.kill();
    daemon.waitForFinished(3000);
  }
  // Stays empty when the daemon did not start or printed nothing in time, so a test has to check
  // it before connecting.
  QString address;

private:
  QProcess daemon;
};

// The portal's file chooser (tests/support/servers/file_portal.py) on the
// bus, answering as `answer` says.
class FakePortal {
public:
  // The words of `answer` end the command line, after the options, and so are fixed for the life
  // of the process: another answer needs another portal.
  FakePortal(const QString& address, const QStringList& answer, int version = 3) {
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{PyServer::serversDir() + QStringLiteral("/file_portal.py"),
                              QStringLiteral("--time-limit"), QStringLiteral("60"), QStringLiteral("--bus"), address,
                              QStringLiteral("--version"), QString::number(version)} +
                      answer);
    // Waits until the script reports itself, so a client made afterwards finds the portal on the
    // bus. This also takes the READY line out of the output, and the next line read is one about a
    // call.
    ready = waitForLine().startsWith(QLatin1String("READY"));
  }
  ~FakePortal() {
    process.kill();
    process.waitForFinished(3000);
  }
  // The next line the portal printed, waiting for it a while.
  QString waitForLine(int msecs = 10000) {
    QElapsedTimer timer;
    timer.start();
    // Ends at a full line, at the time limit or when the process is gone. The short waits let the
    // clock and the process state be looked at again; without a line the result is an empty
    // string.
    while (!process.canReadLine() && timer.elapsed() < msecs && process.state() != QProcess::NotRunning)
      process.waitForReadyRead(100);
    return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
  }
  // The next call the portal was asked.
  QJsonObject nextCall() {
    const QString line = waitForLine();
    // The prefix is five characters long, which mid(5) below cuts off. For another line, or none,
    // the empty object makes the comparisons of method and title fail.
    if (!line.startsWith(QLatin1String("CALL "))) return {};
    return QJsonDocument::fromJson(line.mid(5).toUtf8()).object();
  }
  bool ready = false;

private:
  QProcess process;
};

QString json(const QJsonValue& v) {
  // A JSON document holds an object or an array at its top, so a plain value is wrapped: true
  // becomes [true]. The compact form has no spaces, which lets the tests search it for exact
  // pieces.
  return QString::fromUtf8(v.isObject()  ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                           : v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

TEST(FilePortal, TheDesktopsChooserIsAskedWithTheRequestAndItsAnswerIsTheResult) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString chosen = dir.filePath(QStringLiteral("out.jpg"));
  // The third entry is written "*.*" here and must reach the portal as "*", since as a glob "*.*"
  // would leave out names without a dot.
  const QString pictures = QStringLiteral("PNG files|*.png|JPEG files|*.jpg|All files|*.*");
  const struct {
    const char* name;
    ui::FileDialogRequest::Kind kind;
    QStringList answer;
    bool accepted;
    // The portal answers with a filter's name, which has to be turned back into a position: "JPEG
    // files" is the second entry, hence 2. Where no filter is named the requested 1 stays.
    int filterIndex;
    const char* method;
    // The pieces are separated by bars and looked for one by one, so their order in the call does
    // not matter. A piece must therefore not contain a bar itself.
    const char* options; // what the call's options hold, as compact JSON pieces
  } cases[] = {
      {"save",
       ui::FileDialogRequest::Save,
       {QStringLiteral("choose"), QUrl::fromLocalFile(chosen).toString(), QStringLiteral("JPEG files")},
       true,
       2,
       "SaveFile",
       R"("current_name":"shot.png"|"filters":[["PNG files",[[0,"*.png"]]],["JPEG files",[[0,"*.jpg"]]],["All files",[[0,"*"]]]]|"current_filter":["PNG files",[[0,"*.png"]]]|"modal":true)"},
      {"cancelled", ui::FileDialogRequest::Save, {QStringLiteral("cancel")}, false, 1, "SaveFile", R"("modal":true)"},
      {"several",
       ui::FileDialogRequest::OpenMultiple,
       {QStringLiteral("choose"), QUrl::fromLocalFile(chosen).toString()},
       true,
       1,
       "OpenFile",
       R"("multiple":true)"},
      {"folder",
       ui::FileDialogRequest::Folder,
       {QStringLiteral("choose"), QUrl::fromLocalFile(dir.path()).toString()},
       true,
       1,
       "OpenFile",
       R"("directory":true)"},
      {"portal gone", ui::FileDialogRequest::Open, {QStringLiteral("vanish")}, false, 1, "OpenFile", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, as the answer is set at the start; the one before it was killed at
    // the end of its row.
    FakePortal portal(bus.address, c.answer);
    ASSERT_TRUE(portal.ready);
    // Qt keeps a named connection until it is disconnected by name, which the end of the loop
    // does. The row's name keeps the connections apart.
    ui::TFilePortal client(QDBusConnection::connectToBus(bus.address, QString::fromLatin1(c.name)));
    EXPECT_TRUE(client.available());
    ui::FileDialogRequest request;
    request.kind = c.kind;
    request.title = QStringLiteral("Save Picture");
    request.initialDir = dir.path();
    request.fileName = QStringLiteral("shot.png");
    request.filter = c.kind == ui::FileDialogRequest::Folder ? QString() : pictures;
    request.filterIndex = 1;
    // A visible window of the program, there to show that run() leaves it enabled whichever way
    // the chooser ends.
    QWidget window;
    window.show();
    const std::optional<ui::FileDialogResult> result = client.run(request);
    // An empty optional means that the portal could not serve the request and another dialog is
    // due. A cancelled chooser and a portal that vanishes midway both give a result, which is just
    // not accepted.
    ASSERT_TRUE(result.has_value()) << "the portal was asked";
    EXPECT_EQ(result->accepted, c.accepted);
    EXPECT_EQ(result->filterIndex, c.filterIndex);
    if (c.accepted) {
      EXPECT_EQ(result->files, QStringList{c.kind == ui::FileDialogRequest::Folder ? dir.path() : chosen});
    }
    EXPECT_TRUE(window.isEnabled()) << "the program's windows take input again";
    // The line was printed during run() and has waited in the process's output since then.
    const QJsonObject call = portal.nextCall();
    EXPECT_EQ(call.value(QStringLiteral("method")).toString(), QString::fromLatin1(c.method));
    EXPECT_EQ(call.value(QStringLiteral("title")).toString(), QStringLiteral("Save Picture"));
    const QString options = json(call.value(QStringLiteral("options")));
    EXPECT_TRUE(options.contains(QStringLiteral("\"current_folder\":\"") + dir.path() + QLatin1Char('"')))
        << options.toStdString();
    // The token's value is not known to the test, so the key alone is looked for.
    EXPECT_TRUE(options.contains(QStringLiteral("\"handle_token\":"))) << options.toStdString();
    for (const QString& piece : QString::fromLatin1(c.options).split(QLatin1Char('|'), Qt::SkipEmptyParts))
      EXPECT_TRUE(options.contains(piece)) << piece.toStdString() << " in " << options.toStdString();
    QDBusConnection::disconnectFromBus(QString::fromLatin1(c.name));
  }
}

TEST(FilePortal, WithoutAPortalOrForAFolderOnAnOldOneAnotherDialogIsShown) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.isEmpty());
  ui::FileDialogRequest folder;
  folder.kind = ui::FileDialogRequest::Folder;
  {
    // No portal has been started on this bus yet. The inner block ends this client before one is.
    ui::TFilePortal client(QDBusConnection::connectToBus(bus.address, QStringLiteral("none")));
    EXPECT_FALSE(client.available());
    EXPECT_FALSE(client.run(folder).has_value());
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
  }
  FakePortal portal(bus.address, {QStringLiteral("cancel")}, 2);
  ASSERT_TRUE(portal.ready);
  ui::TFilePortal client(QDBusConnection::connectToBus(bus.address, QStringLiteral("old")));
  EXPECT_EQ(client.version(), 2u);
  // The empty result has to come from the version check, as the portal is there and would have
  // answered "cancel".
  EXPECT_FALSE(client.run(folder).has_value()) << "folders came with the third version";
  // Silence is the expected outcome, so the wait is short instead of the usual ten seconds. READY
  // was already read, and any line now would be a call.
  EXPECT_EQ(portal.waitForLine(300), QString()) << "nothing was asked";
  QDBusConnection::disconnectFromBus(QStringLiteral("old"));
}

} // namespace
} // namespace ol::test
