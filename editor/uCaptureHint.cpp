#include "editor/uCaptureHint.h"

TCaptureHint::TCaptureHint(QWidget* owner) : TForm(owner) { setObjectName(QStringLiteral("CaptureHint")); }

TCaptureHint::~TCaptureHint() = default;

int TCaptureHint::ShowModal() { return 1; }
