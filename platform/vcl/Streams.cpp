/*
 * Carries bytes between memory, files and other Qt devices, turning a failed open or a short
 * transfer into an Exception. Loading or clearing a memory stream replaces its byte array and puts
 * the position back to 0, so the next read starts at the first byte. A file stream is opened in
 * its constructor, for fmOpenRead through openRegularFile, which checks the descriptor before
 * QFile takes it over.
 */
#include "platform/vcl/Streams.h"

#include "platform/vcl/SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TMemoryStream::TMemoryStream() { open(QIODevice::ReadWrite); }

void TMemoryStream::Clear() {
  buffer().clear();
  seek(0);
}

void TMemoryStream::LoadFromFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
  buffer() = f.readAll();
  seek(0);
}

void TMemoryStream::SaveToFile(const QString& fileName) const {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
  // QFile buffers what it writes, so a full disk may show only at the flush; the destructor could
  // not report it.
  if (f.write(data()) != data().size() || !f.flush())
    throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()));
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // Takes what lies after the source's current position, not its whole content.
  buffer() = source.readAll();
  seek(0);
}

void TMemoryStream::SaveToStream(TStream& target) const { WriteBuffer(target, data().constData(), data().size()); }

TFileStream::TFileStream(const QString& fileName, TFileMode mode) : QFile(fileName) {
  QIODevice::OpenMode m;
  switch (mode) {
  case fmOpenRead:
    m = QIODevice::ReadOnly;
    break;
  case fmOpenWrite:
    m = QIODevice::WriteOnly;
    break;
  case fmOpenReadWrite:
    m = QIODevice::ReadWrite;
    break;
  case fmCreate:
    m = QIODevice::ReadWrite | QIODevice::Truncate;
    break;
  }
  const bool opened = mode == fmOpenRead ? openRegularFile(*this, fileName) : open(m);
  if (!opened) {
    if (mode == fmCreate) throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, errorString()));
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, errorString()));
  }
}

bool openRegularFile(QFile& file, const QString& path, bool unbuffered) {
  // Opened without waiting, looked at through the descriptor (not the name,
  // which may be changed meanwhile), then read as usual.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Setting the flags to 0 clears O_NONBLOCK, which was there for the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return false;
  }
  const QIODevice::OpenMode mode = unbuffered ? QIODevice::ReadOnly | QIODevice::Unbuffered : QIODevice::ReadOnly;
  // From here on closing `file` closes the descriptor.
  if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  return true;
}

void ReadBuffer(TStream& stream, void* buffer, qint64 size) {
  if (size <= 0) return;
  // With 5 bytes left and 8 asked for, the 5 are stored and consumed before the throw.
  if (stream.read(static_cast<char*>(buffer), size) != size) throw Exception(QStringLiteral("Stream read error"));
}

void WriteBuffer(TStream& stream, const void* buffer, qint64 size) {
  if (size <= 0) return;
  if (stream.write(static_cast<const char*>(buffer), size) != size)
    throw Exception(QStringLiteral("Stream write error"));
}
