// The dialogs of the hosting services.
// FIXME: smallest form until the service clients with their dialogs land:
// the dialogs do nothing.
#include "upload/uNewUploader.h"

#include "platform/ui/Seams.h"


QString TUploadForm::googleUnlockPageUrl() const {
  return QStringLiteral("https://www.google.com/accounts/DisplayUnlockCaptcha");
}

int TUploadForm::runGoogleChallenge() { return mrCancel; }
