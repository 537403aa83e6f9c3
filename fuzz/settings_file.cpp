// Settings files and ".cfg" files as the settings store reads them into a
// dialog: the file read and parsed, the section's values decoded and set on
// controls of every kind, and the file written back as the store flushes
// it on letting go.
#include "base/uFormOptions.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SettingsForm.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::initWidgets();
  ol::fuzz::settingsForm();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = ol::fuzz::asFile(data, size, QStringLiteral("settings.cfg"));
  TRegistryOptions store(ol::fuzz::settingsForm(), ol::fuzz::settingsSection(), path);
  store.load();
  (void)store.readString(QStringLiteral("edtLastUsedEngine"), QString());
  return 0;
}
