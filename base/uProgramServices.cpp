#include "base/uProgramServices.h"

namespace ol {
namespace {
// Constant-initialised, so it is in place before any unit's static start-up
// installs a source.
ProgramServicesSource pSource = nullptr;
} // namespace

TProgramServices* programServices() { return pSource ? pSource() : nullptr; }

void setProgramServicesSource(ProgramServicesSource source) { pSource = source; }

int16_t registeredCursor(int16_t TRegisteredCursors::*member, int16_t fallback) {
  const TProgramServices* services = programServices();
  return services ? services->registeredCursors().*member : fallback;
}

} // namespace ol
