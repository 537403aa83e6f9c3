// The client against real HTTP and HTTPS servers on 127.0.0.1: what goes on
// the wire, how replies are read, and the failures the caller sees.
#include "tests/net/NetFixture.h"

#include "base/uMiscUtils.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

// Drives W3Client through whole exchanges with Python servers on the local machine, which answer
// and also record what reached them. The usual path is connect(), which takes the URL apart, then
// request() with 0 for GET or 1 for POST, then the status, text or headers of the reply. A null
// address given to request() means the client's current one. What was sent is checked in the
// server's records through requests(); failures are checked through getLastW3Error(), which the
// clients share and which keeps its text until a later failure replaces it.
const QString kAgent = QStringLiteral("Mozilla/4.0 (compatible; )");

class Http : public NetTest {};

// A port on 127.0.0.1 on which nothing listens any more.
int closedPort() {
  // The port number is copied into the result before gone is destroyed at the end of the function,
  // which frees the port.
  PyServer gone(QStringLiteral("http_record.py"), {}, 5);
  return gone.port();
}

} // namespace

TEST_F(Http, GetSendsTheRequestLineAgentAcceptAndAHeaderBlockOnlyOnce) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/x?y=1")), QString(), QString(), kAgent, true));
  // Added headers last for one request: vHeaders is empty after it, and the second request goes
  // out without GData-Version.
  client.addHeader(QStringLiteral("GData-Version"), QStringLiteral("2"));
  client.addHeader(QStringLiteral("MIME-version"), QStringLiteral("1.0"));
  ASSERT_TRUE(client.request(QString(), 0)) << getLastW3Error().toStdString();
  EXPECT_EQ(client.queryStatusCode(), 200);
  EXPECT_TRUE(client.getResponseText().startsWith(QStringLiteral("GET /x?y=1 HTTP/1.0\n")));
  EXPECT_TRUE(client.vHeaders.empty());
  // A given address replaces strUri and stays there, so the null address of the third request
  // repeats /second and not the first one.
  ASSERT_TRUE(client.request(QStringLiteral("/second"), 0));
  EXPECT_EQ(client.strUri, QStringLiteral("/second"));
  ASSERT_TRUE(client.request(QString(), 0));

  const auto seen = requests(*server, 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].strLine, QStringLiteral("GET /x?y=1 HTTP/1.0"));
  EXPECT_EQ(seen[0].header(QStringLiteral("User-Agent")), kAgent);
  EXPECT_EQ(seen[0].header(QStringLiteral("Accept")), QStringLiteral("*/*"));
  EXPECT_EQ(seen[0].headerCount(QStringLiteral("Accept")), 1);
  EXPECT_EQ(seen[0].header(QStringLiteral("GData-Version")), QStringLiteral("2"));
  EXPECT_EQ(seen[0].header(QStringLiteral("MIME-version")), QStringLiteral("1.0"));
  EXPECT_EQ(seen[0].header(QStringLiteral("Host")), QStringLiteral("127.0.0.1:%1").arg(server->port()));
  EXPECT_EQ(seen[0].nBodyLength, 0);
  EXPECT_EQ(seen[1].strLine, QStringLiteral("GET /second HTTP/1.0"));
  EXPECT_EQ(seen[1].headerCount(QStringLiteral("GData-Version")), 0);
  EXPECT_EQ(seen[2].strLine, QStringLiteral("GET /second HTTP/1.0"));
}

TEST_F(Http, UrlEncodedPostSendsTheArgumentsAsTheyAreWithItsContentType) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/upload.php")), QString(), QString(), kAgent, true));
  client.addArgument(QStringLiteral("a"), QStringLiteral("1"));
  client.addArgument(QStringLiteral("b"), QStringLiteral("2"));
  ASSERT_TRUE(client.request(QString(), 1)) << getLastW3Error().toStdString();
  client.clearArguments();
  // Without arguments the POST still goes out, with an empty body and a Content-Length of 0.
  ASSERT_TRUE(client.request(QString(), 1));
  // Values go as they are given: the caller encodes them.
  client.addArgument(QStringLiteral("q"), urlEncode(QStringLiteral("x y&z")));
  client.addIntArgument(QStringLiteral("n"), -42);
  ASSERT_TRUE(client.request(QString(), 1));

  const auto seen = requests(*server, 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].strLine, QStringLiteral("POST /upload.php HTTP/1.0"));
  EXPECT_EQ(seen[0].header(QStringLiteral("Content-Type")), QStringLiteral("application/x-www-form-urlencoded"));
  EXPECT_EQ(seen[0].header(QStringLiteral("Accept")), QStringLiteral("*/*"));
  EXPECT_EQ(seen[0].baBodyHead, QByteArray("a=1&b=2"));
  EXPECT_EQ(seen[0].header(QStringLiteral("Content-Length")), QStringLiteral("7"));
  EXPECT_EQ(seen[1].nBodyLength, 0);
  EXPECT_EQ(seen[1].header(QStringLiteral("Content-Length")), QStringLiteral("0"));
  // urlEncode turned the space into %20 and the & into %26, so the value cannot be split at its
  // own &. The bare & before n is the separator that the client puts in.
  EXPECT_EQ(seen[2].baBodyHead, QByteArray("q=x%20y%26z&n=-42"));
}

TEST_F(Http, RepliesAreReadWholeInPiecesAndAnEmptyReplyGivesNoText) {
  auto server = startHttp();
  struct Case {
    const char* path;
    int length;
  } cases[] = {{"/size/3000", 3000}, {"/size/0", 0}, {"/size/1024", 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    W3Client client(false);
    ASSERT_TRUE(client.connect(url(*server, QString::fromLatin1(c.path)), QString(), QString(), kAgent, true));
    ASSERT_TRUE(client.request(QString(), 0));
    const QString text = client.getResponseText();
    QString pattern;
    // The expected body repeats the 95 characters from code 32 to 126. For 3000 bytes, 32 rounds
    // give 3040, which left() cuts to 3000; for length 0 the loop does not run and the text has to
    // be empty.
    while (pattern.size() < c.length)
      for (char ch = 32; ch < 127; ++ch)
        pattern += QLatin1Char(ch);
    EXPECT_EQ(text, pattern.left(c.length));
    // The body is consumed: a second read gives nothing.
    EXPECT_EQ(client.getResponseText(), QString());
  }
}

// getResponseText hands out the 2048 bytes that came although the read failed. The text alone does
// not show the loss; the last error does, and readResponseText reports it as its result.
TEST_F(Http, AReplyCutShortGivesTheTextReadSoFarAndRecordsTheFailedRead) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/short")), QString(), QString(), kAgent, true));
  ASSERT_TRUE(client.request(QString(), 0));
  EXPECT_EQ(client.getResponseText(), QString(2048, QLatin1Char('x')));
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("response failed...\r\n\r\nhttp://127.0.0.1:")));
  EXPECT_TRUE(getLastW3Error().contains(QStringLiteral("[12030] - ")));
  EXPECT_FALSE(isInetHandleOpen(client.hRequest));
}

// request() succeeds with an error status too, so a caller has to look at queryStatusCode() as
// well. The raw headers keep the reply's own version, HTTP/1.1, although requests go out as
// HTTP/1.0.
TEST_F(Http, ErrorStatusesAreRepliesWithTheirBodies) {
  auto server = startHttp();
  for (int status : {404, 500}) {
    W3Client client(false);
    ASSERT_TRUE(
        client.connect(url(*server, QStringLiteral("/status/%1").arg(status)), QString(), QString(), kAgent, true));
    ASSERT_TRUE(client.request(QString(), 0));
    EXPECT_EQ(client.queryStatusCode(), status);
    EXPECT_EQ(client.getResponseText(), QStringLiteral("status %1 body").arg(status));
    EXPECT_TRUE(client.getRawHeaders().startsWith(QStringLiteral("HTTP/1.1 %1 ").arg(status)));
  }
}

// /redirect/3 counts down over 2, 1 and 0 to the target, which makes 5 requests. The loop fails
// after the first request and 10 followed redirects, 11 in all, and that failure leaves the client
// usable for the POST.
TEST_F(Http, GetFollowsRedirectsUpToTenAndFailsOnALoop) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/redirect/3")), QString(), QString(), kAgent, true));
  ASSERT_TRUE(client.request(QString(), 0)) << getLastW3Error().toStdString();
  EXPECT_EQ(client.queryStatusCode(), 200);
  EXPECT_EQ(client.getResponseText(), QStringLiteral("target reached"));
  EXPECT_FALSE(client.request(QStringLiteral("/loop"), 0));
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("request failed...")));
  EXPECT_TRUE(getLastW3Error().contains(QStringLiteral("[12156] - ")));
  // A POST is not sent again: the redirect is its reply.
  ASSERT_TRUE(client.request(QStringLiteral("/redirect/0"), 1));
  EXPECT_EQ(client.queryStatusCode(), 302);
  const auto seen = requests(*server, 5 + 11 + 1);
  EXPECT_EQ(seen.size(), 17u); // 4 redirects + target, 11 of the loop, the POST
}

TEST_F(Http, ConnectionFailuresGiveTheLibrarysNumbersAndTexts) {
  const int port = closedPort();
  W3Client refused(false);
  // HTTP reaches the host only when a request goes out.
  ASSERT_TRUE(refused.connect(QStringLiteral("http://127.0.0.1:%1/a").arg(port), QString(), QString(), kAgent, true));
  EXPECT_FALSE(refused.request(QString(), 0));
  EXPECT_EQ(getLastW3Error(), QStringLiteral("request failed...\r\n\r\nhttp://127.0.0.1:%1/a\r\n\r\n"
                                             "[12029] - A connection with the server could not be established.\r\n")
                                  .arg(port));
  EXPECT_FALSE(isInetHandleOpen(refused.hRequest));

  W3Client unknown(false);
  ASSERT_TRUE(unknown.connect(QStringLiteral("http://nowhere.invalid/"), QString(), QString(), kAgent, true));
  EXPECT_FALSE(unknown.request(QString(), 0));
  // The lookup of the unknown name went through the fixture's resolver, once. The error text below
  // also shows port 80, which the URL leaves out.
  EXPECT_EQ(resolver.nUnknown, 1);
  EXPECT_TRUE(
      getLastW3Error().startsWith(QStringLiteral("request failed...\r\n\r\nhttp://nowhere.invalid:80/")));
  EXPECT_TRUE(
      getLastW3Error().endsWith(QStringLiteral("[12007] - The server name or address could not be resolved.\r\n")));

  // A name the table knows reaches the server.
  auto server = startHttp();
  W3Client known(false);
  ASSERT_TRUE(known.connect(QStringLiteral("http://test.example:%1/k").arg(server->port()), QString(), QString(),
                            kAgent, true));
  EXPECT_TRUE(known.request(QString(), 0));
  // The name is resolved for the connection alone: Host carries it as the URL gave it, with the
  // port.
  EXPECT_EQ(requests(*server, 1).at(0).header(QStringLiteral("Host")),
            QStringLiteral("test.example:%1").arg(server->port()));
}

TEST_F(Http, AServerThatNeverAnswersTimesOut) {
  auto server = startHttp();
  // One second, in milliseconds, set before the client is made. The request itself fails here,
  // since not even the reply's headers arrive.
  ol::inet::setDefaultReceiveTimeout(1000);
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/hang")), QString(), QString(), kAgent, true));
  EXPECT_FALSE(client.request(QString(), 0));
  EXPECT_TRUE(getLastW3Error().contains(QStringLiteral("[12002] - The operation timed out.\r\n")));
}

// connect() succeeds for both servers, because the certificate is checked when request() opens the
// connection. The server that fails the check records no request: the check comes before the
// request line and headers are sent.
TEST_F(Http, HttpsVerifiesTheServerAgainstTheTrustedAuthorities) {
  auto trusted = startHttps(true);
  W3Client client(false);
  ASSERT_TRUE(client.connect(QStringLiteral("https://test.example:%1/secure").arg(trusted->port()), QString(),
                             QString(), kAgent, true));
  EXPECT_EQ(client.nProtocol, protoHTTPS);
  ASSERT_TRUE(client.request(QString(), 0)) << getLastW3Error().toStdString();
  EXPECT_TRUE(client.getResponseText().startsWith(QStringLiteral("GET /secure HTTP/1.0\n")));

  auto rogue = startHttps(false);
  W3Client refused(false);
  ASSERT_TRUE(refused.connect(QStringLiteral("https://127.0.0.1:%1/secure").arg(rogue->port()), QString(), QString(),
                              kAgent, true));
  EXPECT_FALSE(refused.request(QString(), 0));
  EXPECT_TRUE(getLastW3Error().contains(QStringLiteral("[12045] - ")));
  EXPECT_TRUE(requests(*rogue, 1).empty());
}

// connect() settles this without reaching a host, so the name h need not exist. A missing scheme
// means HTTP on port 80, a port in the URL beats the default, and httpx is taken as plain HTTP,
// while gopher is refused and leaves no open session.
TEST_F(Http, TheSchemeChoosesTheProtocolAndItsPortInAnyLetterCase) {
  struct Case {
    const char* url;
    uint8_t protocol;
    int port;
  } cases[] = {{"https://h/", protoHTTPS, 443}, {"HTTPS://h/", protoHTTPS, 443}, {"http://h/", protoHTTP, 80},
               {"h/x", protoHTTP, 80},          {"Http://h:81/", protoHTTP, 81}, {"httpx://h/", protoHTTP, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    W3Client client(false);
    ASSERT_TRUE(client.connect(QString::fromLatin1(c.url), QString(), QString(), kAgent, true));
    EXPECT_EQ(client.nProtocol, c.protocol);
    EXPECT_EQ(client.nPort, c.port);
  }
  W3Client unknown(false);
  EXPECT_FALSE(unknown.connect(QStringLiteral("gopher://h/"), QString(), QString(), kAgent, true));
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("connect failed...")));
  EXPECT_TRUE(getLastW3Error().contains(QStringLiteral("[12006] - ")));
  EXPECT_FALSE(isInetHandleOpen(unknown.hSession));
}

// Null arguments for user and password leave the URL's pair in force; dTpw is the Base64 form of
// u:p. Arguments that the caller does give take the pair's place, so the second client does not
// send u:p and stays at 401.
TEST_F(Http, TheUrlsCredentialsAnswerAChallengeUnlessTheCallerGivesItsOwn) {
  auto server = startHttp();
  W3Client fromUrl(false);
  ASSERT_TRUE(fromUrl.connect(QStringLiteral("http://u:p@127.0.0.1:%1/auth").arg(server->port()), QString(), QString(),
                              kAgent, true));
  EXPECT_EQ(fromUrl.strUser, QStringLiteral("u"));
  ASSERT_TRUE(fromUrl.request(QString(), 0));
  EXPECT_EQ(fromUrl.getResponseText(), QStringLiteral("AUTH Basic dTpw"));

  W3Client ownEmpty(false);
  ASSERT_TRUE(ownEmpty.connect(QStringLiteral("http://u:p@127.0.0.1:%1/auth").arg(server->port()), QStringLiteral(""),
                               QStringLiteral(""), kAgent, true));
  ASSERT_TRUE(ownEmpty.request(QString(), 0));
  EXPECT_EQ(ownEmpty.queryStatusCode(), 401);
}

// 404 stands here for a request that got no reply, so the number alone cannot tell this from a
// real 404. The query also records an error of its own, and so does the read after it: code that
// wants the reason of the failed request has to take getLastW3Error() before calling either.
TEST_F(Http, AStatusQueryAfterAFailedRequestGives404AndReplacesTheLastError) {
  const int port = closedPort();
  W3Client client(false);
  ASSERT_TRUE(client.connect(QStringLiteral("http://127.0.0.1:%1/").arg(port), QString(), QString(), kAgent, true));
  EXPECT_FALSE(client.request(QString(), 0));
  EXPECT_EQ(client.queryStatusCode(), 404);
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("query staus code failed...\r\n\r\n")));
  EXPECT_TRUE(getLastW3Error().endsWith(QStringLiteral("[0] - The operation completed successfully.\r\n")));
  EXPECT_EQ(client.getResponseText(), QString());
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("connection failed...")));
}

// The failures come from two clients, yet one text remains, that of the later. Since a success
// leaves it in place, a text in the last error does not prove that the latest call failed; the
// return value does.
TEST_F(Http, TheLastErrorBelongsToTheLatestFailureAndASuccessKeepsIt) {
  auto server = startHttp();
  const int port = closedPort();
  W3Client first(false), second(false), fine(false);
  ASSERT_TRUE(first.connect(QStringLiteral("http://127.0.0.1:%1/one").arg(port), QString(), QString(), kAgent, true));
  ASSERT_TRUE(second.connect(QStringLiteral("http://127.0.0.1:%1/two").arg(port), QString(), QString(), kAgent, true));
  EXPECT_FALSE(first.request(QString(), 0));
  EXPECT_FALSE(second.request(QString(), 0));
  const QString last = getLastW3Error();
  EXPECT_TRUE(last.contains(QStringLiteral("/two\r\n")));
  ASSERT_TRUE(fine.connect(url(*server, QStringLiteral("/")), QString(), QString(), kAgent, true));
  EXPECT_TRUE(fine.request(QString(), 0));
  EXPECT_EQ(getLastW3Error(), last);
}

// The proxy's 407 is answered inside request(): the first try goes without credentials, the second
// carries cHU6cHB3, the Base64 form of pu:ppw. With the single request of the second client that
// makes 3 records.
TEST_F(Http, AProxyGetsTheRequestInAbsoluteFormAndCredentialsOnlyWhenAsked) {
  auto proxy = startHttp({QStringLiteral("--proxy"), QStringLiteral("--proxy-auth"), QStringLiteral("pu:ppw")});
  _TProxyOptions options;
  options.bUseProxy = true;
  options.strAddress = QStringLiteral("127.0.0.1:%1").arg(proxy->port());
  options.bNeedsAuth = true;
  options.strUser = QStringLiteral("pu");
  options.strPassword = QStringLiteral("ppw");
  W3Client client(false);
  client.setProxy(options);
  ASSERT_TRUE(client.connect(QStringLiteral("http://far.away/page?q=1"), QString(), QString(), kAgent, true));
  ASSERT_TRUE(client.request(QString(), 0)) << getLastW3Error().toStdString();
  EXPECT_EQ(client.getResponseText(), QStringLiteral("PROXY GET http://far.away/page?q=1 HTTP/1.0"));
  // Behind a proxy the name is the proxy's to look up.
  EXPECT_EQ(resolver.nUnknown, 0);

  // The user name and password stay in the options: clearing the flag alone has to keep them off
  // the wire, and the 407 then reaches the caller.
  options.bNeedsAuth = false;
  W3Client noAuth(false);
  noAuth.setProxy(options);
  ASSERT_TRUE(noAuth.connect(QStringLiteral("http://far.away/"), QString(), QString(), kAgent, true));
  ASSERT_TRUE(noAuth.request(QString(), 0));
  EXPECT_EQ(noAuth.queryStatusCode(), 407);

  const auto seen = requests(*proxy, 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header(QStringLiteral("Proxy-Authorization")), QString());
  EXPECT_EQ(seen[1].header(QStringLiteral("Proxy-Authorization")), QStringLiteral("Basic cHU6cHB3"));
  EXPECT_EQ(seen[2].headerCount(QStringLiteral("Proxy-Authorization")), 0);
}

TEST_F(Http, DirectModeIgnoresTheEnvironmentsProxy) {
  auto proxy = startHttp({QStringLiteral("--proxy")});
  auto server = startHttp();
  const QByteArray proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy->port()).toUtf8();
  // The three variables name a running proxy that records what it gets, so a request that followed
  // them would show up in its lines instead of the direct server's.
  ScopedEnv lower("http_proxy", proxyUrl), upper("HTTP_PROXY", proxyUrl), all("ALL_PROXY", proxyUrl);
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/direct")), QString(), QString(), kAgent, true));
  ASSERT_TRUE(client.request(QString(), 0));
  EXPECT_EQ(requests(*server, 1).size(), 1u);
  EXPECT_TRUE(proxy->lines(1, 300).isEmpty());
}

TEST_F(Http, TheDebugLogOfALoginHoldsNoSecretAndOnlyItsOwnerReadsIt) {
  auto server = startHttp();
  W3Client client(true);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/accounts/ClientLogin?auth_token=tok123")), QString(),
                             QString(), kAgent, true));
  // The three secrets travel in different places: hunter2 in the POST body, DQAAAsecret in a
  // header, tok123 in the address. The log masks these values, while their names and the Email
  // value stay readable.
  client.addArgument(QStringLiteral("Email"), QStringLiteral("someone%40example.com"));
  client.addArgument(QStringLiteral("Passwd"), QStringLiteral("hunter2"));
  client.addHeader(QStringLiteral("Authorization"), QStringLiteral("GoogleLogin auth=DQAAAsecret"));
  ASSERT_TRUE(client.request(QString(), 1));
  const QString reply = client.getResponseText();
  // The server echoes the body back: the logged reply must not show it either.
  EXPECT_TRUE(reply.contains(QStringLiteral("Passwd=hunter2")));
  // The log is fetched after the reply has been read, so that the echoed body has passed through
  // the logging when the search for secrets runs.
  const QByteArray log = debugLog();
  for (const char* secret : {"hunter2", "DQAAAsecret", "tok123"})
    EXPECT_FALSE(log.contains(secret)) << secret;
  EXPECT_TRUE(log.contains("Post data: Email=someone%40example.com&Passwd=***"));
  EXPECT_TRUE(log.contains("Headers: Authorization: ***"));
  EXPECT_TRUE(log.contains("Uri: /accounts/ClientLogin?auth_token=***"));
  EXPECT_TRUE(log.contains("Connecting to: 127.0.0.1"));
  EXPECT_TRUE(log.contains("Request complete"));
  // Qt reports the rights of the owner and of the current user separately, so both pairs appear;
  // group and others have none.
  EXPECT_EQ(QFileInfo(getDebugLogPath()).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST_F(Http, ReadingTellsWhetherTheReplyCameWhole) {
  auto server = startHttp();
  struct Case {
    const char* path;
    bool whole;
    qsizetype length;
    const char* error; // what the last error then holds
  } cases[] = {
      {"/size/3000", true, 3000, nullptr},
      {"/nolength", true, 26, nullptr},
      {"/short", false, 2048, "response failed...\r\n\r\nhttp://127.0.0.1:%1/short\r\n\r\n[12030] - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    W3Client client(false);
    ASSERT_TRUE(client.connect(url(*server, QString::fromLatin1(c.path)), QString(), QString(), kAgent, true));
    ASSERT_TRUE(client.request(QString(), 0));
    // Puts a known text into the last error. A whole reply has to leave it there and a broken one
    // has to replace it, which a text left over from an earlier case could not show.
    recordInetError(_TInetException{0, QStringLiteral("before")}, QStringLiteral("h"), 1, protoHTTP, QString(), false);
    QString text;
    // Text is handed over even when the result is false: /short still gives its 2048 characters.
    EXPECT_EQ(client.readResponseText(text), c.whole);
    EXPECT_EQ(text.size(), c.length);
    if (c.error)
      EXPECT_TRUE(getLastW3Error().startsWith(QString::fromLatin1(c.error).arg(server->port())))
          << getLastW3Error().toStdString();
    else
      EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("before")));
  }
}

TEST_F(Http, AReplyBeyondTheBoundIsNotReadAndSaysItIsTooLarge) {
  auto server = startHttp();
  // The cases stand on the edge: a declared length equal to the bound is read whole, one byte more
  // is refused. The 512 MB and the endless reply show that the client stops early rather than
  // taking in the data first.
  const qsizetype bound = W3Client::kMaxReplyBytes;
  struct Case {
    QString path;
    bool whole;
  } cases[] = {
      {QStringLiteral("/declared/%1").arg(bound), true},
      {QStringLiteral("/declared/%1").arg(bound + 1), false},
      {QStringLiteral("/declared/%1").arg(512LL * 1024 * 1024), false},
      {QStringLiteral("/endless"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    W3Client client(true);
    ASSERT_TRUE(client.connect(url(*server, c.path), QString(), QString(), kAgent, true));
    ASSERT_TRUE(client.request(QString(), 0));
    QString text;
    EXPECT_EQ(client.readResponseText(text), c.whole);
    EXPECT_LE(text.size(), bound);
    // The server is left as soon as the client stops reading.
    const QStringList streamed = server->lines(1000, 200).filter(QStringLiteral("STREAMED "));
    ASSERT_FALSE(streamed.isEmpty()) << "the server is still sending";
    EXPECT_LT(streamed.last().mid(9).toLongLong(), 64LL * 1024 * 1024);
    if (c.whole) continue;
    EXPECT_FALSE(isInetHandleOpen(client.hRequest));
    // Verbose: the reply's headers are logged before the read, so the last
    // error stays the reading's own.
    EXPECT_EQ(
        getLastW3Error(),
        QStringLiteral("The server's reply is too large\r\n\r\nhttp://127.0.0.1:%1%2\r\n\r\n[223] - The file size "
                       "exceeds the limit allowed and cannot be saved.\r\n")
            .arg(server->port())
            .arg(c.path));
  }
}

TEST_F(Http, AReplyThatIsNotHttpCannotBeParsed) {
  auto server = startHttp();
  W3Client client(false);
  ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/garbage")), QString(), QString(), kAgent, true));
  // Here request() itself fails, unlike with a 404 or 500, which count as replies: there is no
  // status or header to hand on.
  EXPECT_FALSE(client.request(QString(), 0));
  EXPECT_EQ(getLastW3Error(), QStringLiteral("request failed...\r\n\r\nhttp://127.0.0.1:%1/garbage\r\n\r\n"
                                             "[12152] - The server response could not be parsed.\r\n")
                                  .arg(server->port()));
}

TEST_F(Http, ReplyHeadersTooLargeToHoldCannotBeParsed) {
  auto server = startHttp();
  // One line of 10 MB, and eight lines of 50,000 bytes: neither is a
  // shortage of memory here, both are replies the library will not parse.
  for (const QString& path : {QStringLiteral("/bigheader/10485760"), QStringLiteral("/manyheaders/8")}) {
    SCOPED_TRACE(path.toStdString());
    W3Client client(false);
    ASSERT_TRUE(client.connect(url(*server, path), QString(), QString(), kAgent, true));
    // The second path has much shorter lines: 8 of 50,000 bytes make 400,000 in all, so a limit
    // that caught just single lines of megabytes would let it through.
    EXPECT_FALSE(client.request(QString(), 0));
    EXPECT_EQ(getLastW3Error(), QStringLiteral("request failed...\r\n\r\nhttp://127.0.0.1:%1%2\r\n\r\n"
                                               "[12152] - The server response could not be parsed.\r\n")
                                    .arg(server->port())
                                    .arg(path));
    // The number is checked apart from the text, since a caller can take it from lastW3Failure()
    // without parsing the message.
    EXPECT_EQ(lastW3Failure().nCode, ERROR_HTTP_INVALID_SERVER_RESPONSE);
  }
}

// Four ways of running out of time give the same code and the same closing text; bServerReached is
// what separates them. It is false just for the full queue, where no connection came about and the
// server cannot have received the request.
TEST_F(Http, TooLittleProgressTimesOutAndTellsWhetherTheServerWasReached) {
  auto http = startHttp();
  PyServer silent(QStringLiteral("silent_server.py"), {}, 60);
  PyServer full(QStringLiteral("silent_server.py"), {QStringLiteral("--full")}, 60);
  ASSERT_TRUE(silent.started() && full.started());
  // A window of one second: a hundred bytes a second are far too little,
  // though they never stop.
  ol::inet::setDefaultReceiveTimeout(1000);
  struct Case {
    QString url;
    bool requestGoes; // the reply's headers come, its body does not
    bool reached;
  };
  const Case cases[] = {
      {url(*http, QStringLiteral("/trickle/100")), true, true},
      {url(*http, QStringLiteral("/hang")), false, true},
      {silent.url(QStringLiteral("/accepted")), false, true},
      // Its queue is full: the connection is never made (5 s to connect).
      {full.url(QStringLiteral("/queued")), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    W3Client client(false);
    ASSERT_TRUE(client.connect(c.url, QString(), QString(), kAgent, true));
    // At 100 bytes a second the reply has begun, so request() succeeds and the time-out falls in
    // the read. In the other cases it falls in request(), hence the different first words of the
    // message.
    if (c.requestGoes) {
      ASSERT_TRUE(client.request(QString(), 0)) << getLastW3Error().toStdString();
      QString text;
      EXPECT_FALSE(client.readResponseText(text));
      EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("response failed...")));
    } else {
      EXPECT_FALSE(client.request(QString(), 0));
      EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("request failed...")));
    }
    EXPECT_TRUE(getLastW3Error().endsWith(QStringLiteral("[12002] - The operation timed out.\r\n")))
        << getLastW3Error().toStdString();
    EXPECT_EQ(lastW3Failure().nCode, ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(lastW3Failure().bServerReached, c.reached);
  }
}

TEST_F(Http, ATransferFastEnoughButEndlessEndsAtTheBoundOfTheWholeTransfer) {
  auto server = startHttp();
  // 5,000 bytes a second keep well above the minimum rate; a receive
  // time-out of 0.1 s bounds the whole transfer to 6 s, long before the
  // 100,000 bytes the reply declares are there.
  ol::inet::setDefaultReceiveTimeout(100);
  // A server stalled for a second by a busy machine looks to the transport
  // like one that fell silent, which is the other time-out: such a run is
  // tried again, at most three times in all.
  QString text;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    W3Client client(false);
    ASSERT_TRUE(client.connect(url(*server, QStringLiteral("/trickle/5000")), QString(), QString(), kAgent, true));
    ASSERT_TRUE(client.request(QString(), 0)) << getLastW3Error().toStdString();
    text.clear();
    EXPECT_FALSE(client.readResponseText(text));
    // Ends the loop on the bound, or on an error that is not the plain time-out; just the plain
    // one leads to another try. If the third run ends that way too, the checks below fail.
    if (lastW3Failure().bTookTooLong || !getLastW3Error().endsWith(QStringLiteral("[12002] - The operation timed out.\r\n")))
      break;
  }
  // In 6 s at 5,000 bytes a second about 30,000 bytes arrive, well between the two limits checked
  // here; the whole reply would need 20 s.
  EXPECT_GT(text.size(), 5000) << "bytes flowed above the minimum rate";
  EXPECT_LT(text.size(), 100000);
  // Stopped at the bound: the text says so, not that the server fell silent.
  EXPECT_TRUE(getLastW3Error().endsWith(QStringLiteral(
      "[12002] - The transfer was stopped because it took too long: it had not ended after 6 seconds.\r\n")))
      << getLastW3Error().toStdString();
  EXPECT_TRUE(lastW3Failure().bTookTooLong);
}

TEST_F(Http, ARedirectToAnotherHostGoesWithoutTheRequestsCredentials) {
  auto server = startHttp();
  const int port = server->port();
  // The same server under another name is another host.
  const QString there = QStringLiteral("http://test.example:%1/auth").arg(port);
  struct Case {
    bool header; // the caller adds an Authorization header
    bool login;  // the URL carries a user name and password
    QString target;
    QString wantReply;
  };
  // The cases form pairs that differ in the target. On the same host the header or login goes
  // along and the server echoes it; under the other name it receives no credentials and answers
  // with its question.
  const Case cases[] = {
      {true, false, QStringLiteral("/auth"), QStringLiteral("AUTH Bearer s3cret")},
      {true, false, there, QStringLiteral("who are you")},
      {false, true, QStringLiteral("/auth"), QStringLiteral("AUTH Basic dTpw")},
      {false, true, there, QStringLiteral("who are you")},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.toStdString() + (c.header ? " header" : " login"));
    W3Client client(false);
    // The target is percent-encoded so that its own colon and slashes stay inside the value of to.
    // It is joined after arg() has filled in the port, because arg() would read the %2 in an
    // encoded slash, %2F, as a place marker.
    const QString address = QStringLiteral("http://") + (c.login ? QStringLiteral("u:p@") : QString()) +
                            QStringLiteral("127.0.0.1:%1/goto?to=").arg(port) +
                            QString::fromLatin1(QUrl::toPercentEncoding(c.target));
    ASSERT_TRUE(client.connect(address, QString(), QString(), kAgent, true));
    if (c.header) client.addHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret"));
    ASSERT_TRUE(client.request(QString(), 0)) << getLastW3Error().toStdString();
    EXPECT_EQ(client.getResponseText(), c.wantReply);
    // The records grow over the cases, and seen is where the current one begins. It adds at least
    // two requests, /goto and the target; the exact number is left open.
    const auto all = requests(*server, static_cast<int>(seen) + 2);
    ASSERT_GE(all.size(), seen + 2);
    if (!c.target.startsWith(QLatin1Char('/'))) {
      EXPECT_EQ(client.queryStatusCode(), 401);
      EXPECT_EQ(all.back().header(QStringLiteral("Host")), QStringLiteral("test.example:%1").arg(port));
      // Index seen holds the /goto request, which goes to the first host and may carry
      // credentials. The loop starts behind it, at the requests that followed the redirect.
      for (size_t i = seen + 1; i < all.size(); ++i)
        EXPECT_EQ(all[i].headerCount(QStringLiteral("Authorization")), 0) << all[i].strLine.toStdString();
    }
    seen = all.size();
  }
}

TEST_F(Http, HttpsNeverFollowsARedirectDownToPlainHttp) {
  auto secure = startHttps(true);
  auto plain = startHttp();
  auto gotoUrl = [&](const QString& target) {
    return QStringLiteral("https://test.example:%1/goto?to=").arg(secure->port()) +
           QString::fromLatin1(QUrl::toPercentEncoding(target));
  };
  W3Client down(false);
  ASSERT_TRUE(down.connect(gotoUrl(url(*plain, QStringLiteral("/target"))), QString(), QString(), kAgent, true));
  down.addHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer s3cret"));
  // The redirect is refused before the plain server is contacted: its lines stay empty, so neither
  // the request nor the Bearer header goes out unencrypted.
  EXPECT_FALSE(down.request(QString(), 0));
  EXPECT_TRUE(getLastW3Error().startsWith(QStringLiteral("request failed...\r\n\r\nhttps://test.example:")));
  EXPECT_TRUE(getLastW3Error().endsWith(
      QStringLiteral("[12040] - The application is moving from an SSL to a non-SSL connection because of a "
                     "redirect.\r\n")))
      << getLastW3Error().toStdString();
  EXPECT_TRUE(plain->lines(1, 300).isEmpty());

  // Up to another secure origin is followed.
  W3Client across(false);
  // Moving from test.example to localhost shows that the refusal above is about leaving HTTPS, not
  // about changing the host.
  ASSERT_TRUE(across.connect(gotoUrl(QStringLiteral("https://localhost:%1/target").arg(secure->port())), QString(),
                             QString(), kAgent, true));
  ASSERT_TRUE(across.request(QString(), 0)) << getLastW3Error().toStdString();
  EXPECT_EQ(across.getResponseText(), QStringLiteral("target reached"));
}
