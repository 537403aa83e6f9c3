#include "upload/uNewUploader.h"

TUploadForm::TUploadForm(QWidget* owner) : TForm(owner) { setObjectName(QStringLiteral("UploadForm")); }

TUploadForm::~TUploadForm() = default;

void TUploadForm::addEditForm(TEditForm* page) { vPages.push_back(page); }
