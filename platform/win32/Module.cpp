/*
 * Uses dladdr to turn an address into its module's load base, and such a base back into the
 * absolute path of its file.
 */
#include "platform/win32/Module.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace ol::win {
HMODULE moduleOfAddress(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info)) return nullptr;
  return info.dli_fbase;
}
} // namespace ol::win

QString GetModuleFileName(HMODULE module) {
  Dl_info info{};
  if (!module || !dladdr(module, &info) || !info.dli_fname || !*info.dli_fname) return {};
  return QFileInfo(QFile::decodeName(info.dli_fname)).absoluteFilePath();
}
