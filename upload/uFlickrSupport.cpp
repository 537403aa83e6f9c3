/*
 * Signs and sends Flickr requests and turns the XML replies into a frob, a token or page links. An
 * operation fills a TFlickrRequest with name=value lines; callMethod sends them as a signed query
 * over a new connection and lets replyIsOk judge the answer. Authorisation runs in a fixed order:
 * getFrob, getAuthURL for the browser, then getToken with the same frob. uploadFiles takes the
 * resulting token from its descriptor, signs once and posts the images one by one over a single
 * connection. Failures end up in the inherited error fields.
 */
#include "upload/uFlickrSupport.h"
#include "upload/uServiceClients.h"

#include "base/uFormOptions.h"
#include "net/uInternetStatusForm.h"
#include "net/uMD5.h"
#include "net/uXMLTagList.h"
#include "platform/ui/Seams.h"

#include <algorithm>

// The program's own key and secret, given to the build (CMake cache
// variables); empty when the build was given none.
#ifndef OL_FLICKR_API_KEY
#define OL_FLICKR_API_KEY ""
#endif
#ifndef OL_FLICKR_SHARED_SECRET
#define OL_FLICKR_SHARED_SECRET ""
#endif

namespace {

const QString kRestPath = QStringLiteral("/services/rest/?");

// The name of a "name=value" line, and its value.
QString lineName(const QString& line) { return line.section(QLatin1Char('='), 0, 0); }
// Splits at the first equals sign, so a value may contain more of them: tags=a=b has the value
// a=b. A line without one has an empty value.
QString lineValue(const QString& line) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : line.mid(eq + 1);
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

// ---------------------------------------------------------------- request

bool flickrParamLess(const QString& a, const QString& b) {
  // Folds only A to Z, so the order does not depend on the user's locale. The whole line is
  // compared: is_family=1 comes before is_friend=0, because a is less than r.
  auto fold = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = fold(a[i].unicode()), y = fold(b[i].unicode());
    if (x != y) return x < y;
  }
  // When one line is the beginning of the other, the shorter comes first: tag before tags.
  return a.size() < b.size();
}

TFlickrRequest::TFlickrRequest(QString sharedSecret)
    : strSharedSecret(std::move(sharedSecret)), pParams(std::make_unique<QStringList>()) {}

void TFlickrRequest::addParam(const QString& name, const QString& value) {
  pParams->append(name + QLatin1Char('=') + value);
}

// Lines that differ only in case compare as equal and keep the order they were added in, so the
// same calls give the same signature.
void TFlickrRequest::sortParams() { std::stable_sort(pParams->begin(), pParams->end(), flickrParamLess); }

// Digests the secret followed by each name and value, with no separators. Secret s with the lines
// b=2 and a=1 gives the MD5 of sa1b2, as 32 lowercase hex digits. The stored list itself is
// sorted, so a repeated call changes nothing.
QString TFlickrRequest::sign() {
  sortParams();
  QString text = strSharedSecret;
  for (const QString& line : std::as_const(*pParams))
    text += lineName(line) + lineValue(line);
  QByteArray bytes = text.toUtf8();
  // The digest covers the text as a zero-terminated string.
  if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) bytes.truncate(nul);
  _TMD5Context context;
  md5Init(&context);
  md5Update(&context, reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint32_t>(bytes.size()));
  uint8_t digest[16];
  md5Final(digest, &context);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 16).toHex());
}

// The lines b=2 and a=1 become a=1&b=2&api_sig= and the digest. The signature is never added to
// the list, so it does not enter its own text and the query can be built again.
QString TFlickrRequest::buildQuery() {
  sortParams();
  QString query;
  for (const QString& line : std::as_const(*pParams))
    query += line + QLatin1Char('&');
  return query + QStringLiteral("api_sig=") + sign();
}

// ---------------------------------------------------------------- settings

TFlickrSettings flickrSettings() {
  TFlickrSettings s;
  s.strApiHost = uploaderHostSetting(QStringLiteral("FlickrApiHost"), QStringLiteral("https://api.flickr.com"));
  s.strWebHost = uploaderHostSetting(QStringLiteral("FlickrWebHost"), QStringLiteral("https://www.flickr.com"));
  s.strApiKey = uploaderSetting(QStringLiteral("FlickrApiKey"), QStringLiteral(OL_FLICKR_API_KEY));
  s.strSharedSecret = uploaderSetting(QStringLiteral("FlickrSharedSecret"), QStringLiteral(OL_FLICKR_SHARED_SECRET));
  return s;
}

std::unique_ptr<TBasicClientSupport> makeFlickrClient(const _TProxyOptions& proxy) {
  const TFlickrSettings s = flickrSettings();
  return std::make_unique<TFlickrSupport>(s.strApiKey, s.strSharedSecret, proxy);
}

// ---------------------------------------------------------------- client

TFlickrSupport::TFlickrSupport(QString apiKey, QString sharedSecret, _TProxyOptions proxy)
    : TBasicClientSupport(std::move(proxy)), strApiKey(std::move(apiKey)), strSharedSecret(std::move(sharedSecret)) {
  // The hosts are read once, here; a changed setting reaches only clients made afterwards.
  const TFlickrSettings s = flickrSettings();
  strApiHost = s.strApiHost;
  strWebHost = s.strWebHost;
}

std::unique_ptr<W3Client> TFlickrSupport::openApi() { return openService(strApiHost); }

bool TFlickrSupport::replyIsOk(W3Client& client, const TXMLTagList& reply) {
  const QString stat = getTagAttribute(reply, QStringLiteral("rsp"), QStringLiteral("stat"));
  if (stat == QLatin1String("ok")) return true;
  if (stat == QLatin1String("fail")) {
    strErrorText = getTagAttribute(reply, QStringLiteral("err"), QStringLiteral("msg"));
    bool number = false;
    const int code = getTagAttribute(reply, QStringLiteral("err"), QStringLiteral("code")).toInt(&number);
    // A missing or non-numeric code becomes 0 although the call failed. Callers must therefore go
    // by the returned false, not by nErrorCode.
    nErrorCode = number ? code : 0;
    return false;
  }
  unrecognisedReply(client, reply);
  return false;
}

// Null means failure, and the step that failed has already filled the error fields, so callers
// only pass the failure on.
std::unique_ptr<TXMLTagList> TFlickrSupport::callMethod(TFlickrRequest& request) {
  std::unique_ptr<W3Client> client = openApi();
  if (!client) return nullptr;
  if (!client->request(kRestPath + request.buildQuery(), 0)) {
    requestFailed();
    return nullptr;
  }
  QString text;
  if (!client->readResponseText(text)) {
    requestFailed();
    return nullptr;
  }
  auto reply = std::make_unique<TXMLTagList>(text);
  if (!replyIsOk(*client, *reply)) return nullptr;
  return reply;
}

QString TFlickrSupport::getFrob() {
  TFlickrRequest request(strSharedSecret);
  request.addParam(QStringLiteral("api_key"), strApiKey);
  request.addParam(QStringLiteral("method"), QStringLiteral("flickr.auth.getFrob"));
  const std::unique_ptr<TXMLTagList> reply = callMethod(request);
  // Empty stands both for a failed call and for an accepted reply without a frob; in the second
  // case nErrorCode is still 0.
  return reply ? getTagValue(*reply, QStringLiteral("frob")) : QString();
}

// Sends nothing and leaves the error fields alone. The permission and the frob are part of the
// signed text, so neither can be changed in the finished address without signing again.
QString TFlickrSupport::getAuthURL(const QString& frob) {
  TFlickrRequest request(strSharedSecret);
  request.addParam(QStringLiteral("api_key"), strApiKey);
  request.addParam(QStringLiteral("perms"), QStringLiteral("write"));
  request.addParam(QStringLiteral("frob"), frob);
  return strWebHost + QStringLiteral("/services/auth/?") + request.buildQuery();
}

bool TFlickrSupport::getToken(const QString& frob, QString& token, QString& user) {
  // Cleared first, so that a failed call cannot leave an earlier token or user name with the
  // caller.
  token.clear();
  user.clear();
  TFlickrRequest request(strSharedSecret);
  request.addParam(QStringLiteral("api_key"), strApiKey);
  request.addParam(QStringLiteral("method"), QStringLiteral("flickr.auth.getToken"));
  request.addParam(QStringLiteral("frob"), frob);
  const std::unique_ptr<TXMLTagList> reply = callMethod(request);
  if (!reply) return false;
  token = getTagValue(*reply, QStringLiteral("token"));
  user = getTagAttribute(*reply, QStringLiteral("user"), QStringLiteral("username"));
  return true;
}

TUploadedFilesList TFlickrSupport::uploadFiles(TBasicUploadDescriptor& descriptor) {
  TUploadedFilesList results;
  // openService would clear these too, but the returns below come before it.
  nErrorCode = 0;
  strErrorText.clear();
  auto* d = dynamic_cast<TFlickrUploadDescriptor*>(&descriptor);
  // A descriptor of another service gives an empty list with nErrorCode 0.
  if (!d) return results;
  if (d->strAuthToken.isEmpty()) {
    // The user is told here and nErrorCode stays 0, so the caller gets an empty list without an
    // error to report.
    ShowMessage(QStringLiteral("You need to perform an authorization first to be able uploading the pictures."));
    return results;
  }

  // One signature covers every image: the photo itself is not signed.
  TFlickrRequest request(strSharedSecret);
  request.addParam(QStringLiteral("api_key"), strApiKey);
  request.addParam(QStringLiteral("auth_token"), d->strAuthToken);
  // One table serves both the signing and each post, so the two leave out the same empty fields. A
  // field that is posted but not signed would make the signature wrong.
  const std::pair<QString, const QString*> optional[] = {{QStringLiteral("title"), &d->strTitle},
                                                         {QStringLiteral("description"), &d->strDescription},
                                                         {QStringLiteral("tags"), &d->strTags}};
  for (const auto& [name, value] : optional)
    if (!value->isEmpty()) request.addParam(name, *value);
  request.addParam(QStringLiteral("is_public"), flag(d->bIsPublic));
  request.addParam(QStringLiteral("is_friend"), flag(d->bIsFriend));
  request.addParam(QStringLiteral("is_family"), flag(d->bIsFamily));
  request.addParam(QStringLiteral("safety_level"), QString::number(d->nSafetyLevel));
  request.addParam(QStringLiteral("content_type"), QString::number(d->nContentType));
  request.addParam(QStringLiteral("hidden"), flag(d->bHidden));
  const QString signature = request.sign();

  std::unique_ptr<W3Client> client = openApi();
  if (!client) return results;
  for (_TFileInMemoryDescriptor& file : d->vFiles) {
    // Drops the previous image's arguments while the connection stays in use; otherwise they would
    // pile up from one post to the next.
    client->clearAll();
    // The stream is moved out of the descriptor, so the same descriptor cannot be used for a
    // second upload.
    client->addStreamArgument(QStringLiteral("photo"), std::move(file.pStream), file.strFileName);
    client->addArgument(QStringLiteral("api_sig"), signature);
    client->addArgument(QStringLiteral("api_key"), strApiKey);
    client->addArgument(QStringLiteral("auth_token"), d->strAuthToken);
    for (const auto& [name, value] : optional)
      if (!value->isEmpty()) client->addArgument(name, *value);
    // The posted values must read exactly like the signed ones: true is 1 in both places, false is
    // 0.
    client->addIntArgument(QStringLiteral("is_public"), d->bIsPublic);
    client->addIntArgument(QStringLiteral("is_friend"), d->bIsFriend);
    client->addIntArgument(QStringLiteral("is_family"), d->bIsFamily);
    client->addIntArgument(QStringLiteral("safety_level"), d->nSafetyLevel);
    client->addIntArgument(QStringLiteral("content_type"), d->nContentType);
    client->addArgument(QStringLiteral("hidden"), flag(d->bHidden));
    if (!client->request(QStringLiteral("/services/upload/"), 2)) {
      requestFailed();
      // A transport failure costs only this image. A later success does not clear the error, so
      // the result can hold records while nErrorCode is -1.
      continue;
    }
    QString text;
    if (!client->readResponseText(text)) {
      requestFailed();
      continue;
    }
    const TXMLTagList reply(text);
    // A refusal by the service ends the upload, since the remaining images would go with the same
    // token and signature. Records of earlier images are still returned.
    if (!replyIsOk(*client, reply)) break;
    // A photoid of 123 gives a page link ending in ids=123. The image and thumbnail links stay
    // empty.
    _TUploadedFileDescriptor record(strWebHost + QStringLiteral("/photos/upload/edit/?ids=") +
                                    getTagValue(reply, QStringLiteral("photoid")));
    // Positions in the result do not match the files once one was skipped: of pages 0, 1 and 2
    // with the second failing, the records carry 0 and 2.
    record.nPageIndex = file.nPageIndex;
    results.push_back(std::move(record));
  }
  return results;
}
