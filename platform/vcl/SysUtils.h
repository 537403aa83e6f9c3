// VCL's exception class and the file-name and number helpers the system uses.
// Paths use "/"; a file name is cut at "/" and at "\" (names written on
// Windows arrive with backslashes), never at ":".
#pragma once
#include <QByteArray>
#include <QSet>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(const QString& message) : Message(message), utf8(message.toUtf8()) {}
  const char* what() const noexcept override { return utf8.constData(); }
  QString Message;

private:
  QByteArray utf8;
};

QString ExtractFileName(const QString& path);
// Folder part including its trailing separator ("" when there is none).
QString ExtractFilePath(const QString& path);
// Folder part without the trailing separator.
QString ExtractFileDir(const QString& path);
// Extension including the dot ("" when there is none).
QString ExtractFileExt(const QString& path);
QString ChangeFileExt(const QString& path, const QString& ext);
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);

bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);
bool ForceDirectories(const QString& path);
bool DeleteFile(const QString& path);

QString IntToStr(long long value);
int StrToIntDef(const QString& text, int def);

namespace ol::text {
// A name that comes from outside (capture name, page name from a file, zip
// entry) made safe to use as one file name: separators and NULs become "_",
// and "." or ".." alone become "_" or "__", and the bidirectional controls
// become "_" as replaceBidiControls makes them. The local save and the
// upload name their files with it.
QString makePlainFileName(const QString& name);
// The text with each explicit bidirectional control (U+202A to U+202E,
// U+2066 to U+2069) and each bidirectional mark (U+200E, U+200F, U+061C)
// replaced by "_": shown, the characters stand in the order they are
// stored, and the "_" says something was there.
QString replaceBidiControls(const QString& text);
// name + extension, the name cut so that the whole has at most 250
// characters and at most 255 bytes of UTF-8 (the longest name a Linux file
// system takes), never inside a character or a surrogate pair.
QString fitFileName(const QString& name, const QString& extension);
// fitFileName made unique among the names `given` so far (compared without
// case, so no two meet on a case-blind disk): "A.png", then "A_1.png",
// "A_2.png", ...; the number is kept when the name is cut. The name
// returned joins `given`.
QString fitUniqueFileName(const QString& name, const QString& extension, QSet<QString>& given);
} // namespace ol::text
