/*
 * Sets variables for the whole process that Qt reads as the application object starts, and makes
 * one private folder for each XDG variable. A folder that cannot be made ends the function with
 * the earlier variables already changed.
 */
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ol::test {

bool setUpTestEnvironment(const QTemporaryDir& home, bool offscreen) {
  if (!home.isValid()) return false;
  if (offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_FONT_DPI", "96");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", "1");
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    // XDG_DATA_HOME, for example, gets the folder xdg_data_home under `home`.
    const QString dir = home.filePath(QString::fromLatin1(var).toLower());
    if (!QDir().mkpath(dir)) return false;
    // The runtime folder must be the user's alone, or Qt refuses it.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(var, QFile::encodeName(dir));
  }
  if (qgetenv("HOME").isEmpty()) qputenv("HOME", QFile::encodeName(home.path()));
  return true;
}

} // namespace ol::test
