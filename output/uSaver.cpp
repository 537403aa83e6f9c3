#include "output/uSaver.h"

TSaver::TSaver(QWidget* owner, TOutputMode mode) : TForm(owner), nMode(mode) { setObjectName(QStringLiteral("Saver")); }

bool TSaver::execute() { return false; }
