// The Flickr client: signed REST calls (frob, token), the address of the
// authorisation page, and the signed multipart upload.
//
// A call is signed with the MD5 digest of the shared secret followed by
// every parameter's name and value, the parameters sorted by name. The
// sort compares whole "name=value" lines with ASCII letters folded to
// lower case and every other character by its code: a locale's collation
// would skip "_" and "=" and sign another order than the service checks.
//
// The service's two hosts and the program's API key and shared secret are
// settings (section "\Uploader"); the key and the secret default to values
// given when the program is built, never kept in the sources. The token
// goes out only to an HTTPS API host.
#pragma once
#include "upload/uBasicClientSupport.h"

#include <QString>
#include <QStringList>
#include <memory>

// The parameters of one call and their signature.
class TFlickrRequest {
public:
  explicit TFlickrRequest(QString sharedSecret);

  // Appends the line name "=" value (nothing is escaped).
  void addParam(const QString& name, const QString& value);
  // 32 lower-case hex digits.
  QString sign();
  // "name=value&" for every parameter in sorted order, then "api_sig=" and
  // the signature.
  QString buildQuery();

  QString strSharedSecret;
  std::unique_ptr<QStringList> pParams;

private:
  void sortParams();
};

// Whether line `a` sorts before line `b` in a signed request.
bool flickrParamLess(const QString& a, const QString& b);

// Where the client connects and what it signs with.
struct TFlickrSettings {
  QString strApiHost; // REST calls and uploads, "https://..." only
  QString strWebHost; // the authorisation and photo edit pages
  QString strApiKey;
  QString strSharedSecret;
};
// The settings in force, with their defaults.
TFlickrSettings flickrSettings();

class TFlickrSupport : public TBasicClientSupport {
public:
  // The hosts are the settings in force.
  TFlickrSupport(QString apiKey, QString sharedSecret, _TProxyOptions proxy);

  // The frob, empty on failure.
  QString getFrob();
  // The authorisation page for `frob` (no traffic).
  QString getAuthURL(const QString& frob);
  // The token and the account's user name for an authorised frob; false
  // (both empty) on failure.
  bool getToken(const QString& frob, QString& token, QString& user);
  // Takes a TFlickrUploadDescriptor: one record (the edit page) per image
  // that went up. A failed request goes on with the next image; a refusal
  // or an unreadable reply stops.
  TUploadedFilesList uploadFiles(TBasicUploadDescriptor& descriptor) override;

  QString strApiKey;
  QString strSharedSecret;
  QString strApiHost;
  QString strWebHost;

private:
  // The frame's opening against the API host; null (-2) unless it is an
  // HTTPS address.
  std::unique_ptr<W3Client> openApi();
  // A REST call: GET "/services/rest/?" with the request's query; the reply
  // when its stat is "ok", otherwise null with the error fields set.
  std::unique_ptr<TXMLTagList> callMethod(TFlickrRequest& request);
  // Reads "rsp/@stat": true on "ok"; "fail" and anything else set the
  // error fields.
  bool replyIsOk(W3Client& client, const TXMLTagList& reply);
};

// The program's Flickr client with the settings in force.
std::unique_ptr<TBasicClientSupport> makeFlickrClient(const _TProxyOptions& proxy);
