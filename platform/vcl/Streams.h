// VCL streams over Qt's devices. A TStream is any QIODevice; the memory and
// file streams own their storage and throw Exception where VCL raises.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

using TStream = QIODevice;

// A growable in-memory stream, open for reading and writing from creation.
class TMemoryStream : public QBuffer {
public:
  TMemoryStream();
  const char* Memory() const { return data().constData(); }
  qint64 Size() const { return data().size(); }
  qint64 Position() const { return pos(); }
  void SetPosition(qint64 p) { seek(p); }
  void Clear();
  // Throw Exception when the file cannot be read or written.
  void LoadFromFile(const QString& fileName);
  void SaveToFile(const QString& fileName) const;
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& target) const;
};

enum TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

// A file opened at construction; throws Exception when it cannot be opened.
// fmOpenRead opens only a regular file (openRegularFile).
class TFileStream : public QFile {
public:
  TFileStream(const QString& fileName, TFileMode mode);
};

// Opens `path` for reading into `file`, never waiting: what is not a regular
// file (a named pipe, whose open waits for a writer; a device; a folder) is
// refused, also when the name changed to one after it was looked at. False
// with `file` closed when refused or not openable. `unbuffered`: every read
// goes to the file as asked, for a reader that skips most of it.
bool openRegularFile(QFile& file, const QString& path, bool unbuffered = false);

// Reads exactly `size` bytes or throws Exception ("Stream read error").
void ReadBuffer(TStream& stream, void* buffer, qint64 size);
// Writes all bytes or throws Exception ("Stream write error").
void WriteBuffer(TStream& stream, const void* buffer, qint64 size);
