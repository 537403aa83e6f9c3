// Update packages as the updater unpacks them: the archive read, its
// library entries checked against the sizes and checksums it declares and
// written flat into a folder, which is emptied again for the next input.
#include "app/uUpdater.h"
#include "fuzz/FuzzSupport.h"

namespace {
TUpdater* updater = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ol::fuzz::init();
  // A site of its own: the updater reads no settings then.
  updater = new TUpdater(false, QStringLiteral("https://127.0.0.1"));
  ol::fuzz::scratchFolder().mkdir(QStringLiteral("extracted"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString archive = ol::fuzz::asFile(data, size, QStringLiteral("package.xpi"));
  QDir target(ol::fuzz::scratchFolder().filePath(QStringLiteral("extracted")));
  updater->extractPackage(archive, target.path(), QString());
  for (const QString& file : target.entryList(QDir::Files | QDir::Hidden | QDir::System))
    target.remove(file);
  return 0;
}
