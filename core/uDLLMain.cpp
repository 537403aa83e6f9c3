/*
 * Shows a notice that the program is unavailable, passing exceptions to the application's handler
 * instead of the C caller.
 */
#include "core/uDLLMain.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Application.h"

OLX_EXPORT void _runOlApplication() {
  try {
    ol::vcl::ensureApplication();
    MessageBox(nullptr, QStringLiteral("The standalone program is not available yet."), QStringLiteral("Ordelune"),
               MB_OK | MB_ICONINFORMATION);
  } catch (...) {
    Application->HandleException();
  }
}
