// The ImageShack client: one multipart request per image, with the
// program's developer key and, when the user gives both, the account's
// user name and password.
#pragma once
#include "upload/uBasicClientSupport.h"

class TImageShackSupport : public TBasicClientSupport {
public:
  using TBasicClientSupport::TBasicClientSupport;

  // Takes a TImageShackUploadDescriptor; stops at the first image the
  // service does not take, with the records of those before it.
  TUploadedFilesList uploadFiles(TBasicUploadDescriptor& descriptor) override;
};
