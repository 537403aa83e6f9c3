// The custom FTP and HTTP targets and the dialogs of the hosting services.
// FIXME: smallest form until the custom targets and the service clients
// with their dialogs land: the drivers upload nothing, the field list's
// buttons and the dialogs do nothing.
#include "upload/uNewUploader.h"

#include "platform/ui/Seams.h"

TUploadedFilesList TUploadForm::uploadToFTP() { return {}; }

TUploadedFilesList TUploadForm::uploadToHTTP() { return {}; }

bool TUploadForm::checkTargetSettings() { return true; }

void TUploadForm::btnHTTPAddClick(TObject*) {}

void TUploadForm::btnHTTPEditClick(TObject*) {}

void TUploadForm::btnHTTPDeleteClick(TObject*) {}

void TUploadForm::showXMLInfo(TObject*) {}

void TUploadForm::startFlickrAuthorization() {}
