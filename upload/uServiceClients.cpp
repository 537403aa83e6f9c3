/*
 * Supplies the upload code with its service addresses and its client objects. Each address is read
 * from the settings when asked for, with a built-in default, and host values are cleaned so that a
 * path can be appended directly. One factory object creates the clients, and it is registered
 * during static initialization, before any caller has to ask for it.
 */
#include "upload/uServiceClients.h"

#include "base/uFormOptions.h"
#include "net/uXMLTagList.h"
#include "upload/uFlickrSupport.h"
#include "upload/uImageShackSupport.h"
#include "upload/uPicasaSupport.h"
#include "upload/uQuillpixSupport.h"

#ifndef OL_IMAGESHACK_KEY
// A build that defines the macro must give it as a quoted string, since it is pasted into
// QStringLiteral below.
#define OL_IMAGESHACK_KEY ""
#endif

// ---------------------------------------------------------------- settings

QString uploaderSetting(const QString& key, const QString& fallback) {
  // The settings are opened anew on each call; no value is kept here between calls.
  TRegistryBased settings(settingsRoot() + QStringLiteral("\\Uploader"));
  return settings.readString(key, fallback);
}

QString uploaderHostSetting(const QString& key, const QString& fallback) {
  QString host = uploaderSetting(key, fallback).trimmed();
  while (host.endsWith(QLatin1Char('/')))
    host.chop(1);
  return host;
}

// The defaults are the services' public addresses, over HTTPS.
QString googleAccountHost() {
  return uploaderHostSetting(QStringLiteral("GoogleAccountHost"), QStringLiteral("https://www.google.com"));
}
QString picasaHost() {
  return uploaderHostSetting(QStringLiteral("PicasaHost"), QStringLiteral("https://picasaweb.google.com"));
}
QString imageShackHost() {
  return uploaderHostSetting(QStringLiteral("ImageShackHost"), QStringLiteral("https://www.imageshack.us"));
}
// The key is the program's own; the repository holds none (the build gets
// it from the CMake cache variable OL_IMAGESHACK_KEY).
QString imageShackKey() { return uploaderSetting(QStringLiteral("ImageShackKey"), QStringLiteral(OL_IMAGESHACK_KEY)); }
QString quillpixHost() { return uploaderHostSetting(QStringLiteral("QuillpixHost"), QStringLiteral("https://quillpix.com")); }
// Page addresses are complete links with nothing appended, so they skip the host clean-up and keep
// a final slash.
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

// ---------------------------------------------------------------- factory

namespace {

class TProgramServiceClients final : public TServiceClients {
public:
  // Each call makes a new client that the caller owns. An engine without a case yields null, so
  // the result must be tested before use.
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
  // Picasa has its own method because its caller needs the TGoogleAccountClient interface, which
  // the base pointer from makeClient does not offer.
  std::unique_ptr<TGoogleAccountClient> makePicasaClient(const _TProxyOptions& proxy) override {
    return std::make_unique<TPicasaSupport>(proxy);
  }
};

// Static storage keeps the object alive after registration, which passes on only its address.
TProgramServiceClients gProgramClients;

// The program's clients are in force as soon as the library is loaded.
const bool gRegistered = [] {
  // The lambda exists for this call; its result merely gives the constant an initializer.
  setDefaultServiceClients(&gProgramClients);
  return true;
}();

} // namespace
