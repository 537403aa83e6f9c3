/*
 * Derives the add-in's folder, its version and the core library's path from the path of its own
 * module. setAddinInstance must have stored the handle before addinModulePath can ask for this
 * module.
 */
#include "ieaddin/uAddinModule.h"

#include <algorithm>

namespace {
HINSTANCE gInstance = nullptr;

// Without a '/' lastIndexOf gives -1, so the name starts at 0.
qsizetype fileNameStart(const QString& path) { return path.lastIndexOf(QLatin1Char('/')) + 1; }
} // namespace

HINSTANCE addinInstance() { return gInstance; }
void setAddinInstance(HINSTANCE instance) { gInstance = instance; }
QString addinModulePath() { return GetModuleFileName(gInstance); }

QString folderOfModule(const QString& modulePath) {
  return modulePath.left(std::max<qsizetype>(0, fileNameStart(modulePath) - 1));
}

QString versionFromModuleName(const QString& modulePath) {
  const qsizetype start = fileNameStart(modulePath);
  const qsizetype dash = modulePath.lastIndexOf(QLatin1Char('-'));
  const qsizetype dot = modulePath.lastIndexOf(QLatin1Char('.'));
  // A position before `start` is either -1, not found, or lies in a folder name.
  if (dash < start || dot < start || dot < dash) return {};
  return modulePath.mid(dash + 1, dot - dash - 1);
}

QString corePathFor(const QString& modulePath) {
  const qsizetype start = fileNameStart(modulePath);
  const qsizetype dash = modulePath.lastIndexOf(QLatin1Char('-'));
  const QString suffix = dash >= start ? modulePath.mid(dash) : QStringLiteral(".so");
  return modulePath.left(start) + QStringLiteral("libOlx") + suffix;
}
