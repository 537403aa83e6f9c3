/*
 * Keeps the add-in's settings under one key in the current user's registry hive and supplies its
 * version and clock. Registry exceptions are swallowed, so a failed write is silently lost and a
 * failed read gives the caller's default.
 */
#include "ieaddin/uSettingsStore.h"

#include "ieaddin/uAddinModule.h"
#include "platform/ui/Seams.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Registry.h"
#include "platform/win32/SysTime.h"

const QString SettingsStore::kRoot = QStringLiteral("Software\\Ordelune for Firefox");
// Starts with a backslash because openKey appends the subkey to kRoot without adding a separator.
const QString SettingsStore::kIE = QStringLiteral("\\IE");

namespace {
// Opening for writing creates a missing key; opening for reading leaves the registry untouched and
// returns false.
bool openKey(TRegistry& reg, const QString& subkey, bool forWriting) {
  reg.SetRootKey(HKEY_CURRENT_USER);
  const QString key = SettingsStore::kRoot + subkey;
  return forWriting ? reg.OpenKey(key, true) : reg.OpenKeyReadOnly(key);
}
} // namespace

void SettingsStore::writeDword(const QString& subkey, const QString& name, DWORD value) {
  try {
    TRegistry reg;
    // Values above 0x7FFFFFFF are stored as negative integers, and readDword's cast turns them
    // back: 0xFFFFFFFF goes in as -1 and comes out unchanged.
    if (openKey(reg, subkey, true)) reg.WriteInteger(name, static_cast<int>(value));
  } catch (const ERegistryException&) {
  }
}

DWORD SettingsStore::readDword(const QString& subkey, const QString& name, DWORD defaultValue) {
  try {
    TRegistry reg;
    if (openKey(reg, subkey, false) && reg.ValueExists(name)) return static_cast<DWORD>(reg.ReadInteger(name));
  } catch (const ERegistryException&) {
  }
  return defaultValue;
}

QString SettingsStore::readString(const QString& subkey, const QString& name, int bufferSize,
                                  const QString& defaultValue) {
  try {
    TRegistry reg;
    if (!openKey(reg, subkey, false) || !reg.ValueExists(name)) return defaultValue;
    bool isNumber = true;
    try {
      // Used as a type test: a value that reads as an integer is no string, so the default is
      // returned.
      reg.ReadInteger(name);
    } catch (const ERegistryException&) {
      isNumber = false;
    }
    if (isNumber) return defaultValue;
    const QString stored = reg.ReadString(name);
    // Length is counted in ANSI bytes, not characters. With a bufferSize of 10, 8 bytes are
    // returned, while 9 give the default, never a shortened string.
    if (ol::text::encodeAnsi(stored).size() + 1 < bufferSize) return stored;
  } catch (const ERegistryException&) {
  }
  return defaultValue;
}

// Fails only when the module path is empty, after telling the user; a name that yields no version
// still succeeds with "0.0".
bool getAddinVersion(QString& version) {
  const QString path = addinModulePath();
  if (path.isEmpty()) {
    MessageBox(nullptr, QStringLiteral("Error getting DLL name"), QStringLiteral("Error"), MB_OK | MB_ICONERROR);
    return false;
  }
  version = versionFromModuleName(path);
  if (version.isNull()) version = QStringLiteral("0.0");
  return true;
}

DWORD currentTime() { return static_cast<DWORD>(Now().toSecsSinceEpoch()); }
