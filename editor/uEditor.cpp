#include "editor/uEditor.h"

TEditForm::TEditForm(QWidget* owner) : TForm(owner) { setObjectName(QStringLiteral("EditForm")); }

TEditForm::~TEditForm() = default;
