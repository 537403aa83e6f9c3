// The Google account login and the upload into the default photo album:
// one multipart/related request per image, an Atom entry with the image's
// title, summary and keywords followed by the image itself.
#pragma once
#include "upload/uBasicClientSupport.h"

class TPicasaSupport : public TGoogleAccountClient {
public:
  using TGoogleAccountClient::TGoogleAccountClient;

  // glrLoggedIn with the token, glrChallenge or glrRefused with the
  // message, glrFailed with the error fields set (-2 or -1).
  TGoogleLoginResult login(const QString& email, const QString& password, QString& text) override;
  // Takes a TPicasaUploadDescriptor; stops at the first image the service
  // does not take, with the records of those before it.
  TUploadedFilesList uploadFiles(TBasicUploadDescriptor& descriptor) override;
};

// The Atom entry of one image: one line, no declaration, attribute values
// in single quotes, the three values escaped.
QString buildPicasaAtomEntry(const QString& fileName, const QString& title, const QString& tags);
