/*
 * Keeps each registry hive as an ini file, with a key path as a section and a value as a line in
 * it. TRegistry holds only a root, an open path and a read-only flag. Each operation builds a
 * fresh Hive, which parses the file again, and each change rewrites the whole file before the call
 * returns. Opening a key must come before using values, and succeeds only for a root that has a
 * hive file, so value methods need no check of the root. Text writes and value deletions then call
 * mirror, which brings the desktop's autostart entry into line.
 */
#include "platform/win32/Registry.h"

#include "platform/shell/DesktopEntry.h"
#include "platform/shell/Process.h"
#include "platform/vcl/Classes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ol::win {
namespace {
QString gFolder;
}

void setRegistryFolder(const QString& folder) { gFolder = folder; }

QString registryFolder() {
  if (!gFolder.isEmpty()) return gFolder;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/ordelune-registry");
}
} // namespace ol::win

namespace {

const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// Splitting and rejoining drops leading, trailing and doubled separators, so "\Software\\A\"
// becomes "Software\A". Letter case is kept, which is why later comparisons of paths must ignore
// it.
QString normalise(const QString& key) {
  QStringList parts;
  for (const QString& p : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
    parts << p;
  return parts.join(QLatin1Char('\\'));
}

// An unknown root gives an empty path, which Hive::valid reports and callers turn into false.
QString hiveFile(HKEY root) {
  QString name;
  if (root == HKEY_CLASSES_ROOT)
    name = QStringLiteral("HKCR");
  else if (root == HKEY_CURRENT_USER)
    name = QStringLiteral("HKCU");
  else if (root == HKEY_LOCAL_MACHINE)
    name = QStringLiteral("HKLM");
  else
    return {};
  return ol::win::registryFolder() + QLatin1Char('/') + name + QStringLiteral(".reg");
}

// Keys that every Windows system has, so that they open without being made.
bool isBuiltIn(HKEY root, const QString& key) {
  // The key must be the Run key or an ancestor ending at a separator: "Software\Microsoft" passes,
  // but "Software\Micro" does not, because the next character of the Run key is "s".
  if (root != HKEY_CURRENT_USER) return false;
  return kRunKey.startsWith(key, Qt::CaseInsensitive) &&
         (key.size() == kRunKey.size() || kRunKey.at(key.size()) == QLatin1Char('\\'));
}

// Names and texts are kept percent-encoded, so that no value can break the
// line format; the default value is "@".
QString encodeName(const QString& name) {
  // "=" and "%" are escaped, so "a=b" is stored as "a%3Db". A value really named "@" becomes "%40"
  // and cannot be taken for the default value.
  return name.isEmpty() ? QStringLiteral("@")
                        : QString::fromLatin1(name.toUtf8().toPercentEncoding(" .-_~!$&'()*+,;:/"));
}
QString encodeText(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toPercentEncoding(" .-_~!$&'()*+,;:/\\@\""));
}
// Undoes both encodings, but not the "@" of the default value, which callers must test for first.
QString decodeText(const QString& text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1())); }

bool writeAtomically(const QString& path, const QByteArray& bytes) {
  // The temporary file lies beside the target, so the rename stays within one file system and a
  // reader finds either the old content or the new, not half of it.
  QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  qsizetype done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    // An interrupted write is tried again, and a short write continues from the bytes already
    // done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += n;
  }
  // Closing can report a write error that came late, so it must be checked before the rename
  // replaces the good file.
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) ok = false;
  if (!ok) ::unlink(temp.constData());
  return ok;
}

// One hive file, read for each operation: the file is the registry, and
// another process may have changed it since.
class Hive {
public:
  explicit Hive(HKEY root) : path(hiveFile(root)), ini(path) {}
  bool valid() const { return !path.isEmpty(); }
  TMemIniFile& data() { return ini; }
  // Writes back all lines of the parsed file, not just the changed one. The folder is made on
  // demand and kept to its owner.
  void save() {
    TStringList lines;
    ini.GetStrings(lines);
    QDir().mkpath(ol::win::registryFolder());
    QFile::setPermissions(ol::win::registryFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!writeAtomically(path, lines.toBytes()))
      throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(path));
  }
  // A key exists also when only something below it has a section: with "A\B" stored, "A" exists.
  // The separator in the prefix keeps "AB" from counting as a child of "A".
  bool keyExists(const QString& key) const {
    if (ini.SectionExists(key)) return true;
    TStringList sections;
    ini.ReadSections(sections);
    const QString prefix = key + QLatin1Char('\\');
    for (int i = 0; i < sections.Count(); ++i)
      if (sections[i].startsWith(prefix, Qt::CaseInsensitive)) return true;
    return false;
  }

private:
  // Must stay declared before the ini member, whose construction reads it.
  QString path;
  TMemIniFile ini;
};

// The Exec line of a desktop entry for a Windows command line.
QString desktopExec(const QString& commandLine) {
  // The line is split by the Windows rules first and each argument is then written on its own, so
  // that a space inside an argument stays apart from the spaces between arguments.
  QStringList out;
  for (const QString& arg : ol::shell::splitWindowsCommandLine(commandLine))
    out << ol::shell::desktopExecArgument(arg);
  return out.join(QLatin1Char(' '));
}

QString autostartFile(const QString& name) {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
         ol::text::makePlainFileName(name) + QStringLiteral(".desktop");
}

} // namespace

TRegistry::TRegistry() : hRoot(HKEY_CURRENT_USER) {}
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root) {
  // The open path belongs to the old root and would mean another key under the new one.
  CloseKey();
  hRoot = root;
}

QString TRegistry::absolute(const QString& key) const {
  // A key with a leading "\" is from the root; any other is below the open key.
  const QString n = normalise(key);
  // With "Software\A" open, "B" means "Software\A\B" while "\B" means "B". Opening a second key
  // without CloseKey therefore goes deeper.
  if (key.startsWith(QLatin1Char('\\')) || !bOpen || strCurrent.isEmpty()) return n;
  return n.isEmpty() ? strCurrent : strCurrent + QLatin1Char('\\') + n;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  Hive hive(hRoot);
  if (!hive.valid()) return false;
  const QString path = absolute(key);
  if (!path.isEmpty() && !hive.keyExists(path) && !isBuiltIn(hRoot, path)) {
    if (!canCreate) return false;
    hive.data().WriteString(path, QStringLiteral("."), QString()); // makes the section
    // The placeholder must go again, or GetValueNames would list a value named ".".
    hive.data().DeleteKey(path, QStringLiteral("."));
    hive.save();
  }
  // State changes only after success, so a failed open leaves the earlier key open.
  strCurrent = path;
  bOpen = true;
  bReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  Hive hive(hRoot);
  if (!hive.valid()) return false;
  const QString path = absolute(key);
  if (!path.isEmpty() && !hive.keyExists(path) && !isBuiltIn(hRoot, path)) return false;
  strCurrent = path;
  bOpen = true;
  bReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  bOpen = false;
  bReadOnly = false;
  strCurrent.clear();
}

bool TRegistry::KeyExists(const QString& key) const {
  Hive hive(hRoot);
  if (!hive.valid()) return false;
  const QString path = absolute(key);
  return path.isEmpty() || hive.keyExists(path) || isBuiltIn(hRoot, path);
}

bool TRegistry::ValueExists(const QString& name) const {
  if (!bOpen) return false;
  Hive hive(hRoot);
  return hive.data().ValueExists(strCurrent, encodeName(name));
}

QString TRegistry::ReadString(const QString& name) const {
  if (!bOpen) return {};
  Hive hive(hRoot);
  const QString stored = hive.data().ReadString(strCurrent, encodeName(name), QString());
  if (stored.startsWith(QLatin1String("sz:"))) return decodeText(stored.mid(3));
  // A number reads as empty text, not as its digits.
  if (stored.startsWith(QLatin1String("dword:"))) return {};
  return {};
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  if (!bOpen || bReadOnly) throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
  Hive hive(hRoot);
  hive.data().WriteString(strCurrent, encodeName(name), QStringLiteral("sz:") + encodeText(value));
  // The save must precede mirror, which reads the value back from the file. If mirror throws, the
  // value is already stored.
  hive.save();
  mirror(name);
}

int TRegistry::ReadInteger(const QString& name) const {
  Hive hive(hRoot);
  const QString stored = bOpen ? hive.data().ReadString(strCurrent, encodeName(name), QString()) : QString();
  bool ok = false;
  const int v = stored.startsWith(QLatin1String("dword:")) ? stored.mid(6).toInt(&ok) : 0;
  // Covers a closed key, a missing value, a text value and digits that do not fit an int, since ok
  // stays false in each case.
  if (!ok) throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
  return v;
}

void TRegistry::WriteInteger(const QString& name, int value) {
  if (!bOpen || bReadOnly) throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
  Hive hive(hRoot);
  hive.data().WriteString(strCurrent, encodeName(name), QStringLiteral("dword:%1").arg(value));
  hive.save();
}

bool TRegistry::DeleteValue(const QString& name) {
  if (!bOpen || bReadOnly) return false;
  Hive hive(hRoot);
  if (!hive.data().ValueExists(strCurrent, encodeName(name))) {
    // Even with no value stored, an autostart entry left under this name is removed.
    mirror(name);
    return false;
  }
  hive.data().DeleteKey(strCurrent, encodeName(name));
  hive.save();
  mirror(name);
  return true;
}

bool TRegistry::DeleteKey(const QString& key) {
  Hive hive(hRoot);
  if (!hive.valid()) return false;
  const QString path = absolute(key);
  // The root itself cannot be deleted, nor can a built-in key that has nothing stored.
  if (path.isEmpty() || !hive.keyExists(path)) return false;
  TStringList sections;
  // The loop walks a copy of the section names, so erasing sections does not shift it.
  hive.data().ReadSections(sections);
  const QString prefix = path + QLatin1Char('\\');
  for (int i = 0; i < sections.Count(); ++i)
    if (sections[i].compare(path, Qt::CaseInsensitive) == 0 || sections[i].startsWith(prefix, Qt::CaseInsensitive))
      hive.data().EraseSection(sections[i]);
  hive.save();
  return true;
}

void TRegistry::GetKeyNames(TStringList& names) const {
  names.Clear();
  if (!bOpen) return;
  Hive hive(hRoot);
  TStringList sections;
  hive.data().ReadSections(sections);
  const QString prefix = strCurrent.isEmpty() ? QString() : strCurrent + QLatin1Char('\\');
  QStringList seen;
  for (int i = 0; i < sections.Count(); ++i) {
    if (!sections[i].startsWith(prefix, Qt::CaseInsensitive) || sections[i].size() == prefix.size()) continue;
    // Only the first step below the open key counts: with "A" open, "A\B\C" and "A\B\D" both give
    // "B", listed once. The spelling met first is kept.
    const QString child = sections[i].mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
    if (!seen.contains(child, Qt::CaseInsensitive)) seen << child;
  }
  for (const QString& child : seen)
    names.Add(child);
}

bool TRegistry::HasSubKeys() const {
  TStringList names;
  GetKeyNames(names);
  return names.Count() > 0;
}

void TRegistry::GetValueNames(TStringList& names) const {
  names.Clear();
  if (!bOpen) return;
  Hive hive(hRoot);
  TStringList keys;
  hive.data().ReadSection(strCurrent, keys);
  for (int i = 0; i < keys.Count(); ++i)
    names.Add(keys[i] == QLatin1String("@") ? QString() : decodeText(keys[i]));
}

void TRegistry::mirror(const QString& name) {
  if (hRoot != HKEY_CURRENT_USER || strCurrent.compare(kRunKey, Qt::CaseInsensitive) != 0 || name.isEmpty()) return;
  const QString file = autostartFile(name);
  Hive hive(hRoot);
  const QString stored = hive.data().ReadString(strCurrent, encodeName(name), QString());
  // The stored value decides: text makes or replaces the entry, anything else removes it.
  if (!stored.startsWith(QLatin1String("sz:"))) {
    QFile::remove(file);
    return;
  }
  const QString command = decodeText(stored.mid(3));
  // Both texts go in with one arg call, so a "%2" inside the name is not replaced by the command.
  QString entry =
      QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
          .arg(name, desktopExec(command));
  QDir().mkpath(QFileInfo(file).path());
  if (!writeAtomically(file, entry.toUtf8()))
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}
