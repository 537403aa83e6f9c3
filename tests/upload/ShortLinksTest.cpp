// Short links fetched from a URL-shortening service on loopback HTTPS: the
// requests it sees, the links it is never sent, and the service's address
// as a setting.
#include "base/uFormOptions.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/net/NetFixture.h"
#include "upload/uPreviewLinksForm.h"

#include "tests/support/TestUtil.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace ol::test;

namespace {

class ShortLinks : public NetTest {
protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* links = qobject_cast<TPreviewLinksForm*>(w)) delete links;
    NetTest::TearDown();
  }
  static void useService(const QString& address) {
    TRegistryBased values(settingsRoot() + QStringLiteral("\\Uploader"));
    values.writeString(QStringLiteral("ShortLinkService"), address);
  }
  static _TPreviewLinkStruct record(const QString& page, const QString& image) {
    _TPreviewLinkStruct r;
    r.strPageLink = page;
    r.strImageLink = image;
    return r;
  }
  TPreviewLinksForm* show(std::vector<_TPreviewLinkStruct> records) {
    auto* form = new TPreviewLinksForm(nullptr);
    for (auto& r : records) form->addImage(r);
    form->Show();
    return form;
  }
};

TEST_F(ShortLinks, EachLinkIsAskedForOnceAndNoLinkWithALoginLeaves) {
  auto server = startHttps();
  useService(url(*server, QString(), QStringLiteral("https")));
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://pics.test/page 1"), QStringLiteral("https://pics.test/i1.png")));
  // The FTP link carries the upload's login; the second record has no image link.
  records.push_back(record(QStringLiteral("ftp://bob:secret@files.test/pics/a.png"), QString()));
  TPreviewLinksForm* form = show(std::move(records));
  form->retrieveShortLinks(form->LinkPanels[0][1].pField->AsWidget());

  const auto seen = requests(*server, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].strLine.startsWith(
      QStringLiteral("GET /api-create.php?url=https%3a%2f%2fpics%2etest%2fi1%2epng ")));
  EXPECT_TRUE(seen[1].strLine.startsWith(
      QStringLiteral("GET /api-create.php?url=https%3a%2f%2fpics%2etest%2fpage%201 ")));
  for (const RecordedRequest& r : seen) EXPECT_FALSE(r.strLine.contains(QLatin1String("secret")));
  // The whole reply is the short link (this server echoes the request).
  EXPECT_TRUE(form->vLinks[0].strShortImageLink.startsWith(QLatin1String("GET /api-create.php")));
  EXPECT_TRUE(form->vLinks[1].strShortPageLink.isEmpty());
  EXPECT_TRUE(form->vLinks[1].strShortImageLink.isEmpty());
}

TEST_F(ShortLinks, AFieldThatAlreadyHoldsALinkAsksNothing) {
  auto server = startHttps();
  useService(url(*server, QString(), QStringLiteral("https")));
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://pics.test/p"), QStringLiteral("https://pics.test/i")));
  records[0].strShortImageLink = QStringLiteral("https://sho.rt/x");
  TPreviewLinksForm* form = show(std::move(records));
  form->retrieveShortLinks(form->LinkPanels[0][1].pField->AsWidget());
  EXPECT_TRUE(server->lines(1, 300).isEmpty());
}

TEST_F(ShortLinks, AReplyThatDidNotComeWholeGivesNoShortLink) {
  // The first reply closes before the length its header declared.
  QTemporaryDir dir;
  const QJsonArray script{QJsonObject{{QStringLiteral("body"), QStringLiteral("https://sho.rt/a")},
                                      {QStringLiteral("type"), QStringLiteral("text/plain")},
                                      {QStringLiteral("declare"), 1000}},
                          QJsonObject{{QStringLiteral("body"), QStringLiteral("https://sho.rt/b")},
                                      {QStringLiteral("type"), QStringLiteral("text/plain")}}};
  const QString replies = dir.filePath(QStringLiteral("replies.json"));
  ASSERT_TRUE(writeFile(replies, QJsonDocument(script).toJson()));
  const TestCertificates& c = testCertificates();
  ASSERT_TRUE(c.ok);
  ol::inet::setCertificateAuthorities(c.strCaFile);
  PyServer server(QStringLiteral("scripted_http.py"),
                  {QStringLiteral("--cert"), c.strServerCert, QStringLiteral("--key"), c.strServerKey,
                   QStringLiteral("--replies"), replies});
  ASSERT_TRUE(server.started()) << server.errorText().toStdString();
  useService(url(server, QString(), QStringLiteral("https")));
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://pics.test/p"), QStringLiteral("https://pics.test/i")));
  TPreviewLinksForm* form = show(std::move(records));
  form->retrieveShortLinks(form->LinkPanels[0][1].pField->AsWidget());
  EXPECT_TRUE(form->vLinks[0].strShortImageLink.isEmpty()) << form->vLinks[0].strShortImageLink.toStdString();
  // The failure ends the round: nothing more is asked.
  EXPECT_TRUE(form->vLinks[0].strShortPageLink.isEmpty());
  EXPECT_EQ(server.lines(2, 300).size(), 1);
}

TEST_F(ShortLinks, AServiceNotReachedOverHttpsIsNotAsked) {
  auto server = startHttp();
  useService(url(*server, QString(), QStringLiteral("http")));
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://pics.test/p"), QStringLiteral("https://pics.test/i")));
  TPreviewLinksForm* form = show(std::move(records));
  form->retrieveShortLinks(form->LinkPanels[0][1].pField->AsWidget());
  EXPECT_TRUE(server->lines(1, 300).isEmpty());
  EXPECT_EQ(form->LinkPanels[0][1].pField->Text(), QStringLiteral("Click to retrieve..."));
}

TEST_F(ShortLinks, WhileAFetchWaitsASecondClickAsksNothingAndACloseCancelsItThenClosesTheDialog) {
  // The service takes the connection and never answers.
  PyServer silent(QStringLiteral("silent_server.py"));
  ASSERT_TRUE(silent.started()) << silent.errorText().toStdString();
  useService(QStringLiteral("https://127.0.0.1:%1").arg(silent.port()));
  std::vector<_TPreviewLinkStruct> records;
  records.push_back(record(QStringLiteral("https://pics.test/p"), QStringLiteral("https://pics.test/i")));
  QPointer<TPreviewLinksForm> form = show(std::move(records));
  QWidget* imageShort = form->LinkPanels[0][1].pField->AsWidget();
  QWidget* pageShort = form->LinkPanels[0][3].pField->AsWidget();
  bool secondClickDone = false;
  bool openAfterEscape = false;
  // The user, while the first click's fetch waits: the other short link,
  // then Escape.
  QTimer::singleShot(300, form, [&] {
    QTest::mouseClick(pageShort, Qt::LeftButton);
    secondClickDone = true;
  });
  QTimer::singleShot(600, form, [&] {
    QTest::keyClick(form.data(), Qt::Key_Escape);
    openAfterEscape = form && form->isVisible();
  });
  QTest::mouseClick(imageShort, Qt::LeftButton);
  EXPECT_TRUE(secondClickDone);
  EXPECT_TRUE(openAfterEscape) << "the dialog waits for its fetch to end";
  EXPECT_EQ(lastW3Failure().nCode, ERROR_INTERNET_OPERATION_CANCELLED);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull()) << "closed once the fetch was cancelled";
  // One connection: the second click started no fetch of its own (the
  // server may be slow to tell).
  EXPECT_EQ(silent.lines(2, 3000), QStringList{QStringLiteral("ACCEPTED")});
}

} // namespace
