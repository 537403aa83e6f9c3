#include "base/uDefaultViewer.h"

#include "platform/shell/DesktopEntry.h"
#include "platform/shell/Process.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString kTypeId = QStringLiteral("Ordelune.1x");
const QString kDescription = QStringLiteral("Ordelune 1x file");
const QString kBackup = QStringLiteral("Ordlunex.bak");
const QString kFileExts = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts");

const QString kDesktopId = QStringLiteral("ordelune.desktop");
const QString kProjectMime = QStringLiteral("application/x-ordelune-project");
// Where the desktop defaults that an association replaced are kept, one key
// per MIME type with the value kBackup.
const QString kDesktopBackups = QStringLiteral("\\Software\\Ordelune\\Default Applications\\");
const QByteArray kDefaultsGroup = QByteArrayLiteral("[Default Applications]");

struct TExtensionType {
  const char* extension;
  const char* mimeType;
};
const TExtensionType kExtensionTypes[] = {{".png", "image/png"},
                                          {".gif", "image/gif"},
                                          {".jpg", "image/jpeg"},
                                          {".bmp", "image/bmp"},
                                          {".qlp", "application/x-ordelune-project"}};

// Points the value at the file type, keeping what it held before.
void takeOver(HKEY root, const QString& key, const QString& valueName) {
  TRegistry registry;
  registry.SetRootKey(root);
  if (!registry.OpenKey(key, true)) return;
  const QString previous = registry.ReadString(valueName);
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
  if (registry.ReadString(valueName) == kTypeId) {
    registry.WriteString(valueName, registry.ReadString(kBackup));
    registry.DeleteValue(kBackup);
  }
  registry.CloseKey();
}

// ---------------------------------------------------------------- desktop files

QString dataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString mimeappsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file when its bytes differ and tells whether it did. A file
// that is a link (a managed dotfile) is written through, not replaced. A
// failed write fails as a registry write does, so it reaches the same
// handlers.
bool writeIfChanged(const QString& path, const QByteArray& bytes) {
  if (QFileInfo::exists(path) && readBytes(path) == bytes) return false;
  const QFileInfo info(path);
  const QString target = info.isSymLink() ? info.symLinkTarget() : path;
  QDir().mkpath(QFileInfo(target).path());
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw ERegistryException(QStringLiteral("Failed to write '%1'").arg(path));
  return true;
}

QByteArray desktopEntryText() {
  QStringList types;
  for (const TExtensionType& t : kExtensionTypes)
    types << QString::fromLatin1(t.mimeType);
  // %f: the desktop passes one local file, as the registry's "%1" does.
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Ordelune\n"
                        "Comment=Capture, annotate and publish screenshots\n"
                        "Exec=%1 %f\n"
                        "Terminal=false\n"
                        "NoDisplay=true\n"
                        "MimeType=%2;\n"
                        "Categories=Graphics;\n")
      .arg(ol::shell::desktopExecArgument(ol::shell::executablePath()), types.join(QLatin1Char(';')))
      .toUtf8();
}

// Project files are compound files; declaring the type a kind of those lets
// the name pattern win over the content sniffing.
QByteArray mimePackageText() {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                        "  <mime-type type=\"%1\">\n"
                        "    <comment>Ordelune Project file</comment>\n"
                        "    <sub-class-of type=\"application/x-ole-storage\"/>\n"
                        "    <glob pattern=\"*.qlp\"/>\n"
                        "  </mime-type>\n"
                        "</mime-info>\n")
      .arg(kProjectMime)
      .toUtf8();
}

void installDesktopFiles() {
  writeIfChanged(dataHome() + QStringLiteral("/applications/") + kDesktopId, desktopEntryText());
  const QString mimeFolder = dataHome() + QStringLiteral("/mime");
  if (!writeIfChanged(mimeFolder + QStringLiteral("/packages/ordelune.xml"), mimePackageText())) return;
  // The desktop reads the compiled database, not the packages. Where the
  // tool is missing, the type waits for the next run of it.
  const QString tool = ol::shell::findProgram(QStringLiteral("update-mime-database"));
  if (tool.isEmpty()) return;
  ol::shell::ProcessRequest request;
  request.program = tool;
  request.arguments = {mimeFolder};
  request.hidden = true;
  ol::shell::startProcess(request);
}

// ---------------------------------------------------------------- mimeapps.list

// The defaults group of a mimeapps.list split into lines, and the line of
// one MIME type in it (-1 where absent). Only that line is ever touched, so
// every other line stays as the user or the desktop wrote it.
struct TDefaultLine {
  qsizetype group = -1;
  qsizetype end = -1;
  qsizetype line = -1;
};

TDefaultLine findDefault(const QByteArrayList& lines, const QByteArray& mimeType) {
  TDefaultLine at;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray text = lines[i].trimmed();
    if (text.startsWith('[')) {
      if (at.group >= 0) {
        at.end = i;
        return at;
      }
      if (text == kDefaultsGroup) at.group = i;
      continue;
    }
    if (at.group < 0 || at.line >= 0 || text.startsWith('#')) continue;
    const qsizetype eq = text.indexOf('=');
    if (eq > 0 && text.left(eq).trimmed() == mimeType) at.line = i;
  }
  if (at.group >= 0) at.end = lines.size();
  return at;
}

// The text after "=", untrimmed, so that giving it back restores the line.
QByteArray rawValue(const QByteArray& line) { return line.mid(line.indexOf('=') + 1); }

QByteArray firstId(const QByteArray& value) {
  const qsizetype semicolon = value.indexOf(';');
  return (semicolon < 0 ? value : value.left(semicolon)).trimmed();
}

// Sets the MIME type's default to the raw value; a blank value removes the
// line.
void setDefault(QByteArrayList& lines, const QByteArray& mimeType, const QByteArray& value) {
  const TDefaultLine at = findDefault(lines, mimeType);
  const bool remove = value.trimmed().isEmpty();
  if (at.line >= 0) {
    if (remove)
      lines.removeAt(at.line);
    else
      lines[at.line] = lines[at.line].left(lines[at.line].indexOf('=') + 1) + value;
    return;
  }
  if (remove) return;
  const QByteArray line = mimeType + '=' + value;
  if (at.group >= 0) {
    qsizetype pos = at.end;
    while (pos > at.group + 1 && lines[pos - 1].trimmed().isEmpty())
      --pos;
    lines.insert(pos, line);
    return;
  }
  // A new group at the end, after a blank line; the last entry of the split
  // is what follows the final line break.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (!lines.isEmpty()) lines << QByteArray();
  lines << kDefaultsGroup << line << QByteArray();
}

QString desktopBackupKey(const QString& mimeType) { return kDesktopBackups + mimeType; }

void takeOverDefault(const QString& mimeType) {
  const QString path = mimeappsPath();
  QByteArrayList lines = readBytes(path).split('\n');
  const QByteArray type = mimeType.toUtf8();
  const TDefaultLine at = findDefault(lines, type);
  const QByteArray previous = at.line >= 0 ? rawValue(lines[at.line]) : QByteArray();
  if (firstId(previous) == kDesktopId.toUtf8()) return;
  // The backup first: a failed list write then leaves it the same for the
  // next try.
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(desktopBackupKey(mimeType), true)) return;
  registry.WriteString(kBackup, QString::fromUtf8(previous));
  setDefault(lines, type, kDesktopId.toUtf8() + ';');
  writeIfChanged(path, lines.join('\n'));
}

void giveBackDefault(const QString& mimeType) {
  const QString path = mimeappsPath();
  QByteArrayList lines = readBytes(path).split('\n');
  const QByteArray type = mimeType.toUtf8();
  const TDefaultLine at = findDefault(lines, type);
  if (at.line < 0 || firstId(rawValue(lines[at.line])) != kDesktopId.toUtf8()) return;
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(desktopBackupKey(mimeType), true)) return;
  setDefault(lines, type, registry.ReadString(kBackup).toUtf8());
  writeIfChanged(path, lines.join('\n'));
  registry.DeleteValue(kBackup);
}

} // namespace

QString viewerTypeId() { return kTypeId; }
QString desktopEntryId() { return kDesktopId; }
QString projectMimeType() { return kProjectMime; }

QString mimeTypeOfExtension(const QString& extension) {
  for (const TExtensionType& t : kExtensionTypes)
    if (extension.compare(QLatin1String(t.extension), Qt::CaseInsensitive) == 0) return QString::fromLatin1(t.mimeType);
  return {};
}

void writeRegistryStringIfChanged(HKEY root, const QString& key, const QString& value, const QString& valueName) {
  TRegistry registry;
  registry.SetRootKey(root);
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
  installDesktopFiles();
}

void associateExtension(const QString& extension) {
  takeOver(HKEY_CLASSES_ROOT, QLatin1Char('\\') + extension, QString());
  takeOver(HKEY_CURRENT_USER, kFileExts + QLatin1Char('\\') + extension, QStringLiteral("Progid"));
  const QString mimeType = mimeTypeOfExtension(extension);
  if (!mimeType.isEmpty()) takeOverDefault(mimeType);
}

void restoreExtension(const QString& extension) {
  giveBack(HKEY_CLASSES_ROOT, QLatin1Char('\\') + extension, QString());
  giveBack(HKEY_CURRENT_USER, kFileExts + QLatin1Char('\\') + extension, QStringLiteral("Progid"));
  const QString mimeType = mimeTypeOfExtension(extension);
  if (!mimeType.isEmpty()) giveBackDefault(mimeType);
}
