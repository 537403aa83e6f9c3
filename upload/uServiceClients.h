// The program's hosting-service clients behind TServiceClients, the
// addresses and the developer key they use, and the steps every client's
// network operation shares.
//
// Addresses and keys are settings of the section "\Uploader" so that a
// moved service (or a test on loopback) needs no new build. Every client
// sends a password, a token or the program's key, so none of them talks to
// an address that is not HTTPS: the transport verifies the certificate.
#pragma once
#include "net/uInternetStatusForm.h"
#include "upload/uBasicClientSupport.h"

#include <QString>
#include <memory>

class TXMLTagList;

// ---------------------------------------------------------------- settings

// The value of `key` in the section "\Uploader", `fallback` when absent.
QString uploaderSetting(const QString& key, const QString& fallback);

// The Google account host: login and unlock page ("GoogleAccountHost").
QString googleAccountHost();
// The host of the photo albums ("PicasaHost").
QString picasaHost();
// The ImageShack upload host ("ImageShackHost") and the program's developer
// key ("ImageShackKey"; its default is fixed at build time).
QString imageShackHost();
QString imageShackKey();
// The Quillpix host ("QuillpixHost").
QString quillpixHost();
// The pages behind the dialog's register links.
QString quillpixLoginPage();
QString picasaStartPage();
QString imageShackRegisterPage();

// ---------------------------------------------------------------- frame

// The agent every service request announces.
extern const QString kServiceAgent;

// A transport client for one operation: the debug option read anew, the
// proxy of `client`, its error fields reset, and connected to `address`.
// Null when the address is not HTTPS or the connection fails; the error
// fields then say why (-2).
std::unique_ptr<W3Client> openServiceConnection(TBasicClientSupport& client, const QString& address);
// A failed request: -1 and the transport's text.
void noteRequestFailure(TBasicClientSupport& client);
// A reply that is neither success nor a known service error: its title and
// the HTTP status, or `fallbackText` and 200 when it has no title.
void noteUnrecognisedReply(TBasicClientSupport& client, const TXMLTagList& reply, W3Client& transport,
                           const QString& fallbackText = QStringLiteral("Error parsing server response."));
