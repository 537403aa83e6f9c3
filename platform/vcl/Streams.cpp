#include "platform/vcl/Streams.h"

#include "platform/vcl/SysUtils.h"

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
  if (f.write(data()) != data().size() || !f.flush())
    throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()));
}

void TMemoryStream::LoadFromStream(TStream& source) {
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
  if (!open(m)) {
    if (mode == fmCreate) throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, errorString()));
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, errorString()));
  }
}

void ReadBuffer(TStream& stream, void* buffer, qint64 size) {
  if (size <= 0) return;
  if (stream.read(static_cast<char*>(buffer), size) != size) throw Exception(QStringLiteral("Stream read error"));
}

void WriteBuffer(TStream& stream, const void* buffer, qint64 size) {
  if (size <= 0) return;
  if (stream.write(static_cast<const char*>(buffer), size) != size)
    throw Exception(QStringLiteral("Stream write error"));
}
