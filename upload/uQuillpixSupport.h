// The Quillpix client: every image of a run in one multipart request,
// anonymously or into the user's account.
#pragma once
#include "upload/uBasicClientSupport.h"

class TQuillpixSupport : public TBasicClientSupport {
public:
  using TBasicClientSupport::TBasicClientSupport;

  // Takes a TQuillpixUploadDescriptor. The service lists the images of the
  // reply newest first: the records are paired from the ends of its lists
  // and come back last triple first, which is upload order. Any failure
  // returns no record; strErrorText says why.
  TUploadedFilesList uploadFiles(TBasicUploadDescriptor& descriptor) override;
};
