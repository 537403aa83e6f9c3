#include "platform/vcl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
qsizetype lastSeparator(const QString& path) {
  return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}
bool isSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }
} // namespace

QString ExtractFileName(const QString& path) { return path.mid(lastSeparator(path) + 1); }

QString ExtractFilePath(const QString& path) { return path.left(lastSeparator(path) + 1); }

QString ExtractFileDir(const QString& path) {
  const qsizetype i = lastSeparator(path);
  if (i < 0) return {};
  if (i == 0) return path.left(1); // the root keeps its separator
  return path.left(i);
}

QString ExtractFileExt(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < lastSeparator(path)) return {};
  return path.mid(dot);
}

QString ChangeFileExt(const QString& path, const QString& ext) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  if (dot < 0 || dot < lastSeparator(path)) return path + ext;
  return path.left(dot) + ext;
}

QString IncludeTrailingPathDelimiter(const QString& path) {
  if (!path.isEmpty() && isSeparator(path.back())) return path;
  return path + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
  QString p = path;
  while (p.size() > 1 && isSeparator(p.back()))
    p.chop(1);
  return p;
}

bool FileExists(const QString& path) {
  const QFileInfo fi(path);
  return fi.exists() && !fi.isDir();
}

bool DirectoryExists(const QString& path) { return QFileInfo(path).isDir(); }

bool ForceDirectories(const QString& path) {
  if (path.isEmpty()) return false;
  return QDir().mkpath(path);
}

bool DeleteFile(const QString& path) { return QFile::remove(path); }

QString IntToStr(long long value) { return QString::number(value); }

int StrToIntDef(const QString& text, int def) {
  bool ok = false;
  const QString t = text.trimmed();
  int v;
  if (t.startsWith(QLatin1Char('$')))
    v = t.mid(1).toInt(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = t.mid(2).toInt(&ok, 16);
  else
    v = t.toInt(&ok, 10);
  return ok ? v : def;
}

namespace ol::text {
QString makePlainFileName(const QString& name) {
  QString out = name;
  for (QChar& c : out)
    if (isSeparator(c) || c.unicode() == 0) c = QLatin1Char('_');
  // A dot name keeps its length: ".." is "__" (as saved files have always
  // been named).
  if (out == QLatin1String(".") || out == QLatin1String("..")) out.fill(QLatin1Char('_'));
  return out;
}
} // namespace ol::text
