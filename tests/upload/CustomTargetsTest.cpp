// The custom targets of the upload dialog against servers on 127.0.0.1: an
// FTP server (pyftpdlib) that stores what it gets in a temporary folder,
// and a recording HTTP server whose reply bodies are files of the test.
// Also the field list of the HTTP page and the two small dialogs.
#include "base/uMiscUtils.h"
#include "net/uInternetStatusForm.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "tests/support/PyServer.h"
#include "tests/support/Shots.h"
#include "tests/support/TestUtil.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uAddPostFieldForm.h"
#include "upload/uImagePropertiesForm.h"
#include "upload/uPreviewLinksForm.h"
#include "upload/uXMLDescriptionForm.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace ol::test;

namespace {

QStringList linksOf(const TUploadedFilesList& results) {
  QStringList out;
  for (const _TUploadedFileDescriptor& r : results) out << r.strPageLink;
  return out;
}

QStringList messageTexts() {
  QStringList out;
  for (const UiCall& call : ui().messageBoxes()) out << call.text;
  return out;
}

class CustomTarget : public UploadTest {
protected:
  // A dialog on the given target, its pages sent as PNG.
  std::unique_ptr<TUploadForm> dialogFor(int engine) {
    auto form = makeDialog();
    form->engineButton(engine)->Click();
    form->pImageProperties->cmbImageType->SetItemIndex(1);
    return form;
  }
  // The bytes the dialog sends for a page.
  QByteArray pngOf(TUploadForm& form, size_t page) {
    QString name;
    return form.encodePage(editor.vectEditForms[page], itPNG, name)->data();
  }
};

// ---------------------------------------------------------------- FTP

class FtpTarget : public CustomTarget {
protected:
  void startServer(const QString& password) {
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("pics")));
    server = std::make_unique<PyServer>(
        QStringLiteral("ftp_server.py"),
        QStringList{QStringLiteral("--root"), root.path(), QStringLiteral("--password"), password}, 60);
    ASSERT_TRUE(server->started()) << server->errorText().toStdString();
  }
  void pointAtServer(TUploadForm& form, const QString& password, const QString& folder) {
    form.edtFTPServer->SetText(QStringLiteral("127.0.0.1"));
    form.edtFTPPort->SetText(QString::number(server->port()));
    form.edtFTPUser->SetText(QStringLiteral("user"));
    form.edtFTPPassword->SetText(password);
    form.edtFTPPath->SetText(folder);
  }
  // The STOR commands the server received, in order.
  QStringList stores() {
    QStringList out;
    for (const QString& line : server->lines(1000, 300))
      if (line.startsWith(QStringLiteral("CMD STOR "))) out << line.mid(9).trimmed();
    return out;
  }

  QTemporaryDir root;
  std::unique_ptr<PyServer> server;
};

TEST_F(FtpTarget, TheServerAndFolderAreCorrectedInTheControls) {
  struct Case {
    QString server, folder, wantServer, wantFolder;
  };
  const Case cases[] = {
      {QStringLiteral("files.test"), QStringLiteral("pics/"), QStringLiteral("ftp://files.test"),
       QStringLiteral("/pics")},
      {QStringLiteral("FTP://files.test"), QStringLiteral("/"), QStringLiteral("FTP://files.test"), QString()},
      {QStringLiteral("ftp://files.test"), QStringLiteral("/a/b"), QStringLiteral("ftp://files.test"),
       QStringLiteral("/a/b")},
      {QStringLiteral("ftp:/files.test"), QString(), QStringLiteral("ftp://ftp:/files.test"), QString()},
  };
  auto form = dialogFor(engCustomFTP);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server.toStdString() + " " + c.folder.toStdString());
    form->edtFTPServer->SetText(c.server);
    form->edtFTPPath->SetText(c.folder);
    EXPECT_TRUE(form->checkTargetSettings());
    EXPECT_EQ(form->edtFTPServer->Text(), c.wantServer);
    EXPECT_EQ(form->edtFTPPath->Text(), c.wantFolder);
  }
}

TEST_F(FtpTarget, EachImageIsStoredInTheFolderAndLinkedInTheChosenForm) {
  const QString password = QStringLiteral("p@ss:w/rd");
  startServer(password);
  addPage(QStringLiteral("Capture 1"), 60, 40, false);
  addPage(QStringLiteral("Second"), 30, 20, true);
  enum Form { authInLink, plain, byTemplate };
  struct Case {
    Form form;
    QString folder;
    QString storedIn;
    QStringList links;
  };
  // The server's port is not FTP's own: the links name it.
  const QString host = QStringLiteral("127.0.0.1:%1").arg(server->port());
  const Case cases[] = {
      {authInLink, QStringLiteral("pics/"), QStringLiteral("/pics"),
       {QStringLiteral("ftp://user:p%40ss%3aw%2frd@") + host + QStringLiteral("/pics/Capture%201%2epng"),
        QStringLiteral("ftp://user:p%40ss%3aw%2frd@") + host + QStringLiteral("/pics/Second%2epng")}},
      {plain, QStringLiteral("/pics/"), QStringLiteral("/pics"),
       {QStringLiteral("ftp://") + host + QStringLiteral("/pics/Capture%201%2epng"),
        QStringLiteral("ftp://") + host + QStringLiteral("/pics/Second%2epng")}},
      {byTemplate, QStringLiteral("/"), QString(),
       {QStringLiteral("http://yoursite url/Capture%201%2epng"), QStringLiteral("http://yoursite url/Second%2epng")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    auto form = dialogFor(engCustomFTP);
    pointAtServer(*form, password, c.folder);
    form->radFTPTemplate->SetChecked(c.form == byTemplate);
    form->radFTPUseDefaultLink->SetChecked(c.form != byTemplate);
    form->chkFTPIncludeAuthInfo->SetChecked(c.form == authInLink);

    const TUploadedFilesList results = form->uploadToFTP();
    EXPECT_EQ(linksOf(results), c.links);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].nPageIndex, 1);
    EXPECT_EQ(form->lblFTPTemplateResult->Caption(), QStringLiteral("http://yoursite url/file_to_upload.jpg"));
    const QStringList stored = stores();
    EXPECT_EQ(stored.mid(stored.size() - 2),
              (QStringList{c.storedIn + QStringLiteral("/Capture 1.png"), c.storedIn + QStringLiteral("/Second.png")}));
    EXPECT_EQ(readFile(root.path() + c.storedIn + QStringLiteral("/Capture 1.png")), pngOf(*form, 0));
    EXPECT_EQ(readFile(root.path() + c.storedIn + QStringLiteral("/Second.png")), pngOf(*form, 1));
    EXPECT_TRUE(ui().messageBoxes().empty());
  }
}

// The default link names the server where the upload went: its port when
// that is not FTP's own, given in the port box or in the server's text.
// The link shown, followed, leads to the stored file.
TEST_F(FtpTarget, TheDefaultLinkNamesThePortTheUploadWentTo) {
  const QString password = QStringLiteral("secret");
  startServer(password);
  addPage(QStringLiteral("shot"), 40, 30, true);
  const QString port = QString::number(server->port());
  const struct {
    const char* name;
    QString server, portBox;
    bool login;
    QString link;
  } cases[] = {
      {"port box, login in the link", QStringLiteral("127.0.0.1"), port, true,
       QStringLiteral("ftp://user:secret@127.0.0.1:%1/pics/shot%2ejpg").arg(port)},
      {"port box", QStringLiteral("127.0.0.1"), port, false,
       QStringLiteral("ftp://127.0.0.1:%1/pics/shot%2ejpg").arg(port)},
      {"port in the server's text", QStringLiteral("ftp://127.0.0.1:") + port, QStringLiteral("21"), false,
       QStringLiteral("ftp://127.0.0.1:%1/pics/shot%2ejpg").arg(port)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<TPreviewLinksForm*>(w)) delete shown;
    QFile::remove(root.filePath(QStringLiteral("pics/shot.jpg")));
    chkHidePreviewLinks->SetChecked(false);
    auto form = makeDialog();
    form->engineButton(engCustomFTP)->Click();
    form->pImageProperties->cmbImageType->SetItemIndex(2); // JPEG
    pointAtServer(*form, password, QStringLiteral("/pics"));
    form->edtFTPServer->SetText(c.server);
    form->edtFTPPort->SetText(c.portBox);
    form->chkFTPRememberPassword->SetChecked(false);
    form->radFTPUseDefaultLink->SetChecked(true);
    form->chkFTPIncludeAuthInfo->SetChecked(c.login);
    form->show();
    QTest::mouseClick(form->btnUpload, Qt::LeftButton);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(QStringLiteral("\n")).toStdString();

    TPreviewLinksForm* links = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<TPreviewLinksForm*>(w)) links = shown;
    ASSERT_NE(links, nullptr) << "the links dialog";
    ASSERT_EQ(links->vLinks.size(), 1u);
    EXPECT_EQ(links->vLinks[0].strPageLink, c.link);
    EXPECT_EQ(links->LinkPanels[0][2].pField->Text(), c.link) << "the page link shown";
    if (c.server == QLatin1String("127.0.0.1")) saveShot(links, QStringLiteral("upload-ftp-link-with-port"));
    // Followed: the server and port the link names hold the file at its path.
    const QUrl followed(links->vLinks[0].strPageLink);
    EXPECT_EQ(followed.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(followed.port(), server->port());
    const QStringList stored = stores();
    EXPECT_EQ(stored.value(stored.size() - 1), followed.path());
    EXPECT_TRUE(QFileInfo::exists(root.path() + followed.path())) << followed.path().toStdString();
    delete links;
  }
}

TEST_F(FtpTarget, ARefusedLoginIsReportedAndNothingIsSent) {
  startServer(QStringLiteral("secret"));
  addPage(QStringLiteral("Only"), 20, 20);
  auto form = dialogFor(engCustomFTP);
  pointAtServer(*form, QStringLiteral("wrong"), QStringLiteral("pics"));
  ui().answerMessageBox(IDOK);
  EXPECT_TRUE(form->uploadToFTP().empty());
  ASSERT_EQ(messageTexts().size(), 1);
  const QString text = messageTexts()[0];
  EXPECT_TRUE(text.startsWith(
      QStringLiteral("Custom FTP upload returned the following error info:\r\n\r\n[12003] - connect failed...")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("530 "))) << text.toStdString();
  EXPECT_TRUE(stores().isEmpty());
}

// The box about a failed FTP upload tells the failure, the address and the
// server's answer, not the number a developer finds the failure by: that
// number goes to the debug log with it.
TEST_F(FtpTarget, TheErrorBoxShowsNoSourceLineNumberAndTheDebugLogKeepsIt) {
  startServer(QStringLiteral("secret"));
  addPage(QStringLiteral("A"), 20, 20);
  // A folder where the page's file would go: the server refuses to store it.
  ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("pics/A.png"))));
  const struct {
    const char* name;
    const char* password;
    const char* failure;
    const char* serversAnswer;
  } cases[] = {{"a refused login", "wrong", "connect failed...", "530 "},
               {"a refused transfer", "secret", "request failed...", "550 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui().reset();
    QFile::remove(getDebugLogPath());
    chkDebugMode->SetChecked(true);
    auto form = dialogFor(engCustomFTP);
    pointAtServer(*form, QString::fromLatin1(c.password), QStringLiteral("pics"));
    ui().answerMessageBox(IDOK);
    EXPECT_TRUE(form->uploadToFTP().empty());
    ASSERT_EQ(messageTexts().size(), 1);
    const QString box = messageTexts()[0];
    EXPECT_TRUE(
        box.startsWith(QStringLiteral("Custom FTP upload returned the following error info:\r\n\r\n[12003] - ") +
                       QString::fromLatin1(c.failure) + QStringLiteral("\r\n\r\nftp://127.0.0.1:")))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QString::fromLatin1(c.serversAnswer))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("(line"))) << box.toStdString();
    const QString log = QString::fromUtf8(readFile(getDebugLogPath()));
    EXPECT_TRUE(log.contains(QRegularExpression(QRegularExpression::escape(QString::fromLatin1(c.failure)) +
                                                QStringLiteral(" \\(line \\d+\\)"))))
        << log.toStdString();
    const UiCall shown = ui().messageBoxes()[0];
    saveMessageBoxShot(shown.text, shown.caption, shown.flags,
                       QStringLiteral("upload-ftp-error-box-%1").arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
  }
}

TEST_F(FtpTarget, TheFirstFailedTransferStopsTheImagesAfterIt) {
  startServer(QStringLiteral("secret"));
  addPage(QStringLiteral("A"), 20, 20);
  addPage(QStringLiteral("B"), 20, 20);
  addPage(QStringLiteral("C"), 20, 20);
  // A folder where B's file would go: the server refuses to store it.
  ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("pics/B.png"))));
  auto form = dialogFor(engCustomFTP);
  pointAtServer(*form, QStringLiteral("secret"), QStringLiteral("/pics"));
  form->chkFTPIncludeAuthInfo->SetChecked(false);
  ui().answerMessageBox(IDOK);
  const TUploadedFilesList results = form->uploadToFTP();
  EXPECT_EQ(linksOf(results), QStringList{QStringLiteral("ftp://127.0.0.1:%1/pics/A%2epng").arg(server->port())});
  EXPECT_EQ(stores(), (QStringList{QStringLiteral("/pics/A.png"), QStringLiteral("/pics/B.png")}));
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("pics/C.png"))));
  ASSERT_EQ(messageTexts().size(), 1);
  EXPECT_TRUE(messageTexts()[0].startsWith(
      QStringLiteral("Custom FTP upload returned the following error info:\r\n\r\n[12003] - request failed...")))
      << messageTexts()[0].toStdString();
}

TEST_F(FtpTarget, APageNameIsStoredAsAPlainFileNameInTheChosenFolder) {
  startServer(QStringLiteral("secret"));
  // A name from a project file that climbs out of the folder.
  addPage(QStringLiteral("../../index"), 20, 20);
  auto form = dialogFor(engCustomFTP);
  pointAtServer(*form, QStringLiteral("secret"), QStringLiteral("/pics"));
  form->chkFTPIncludeAuthInfo->SetChecked(false);
  const TUploadedFilesList results = form->uploadToFTP();
  EXPECT_EQ(linksOf(results),
            QStringList{QStringLiteral("ftp://127.0.0.1:%1/pics/%2e%2e%5f%2e%2e%5findex%2epng").arg(server->port())});
  EXPECT_EQ(stores(), QStringList{QStringLiteral("/pics/.._.._index.png")});
  EXPECT_EQ(readFile(root.filePath(QStringLiteral("pics/.._.._index.png"))), pngOf(*form, 0));
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("index.png"))));
  EXPECT_TRUE(ui().messageBoxes().empty());
}

TEST_F(FtpTarget, LongAndReversingPageNamesAreStoredCutAndInTheirOwnOrder) {
  startServer(QStringLiteral("secret"));
  const QString han(250, QChar(0x6F22));
  addPage(han, 20, 20);
  // The editor names this one han + "_1": cut, the two would meet.
  addPage(han, 30, 20);
  addPage(QString::fromUtf16(u"\u202Egnp.exe"), 20, 20);
  // The marks, invisible, move the neutral characters beside them.
  addPage(QString::fromUtf16(u"\u200Fgnp\u200E.exe\u061C"), 20, 20);
  chkHidePreviewLinks->SetChecked(true);
  auto form = dialogFor(engCustomFTP);
  pointAtServer(*form, QStringLiteral("secret"), QStringLiteral("/pics"));
  form->chkFTPIncludeAuthInfo->SetChecked(false);
  form->show();
  QTest::mouseClick(form->btnUpload, Qt::LeftButton);
  EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(QStringLiteral("\n")).toStdString();

  const QString cut(83, QChar(0x6F22));
  const QStringList names{cut + QStringLiteral(".png"), cut + QStringLiteral("_1.png"), QStringLiteral("_gnp.exe.png"),
                          QStringLiteral("_gnp_.exe_.png")};
  QStringList paths;
  for (const QString& name : names)
    paths << QStringLiteral("/pics/") + name;
  EXPECT_EQ(stores(), paths);
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(names[i].toUtf8().size(), 255);
    EXPECT_EQ(readFile(root.filePath(QStringLiteral("pics/") + names[i])), pngOf(*form, static_cast<size_t>(i)));
  }
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(QDir(root.filePath(QStringLiteral("pics"))).entryList(QDir::Files, QDir::Name), sorted);
}

// ---------------------------------------------------------------- HTTP

// One request as the recording server saw it.
struct SeenRequest {
  QString strLine;
  QJsonArray parts;
};

class HttpTarget : public CustomTarget {
protected:
  void SetUp() override {
    CustomTarget::SetUp();
    ASSERT_TRUE(replies.isValid());
    server = std::make_unique<PyServer>(QStringLiteral("http_record.py"),
                                        QStringList{QStringLiteral("--files"), replies.path()}, 60);
    ASSERT_TRUE(server->started()) << server->errorText().toStdString();
  }
  // A dialog that posts to `path` with the image field "img".
  std::unique_ptr<TUploadForm> httpDialog(const QString& path) {
    auto form = dialogFor(engCustomHTTP);
    form->edtHTTPURL->SetText(server->url(path));
    form->edtHTTPUploadValueName->SetText(QStringLiteral("img"));
    return form;
  }
  void reply(const QString& name, const QByteArray& body) {
    ASSERT_TRUE(writeFile(replies.filePath(name), body));
  }
  std::vector<SeenRequest> requests(int count) {
    std::vector<SeenRequest> out;
    for (const QString& line : server->lines(count, count ? 5000 : 300)) {
      const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
      if (!o.isEmpty())
        out.push_back({o.value(QStringLiteral("line")).toString(), o.value(QStringLiteral("parts")).toArray()});
    }
    return out;
  }

  QTemporaryDir replies;
  std::unique_ptr<PyServer> server;
};

TEST_F(HttpTarget, TheUsersFieldsGoFirstInListOrderThenTheImagesByIndex) {
  addPage(QStringLiteral("Capture 1"), 60, 40, false);
  addPage(QStringLiteral("Second"), 30, 20, true);
  reply(QStringLiteral("link.txt"), "\r\nhttps://img.test/a.png\r\n");
  auto form = httpDialog(QStringLiteral("/file/link.txt?from=test"));
  const std::pair<QString, QString> fields[] = {{QStringLiteral("key"), QStringLiteral("abc 123")},
                                                {QStringLiteral("empty"), QString()},
                                                {QStringLiteral("title"), QStringLiteral("Caf\u00e9")}};
  for (const auto& [name, value] : fields) {
    TListItem* row = form->lvHTTPPostParams->AddItem();
    row->SetCaption(name);
    row->SetSubItems({value});
  }

  const TUploadedFilesList results = form->uploadToHTTP();
  // The raw body is the link, without the line breaks around it.
  EXPECT_EQ(linksOf(results), QStringList{QStringLiteral("https://img.test/a.png")});
  EXPECT_TRUE(ui().messageBoxes().empty());

  const std::vector<SeenRequest> seen = requests(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].strLine.startsWith(QStringLiteral("POST /file/link.txt?from=test HTTP/1.")))
      << seen[0].strLine.toStdString();
  struct Part {
    QString name, filename, type, text;
  };
  const Part want[] = {{QStringLiteral("key"), {}, {}, QStringLiteral("abc 123")},
                       {QStringLiteral("empty"), {}, {}, QString()},
                       {QStringLiteral("title"), {}, {}, QStringLiteral("Caf\u00e9")},
                       {QStringLiteral("img[0]"), QStringLiteral("Capture 1.png"), QStringLiteral("image/png"), {}},
                       {QStringLiteral("img[1]"), QStringLiteral("Second.png"), QStringLiteral("image/png"), {}}};
  ASSERT_EQ(seen[0].parts.size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject part = seen[0].parts[i].toObject();
    EXPECT_EQ(part.value(QStringLiteral("name")).toString(), want[i].name);
    EXPECT_EQ(part.value(QStringLiteral("filename")).toString(), want[i].filename);
    EXPECT_EQ(part.value(QStringLiteral("type")).toString(), want[i].type);
    if (i < 3) {
      EXPECT_EQ(part.value(QStringLiteral("text")).toString(), want[i].text);
    } else {
      const QByteArray png = pngOf(*form, static_cast<size_t>(i - 3));
      EXPECT_EQ(part.value(QStringLiteral("sha256")).toString(),
                QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex()));
    }
  }
}

TEST_F(HttpTarget, NamesAreAnnouncedCutAndCleanAndWithoutDebugModeNothingIsLogged) {
  addPage(QString(250, QChar(0x6F22)), 20, 20);
  addPage(QString::fromUtf16(u"\u202Egnp.exe"), 20, 20);
  addPage(QString::fromUtf16(u"\u200Fgnp\u200E.exe\u061C"), 20, 20);
  reply(QStringLiteral("link.txt"), "https://img.test/a.png");
  QFile::remove(getDebugLogPath());
  chkDebugMode->SetChecked(false);
  chkHidePreviewLinks->SetChecked(true);
  auto form = httpDialog(QStringLiteral("/file/link.txt"));
  form->show();
  QTest::mouseClick(form->btnUpload, Qt::LeftButton);
  EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(QStringLiteral("\n")).toStdString();

  const std::vector<SeenRequest> seen = requests(1);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 3);
  EXPECT_EQ(seen[0].parts[0].toObject().value(QStringLiteral("filename")).toString(),
            QString(83, QChar(0x6F22)) + QStringLiteral(".png"));
  EXPECT_EQ(seen[0].parts[1].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("_gnp.exe.png"));
  EXPECT_EQ(seen[0].parts[2].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("_gnp_.exe_.png"));
  EXPECT_FALSE(QFileInfo::exists(getDebugLogPath())) << readFile(getDebugLogPath()).constData();
}

// A login in the address is taken up to the authority's last "@" and
// percent-decoded, so that any password can be given; it goes to the server
// whole, and the debug log, read back, holds neither it nor the reply, only
// the reply's first line and size.
TEST_F(HttpTarget, ALoginInTheAddressArrivesWholeAndStaysOutOfTheDebugLog) {
  addPage(QStringLiteral("Page"), 20, 20);
  const QByteArray body = "first line of the reply\r\nsecond line the log must not keep\r\n";
  reply(QStringLiteral("reply.txt"), body);
  chkDebugMode->SetChecked(true);
  chkHidePreviewLinks->SetChecked(true);
  struct Case {
    const char* login; // as typed into the address
    const char* user;  // what the server must get
    const char* password;
    QStringList hidden; // what the log must not hold
  };
  const Case cases[] = {
      {"user:p@ssword", "user", "p@ssword", {QStringLiteral("ssword")}},
      {"us%40er:p%40ss%20x", "us@er", "p@ss x", {QStringLiteral("p%40ss"), QStringLiteral("p@ss x")}},
      {"me@mail.test:a%2Fb%23c%3Fd", "me@mail.test", "a/b#c?d", {QStringLiteral("a%2Fb"), QStringLiteral("a/b#c")}},
  };
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    ui().reset();
    browser.opened.clear();
    QFile::remove(getDebugLogPath());
    auto form = httpDialog(QStringLiteral("/file/reply.txt"));
    form->edtHTTPURL->SetText(QStringLiteral("http://%1@127.0.0.1:%2/file/reply.txt")
                                  .arg(QString::fromLatin1(c.login), QString::number(server->port())));
    form->radHTTPNoResponse->SetChecked(true);
    form->edtHTTPDirectTo->SetText(QStringLiteral("https://img.test/sent"));
    form->show();
    QTest::mouseClick(form->btnUpload, Qt::LeftButton);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(browser.opened, QStringList{QStringLiteral("https://img.test/sent")});

    const QStringList lines = server->lines(++sent);
    ASSERT_EQ(lines.size(), sent);
    QString authorization;
    for (const QJsonValue h :
         QJsonDocument::fromJson(lines.back().toUtf8()).object().value(QStringLiteral("headers")).toArray())
      if (h.toArray().at(0).toString().compare(QStringLiteral("Authorization"), Qt::CaseInsensitive) == 0)
        authorization = h.toArray().at(1).toString();
    EXPECT_EQ(QByteArray::fromBase64(authorization.mid(6).toLatin1()).toStdString(),
              (QByteArray(c.user) + ':' + QByteArray(c.password)).toStdString())
        << authorization.toStdString();

    const QString log = QString::fromUtf8(readFile(getDebugLogPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("Connecting to: 127.0.0.1\r\n"))) << log.toStdString();
    for (const QString& secret : c.hidden + QStringList{QString::fromLatin1(c.password)})
      EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << " in " << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Reply body: %1 bytes, first line: first line of the reply\r\n").arg(body.size())))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("second line"))) << log.toStdString();
  }
}

// An address whose query or fragment follows the host or its port at once,
// typed into the dialog: the host and port end there, and the query goes
// with the request.
TEST_F(HttpTarget, AQueryRightAfterTheHostOrPortGoesWithTheRequest) {
  addPage(QStringLiteral("Page"), 20, 20);
  chkHidePreviewLinks->SetChecked(true);
  const QString at = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
  const struct {
    QString typed;
    QString line; // the request line's start the server must get
  } cases[] = {
      {at + QStringLiteral("?key=abc"), QStringLiteral("POST /?key=abc HTTP/1.")},
      {at + QStringLiteral("?to=a@b:1/c"), QStringLiteral("POST /?to=a@b:1/c HTTP/1.")},
      {at + QStringLiteral("#top"), QStringLiteral("POST / HTTP/1.")},
      {at + QStringLiteral("/up?key=abc"), QStringLiteral("POST /up?key=abc HTTP/1.")},
  };
  int sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    ui().reset();
    browser.opened.clear();
    auto form = httpDialog(QString());
    form->radHTTPNoResponse->SetChecked(true);
    form->edtHTTPDirectTo->SetText(QStringLiteral("https://img.test/sent"));
    form->show();
    form->edtHTTPURL->setFocus();
    QTest::keyClick(form->edtHTTPURL, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->edtHTTPURL, c.typed);
    ASSERT_EQ(form->edtHTTPURL->Text(), c.typed);
    QTest::mouseClick(form->btnUpload, Qt::LeftButton);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(browser.opened, QStringList{QStringLiteral("https://img.test/sent")});
    const std::vector<SeenRequest> seen = requests(++sent);
    ASSERT_EQ(seen.size(), size_t(sent));
    EXPECT_TRUE(seen.back().strLine.startsWith(c.line)) << seen.back().strLine.toStdString();
    EXPECT_EQ(seen.back().parts.size(), 1);
  }
}

TEST_F(HttpTarget, EachReplyModeGivesItsLinksOrItsMessage) {
  addPage(QStringLiteral("One"), 20, 20);
  addPage(QStringLiteral("Two"), 20, 20);
  reply(QStringLiteral("empty.txt"), "");
  reply(QStringLiteral("ok.xml"), "<?xml version=\"1.0\"?><response><status>ok</status><url>https://img.test/1</url>"
                                  "<other>x</other><url>https://img.test/2</url></response>");
  reply(QStringLiteral("error.xml"), "<response><status>Error</status><url>https://img.test/1</url>"
                                     "<message>The image size is too big.</message></response>");
  reply(QStringLiteral("nostatus.xml"), "<response><url>https://img.test/only</url></response>");
  reply(QStringLiteral("odd.xml"), "<response><status>LATER</status><url>https://img.test/1</url></response>");
  enum Mode { raw, xml, none };
  struct Case {
    Mode mode;
    QString reply;
    QString directTo;
    QStringList links;
    QString message; // empty: none shown
  };
  const QString missing = QStringLiteral("The URL cannot be obtained from the server's response:\r\n\r\n");
  const Case cases[] = {
      {raw, QStringLiteral("empty.txt"), {}, {}, missing},
      {xml, QStringLiteral("ok.xml"), {}, {QStringLiteral("https://img.test/1"), QStringLiteral("https://img.test/2")}, {}},
      {xml, QStringLiteral("error.xml"), {}, {},
       QStringLiteral("The server returned extended error:\r\n\r\nThe image size is too big.")},
      {xml, QStringLiteral("nostatus.xml"), {}, {QStringLiteral("https://img.test/only")}, {}},
      {xml, QStringLiteral("odd.xml"), {}, {},
       missing + QStringLiteral("<response><status>LATER</status><url>https://img.test/1</url></response>")},
      {none, QStringLiteral("ok.xml"), QStringLiteral("https://tracker.test/new"),
       {QStringLiteral("https://tracker.test/new")}, {}},
      {none, QStringLiteral("ok.xml"), {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.toStdString() + " " + std::to_string(c.mode));
    ui().reset();
    auto form = httpDialog(QStringLiteral("/file/") + c.reply);
    form->radHTTPRawResponse->SetChecked(c.mode == raw);
    form->radHTTPXMLResponse->SetChecked(c.mode == xml);
    form->radHTTPNoResponse->SetChecked(c.mode == none);
    form->edtHTTPXMLTag->SetText(QStringLiteral("url"));
    form->edtHTTPDirectTo->SetText(c.directTo);
    if (!c.message.isEmpty()) ui().answerMessageBox(IDOK);
    const TUploadedFilesList results = form->uploadToHTTP();
    EXPECT_EQ(linksOf(results), c.links);
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].nPageIndex, static_cast<int>(i));
    EXPECT_EQ(messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    if (!c.message.isEmpty()) {
      EXPECT_EQ(ui().messageBoxes()[0].caption, QStringLiteral("Error"));
    }
  }
}

TEST_F(HttpTarget, AnErrorStatusIsReportedAsAFailedUploadAndGivesNoLink) {
  addPage(QStringLiteral("One"), 20, 20);
  struct Case {
    int status;
    bool fixedAddress;
  };
  for (const Case& c : {Case{404, false}, Case{500, true}}) {
    SCOPED_TRACE(c.status);
    ui().reset();
    auto form = httpDialog(QStringLiteral("/status/%1").arg(c.status));
    form->radHTTPNoResponse->SetChecked(c.fixedAddress);
    form->radHTTPRawResponse->SetChecked(!c.fixedAddress);
    form->edtHTTPDirectTo->SetText(QStringLiteral("https://tracker.test/new"));
    ui().answerMessageBox(IDOK);
    EXPECT_TRUE(form->uploadToHTTP().empty());
    EXPECT_EQ(messageTexts(),
              QStringList{QStringLiteral("Custom HTTP upload returned the following error info:\r\n\r\n[%1] - status %1 body")
                              .arg(c.status)});
  }
}

TEST_F(HttpTarget, AReplyThatDidNotComeWholeIsAFailedUploadWithTheTransportsError) {
  addPage(QStringLiteral("One"), 20, 20);
  // The number shown is the transport's own.
  struct Case {
    QString path;
    QString error;
  };
  const QString tooLarge = QStringLiteral("[223] - The server's reply is too large");
  const Case cases[] = {
      {QStringLiteral("/short"), QStringLiteral("[12030] - response failed...")},
      {QStringLiteral("/declared/%1").arg(W3Client::kMaxReplyBytes + 1), tooLarge},
      {QStringLiteral("/endless"), tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    ui().reset();
    auto form = httpDialog(c.path);
    ui().answerMessageBox(IDOK);
    EXPECT_TRUE(form->uploadToHTTP().empty());
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].startsWith(
        QStringLiteral("Custom HTTP upload returned the following error info:\r\n\r\n") + c.error))
        << messageTexts()[0].left(300).toStdString();
  }
}

TEST_F(HttpTarget, AServersLongTextIsShownCutInTheErrorBox) {
  addPage(QStringLiteral("One"), 20, 20);
  const QByteArray longReply = "<response>" + QByteArray(100000, 'w') + "</response>";
  reply(QStringLiteral("long.xml"), longReply);
  auto form = httpDialog(QStringLiteral("/file/long.xml"));
  form->radHTTPXMLResponse->SetChecked(true);
  form->edtHTTPXMLTag->SetText(QStringLiteral("url"));
  ui().answerMessageBox(IDOK);
  EXPECT_TRUE(form->uploadToHTTP().empty());
  // One unbroken line: 20 lines of 80 characters, then "...".
  QString cut;
  for (int i = 0; i < 20; ++i)
    cut += QString::fromLatin1(longReply.mid(i * 80, 80)) + QLatin1Char('\n');
  EXPECT_EQ(messageTexts(),
            QStringList{QStringLiteral("The URL cannot be obtained from the server's response:\r\n\r\n") +
                        cut.chopped(1) + QStringLiteral("...")});

  // Every service's error report cuts the same way, after 2000 characters
  // or 20 lines; a shorter text stays whole.
  QString twentyLines;
  for (int i = 1; i <= 20; ++i)
    twentyLines += QStringLiteral("line %1\n").arg(i);
  const QString words = QStringLiteral("word ").repeated(1000);
  const struct {
    QString text;
    QString shown;
  } reports[] = {
      {words, words.left(2000) + QStringLiteral("...")},
      {words.left(2000), words.left(2000).trimmed()},
      {twentyLines + QStringLiteral("line 21\nline 22"), twentyLines.chopped(1) + QStringLiteral("...")},
      {twentyLines.chopped(1), twentyLines.chopped(1)},
      {QString(200, QLatin1Char('x')), QString(80, QLatin1Char('x')) + QLatin1Char('\n') +
                                           QString(80, QLatin1Char('x')) + QLatin1Char('\n') +
                                           QString(40, QLatin1Char('x'))},
  };
  for (const auto& r : reports) {
    ui().reset();
    ui().answerMessageBox(IDOK);
    form->reportUploadError(500, r.text, QStringLiteral("Quillpix"));
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_EQ(messageTexts()[0].toStdString(),
              (QStringLiteral("Quillpix returned the following error info:\r\n\r\n[500] - ") + r.shown).toStdString());
  }

  // The real box, on the screen whole, with a server's error page cut for
  // it and with a reply of one unbroken line.
  QString page;
  for (int i = 0; page.size() < 20000; ++i)
    page += QStringLiteral("<p>Line %1 of the proxy's error page: the upstream server did not answer.</p>\n").arg(i);
  QByteArray blob;
  for (int i = 0; i < 6000; ++i)
    blob += static_cast<char>((i * 37) ^ (i >> 3));
  const struct {
    QString reply;
    QString shot;
  } boxes[] = {{page, QStringLiteral("upload-error-long-reply")},
               {QString::fromLatin1(blob.toBase64()), QStringLiteral("upload-error-one-line")}};
  const QSize screen = QGuiApplication::primaryScreen()->availableSize();
  for (const auto& b : boxes) {
    QSize shown;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      shown = box->frameGeometry().size();
      saveShot(box, b.shot);
      box->close();
    });
    ol::ui::realSeam().messageBox(form.get(), uploadErrorMessage(502, b.reply, QStringLiteral("Custom HTTP upload")),
                                  QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    EXPECT_LE(shown.width(), screen.width()) << b.shot.toStdString();
    EXPECT_LE(shown.height(), screen.height()) << b.shot.toStdString();
  }
}

// A page name holds no character a file name or a header line could not:
// the editor names the page as the rename box would.
TEST_F(HttpTarget, PageNamesGoOutAsTheEditorNamedThePages) {
  addPage(QStringLiteral("a/b\"c"), 20, 20);
  addPage(QStringLiteral("x\r\nX-Evil: 1"), 20, 20);
  reply(QStringLiteral("link.txt"), "https://img.test/a.png");
  auto form = httpDialog(QStringLiteral("/file/link.txt"));
  EXPECT_EQ(linksOf(form->uploadToHTTP()), QStringList{QStringLiteral("https://img.test/a.png")});
  const std::vector<SeenRequest> seen = requests(1);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].parts.size(), 2);
  const QStringList want{QStringLiteral("a_b_c.png"), QStringLiteral("x__X-Evil_ 1.png")};
  for (int i = 0; i < 2; ++i) {
    const QJsonObject part = seen[0].parts[i].toObject();
    EXPECT_EQ(part.value(QStringLiteral("filename")).toString(), want[i]);
    EXPECT_EQ(part.value(QStringLiteral("type")).toString(), QStringLiteral("image/png"));
  }
}

TEST_F(HttpTarget, ABlankImageFieldNameStopsBeforeAnyRequest) {
  addPage(QStringLiteral("One"), 20, 20);
  auto form = httpDialog(QStringLiteral("/file/x"));
  form->show();
  form->edtHTTPUploadValueName->SetText(QStringLiteral("  "));
  ui().answerMessageBox(IDOK);
  EXPECT_TRUE(form->uploadToHTTP().empty());
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text,
            QStringLiteral("It's required to specify a field name used for sending the image content"));
  EXPECT_EQ(ui().messageBoxes()[0].flags, MB_OK | MB_ICONERROR);
  EXPECT_EQ(form->focusWidget(), form->edtHTTPUploadValueName);
  EXPECT_TRUE(requests(0).empty());
}

// ---------------------------------------------------------------- field list and dialogs

using HttpFieldList = CustomTarget;

TEST_F(HttpFieldList, AddEditAndDeleteKeepTheRowsAndTheSelection) {
  auto form = dialogFor(engCustomHTTP);
  TListView* list = form->lvHTTPPostParams;
  QStringList captions;
  // The next field dialog is answered with `result` after typing the texts.
  auto answer = [&](int result, const QString& name, const QString& value) {
    ui().onModal(QStringLiteral("TPostFieldForm"), [&captions, result, name, value](QWidget* w) {
      auto* f = static_cast<TPostFieldForm*>(w);
      captions << QStringLiteral("%1 [%2=%3]").arg(f->Caption(), f->edtFieldName->Text(), f->edtFieldValue->Text());
      f->edtFieldName->SetText(name);
      f->edtFieldValue->SetText(value);
      return result;
    });
  };
  auto rows = [&] {
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
      out << list->Item(i)->Caption() + QLatin1Char('=') + list->Item(i)->SubItems().value(0);
    return out;
  };
  auto editable = [&] { return form->btnHTTPEdit->Enabled() && form->btnHTTPDelete->Enabled(); };

  EXPECT_FALSE(editable());
  form->btnHTTPEditClick(form->btnHTTPEdit); // nothing selected: no dialog
  answer(mrOk, QStringLiteral("key"), QStringLiteral("1"));
  form->btnHTTPAdd->Click();
  answer(mrOk, QString(), QStringLiteral("v"));
  form->btnHTTPAdd->Click();
  answer(mrCancel, QStringLiteral("dropped"), QStringLiteral("x"));
  form->btnHTTPAdd->Click();
  EXPECT_EQ(rows(), (QStringList{QStringLiteral("key=1"), QStringLiteral("=v")}));
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_TRUE(editable());

  list->SetItemIndex(0);
  answer(mrOk, QStringLiteral("   "), QStringLiteral("changed"));
  form->btnHTTPEditClick(form->btnHTTPEdit);
  answer(mrCancel, QStringLiteral("other"), QStringLiteral("changed"));
  form->btnHTTPEditClick(form->btnHTTPEdit);
  EXPECT_EQ(rows(), (QStringList{QStringLiteral("key=1"), QStringLiteral("=v")}));
  answer(mrOk, QStringLiteral(" token "), QStringLiteral(" a b "));
  Q_EMIT list->itemDoubleClicked(list->Item(0), 0);
  EXPECT_EQ(rows(), (QStringList{QStringLiteral(" token = a b "), QStringLiteral("=v")}));
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Add POST field... [=]"), QStringLiteral("Add POST field... [=]"),
                                   QStringLiteral("Add POST field... [=]"),
                                   QStringLiteral("Edit POST field... [key=1]"),
                                   QStringLiteral("Edit POST field... [key=1]"),
                                   QStringLiteral("Edit POST field... [key=1]")}));

  form->show();
  QApplication::processEvents();
  saveShot(form.get(), QStringLiteral("upload-form-HTTP-fields"));

  list->SetItemIndex(0);
  form->btnHTTPDelete->Click();
  EXPECT_EQ(rows(), QStringList{QStringLiteral("=v")});
  EXPECT_EQ(list->ItemIndex(), 0);
  EXPECT_TRUE(editable());
  form->btnHTTPDelete->Click();
  EXPECT_EQ(list->ItemCount(), 0);
  EXPECT_EQ(list->Selected(), nullptr);
  EXPECT_FALSE(editable());
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
}

TEST_F(HttpFieldList, TheFieldDialogAndTheXmlHelpCloseOnTheirKeys) {
  TPostFieldForm field(nullptr);
  field.show();
  EXPECT_EQ(field.Caption(), QStringLiteral("Add POST field..."));
  EXPECT_EQ(field.size(), QSize(340, 178));
  EXPECT_EQ(clippedControls(&field), QStringList());
  saveShot(&field, QStringLiteral("post-field-form"));
  field.edtFieldName->setFocus();
  QTest::keyClick(field.edtFieldName, Qt::Key_Return);
  EXPECT_EQ(field.ModalResult(), mrOk);
  QTest::keyClick(field.edtFieldValue, Qt::Key_Escape);
  EXPECT_EQ(field.ModalResult(), mrCancel);

  TXMLFieldsInfo info(nullptr);
  info.show();
  EXPECT_EQ(info.Caption(), QStringLiteral("Additional XML fields info"));
  EXPECT_EQ(info.size(), QSize(445, 240));
  const QStringList lines = info.Memo1->Text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[3], QStringLiteral("* <STATUS>: the data can be either OK or ERROR"));
  EXPECT_EQ(lines[8], QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_EQ(lines.mid(9), (QStringList{QStringLiteral("<response>"), QStringLiteral("    <status>ERROR</status>"),
                                       QStringLiteral("    <message>The image size is too big.</message>"),
                                       QStringLiteral("</response>")}));
  EXPECT_TRUE(info.Memo1->ReadOnly());
  QApplication::processEvents();
  EXPECT_EQ(info.Memo1->verticalScrollBar()->maximum(), 0) << "the help needs scrolling";
  saveShot(&info, QStringLiteral("xml-fields-info"));
  QTest::keyClick(info.Memo1, Qt::Key_Escape);
  EXPECT_EQ(info.ModalResult(), mrOk);

  // The upload dialog shows it modally from its hint link.
  auto form = dialogFor(engCustomHTTP);
  ui().onModal(QStringLiteral("TXMLFieldsInfo"), [](QWidget*) { return mrOk; });
  form->showXMLInfo(form->lblHTTPXMLHint);
  EXPECT_TRUE(ui().unusedAnswers().isEmpty());
}

} // namespace
