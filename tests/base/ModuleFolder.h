// A copy of the probe library in a temporary folder, loaded and made the
// core's module: getModuleFolder() then names that folder, and the settings
// files of the host modes are chosen there. The previous module comes back
// when the object goes.
#pragma once
#include "platform/win32/Module.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace ol::test {

class ModuleFolder {
public:
  // `subPath`: folders below the temporary folder that hold the library
  // ("profile/Extensions/addon/"); empty: the temporary folder itself.
  explicit ModuleFolder(const QString& subPath = {});
  ~ModuleFolder();
  ModuleFolder(const ModuleFolder&) = delete;
  ModuleFolder& operator=(const ModuleFolder&) = delete;

  bool ok() const { return handle != nullptr; }
  // The temporary folder and the library's folder, both with a trailing "/".
  QString root() const { return dir.path() + QLatin1Char('/'); }
  QString folder() const { return strFolder; }

private:
  QTemporaryDir dir;
  QString strFolder;
  void* handle = nullptr;
  HINSTANCE previous = nullptr;
};

// Points an environment variable elsewhere for the object's lifetime.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const QByteArray& value);
  ~ScopedEnv();

private:
  const char* name;
  QByteArray old;
  bool had;
};

} // namespace ol::test
