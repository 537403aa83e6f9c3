// The hosting-service clients against a service stand-in on loopback HTTPS
// (scripted_http.py, which records each request whole and answers from a
// script): the requests byte for byte, the replies they understand, the
// documented errors, malformed replies and failed transfers.
#include "base/uFormOptions.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/net/NetFixture.h"
#include "tests/support/TestUtil.h"
#include "tests/upload/UploadFixture.h"
#include "upload/uImageShackSupport.h"
#include "upload/uPicasaSupport.h"
#include "upload/uQuillpixSupport.h"
#include "upload/uServiceClients.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// The explicit length must match the literal: 8 leading bytes and the 13 of the text make 21. A
// change to the text needs a new number, and so does one to kJpeg, where 4 + 14 + 2 make 20.
const QByteArray kPng("\x89PNG\r\n\x1a\nfirst picture", 21);
const QByteArray kJpeg("\xff\xd8\xff\xe0second picture\xff\xd9", 20);
const QByteArray kGif("GIF89a third");

// Default proxy options, handed to each client made in these tests.
const _TProxyOptions kDirect{};

// One scripted answer. Tests fill it by position, so the order of the fields matters: {0, {},
// true} is a connection dropped without an answer, and a fourth value is the false length.
struct Reply {
  int status = 200;
  QString body;
  bool drop = false; // close the connection without answering
  int declare = -1;  // a Content-Length other than the body's: a reply cut short
};

// Gives the clients an options form with the debug setting, a service to talk to and the settings
// that lead them to it. The usual order in a test is to start the service, store its address under
// the client's host setting, run the client, and then compare what the service recorded.
class ServiceClients : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    options.setObjectName(QStringLiteral("VornikapOptions"));
    // Made with the options widget as its parent, which deletes it, so TearDown has nothing to
    // free.
    chkDebugMode = new TCheckBox(&options);
    chkDebugMode->SetName(QStringLiteral("chkDebugMode"));
    setLiveOptionsForm(&options);
  }
  // The live options form points at a member of this fixture, so it is cleared before that member
  // is destroyed.
  void TearDown() override {
    setLiveOptionsForm(nullptr);
    NetTest::TearDown();
  }

  // The stand-in over HTTPS (trusted through the test authority), with its
  // replies in order.
  std::unique_ptr<PyServer> startService(const std::vector<Reply>& replies) {
    QJsonArray script;
    for (const Reply& r : replies) {
      QJsonObject answer{
          {QStringLiteral("status"), r.status}, {QStringLiteral("body"), r.body}, {QStringLiteral("drop"), r.drop}};
      // A negative value means no false length and is left out of the script; 0 would count as a
      // declared length and be written.
      if (r.declare >= 0) answer.insert(QStringLiteral("declare"), r.declare);
      script.append(answer);
    }
    // Counts up before use, giving replies1.json, replies2.json and so on, so a test that starts a
    // service for each of its cases does not write over an earlier script.
    const QString file = dir.filePath(QStringLiteral("replies%1.json").arg(++nScripts));
    writeFile(file, QJsonDocument(script).toJson());
    const TestCertificates& c = testCertificates();
    EXPECT_TRUE(c.ok);
    // Has to be in place before a client connects: the service's certificate is checked against
    // this authority.
    ol::inet::setCertificateAuthorities(c.strCaFile);
    auto server =
        std::make_unique<PyServer>(QStringLiteral("scripted_http.py"),
                                   QStringList{QStringLiteral("--cert"), c.strServerCert, QStringLiteral("--key"),
                                               c.strServerKey, QStringLiteral("--replies"), file,
                                               QStringLiteral("--no-repeat")});
    // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and this function has to
    // return the server.
    EXPECT_TRUE(server->started()) << server->errorText().toStdString();
    return server;
  }
  // Stores a value under the Uploader key, where the clients find their host and key. It must be
  // called before the upload or login that is to use it.
  static void setSetting(const QString& key, const QString& value) {
    TRegistryBased values(settingsRoot() + QStringLiteral("\\Uploader"));
    values.writeString(key, value);
  }
  // The address carries the port of a running server, so the service is started before its address
  // is stored.
  QString https(const PyServer& server) const { return url(server, QString(), QStringLiteral("https")); }

  QWidget options;
  TCheckBox* chkDebugMode = nullptr;
  // Holds the reply scripts and removes them with the fixture.
  QTemporaryDir dir;
  int nScripts = 0;
};

// ---- multipart bodies as the services must receive them

QByteArray boundaryOf(const RecordedRequest& r) {
  const QString type = r.header(QStringLiteral("Content-Type"));
  const qsizetype at = type.indexOf(QLatin1String("boundary="));
  // Takes everything after the nine characters of "boundary=" up to the end of the header, so the
  // boundary has to be its last parameter. A request without one gives an empty boundary, and the
  // body comparison then fails.
  return at < 0 ? QByteArray() : type.mid(at + 9).toLatin1();
}

// Builds the expected body part by part, in the order of the calls, so a comparison pins the order
// of the parts as well as their content. Each call returns the same object for chaining, and end()
// finishes the text.
struct Body {
  QByteArray boundary;
  QByteArray bytes;
  Body& field(const char* name, const QString& value) {
    // The value goes in as UTF-8 with no escaping, so angle brackets, ampersands and spaces are
    // expected exactly as the user typed them.
    bytes +=
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    return *this;
  }
  // Like a field, with a file name and a content type added; the content is put in byte for byte.
  Body& file(const char* name, const char* fileName, const char* type, const QByteArray& content) {
    bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
             "\"\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n";
    return *this;
  }
  // A part of a multipart/related body, which has a content type but no name or
  // Content-Disposition line.
  Body& related(const char* type, const QByteArray& content) {
    bytes += "--" + boundary + "\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n";
    return *this;
  }
  // Adds the closing delimiter to a copy, so the body itself is left as it was.
  QByteArray end() const { return bytes + "--" + boundary + "--\r\n"; }
};

// Takes the boundary out of the recorded request, as the client chooses it. The comparison then
// covers the layout around the boundary, not its value.
Body bodyFor(const RecordedRequest& r) { return Body{boundaryOf(r), {}}; }

// The request line and the headers in order, as one text.
std::string requestHead(const RecordedRequest& r) {
  // Lines are joined with a bare line feed, and expected heads are written the same way.
  QString text = r.strLine + QLatin1Char('\n');
  for (const auto& [name, value] : r.vHeaders)
    text += name + QStringLiteral(": ") + value + QLatin1Char('\n');
  return text.toStdString();
}

// What a multipart POST to `server` must look like up to its body.
std::string multipartHead(const char* line, const PyServer& server, const RecordedRequest& r, const char* kind,
                          const QString& extra = {}) {
  // The boundary and the body length are copied from the recorded request, so this pins the names,
  // the order and the fixed values of the headers, while the body comparison covers the rest. The
  // extra lines go between Content-Type and Content-Length, and each must end with its own line
  // feed.
  return (QString::fromLatin1(line) +
          QStringLiteral("\nHost: 127.0.0.1:%1\nUser-Agent: Mozilla/4.0 (compatible; )\n").arg(server.port()) +
          QStringLiteral("Accept: */*\nContent-Type: %1; boundary=%2\n")
              .arg(QLatin1String(kind), QString::fromLatin1(boundaryOf(r))) +
          extra + QStringLiteral("Content-Length: %1\n").arg(r.nBodyLength))
      .toStdString();
}

// ================================================================ Quillpix

class Quillpix : public ServiceClients {
protected:
  // The descriptors own their streams and are filled in place.
  static void threeFiles(TQuillpixUploadDescriptor& d) {
    // The values hold markup, outer blanks and letters beyond ASCII, so that any trimming,
    // escaping or wrong encoding on the way to the service shows up in the body.
    d.strTitle = QStringLiteral("Holiday <1>");
    d.strTags = QStringLiteral("sea, sun");
    d.strDescription = QStringLiteral("Grüße");
    d.strLogin = QStringLiteral(" bob ");
    d.strPassword = QStringLiteral("p&ss");
    d.bPublic = true;
    d.vFiles.push_back(memoryFile(QStringLiteral("Capture 1.png"), kPng));
    d.vFiles.push_back(memoryFile(QStringLiteral("Capture 2.jpg"), kJpeg));
    d.vFiles.push_back(memoryFile(QStringLiteral("Capture 3.gif"), kGif));
  }
};

TEST_F(Quillpix, ThreeFilesGoInOneRequestAndTheRecordsPairFromTheEndsOfTheLists) {
  // Newest first, and one thumbnail short: two records, last triple first.
  auto server = startService({{200, QStringLiteral("<?xml version='1.0'?><response><status>ok</status>"
                                                   "<file><engine>e3</engine><image>i3</image><thumb>t3</thumb></file>"
                                                   "<file><engine>e2</engine><image>i2</image><thumb>t2</thumb></file>"
                                                   "<file><engine>e1</engine><image>i1</image></file></response>")}});
  // The stored host ends in a slash here, and the request line checked below still has a single
  // one.
  setSetting(QStringLiteral("QuillpixHost"), https(*server) + QStringLiteral("/"));
  TQuillpixUploadDescriptor d;
  threeFiles(d);
  TQuillpixSupport client(kDirect);
  const TUploadedFilesList links = client.uploadFiles(d);

  // The shortest list sets the number of records: three engines, three images, two thumbnails give
  // two. Pairing then runs from the end of each list, so the first record is e1, i1 and t2, the
  // second e2, i2 and t3.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].strPageLink, QStringLiteral("e1"));
  EXPECT_EQ(links[0].strImageLink, QStringLiteral("i1"));
  EXPECT_EQ(links[0].strThumbnailLink, QStringLiteral("t2"));
  EXPECT_EQ(links[1].strPageLink, QStringLiteral("e2"));
  EXPECT_EQ(links[1].strThumbnailLink, QStringLiteral("t3"));
  EXPECT_EQ(client.nErrorCode, 0);
  EXPECT_TRUE(client.strErrorText.isEmpty());

  const auto seen = requests(*server, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(requestHead(seen[0]),
            multipartHead("POST /upload_file_new.php HTTP/1.0", *server, seen[0], "multipart/form-data"));
  // All three files are in one body, numbered from 0 in their field names, with the content type
  // that fits each file. The login keeps its outer blanks.
  const QByteArray expected = bodyFor(seen[0])
                                  .field("advanced", QStringLiteral("yes"))
                                  .field("login", QStringLiteral(" bob "))
                                  .field("password", QStringLiteral("p&ss"))
                                  .field("title", QStringLiteral("Holiday <1>"))
                                  .field("description", QStringLiteral("Grüße"))
                                  .field("tags", QStringLiteral("sea, sun"))
                                  .field("public", QStringLiteral("yes"))
                                  .field("hidden", QStringLiteral("no"))
                                  .file("file[0]", "Capture 1.png", "image/png", kPng)
                                  .file("file[1]", "Capture 2.jpg", "image/jpeg", kJpeg)
                                  .file("file[2]", "Capture 3.gif", "image/gif", kGif)
                                  .end();
  EXPECT_EQ(seen[0].baBodyHead, expected);
}

TEST_F(Quillpix, ABlankLoginSendsNoCredentialsAndNoImagesStillSendsTheText) {
  auto server = startService({{200, QStringLiteral("<r><status>OK</status></r>")}});
  setSetting(QStringLiteral("QuillpixHost"), https(*server));
  TQuillpixUploadDescriptor d;
  // A login of blanks alone counts as none: neither the login nor the password part is sent,
  // although a password is set. A login with a name in it, such as " bob " above, goes out with
  // its blanks.
  d.strLogin = QStringLiteral("   ");
  d.strPassword = QStringLiteral("unused");
  d.bHidden = true;
  TQuillpixSupport client(kDirect);
  // No file was sent and the reply names none, so the list is empty without this being an error.
  // An empty list alone therefore does not tell a failure; the error fields do.
  EXPECT_TRUE(client.uploadFiles(d).empty());
  EXPECT_EQ(client.nErrorCode, 0);
  EXPECT_TRUE(client.strErrorText.isEmpty());

  const auto seen = requests(*server, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].baBodyHead, bodyFor(seen[0])
                                    .field("advanced", QStringLiteral("yes"))
                                    .field("title", {})
                                    .field("description", {})
                                    .field("tags", {})
                                    .field("public", QStringLiteral("no"))
                                    .field("hidden", QStringLiteral("yes"))
                                    .end());
}

TEST_F(Quillpix, RepliesOtherThanOkGiveNoRecordsAndTheirText) {
  const QString other =
      QStringLiteral("<r><status>queued</status><engine>e</engine><image>i</image><thumb>t</thumb></r>");
  const QString garbage = QStringLiteral("<html><body>Bad gateway");
  // The cases pin how the status is read. "Ok" passes, so its case does not matter. An error gives
  // its message, or an empty text when there is none. Another status, or a reply that is not XML,
  // gives the whole reply as the text.
  struct Case {
    QString reply;
    size_t records;
    QString error;
  } cases[] = {
      {QStringLiteral("<r><status>Ok</status><engine>e</engine><image>i</image><thumb>t</thumb></r>"), 1, {}},
      {QStringLiteral("<r><status>error</status><message>Quota exceeded</message></r>"), 0,
       QStringLiteral("Quota exceeded")},
      {QStringLiteral("<r><status>ERROR</status></r>"), 0, {}},
      {other, 0, other},
      {garbage, 0, garbage},
  };
  // One reply for each case in the same order, since the service answers by position: the third
  // upload gets the third reply.
  std::vector<Reply> replies;
  for (const Case& c : cases)
    replies.push_back({200, c.reply});
  auto server = startService(replies);
  setSetting(QStringLiteral("QuillpixHost"), https(*server));
  for (const Case& c : cases) {
    // A new descriptor and client for each case, so that no used stream or earlier error text
    // carries over.
    TQuillpixUploadDescriptor d;
    threeFiles(d);
    TQuillpixSupport client(kDirect);
    EXPECT_EQ(client.uploadFiles(d).size(), c.records) << c.reply.toStdString();
    EXPECT_EQ(client.strErrorText, c.error) << c.reply.toStdString();
    // The request itself went through, so the number stays 0 even when the service refuses the
    // upload.
    EXPECT_EQ(client.nErrorCode, 0);
  }
}

TEST_F(Quillpix, AFailedRequestGivesNoRecords) {
  auto server = startService({{0, {}, true}});
  setSetting(QStringLiteral("QuillpixHost"), https(*server));
  TQuillpixUploadDescriptor d;
  threeFiles(d);
  TQuillpixSupport client(kDirect);
  EXPECT_TRUE(client.uploadFiles(d).empty());
  // -1 marks a transfer that failed, as against a service that answered and refused, which leaves
  // 0 in this client.
  EXPECT_EQ(client.nErrorCode, -1);
  EXPECT_FALSE(client.strErrorText.isEmpty());
}

// ================================================================ ImageShack

class ImageShack : public ServiceClients {
protected:
  // The key is sent as the first field of each upload, so it is stored before every test.
  void SetUp() override {
    ServiceClients::SetUp();
    setSetting(QStringLiteral("ImageShackKey"), kKey);
  }
  static void twoFiles(TImageShackUploadDescriptor& d, const QString& user, const QString& password) {
    d.strUser = user;
    d.strPassword = password;
    d.strTags = QStringLiteral("a&b");
    // The page indexes 4 and 7 differ from the places 0 and 1 in the list, so a client that
    // counted for itself would be caught.
    d.vFiles.push_back(memoryFile(QStringLiteral("one.png"), kPng, 4));
    d.vFiles.push_back(memoryFile(QStringLiteral("two.jpg"), kJpeg, 7));
  }
  // The number replaces every %1, so the page, image and thumbnail addresses of one reply share it
  // and a mix-up between replies shows.
  static QString linksReply(const QString& n) {
    return QStringLiteral("<links><ad_link>https://is.test/p%1</ad_link><image_link>https://is.test/%1.png"
                          "</image_link><thumb_link>https://is.test/%1.th.png</thumb_link></links>")
        .arg(n);
  }
  // A member with an initial value is ready before SetUp runs, which uses it.
  const QString kKey = QStringLiteral("ABCDEFGH0123456789abcdef0123456789abcdef");
};

TEST_F(ImageShack, EachImageGoesInItsOwnRequestWithTheKeyAndTheAccount) {
  auto server = startService({{200, linksReply(QStringLiteral("1"))}, {200, linksReply(QStringLiteral("2"))}});
  setSetting(QStringLiteral("ImageShackHost"), https(*server));
  TImageShackUploadDescriptor d;
  twoFiles(d, QStringLiteral("bob"), QStringLiteral("s3cret"));
  TImageShackSupport client(kDirect);
  const TUploadedFilesList links = client.uploadFiles(d);

  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].strPageLink, QStringLiteral("https://is.test/p2"));
  EXPECT_EQ(links[1].strImageLink, QStringLiteral("https://is.test/2.png"));
  EXPECT_EQ(links[1].strThumbnailLink, QStringLiteral("https://is.test/2.th.png"));
  // The page index is carried over from the file that was sent, not taken from the reply.
  EXPECT_EQ(links[0].nPageIndex, 4);
  EXPECT_EQ(links[1].nPageIndex, 7);
  EXPECT_EQ(client.nErrorCode, 0);

  const auto seen = requests(*server, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(requestHead(seen[0]),
            multipartHead("POST /upload_api.php HTTP/1.0", *server, seen[0], "multipart/form-data"));
  // The second request is compared to show that it holds just its own image and repeats the key,
  // tags and account. The descriptor's defaults give "0" for rembar and "yes" for public.
  EXPECT_EQ(seen[1].baBodyHead, bodyFor(seen[1])
                                    .field("key", kKey)
                                    .file("fileupload", "two.jpg", "image/jpeg", kJpeg)
                                    .field("tags", QStringLiteral("a&b"))
                                    .field("rembar", QStringLiteral("0"))
                                    .field("public", QStringLiteral("yes"))
                                    .field("a_username", QStringLiteral("bob"))
                                    .field("a_password", QStringLiteral("s3cret"))
                                    .end());
}

TEST_F(ImageShack, HalfALoginSendsNeitherCredential) {
  // A name without a password, a password without a name, and neither: all three must give the
  // same request.
  const std::pair<QString, QString> logins[] = {{QStringLiteral("bob"), {}}, {{}, QStringLiteral("s3cret")}, {{}, {}}};
  auto server = startService({{200, linksReply(QStringLiteral("1"))},
                              {200, linksReply(QStringLiteral("2"))},
                              {200, linksReply(QStringLiteral("3"))}});
  setSetting(QStringLiteral("ImageShackHost"), https(*server));
  for (const auto& [user, password] : logins) {
    TImageShackUploadDescriptor d;
    twoFiles(d, user, password);
    // One image is left, so each login makes one request and the three scripted replies are
    // enough.
    d.vFiles.pop_back();
    // Both switches are set against their defaults, so their other values, "no" and "1", are seen
    // in the body.
    d.bPublic = false;
    d.bRemoveBar = true;
    TImageShackSupport client(kDirect);
    EXPECT_EQ(client.uploadFiles(d).size(), 1u);
  }
  const auto seen = requests(*server, 3);
  ASSERT_EQ(seen.size(), 3u);
  for (const RecordedRequest& r : seen)
    EXPECT_EQ(r.baBodyHead, bodyFor(r)
                                .field("key", kKey)
                                .file("fileupload", "one.png", "image/png", kPng)
                                .field("tags", QStringLiteral("a&b"))
                                .field("rembar", QStringLiteral("1"))
                                .field("public", QStringLiteral("no"))
                                .end());
}

TEST_F(ImageShack, AnUnacceptedImageStopsTheRunWithWhatCameBefore) {
  // The number says where the failure was found. An error element gives 403 even in a reply with
  // status 200. An HTTP failure keeps its status, with the page's title as the text. A reply
  // without a page link, or one that is not XML, keeps status 200 with a fixed message. A dropped
  // connection gives -1.
  struct Case {
    Reply second;
    int32_t code;
    QString error;
  } cases[] = {
      // An error wins over the links in the same reply.
      {{200,
        QStringLiteral("<links><error id='x'>Wrong file type</error><ad_link>https://is.test/p</ad_link></links>")},
       403,
       QStringLiteral("Wrong file type")},
      {{404, QStringLiteral("<html><head><title>Not Found</title></head></html>")}, 404, QStringLiteral("Not Found")},
      {{200, QStringLiteral("<links><image_link>https://is.test/x.png</image_link></links>")},
       200,
       QStringLiteral("Error parsing server response.")},
      {{200, QStringLiteral("Service temporarily down")}, 200, QStringLiteral("Error parsing server response.")},
      {{0, {}, true}, -1, {}},
  };
  for (const Case& c : cases) {
    // Each case has its own service, so the recorded requests counted at the end belong to that
    // case alone.
    auto server = startService({{200, linksReply(QStringLiteral("1"))}, c.second});
    setSetting(QStringLiteral("ImageShackHost"), https(*server));
    TImageShackUploadDescriptor d;
    twoFiles(d, {}, {});
    d.vFiles.push_back(memoryFile(QStringLiteral("three.gif"), kGif));
    TImageShackSupport client(kDirect);
    const TUploadedFilesList links = client.uploadFiles(d);
    // The first image went up before the failure, and its record is kept. A caller can thus get
    // records and an error together, and has to look at both.
    ASSERT_EQ(links.size(), 1u) << c.second.body.toStdString();
    EXPECT_EQ(links[0].strPageLink, QStringLiteral("https://is.test/p1"));
    EXPECT_EQ(client.nErrorCode, c.code) << c.second.body.toStdString();
    // The text of a failed transfer is not fixed here; it just has to be there.
    if (c.code == -1)
      EXPECT_FALSE(client.strErrorText.isEmpty());
    else
      EXPECT_EQ(client.strErrorText, c.error);
    // The third image is never sent.
    EXPECT_EQ(server->lines(3, 300).size(), 2);
  }
}

TEST_F(ImageShack, AReplyWithOnlyThePageLinkStillGivesARecord) {
  auto server = startService({{200, QStringLiteral("<links><ad_link>https://is.test/p</ad_link></links>")}});
  setSetting(QStringLiteral("ImageShackHost"), https(*server));
  TImageShackUploadDescriptor d;
  twoFiles(d, {}, {});
  d.vFiles.pop_back();
  TImageShackSupport client(kDirect);
  const TUploadedFilesList links = client.uploadFiles(d);
  // The page link is enough for a record. The image and thumbnail links may be missing and are
  // then empty, whereas a reply without the page link is a parse error.
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].strPageLink, QStringLiteral("https://is.test/p"));
  EXPECT_TRUE(links[0].strImageLink.isEmpty());
  EXPECT_TRUE(links[0].strThumbnailLink.isEmpty());
}

// ================================================================ Google login

class GoogleLogin : public ServiceClients {};

TEST_F(GoogleLogin, TheFormGoesOutEncodedAndTheTokenComesBack) {
  auto server = startService({{200, QStringLiteral("SID=s1\nLSID=l1\nAuth=DQAAAH4token\n")}});
  setSetting(QStringLiteral("GoogleAccountHost"), https(*server));
  // The debug setting is on so that there is a log to look through below.
  chkDebugMode->SetChecked(true);
  TPicasaSupport client(kDirect);
  // Starts with an old value to show that login replaces it, here with the token.
  QString text = QStringLiteral("old");
  EXPECT_EQ(client.login(QStringLiteral("ann.b@mail.test"), QStringLiteral("p&w=1+2"), text), glrLoggedIn);
  // The token is the value of the Auth line alone; the SID and LSID lines before it are passed
  // over.
  EXPECT_EQ(text, QStringLiteral("DQAAAH4token"));
  EXPECT_EQ(client.nErrorCode, 0);

  const auto seen = requests(*server, 1);
  ASSERT_EQ(seen.size(), 1u);
  // Even the dot and the at sign are encoded, and the hex digits are in lower case: p&w=1+2
  // becomes p%26w%3d1%2b2. Without this the ampersand in the password would start a new form
  // field.
  const QByteArray body = "accountType=HOSTED_OR_GOOGLE&Email=ann%2eb%40mail%2etest&Passwd=p%26w%3d1%2b2&service=lh2&"
                          "source=Dravensoft-Vornikap-0.xx";
  EXPECT_EQ(requestHead(seen[0]),
            QStringLiteral("POST /accounts/ClientLogin HTTP/1.0\nHost: 127.0.0.1:%1\nUser-Agent: Mozilla/4.0 "
                           "(compatible; )\nAccept: */*\nContent-Type: application/x-www-form-urlencoded\n"
                           "Content-Length: %2\n")
                .arg(server->port())
                .arg(body.size())
                .toStdString());
  EXPECT_EQ(seen[0].baBodyHead, body);
  // The debug log keeps the request, never the password.
  const QByteArray log = debugLog();
  EXPECT_TRUE(log.contains("Email=ann%2eb%40mail%2etest")) << log.toStdString();
  // The log would hold the password in its encoded form, so that form is the one looked for.
  EXPECT_FALSE(log.contains("p%26w%3d1%2b2"));
  EXPECT_FALSE(log.contains("DQAAAH4token"));
}

TEST_F(GoogleLogin, EveryReplyGivesItsResultAndText) {
  // The status and the reply are judged together. Status 200 needs a non-empty Auth line, and 403
  // needs an Error line, whose code is looked up for its text. A status 500 is no login even with
  // an Auth line in it. A demand for a CAPTCHA has a result of its own, and the other refusals
  // share one.
  struct Case {
    int status;
    QString reply;
    TGoogleLoginResult result;
    QString text;
  } cases[] = {
      {403, QStringLiteral("Url=https://x.test/\nError=CaptchaRequired\nCaptchaToken=c\n"), glrChallenge,
       QStringLiteral("A CAPTCHA is required. (A response with this error code will also contain an image URL and a "
                      "CAPTCHA token.)")},
      {403, QStringLiteral("Error=BadAuthentication\n"), glrRefused,
       QStringLiteral("The login request used a username or password that is not recognized.")},
      {403, QStringLiteral("Error=TermsNotAgreed\n"), glrRefused,
       QStringLiteral("The user has not agreed to terms. The user will need to access their Google account directly\r\n"
                      "to resolve the issue before logging in using a non-Google application.")},
      {403, QStringLiteral("Error=NotVerified\n"), glrRefused,
       QStringLiteral("The account email address has not been verified. The user will need to access their Google "
                      "account directly\r\nto resolve the issue before logging in using a non-Google application.")},
      {403, QStringLiteral("Error=Unknown\n"), glrRefused,
       QStringLiteral("The error is unknown or unspecified; the request contained invalid input or was malformed.")},
      {403, QStringLiteral("Error=AccountDeleted\n"), glrRefused, QStringLiteral("The user account has been deleted.")},
      {403, QStringLiteral("Error=AccountDisabled\n"), glrRefused,
       QStringLiteral("\tThe user account has been disabled.")},
      {403, QStringLiteral("Error=ServiceDisabled\n"), glrRefused,
       QStringLiteral("The user's access to the specified service has been disabled. (The user account may still be "
                      "valid.)")},
      {403, QStringLiteral("Error=ServiceUnavailable\n"), glrRefused,
       QStringLiteral("The service is not available; try again later.")},
      // A code the table does not know is its own message; codes compare exactly.
      {403, QStringLiteral("Error=SomethingNew\n"), glrRefused, QStringLiteral("SomethingNew")},
      {403, QStringLiteral("Error=badauthentication\n"), glrRefused, QStringLiteral("badauthentication")},
      // The last line of a reply may end without a line feed.
      {200, QStringLiteral("SID=s\nAuth=tok-at-end"), glrLoggedIn, QStringLiteral("tok-at-end")},
      {403, QStringLiteral("Error=BadAuthentication"), glrRefused,
       QStringLiteral("The login request used a username or password that is not recognized.")},
      // No token is no login.
      {200, QStringLiteral("SID=s\nAuth=\n"), glrRefused, QStringLiteral("Error parsing response from Google")},
      {200, QStringLiteral("SID=s\n"), glrRefused, QStringLiteral("Error parsing response from Google")},
      {403, QStringLiteral("Forbidden"), glrRefused, QStringLiteral("Error parsing response from Google")},
      {500, QStringLiteral("Auth=tok\n"), glrRefused, QStringLiteral("Error parsing response from Google")},
  };
  std::vector<Reply> replies;
  for (const Case& c : cases)
    replies.push_back({c.status, c.reply});
  auto server = startService(replies);
  setSetting(QStringLiteral("GoogleAccountHost"), https(*server));
  for (const Case& c : cases) {
    // Client and text are new for each case, so a result cannot be left over from the one before.
    TPicasaSupport client(kDirect);
    QString text;
    EXPECT_EQ(client.login(QStringLiteral("a@b.test"), QStringLiteral("pw"), text), c.result) << c.reply.toStdString();
    EXPECT_EQ(text, c.text) << c.reply.toStdString();
    // A refusal is told by the result and the text alone. The error fields are kept for transport
    // failures.
    EXPECT_EQ(client.nErrorCode, 0);
    EXPECT_TRUE(client.strErrorText.isEmpty());
  }
}

TEST_F(GoogleLogin, TransportFailuresGiveResultZeroWithTheErrorFields) {
  auto server = startService({{0, {}, true}});
  setSetting(QStringLiteral("GoogleAccountHost"), https(*server));
  TPicasaSupport client(kDirect);
  QString text = QStringLiteral("old");
  // The old text must be cleared as well, or a caller could take it for the reason or for a token.
  EXPECT_EQ(client.login(QStringLiteral("a@b.test"), QStringLiteral("pw"), text), glrFailed);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(client.nErrorCode, -1);

  // The password never goes to a host whose certificate cannot be verified.
  auto rogue = startHttps(false);
  setSetting(QStringLiteral("GoogleAccountHost"), https(*rogue));
  // The same client now goes to the other host, so the host setting is read at each login and not
  // once when the client is made.
  EXPECT_EQ(client.login(QStringLiteral("a@b.test"), QStringLiteral("pw"), text), glrFailed);
  EXPECT_LT(client.nErrorCode, 0);
  // The connection ends at the certificate check, before any request line, so the service has
  // recorded nothing.
  EXPECT_TRUE(rogue->lines(1, 300).isEmpty());
}

// ================================================================ Picasa upload

const QString kEntryReply =
    QStringLiteral("<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom' "
                   "xmlns:media='http://search.yahoo.com/mrss/'><title>Capture</title>"
                   "<content type='image/png' src='https://lh.test/%1.png'/>"
                   "<link rel='http://schemas.google.com/g/2005#feed' href='https://pw.test/feed'/>"
                   "<link rel='http://schemas.google.com/photos/2007#canonical' href='https://pw.test/photo%1'/>"
                   "<link rel='http://schemas.google.com/photos/2007#canonical' href='https://pw.test/other'/>"
                   "<media:group><media:thumbnail url='https://lh.test/s72/%1.png'/>"
                   "<media:thumbnail url='https://lh.test/s144/%1.png'/>"
                   "<media:thumbnail url='https://lh.test/s288/%1.png'/></media:group></entry>");

class Picasa : public ServiceClients {
protected:
  // Adds the first `count` of three prepared files, so `count` must not go above 3. The page index
  // equals the place in the list.
  static void files(TPicasaUploadDescriptor& d, int count) {
    d.strTitle = QStringLiteral("Tom & Jerry <3>");
    d.strTags = QStringLiteral("cat, \"mouse\"");
    d.strAuthToken = QStringLiteral("TOKEN42");
    const QByteArray bytes[] = {kPng, kJpeg, kGif};
    const char* names[] = {"a.png", "b.jpg", "c.gif"};
    for (int i = 0; i < count; ++i)
      d.vFiles.push_back(memoryFile(QString::fromLatin1(names[i]), bytes[i], i));
  }
};

TEST_F(Picasa, TheAtomEntryIsOneLineWithItsValuesEscaped) {
  // The entry's title is the file name without its folder, the summary is the upload's title, and
  // the keywords are its tags. Each is escaped for XML: the name A<B>&C.png can stand in the title
  // only with its brackets and ampersand as entities.
  EXPECT_EQ(buildPicasaAtomEntry(QStringLiteral("shots/A<B>&C.png"), QStringLiteral("Tom & Jerry <3>"),
                                 QStringLiteral("cat, \"mouse\"")),
            QStringLiteral(
                "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:exif='http://schemas.google.com/photos/exif/2007' "
                "xmlns:geo='http://www.w3.org/2003/01/geo/wgs84_pos#' xmlns:gml='http://www.opengis.net/gml' "
                "xmlns:georss='http://www.georss.org/georss' xmlns:media='http://search.yahoo.com/mrss/' "
                "xmlns:gphoto='http://schemas.google.com/photos/2007'><title>A&lt;B&gt;&amp;C.png</title>"
                "<summary>Tom &amp; Jerry &lt;3&gt;</summary><media:group><media:keywords>cat, &quot;mouse&quot;"
                "</media:keywords></media:group><category scheme='http://schemas.google.com/g/2005#kind' "
                "term='http://schemas.google.com/photos/2007#photo'/></entry>"));
}

TEST_F(Picasa, EachImageGoesWithItsEntryAndTheLinksAreRead) {
  // Both 201 and 200 are taken as success.
  auto server = startService({{201, kEntryReply.arg(1)}, {200, kEntryReply.arg(2)}});
  setSetting(QStringLiteral("PicasaHost"), https(*server));
  chkDebugMode->SetChecked(true);
  TPicasaUploadDescriptor d;
  files(d, 2);
  TPicasaSupport client(kDirect);
  const TUploadedFilesList links = client.uploadFiles(d);

  ASSERT_EQ(links.size(), 2u);
  // Each entry offers more than one choice. The page link is the first of the two canonical links,
  // not the feed link before them, and the thumbnail is the last of the three listed, the s288
  // one.
  for (int i = 0; i < 2; ++i) {
    const QString n = QString::number(i + 1);
    EXPECT_EQ(links[i].strPageLink, QStringLiteral("https://pw.test/photo") + n);
    EXPECT_EQ(links[i].strImageLink, QStringLiteral("https://lh.test/%1.png").arg(n));
    EXPECT_EQ(links[i].strThumbnailLink, QStringLiteral("https://lh.test/s288/%1.png").arg(n));
    EXPECT_EQ(links[i].nPageIndex, i);
  }
  EXPECT_EQ(client.nErrorCode, 0);

  const auto seen = requests(*server, 2);
  ASSERT_EQ(seen.size(), 2u);
  // The token goes in a header of its own and not in the body, and these extra headers must come
  // between Content-Type and Content-Length.
  EXPECT_EQ(requestHead(seen[0]),
            multipartHead("POST /data/feed/api/user/default/albumid/default HTTP/1.0", *server, seen[0],
                          "multipart/related",
                          QStringLiteral("GData-Version: 2\nAuthorization: GoogleLogin auth=TOKEN42\n"
                                         "MIME-version: 1.0\n")));
  // The debug log names the headers, never the token.
  EXPECT_TRUE(debugLog().contains("GData-Version: 2"));
  EXPECT_FALSE(debugLog().contains("TOKEN42"));
  // The expected entry is built by the client's own function, whose text has a test of its own.
  // This one shows where it goes: first the entry, then the image, both without form-data headers.
  const QByteArray entry = buildPicasaAtomEntry(QStringLiteral("b.jpg"), d.strTitle, d.strTags).toUtf8();
  // Makes sure the rebuilt entry really holds the escaped title, so that the comparison below
  // cannot pass on an empty one.
  ASSERT_TRUE(entry.contains("<summary>Tom &amp; Jerry &lt;3&gt;</summary>"));
  EXPECT_EQ(seen[1].baBodyHead,
            bodyFor(seen[1]).related("application/atom+xml; charset=utf-8", entry).related("image/jpeg", kJpeg).end());
}

TEST_F(Picasa, AnImageTheServiceDoesNotTakeStopsTheRun) {
  // A refused status gives the reply's body as the text. An entry without a canonical link is a
  // refusal too, with its title as the text and its own status 201 as the number. A reply that is
  // not XML gives a fixed message, and a dropped connection gives -1.
  struct Case {
    Reply second;
    int32_t code;
    QString error;
  } cases[] = {
      {{400, QStringLiteral("Photo too large")}, 400, QStringLiteral("Photo too large")},
      {{201, QStringLiteral("<entry><title>Quota reached</title><link rel='alternate' href='x'/></entry>")},
       201,
       QStringLiteral("Quota reached")},
      {{200, QStringLiteral("not xml at all")}, 200, QStringLiteral("Error parsing XML response from server.")},
      {{0, {}, true}, -1, {}},
  };
  for (const Case& c : cases) {
    // The third reply would be a success, so if the run went on after the refused image there
    // would be a second record.
    auto server = startService({{201, kEntryReply.arg(1)}, c.second, {201, kEntryReply.arg(3)}});
    setSetting(QStringLiteral("PicasaHost"), https(*server));
    TPicasaUploadDescriptor d;
    files(d, 3);
    TPicasaSupport client(kDirect);
    const TUploadedFilesList links = client.uploadFiles(d);
    ASSERT_EQ(links.size(), 1u) << c.second.body.toStdString();
    EXPECT_EQ(client.nErrorCode, c.code) << c.second.body.toStdString();
    if (c.code == -1)
      EXPECT_FALSE(client.strErrorText.isEmpty());
    else
      EXPECT_EQ(client.strErrorText, c.error);
    // Two recorded requests for three files: the third was not sent.
    EXPECT_EQ(server->lines(3, 300).size(), 2);
  }
}

// ================================================================ every client

// The error number a client is left with after uploading one image with
// the credentials of `d`; 1 when something went up.
template <class Client, class Descriptor> int32_t uploadOne(Descriptor& d) {
  // The file is added to the caller's descriptor, on top of the credentials already in it.
  d.vFiles.push_back(memoryFile(QStringLiteral("a.png"), kPng));
  Client client(kDirect);
  // The value 1 cannot be mistaken for the failures the tests below expect, which are negative.
  return client.uploadFiles(d).empty() ? client.nErrorCode : 1;
}

// One upload by each service client with the descriptors given, and the
// Google login, each by the setting that names its host: the error number
// the client is left with, 1 when something went through.
std::vector<std::pair<const char*, std::function<int32_t()>>> everyClient(TQuillpixUploadDescriptor& quillpix,
                                                                          TImageShackUploadDescriptor& imageShack,
                                                                          TPicasaUploadDescriptor& picasa) {
  // The functions refer to the descriptors and do not copy them, so the descriptors must outlive
  // the returned list. The order of the entries is also the order in which a test's scripted
  // replies are used up.
  return {
      {"QuillpixHost", [&] { return uploadOne<TQuillpixSupport>(quillpix); }},
      {"ImageShackHost", [&] { return uploadOne<TImageShackSupport>(imageShack); }},
      {"PicasaHost", [&] { return uploadOne<TPicasaSupport>(picasa); }},
      {"GoogleAccountHost",
       [] {
         TPicasaSupport client(kDirect);
         QString text;
         // Only glrFailed stands for a transport failure. A refused login has been sent and
         // answered, so it counts as something that went through and gives 1.
         return client.login(QStringLiteral("a@b.test"), QStringLiteral("pw"), text) == glrFailed ? client.nErrorCode
                                                                                                  : 1;
       }},
  };
}

TEST_F(ServiceClients, NoClientSendsItsCredentialsToAPlainAddress) {
  auto server = startService({});
  TQuillpixUploadDescriptor quillpix;
  // Real credentials are needed for this test to mean anything, since a blank Quillpix login would
  // not be sent in any case.
  quillpix.strLogin = QStringLiteral("bob");
  quillpix.strPassword = QStringLiteral("pw");
  TImageShackUploadDescriptor imageShack;
  imageShack.strUser = QStringLiteral("bob");
  imageShack.strPassword = QStringLiteral("pw");
  TPicasaUploadDescriptor picasa;
  picasa.strAuthToken = QStringLiteral("TOKEN");
  for (const auto& [setting, run] : everyClient(quillpix, imageShack, picasa)) {
    // The address is the plain form this time, without the https that the other tests ask for.
    setSetting(QString::fromLatin1(setting), url(*server, QString()));
    // -2 is the client's own refusal before sending, as opposed to -1 for a transfer that was
    // tried and failed.
    EXPECT_EQ(run(), -2) << setting;
  }
  EXPECT_TRUE(server->lines(1, 300).isEmpty());
}

TEST_F(ServiceClients, AReplyCutShortIsAFailedTransferWhateverItBeganWith) {
  // Each reply is what the service answers on success, but the connection
  // closes before the length its header declared.
  const QString picasaEntry = QStringLiteral("<entry xmlns='http://www.w3.org/2005/Atom'><link rel='http://schemas."
                                             "google.com/photos/2007#canonical' href='https://pw.test/p1'/>");
  // The replies stand in the order in which everyClient runs: Quillpix, ImageShack, Picasa, then
  // the Google login. The declared length of 100000 is far beyond each body, so a client that
  // trusted the part it received would report success, which here would be 1.
  auto server = startService({
      {200, QStringLiteral("<r><status>OK</status><engine>e</engine><image>i</image><thumb>t</thumb></r>"), false,
       100000},
      {200, QStringLiteral("<links><ad_link>https://is.test/p1</ad_link></links>"), false, 100000},
      {201, picasaEntry, false, 100000},
      {200, QStringLiteral("SID=s\nLSID=l\nAuth=tok\n"), false, 100000},
  });
  // The ImageShack fixture stores a key for its own tests, but this one runs on the common fixture
  // and has to do it itself.
  setSetting(QStringLiteral("ImageShackKey"), QStringLiteral("KEY"));
  TQuillpixUploadDescriptor quillpix;
  TImageShackUploadDescriptor imageShack;
  TPicasaUploadDescriptor picasa;
  picasa.strAuthToken = QStringLiteral("TOKEN");
  for (const auto& [setting, run] : everyClient(quillpix, imageShack, picasa)) {
    setSetting(QString::fromLatin1(setting), https(*server));
    EXPECT_EQ(run(), -1) << setting;
    // The text is that of the latest transfer, so it is read before the next client runs and
    // replaces it.
    EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("response failed...")))
        << setting << getLastW3Error().toStdString();
    EXPECT_TRUE(getLastW3Error().contains(QStringLiteral("[12030] - "))) << setting;
  }
}

// ================================================================ the program's factory

TEST(ProgramServiceClients, EachServiceGetsItsOwnClient) {
  TServiceClients& clients = serviceClients();
  // The returned pointer is a temporary that lives until the end of the statement, long enough for
  // the cast to look at the client's real type.
  EXPECT_NE(dynamic_cast<TQuillpixSupport*>(clients.makeClient(engQuillpix, kDirect).get()), nullptr);
  EXPECT_NE(dynamic_cast<TImageShackSupport*>(clients.makeClient(engImageShack, kDirect).get()), nullptr);
  // The Picasa client comes from a method of its own and not from makeClient.
  EXPECT_NE(dynamic_cast<TPicasaSupport*>(clients.makePicasaClient(kDirect).get()), nullptr);
  // There is no service client for a custom FTP target, so makeClient gives null and its caller
  // has to check for that.
  EXPECT_EQ(clients.makeClient(engCustomFTP, kDirect), nullptr);
}

} // namespace
