// The program's hosting-service clients behind TServiceClients, the
// addresses and the developer key they use.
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
// A host setting without the trailing "/" a user may type: the clients
// append their paths to it.
QString uploaderHostSetting(const QString& key, const QString& fallback);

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

