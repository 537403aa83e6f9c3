// The core's module a copy of the stand-in library (support/ModuleStandIn.cpp)
// in a folder of the benchmark's own: the core's "module folder", where the
// standalone program and the hosts keep their settings file, is then that
// folder, never the build's.
#pragma once
#include "platform/win32/Module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <dlfcn.h>

namespace ol::bench {

// Loads the copy in `folder` (kept loaded for the process) and makes it the
// core's module; its handle, null when it could not be loaded.
inline void* useModuleIn(const QString& folder) {
  const QString module = QDir(folder).filePath(QStringLiteral("libOlx.so"));
  QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/libolbenchmodule.so"), module);
  void* handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
  if (handle) setModuleInstance(ol::win::moduleOfAddress(dlsym(handle, "ol_bench_module")));
  return handle;
}

} // namespace ol::bench
