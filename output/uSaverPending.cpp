// Mail and the external program belong to the output dialogs unit, which
// replaces these smallest forms: until it does, neither output is offered
// and both report that nothing was done.
#include "output/uSaver.h"

bool TSaver::mailImages() { return false; }

bool TSaver::openInExternalEditor() { return false; }
