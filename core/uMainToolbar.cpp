/*
 * Names the toolbar form; its hot key registration does nothing.
 */
#include "core/uMainToolbar.h"

TMForm::TMForm(QWidget* owner) : TForm(owner) { setObjectName(QStringLiteral("MForm")); }

TMForm::~TMForm() = default;

void TMForm::registerHotKeys() {}
