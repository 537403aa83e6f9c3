#include "upload/uServiceClients.h"

#include "core/uFormOptions.h"
#include "net/uXMLTagList.h"
#include "upload/uFlickrSupport.h"
#include "upload/uImageShackSupport.h"
#include "upload/uPicasaSupport.h"
#include "upload/uQuillpixSupport.h"

#ifndef OL_IMAGESHACK_KEY
#define OL_IMAGESHACK_KEY ""
#endif

const QString kServiceAgent = QStringLiteral("Mozilla/4.0 (compatible; )");

// ---------------------------------------------------------------- settings

QString uploaderSetting(const QString& key, const QString& fallback) {
  TRegistryBased settings(settingsRoot() + QStringLiteral("\\Uploader"));
  return settings.readString(key, fallback);
}

namespace {
// A host without the trailing "/" a user may type: the clients append
// their paths to it.
QString hostSetting(const QString& key, const QString& fallback) {
  QString host = uploaderSetting(key, fallback).trimmed();
  while (host.endsWith(QLatin1Char('/')))
    host.chop(1);
  return host;
}
} // namespace

// The defaults are the services' public addresses, over HTTPS.
QString googleAccountHost() {
  return hostSetting(QStringLiteral("GoogleAccountHost"), QStringLiteral("https://www.google.com"));
}
QString picasaHost() {
  return hostSetting(QStringLiteral("PicasaHost"), QStringLiteral("https://picasaweb.google.com"));
}
QString imageShackHost() {
  return hostSetting(QStringLiteral("ImageShackHost"), QStringLiteral("https://www.imageshack.us"));
}
// The key is the program's own; the repository holds none (the build gets
// it from the CMake cache variable OL_IMAGESHACK_KEY).
QString imageShackKey() { return uploaderSetting(QStringLiteral("ImageShackKey"), QStringLiteral(OL_IMAGESHACK_KEY)); }
QString quillpixHost() { return hostSetting(QStringLiteral("QuillpixHost"), QStringLiteral("https://quillpix.com")); }
QString quillpixLoginPage() {
  return uploaderSetting(QStringLiteral("QuillpixLoginPage"), QStringLiteral("https://quillpix.com/?a=login"));
}
QString picasaStartPage() {
  return uploaderSetting(QStringLiteral("PicasaStartPage"), QStringLiteral("https://picasaweb.google.com/"));
}
QString imageShackRegisterPage() {
  return uploaderSetting(QStringLiteral("ImageShackRegisterPage"),
                         QStringLiteral("https://imageshack.com/registration"));
}

// ---------------------------------------------------------------- frame

std::unique_ptr<W3Client> openServiceConnection(TBasicClientSupport& client, const QString& address) {
  QWidget* debug = TRegistryOptions::findControl(QStringLiteral("chkDebugMode"), liveOptionsForm());
  auto transport = std::make_unique<W3Client>(debug && TRegistryOptions::getControlValue(debug) != 0);
  transport->setProxy(client.strProxyOptions);
  client.nErrorCode = 0;
  client.strErrorText.clear();
  if (!address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    // Credentials and keys never go out in the clear.
    client.nErrorCode = -2;
    client.strErrorText = QStringLiteral("The service address must begin with https://\r\n\r\n") + address;
    return nullptr;
  }
  if (!transport->connect(address, QString(), QString(), kServiceAgent, true)) {
    client.nErrorCode = -2;
    client.strErrorText = getLastW3Error();
    return nullptr;
  }
  return transport;
}

void noteRequestFailure(TBasicClientSupport& client) {
  client.nErrorCode = -1;
  client.strErrorText = getLastW3Error();
}

void noteUnrecognisedReply(TBasicClientSupport& client, const TXMLTagList& reply, W3Client& transport,
                           const QString& fallbackText) {
  const QString title = getTagValue(reply, QStringLiteral("title"));
  if (!title.isEmpty()) {
    client.strErrorText = title;
    client.nErrorCode = transport.queryStatusCode();
  } else {
    client.strErrorText = fallbackText;
    client.nErrorCode = 200;
  }
}

// ---------------------------------------------------------------- factory

namespace {

class TProgramServiceClients final : public TServiceClients {
public:
  std::unique_ptr<TBasicClientSupport> makeClient(int8_t nEngine, const _TProxyOptions& proxy) override {
    switch (nEngine) {
    case engQuillpix:
      return std::make_unique<TQuillpixSupport>(proxy);
    case engImageShack:
      return std::make_unique<TImageShackSupport>(proxy);
    case engFlickr:
      return makeFlickrClient(proxy);
    default:
      return nullptr;
    }
  }
  std::unique_ptr<TGoogleAccountClient> makePicasaClient(const _TProxyOptions& proxy) override {
    return std::make_unique<TPicasaSupport>(proxy);
  }
};

TProgramServiceClients gProgramClients;

// The program's clients are in force as soon as the library is loaded.
const bool gRegistered = [] {
  setDefaultServiceClients(&gProgramClients);
  return true;
}();

} // namespace
