/*
 * Registers a file type with its open command in the registry, and points extensions at it or
 * back. Taking an extension over stores the earlier value beside the new one, in the same key, and
 * restoring reads it from there. Both work on two places, the classes root and the current user's
 * Explorer settings.
 */
#include "core/uDefaultViewer.h"

#include "platform/shell/Process.h"

namespace {

const QString kTypeId = QStringLiteral("Ordelune.1x");
const QString kDescription = QStringLiteral("Ordelune 1x file");
const QString kBackup = QStringLiteral("Ordlunex.bak");
const QString kFileExts = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts");

// Points the value at the file type, keeping what it held before.
void takeOver(HKEY root, const QString& key, const QString& valueName) {
  TRegistry registry;
  registry.SetRootKey(root);
  if (!registry.OpenKey(key, true)) return;
  const QString previous = registry.ReadString(valueName);
  // A second takeover must not save our own type as the backup, or the earlier value would be
  // lost.
  if (previous != kTypeId) {
    registry.WriteString(valueName, kTypeId);
    registry.WriteString(kBackup, previous);
  }
  registry.CloseKey();
}

void giveBack(HKEY root, const QString& key, const QString& valueName) {
  TRegistry registry;
  registry.SetRootKey(root);
  if (!registry.OpenKey(key, true)) return;
  // Restores only while the value is still ours; a type chosen since then stays untouched.
  if (registry.ReadString(valueName) == kTypeId) {
    registry.WriteString(valueName, registry.ReadString(kBackup));
    registry.DeleteValue(kBackup);
  }
  registry.CloseKey();
}

} // namespace

QString viewerTypeId() { return kTypeId; }

void writeRegistryStringIfChanged(HKEY root, const QString& key, const QString& value, const QString& valueName) {
  TRegistry registry;
  registry.SetRootKey(root);
  // Stays true when the key cannot be opened for reading, so a missing key is created and written
  // below.
  bool needed = true;
  if (registry.OpenKeyReadOnly(key)) {
    needed = registry.ReadString(valueName) != value;
    registry.CloseKey();
  }
  if (!needed) return;
  if (registry.OpenKey(key, true)) registry.WriteString(valueName, value);
  registry.CloseKey();
}

void registerViewerType() {
  writeRegistryStringIfChanged(HKEY_CLASSES_ROOT, QLatin1Char('\\') + kTypeId, kDescription, QString());
  writeRegistryStringIfChanged(HKEY_CLASSES_ROOT,
                               QLatin1Char('\\') + kTypeId + QStringLiteral("\\Shell\\Open\\Command"),
                               ol::shell::executablePath() + QStringLiteral(" %1"), QString());
}

void associateExtension(const QString& extension) {
  // For ".png" this sets the default value of "\.png", and the next call sets Progid under
  // FileExts. Each key holds its own backup.
  takeOver(HKEY_CLASSES_ROOT, QLatin1Char('\\') + extension, QString());
  takeOver(HKEY_CURRENT_USER, kFileExts + QLatin1Char('\\') + extension, QStringLiteral("Progid"));
}

void restoreExtension(const QString& extension) {
  giveBack(HKEY_CLASSES_ROOT, QLatin1Char('\\') + extension, QString());
  giveBack(HKEY_CURRENT_USER, kFileExts + QLatin1Char('\\') + extension, QStringLiteral("Progid"));
}
