// The Flickr client: signatures, the frob, authorisation and token
// addresses, the replies it reads, and the signed upload against a scripted
// HTTPS server, request by request and byte for byte.
#include "base/uMiscUtils.h"
#include "net/uInternetStatusForm.h"
#include "platform/win32/CRandom.h"
#include "tests/support/TestUtil.h"
#include "tests/upload/FlickrFixture.h"
#include "upload/uFlickrSupport.h"

#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ol::test;

namespace {

using TParams = std::vector<std::pair<QString, QString>>;

// Uses a fresh request each time, so no parameter from an earlier call gets into the digest.
QString signatureOf(const TParams& params) {
  TFlickrRequest request(kFlickrSecret);
  for (const auto& [name, value] : params)
    request.addParam(name, value);
  return request.sign();
}

// The descriptor's base is not movable: filled in place.
void fill(TFlickrUploadDescriptor& d, int images, const QString& token = QStringLiteral("tok-42")) {
  d.strAuthToken = token;
  // Names count from one, the contents end in a letter from A, and the last argument is the page
  // index that comes back in the results. For i = 1 that is "Capture 2.png", "PNG-BYTES-B" and 1.
  for (int i = 0; i < images; ++i)
    d.vFiles.push_back(
        memoryFile(QStringLiteral("Capture %1.png").arg(i + 1), QByteArray("PNG-BYTES-") + char('A' + i), i));
}

QString photoReply(const QString& id) { return QStringLiteral("<photoid>%1</photoid>").arg(id); }

// The reply, its connection closed before the length its header declared.
QJsonObject cutShort(QJsonObject reply) {
  // Far more than the bodies in these tests hold, so the client meets the end of the connection
  // while it still expects data.
  reply.insert(QStringLiteral("declare"), 100000);
  return reply;
}

class FlickrClient : public FlickrTest {
protected:
  // Made before the test body runs and thus before startApi, so it serves only for addresses that
  // are built without a request.
  TFlickrSupport client{kFlickrKey, kFlickrSecret, {}};
  // A client made after startApi, which reads the hosts then.
  std::unique_ptr<TFlickrSupport> apiClient() {
    return std::make_unique<TFlickrSupport>(kFlickrKey, kFlickrSecret, _TProxyOptions{});
  }
};

// ---------------------------------------------------------------- signature

TEST_F(FlickrClient, SignaturesDigestTheSecretAndTheParametersInAsciiCaseInsensitiveOrder) {
  struct Case {
    const char* what;
    TParams params;
    QString digested; // the text the digest must cover
  };
  // The expected texts join name and value without separators, yet the order is that of the
  // "name=value" lines. With tag=s and tags=t the fourth characters are "=" and "s", so tag comes
  // first and the text is "tag" "s" "tags" "t". The underscore case also fixes how letter case is
  // ignored: "_" sorts before the small "b" but after the capital "B", so the comparison has to
  // work on small letters.
  const Case cases[] = {
      {"the frob call",
       {{QStringLiteral("method"), QStringLiteral("flickr.auth.getFrob")}, {QStringLiteral("api_key"), kFlickrKey}},
       QStringLiteral("api_key") + kFlickrKey + QStringLiteral("methodflickr.auth.getFrob")},
      // A locale's collation skips "_" and would put "ab" first.
      {"underscore before letters",
       {{QStringLiteral("ab"), QStringLiteral("2")}, {QStringLiteral("a_c"), QStringLiteral("1")}},
       QStringLiteral("a_c1ab2")},
      // "=" ends the shorter name and sorts before any letter.
      {"a name before its extension",
       {{QStringLiteral("tags"), QStringLiteral("t")}, {QStringLiteral("tag"), QStringLiteral("s")}},
       QStringLiteral("tagstagst")},
      {"letter case ignored",
       {{QStringLiteral("B"), QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("y")}},
       QStringLiteral("ayBx")},
      {"non-ASCII as UTF-8", {{QStringLiteral("title"), QStringLiteral("Zürich ☀")}}, QStringLiteral("titleZürich ☀")},
      {"the text ends at a NUL",
       {{QStringLiteral("a"), QStringLiteral("x") + QChar(0) + QStringLiteral("y")}},
       QStringLiteral("ax")},
      {"no parameters", {}, QString()},
  };
  for (const Case& c : cases) {
    const QString signature = signatureOf(c.params);
    // The secret goes in front of the sorted text. Without parameters the digest therefore covers
    // the secret alone, and in the NUL case it covers the secret and "ax", with the "y" after the
    // NUL dropped.
    EXPECT_EQ(signature, md5(kFlickrSecret + c.digested)) << c.what;
    EXPECT_EQ(signature.size(), 32) << c.what;
    EXPECT_EQ(signature, signature.toLower()) << c.what;
  }
  // Pinned with a digest tool outside the program.
  EXPECT_EQ(signatureOf(cases[0].params), QStringLiteral("603b379eea73389486bf5b632bd19a39"));
  // The loop above computes its expected values with the md5 helper, so a fault in that helper
  // could go unnoticed there; these fixed digests do not depend on it. Index 4 is the non-ASCII
  // title, which also pins the UTF-8 encoding.
  EXPECT_EQ(signatureOf(cases[1].params), QStringLiteral("32d1366fff69fa4b7f11b063be52daf4"));
  EXPECT_EQ(signatureOf(cases[4].params), QStringLiteral("fb98db3f7eada0dc003a41ea50c2e544"));
}

TEST_F(FlickrClient, TheSignatureDoesNotDependOnTheOrderOfAdding) {
  TParams params{
      {QStringLiteral("is_public"), QStringLiteral("0")},  {QStringLiteral("api_key"), kFlickrKey},
      {QStringLiteral("auth_token"), QStringLiteral("t")}, {QStringLiteral("is_family"), QStringLiteral("1")},
      {QStringLiteral("is_friend"), QStringLiteral("1")},  {QStringLiteral("hidden"), QStringLiteral("1")}};
  // next_permutation returns false after the last arrangement, so starting from the sorted one
  // makes sure that the loop really gets its 50 rounds out of the 720 that six different
  // parameters allow.
  std::sort(params.begin(), params.end());
  const QString first = signatureOf(params);
  int permutations = 0;
  while (std::next_permutation(params.begin(), params.end()) && permutations < 50) {
    EXPECT_EQ(signatureOf(params), first);
    ++permutations;
  }
  // Read as api_key and the key, auth_token and "t", hidden and 1, is_family and 1, is_friend and
  // 1, is_public and 0.
  EXPECT_EQ(first, md5(kFlickrSecret + QStringLiteral("api_key") + kFlickrKey +
                       QStringLiteral("auth_tokenthidden1is_family1is_friend1is_public0")));
}

// The parameters are added in the reverse of their sorted order. The value "a&b=c" goes into the
// query as it is, without percent escapes, and api_sig comes last because it is computed from the
// other lines and is no part of its own digest.
TEST_F(FlickrClient, TheQueryIsTheSortedLinesUnescapedThenTheSignature) {
  TFlickrRequest request(kFlickrSecret);
  request.addParam(QStringLiteral("perms"), QStringLiteral("write"));
  request.addParam(QStringLiteral("frob"), QStringLiteral("a&b=c"));
  request.addParam(QStringLiteral("api_key"), kFlickrKey);
  const QString sig =
      md5(kFlickrSecret + QStringLiteral("api_key") + kFlickrKey + QStringLiteral("froba&b=cpermswrite"));
  EXPECT_EQ(request.buildQuery(), QStringLiteral("api_key=%1&frob=a&b=c&perms=write&api_sig=%2").arg(kFlickrKey, sig));
}

// ---------------------------------------------------------------- REST calls

TEST_F(FlickrClient, TheAuthorisationPageLiesOnTheWebHostAndCostsNoRequest) {
  // No server is started in this test: the address is put together locally, with the same signing
  // as the REST calls but on the web host.
  const QString sig =
      md5(kFlickrSecret + QStringLiteral("api_key") + kFlickrKey + QStringLiteral("frob12-34permswrite"));
  EXPECT_EQ(client.getAuthURL(QStringLiteral("12-34")),
            kFlickrWeb +
                QStringLiteral("/services/auth/?api_key=%1&frob=12-34&perms=write&api_sig=%2").arg(kFlickrKey, sig));
}

TEST_F(FlickrClient, TheFrobAndTheTokenAreSignedGetsOnTheApiHost) {
  // The scripted replies are handed out in order, so the frob reply has to come before the token
  // reply.
  startApi({rsp(QStringLiteral("<frob>72157-frob</frob>")),
            rsp(QStringLiteral("<auth><token>45-token</token><perms>write</perms>"
                               "<user nsid=\"1@N0\" username=\"Jo &amp; Co\" fullname=\"J\"/></auth>"))});
  auto api = apiClient();
  EXPECT_EQ(api->getFrob(), QStringLiteral("72157-frob"));
  EXPECT_EQ(api->nErrorCode, 0);
  // Both start with a value so that the checks prove they were overwritten. The user name also
  // shows that entities are decoded, "Jo &amp; Co" becoming "Jo & Co".
  QString token = QStringLiteral("old"), user = QStringLiteral("old");
  EXPECT_TRUE(api->getToken(QStringLiteral("72157-frob"), token, user));
  EXPECT_EQ(token, QStringLiteral("45-token"));
  EXPECT_EQ(user, QStringLiteral("Jo & Co"));

  const auto requests = seen(2);
  ASSERT_EQ(requests.size(), 2u);
  const QString frobSig =
      md5(kFlickrSecret + QStringLiteral("api_key") + kFlickrKey + QStringLiteral("methodflickr.auth.getFrob"));
  EXPECT_EQ(requests[0].strLine,
            QStringLiteral("GET /services/rest/?api_key=%1&method=flickr.auth.getFrob&api_sig=%2 HTTP/1.0")
                .arg(kFlickrKey, frobSig));
  // The frob is signed along with the rest: sorted, it stands between api_key and method, both in
  // the digest and in the request line.
  const QString tokenSig = md5(kFlickrSecret + QStringLiteral("api_key") + kFlickrKey +
                               QStringLiteral("frob72157-frobmethodflickr.auth.getToken"));
  EXPECT_EQ(
      requests[1].strLine,
      QStringLiteral("GET /services/rest/?api_key=%1&frob=72157-frob&method=flickr.auth.getToken&api_sig=%2 HTTP/1.0")
          .arg(kFlickrKey, tokenSig));
  EXPECT_EQ(requests[0].header(QStringLiteral("User-Agent")), QStringLiteral("Mozilla/4.0 (compatible; )"));
}

TEST_F(FlickrClient, TheDebugLogNeverHoldsTheToken) {
  chkDebugMode->SetChecked(true);
  // Removes entries from earlier runs, so the file read below holds only what these two requests
  // wrote.
  QFile::remove(getDebugLogPath());
  startApi({rsp(QStringLiteral("<auth><token>45-secret-token</token><user username=\"jo\"/></auth>")),
            rsp(photoReply(QStringLiteral("9")))});
  auto api = apiClient();
  QString token, user;
  ASSERT_TRUE(api->getToken(QStringLiteral("f"), token, user));
  TFlickrUploadDescriptor d;
  // The token passes through the client twice, in the reply to getToken and in the body of the
  // upload, and the log has to leave it out both times.
  fill(d, 1, token);
  ASSERT_EQ(api->uploadFiles(d).size(), 1u);
  const QByteArray log = readFile(getDebugLogPath());
  // Shows that logging was on and reached the upload; without this an empty log would satisfy the
  // next check.
  EXPECT_TRUE(log.contains("/services/upload/"));
  EXPECT_FALSE(log.contains("45-secret-token"));
}

TEST_F(FlickrClient, FrobRepliesGiveTheFrobOrTheErrorFields) {
  struct Case {
    const char* what;
    QJsonObject reply;
    QString frob;
    int32_t code;
    QString text;
  };
  // The code comes from one of three places. A reply with stat fail gives the number in its err
  // element, or 0 if that is absent or not a number. A page that is no Flickr reply gives the HTTP
  // status, with its title or a fixed sentence as text. A broken transfer gives -1, even if the
  // frob had already arrived in full. Code 0 alone thus does not mean success: "ok without a frob"
  // and "x9" give it too, so callers must also look at the frob.
  const Case cases[] = {
      {"ok", rsp(QStringLiteral("<frob>f-1</frob>")), QStringLiteral("f-1"), 0, QString()},
      {"ok without a frob", rsp(QString()), QString(), 0, QString()},
      {"fail", rsp(QStringLiteral("<err code=\"96\" msg=\"Invalid signature\"/>"), QStringLiteral("fail")), QString(),
       96, QStringLiteral("Invalid signature")},
      {"fail with a code that is no number",
       rsp(QStringLiteral("<err code=\"x9\" msg=\"Odd\"/>"), QStringLiteral("fail")), QString(), 0,
       QStringLiteral("Odd")},
      {"fail without a code", rsp(QStringLiteral("<err msg=\"None\"/>"), QStringLiteral("fail")), QString(), 0,
       QStringLiteral("None")},
      {"an error page with a title",
       QJsonObject{{QStringLiteral("status"), 503},
                   {QStringLiteral("body"), QStringLiteral("<html><head><title>Down for now</title></head></html>")}},
       QString(), 503, QStringLiteral("Down for now")},
      {"neither", QJsonObject{{QStringLiteral("body"), QStringLiteral("<html><p>?</p></html>")}}, QString(), 200,
       QStringLiteral("Error parsing server response.")},
      {"a closed connection", dropped(), QString(), -1, QString()},
      {"a reply cut short", cutShort(rsp(QStringLiteral("<frob>f-1</frob>"))), QString(), -1, QString()},
  };
  // Each case makes exactly one request, which keeps the server's replies in step with the second
  // loop over the same cases.
  QJsonArray replies;
  for (const Case& c : cases)
    replies.append(c.reply);
  startApi(replies);
  for (const Case& c : cases) {
    // A new client for each case, so that error fields left by the case before cannot pass for
    // this one's.
    auto api = apiClient();
    EXPECT_EQ(api->getFrob(), c.frob) << c.what;
    EXPECT_EQ(api->nErrorCode, c.code) << c.what;
    // For a broken transfer only the presence of a text is checked, not its wording.
    if (c.code == -1)
      EXPECT_FALSE(api->strErrorText.isEmpty()) << c.what;
    else
      EXPECT_EQ(api->strErrorText, c.text) << c.what;
  }
}

TEST_F(FlickrClient, AFailedTokenExchangeLeavesBothOutputsEmpty) {
  startApi({rsp(QStringLiteral("<err code=\"108\" msg=\"Invalid frob\"/>"), QStringLiteral("fail"))});
  auto api = apiClient();
  // Filled beforehand to show that a failure empties both outputs instead of leaving the caller
  // with the previous values.
  QString token = QStringLiteral("old"), user = QStringLiteral("old");
  EXPECT_FALSE(api->getToken(QStringLiteral("f"), token, user));
  EXPECT_TRUE(token.isEmpty());
  EXPECT_TRUE(user.isEmpty());
  EXPECT_EQ(api->nErrorCode, 108);
  EXPECT_EQ(api->strErrorText, QStringLiteral("Invalid frob"));
}

TEST_F(FlickrClient, AnApiHostThatIsNotHttpsIsRefusedBeforeAnyTraffic) {
  startApi({rsp(QStringLiteral("<frob>f</frob>"))});
  // Has to stand between startApi, after which the hosts are set for the test, and apiClient,
  // which reads them. The address is the scripted server's own port, so a request that went out in
  // spite of the scheme would show up in seen.
  TRegistryBased(settingsRoot() + QStringLiteral("\\Uploader"))
      .writeString(QStringLiteral("FlickrApiHost"), QStringLiteral("http://127.0.0.1:%1").arg(pServer->port()));
  auto api = apiClient();
  EXPECT_TRUE(api->getFrob().isEmpty());
  // The refusal has its own code, -2, apart from the -1 of a failed transfer, and applies to the
  // REST calls and the upload alike.
  EXPECT_EQ(api->nErrorCode, -2);
  TFlickrUploadDescriptor d;
  fill(d, 1);
  EXPECT_TRUE(api->uploadFiles(d).empty());
  EXPECT_EQ(api->nErrorCode, -2);
  EXPECT_TRUE(seen(1, 300).empty());
}

// ---------------------------------------------------------------- upload

TEST_F(FlickrClient, AnUploadIsOneSignedMultipartPostPerImageByteForByte) {
  startApi({rsp(photoReply(QStringLiteral("501"))), rsp(photoReply(QStringLiteral("502")))});
  auto api = apiClient();
  TFlickrUploadDescriptor d;
  fill(d, 2);
  d.strTitle = QStringLiteral("Sunset & sea");
  d.strDescription = QStringLiteral("Grüße");
  d.strTags = QStringLiteral("sky sea");
  d.bIsPublic = false;
  d.bIsFriend = true;
  d.bIsFamily = false;
  d.bHidden = true;
  // The boundaries come from the seeded generator. Drawing two after seeding with 11 and then
  // seeding with 11 again makes the client draw the same two, one per image. This holds only as
  // long as the upload takes nothing else from that generator in between.
  ol::crt::srand(11);
  const QByteArray boundaries[] = {MakeBoundary().toLatin1(), MakeBoundary().toLatin1()};
  ol::crt::srand(11);

  const TUploadedFilesList results = api->uploadFiles(d);
  EXPECT_EQ(api->nErrorCode, 0);
  ASSERT_EQ(results.size(), 2u);
  // The page link is built by the client from the photo id in the reply; the image and thumbnail
  // links stay empty.
  EXPECT_EQ(results[0].strPageLink, kFlickrWeb + QStringLiteral("/photos/upload/edit/?ids=501"));
  EXPECT_EQ(results[1].strPageLink, kFlickrWeb + QStringLiteral("/photos/upload/edit/?ids=502"));
  EXPECT_EQ(results[1].nPageIndex, 1);
  EXPECT_TRUE(results[0].strImageLink.isEmpty());
  EXPECT_TRUE(results[0].strThumbnailLink.isEmpty());

  // The signature covers the text fields in sorted order but not the photo itself, so both images
  // carry the same one. The values are digested as they are, with the "&" of the title and the
  // UTF-8 bytes of the description.
  const QString sig = md5(kFlickrSecret + QStringLiteral("api_key") + kFlickrKey +
                          QStringLiteral("auth_tokentok-42content_type2descriptionGrüßehidden1is_family0is_friend1"
                                         "is_public0safety_level1tagssky seatitleSunset & sea"));
  const auto requests = seen(2);
  ASSERT_EQ(requests.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const QByteArray b = boundaries[i];
    // The photo is the first part of the body, ahead of the text fields.
    QByteArray body = "--" + b + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"Capture " +
                      QByteArray::number(i + 1) + ".png\"\r\nContent-Type: image/png\r\n\r\nPNG-BYTES-" +
                      QByteArray(1, char('A' + i)) + "\r\n";
    // This is the order of sending, which differs from the sorted order used for the signature.
    // The comparison is by bytes, so a field moved in the client has to be moved here as well.
    const std::pair<const char*, QString> fields[] = {{"api_sig", sig},
                                                      {"api_key", kFlickrKey},
                                                      {"auth_token", QStringLiteral("tok-42")},
                                                      {"title", d.strTitle},
                                                      {"description", d.strDescription},
                                                      {"tags", d.strTags},
                                                      {"is_public", "0"},
                                                      {"is_friend", "1"},
                                                      {"is_family", "0"},
                                                      {"safety_level", "1"},
                                                      {"content_type", "2"},
                                                      {"hidden", "1"}};
    for (const auto& [name, value] : fields)
      body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    body += "--" + b + "--\r\n";
    const TSeenRequest& r = requests[static_cast<size_t>(i)];
    EXPECT_EQ(r.strLine, QStringLiteral("POST /services/upload/ HTTP/1.0"));
    EXPECT_EQ(r.header(QStringLiteral("Content-Type")),
              QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(b));
    // The length counts bytes after encoding, so each of "ü" and "ß" in the description adds two.
    EXPECT_EQ(r.header(QStringLiteral("Content-Length")), QString::number(body.size()));
    EXPECT_EQ(r.body(), body) << "image " << i;
  }
}

TEST_F(FlickrClient, EmptyTitleDescriptionAndTagsAreNeitherSentNorSigned) {
  startApi({rsp(photoReply(QStringLiteral("7")))});
  auto api = apiClient();
  TFlickrUploadDescriptor d;
  fill(d, 1);
  // The other flags keep the descriptor's defaults and go out as 0: a flag that is off is still
  // sent and signed, unlike an empty text.
  d.bIsPublic = true;
  ASSERT_EQ(api->uploadFiles(d).size(), 1u);
  const auto requests = seen(1);
  ASSERT_EQ(requests.size(), 1u);
  const QByteArray body = requests[0].body();
  QStringList names;
  const QByteArray field = "form-data; name=\"";
  // Collects the part names in the order in which they were sent. The pattern includes "form-data;
  // ", so the filename attribute of the photo part does not match, and each name runs up to the
  // next quote.
  for (qsizetype at = body.indexOf(field); at >= 0; at = body.indexOf(field, at + 1)) {
    const qsizetype from = at + field.size();
    names << QString::fromLatin1(body.mid(from, body.indexOf('"', from) - from));
  }
  EXPECT_EQ(names, (QStringList{"photo", "api_sig", "api_key", "auth_token", "is_public", "is_friend", "is_family",
                                "safety_level", "content_type", "hidden"}));
  // title, description and tags must be absent here too, since the service works out the signature
  // from the fields it receives.
  const QString sig =
      md5(kFlickrSecret + QStringLiteral("api_key") + kFlickrKey +
          QStringLiteral("auth_tokentok-42content_type2hidden0is_family0is_friend0is_public1safety_level1"));
  EXPECT_TRUE(body.contains("name=\"api_sig\"\r\n\r\n" + sig.toLatin1() + "\r\n"));
}

TEST_F(FlickrClient, AFailedRequestOrAReplyCutShortIsPassedOverAndTheCodeStaysMinusOne) {
  struct Case {
    const char* what;
    QJsonObject second; // the answer to the second image
    QString error;      // in the error text
  } cases[] = {
      {"a closed connection", dropped(), QStringLiteral("request failed")},
      {"a reply cut short", cutShort(rsp(photoReply(QStringLiteral("2")))),
       QStringLiteral("response failed...")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round scripts the server anew, so the client has to be made inside the loop to read the
    // host that belongs to it.
    startApi({rsp(photoReply(QStringLiteral("1"))), c.second, rsp(photoReply(QStringLiteral("3")))});
    auto api = apiClient();
    TFlickrUploadDescriptor d;
    fill(d, 3);
    const TUploadedFilesList results = api->uploadFiles(d);
    // With the second of three images lost, the results hold two entries whose page indexes are 0
    // and 2. A position in the list is therefore not a page number; nPageIndex is what ties a
    // result to its image.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].nPageIndex, 0);
    EXPECT_EQ(results[1].nPageIndex, 2);
    EXPECT_TRUE(results[1].strPageLink.endsWith(QStringLiteral("?ids=3")));
    // The third upload succeeds but does not reset the code, so a caller can get results and an
    // error from the same call and has to look at both.
    EXPECT_EQ(api->nErrorCode, -1);
    EXPECT_TRUE(api->strErrorText.startsWith(c.error)) << api->strErrorText.toStdString();
    EXPECT_EQ(seen(3).size(), 3u);
  }
}

// Unlike a broken transfer, an error reported by the service ends the whole upload. The first
// image's result is kept, the third reply stays unused, and the server sees two requests instead
// of three.
TEST_F(FlickrClient, AStatFailStopsTheUploadWithTheServicesError) {
  startApi({rsp(photoReply(QStringLiteral("1"))),
            rsp(QStringLiteral("<err code=\"98\" msg=\"Invalid auth token\"/>"), QStringLiteral("fail")),
            rsp(photoReply(QStringLiteral("3")))});
  auto api = apiClient();
  TFlickrUploadDescriptor d;
  fill(d, 3);
  const TUploadedFilesList results = api->uploadFiles(d);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(api->nErrorCode, 98);
  EXPECT_EQ(api->strErrorText, QStringLiteral("Invalid auth token"));
  EXPECT_EQ(seen(3, 500).size(), 2u);
}

TEST_F(FlickrClient, WithoutATokenNothingIsSentAndTheUserIsTold) {
  startApi({rsp(photoReply(QStringLiteral("1")))});
  auto api = apiClient();
  TFlickrUploadDescriptor d;
  fill(d, 1, QString());
  // The answer is registered first because uploadFiles shows the message itself, before it
  // returns.
  ui().answerMessageBox(IDOK, QStringLiteral("perform an authorization first"));
  EXPECT_TRUE(api->uploadFiles(d).empty());
  // The error fields stay clear since the user has already been told; the caller can recognise
  // this case only by the empty list.
  EXPECT_EQ(api->nErrorCode, 0);
  EXPECT_TRUE(api->strErrorText.isEmpty());
  ASSERT_EQ(ui().messageBoxes().size(), 1u);
  EXPECT_EQ(ui().messageBoxes()[0].text,
            QStringLiteral("You need to perform an authorization first to be able uploading the pictures."));
  EXPECT_TRUE(seen(1, 300).empty());
}

TEST_F(FlickrClient, TheProgramsClientUsesTheKeyAndHostsOfTheSettings) {
  startApi({rsp(QStringLiteral("<frob>f</frob>"))});
  // Called after startApi so that the settings already name the scripted hosts. The factory
  // returns the base type, and the cast is needed to reach the key, the secret and the Flickr
  // calls.
  std::unique_ptr<TBasicClientSupport> made = makeFlickrClient({});
  auto* flickr = dynamic_cast<TFlickrSupport*>(made.get());
  ASSERT_NE(flickr, nullptr);
  EXPECT_EQ(flickr->strApiKey, kFlickrKey);
  EXPECT_EQ(flickr->strSharedSecret, kFlickrSecret);
  // Getting the scripted frob proves that the API host was taken from the settings; the next check
  // does the same for the web host without a request.
  EXPECT_EQ(flickr->getFrob(), QStringLiteral("f"));
  EXPECT_TRUE(flickr->getAuthURL(QStringLiteral("f")).startsWith(kFlickrWeb + QStringLiteral("/services/auth/?")));
}

} // namespace
