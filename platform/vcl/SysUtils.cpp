#include "platform/vcl/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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
QString replaceBidiControls(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    // Embeddings, overrides and their end (U+202A-U+202E), isolates and
    // their end (U+2066-U+2069): each can show the characters after it in
    // another order than they have, "\u202Egnp.exe" as "exe.png". The
    // marks (U+200E, U+200F, U+061C) are invisible and change the order in
    // which the neutral characters beside them show.
    if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C)
      c = QLatin1Char('_');
  }
  return out;
}

QString fitFileName(const QString& name, const QString& extension) {
  // The 250-character rule applies to the name alone (a long folder never
  // moves the file elsewhere); 255 bytes is the file systems' own limit.
  constexpr qsizetype kMaxChars = 250;
  constexpr qsizetype kMaxBytes = 255;
  QString cut = name.left(std::max<qsizetype>(0, kMaxChars - extension.size()));
  const qsizetype extensionBytes = extension.toUtf8().size();
  while (!cut.isEmpty() && cut.toUtf8().size() + extensionBytes > kMaxBytes)
    cut.chop(cut.size() >= 2 && cut.back().isLowSurrogate() ? 2 : 1);
  if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
  return cut + extension;
}

QString fitUniqueFileName(const QString& name, const QString& extension, QSet<QString>& given) {
  for (int k = 0;; ++k) {
    // The number goes before the extension and survives the cut.
    const QString suffix = k == 0 ? QString() : QStringLiteral("_%1").arg(k);
    const QString file = fitFileName(name, suffix + extension);
    if (!given.contains(file.toCaseFolded())) {
      given.insert(file.toCaseFolded());
      return file;
    }
  }
}

QString makePlainFileName(const QString& name) {
  QString out = replaceBidiControls(name);
  for (QChar& c : out)
    if (isSeparator(c) || c.unicode() == 0) c = QLatin1Char('_');
  // A dot name keeps its length: ".." is "__" (as saved files have always
  // been named).
  if (out == QLatin1String(".") || out == QLatin1String("..")) out.fill(QLatin1Char('_'));
  return out;
}
} // namespace ol::text
