#include "base/uReaderStream.h"

#include <algorithm>
#include <climits>

TReaderStream::TReaderStream(TReadPngFunc read) : pfnRead(read) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

int32_t TReaderStream::Read(void* buffer, int32_t count) {
  if (!pfnRead || count <= 0) return 0;
  const int32_t n = pfnRead(buffer, count);
  // A host that answers more than it was asked for, or a negative count,
  // is taken as the end.
  if (n <= 0 || n > count) return 0;
  nPosition += n;
  return n;
}

int32_t TReaderStream::Write(const void*, int32_t) { return 0; }

int64_t TReaderStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target = nPosition + offset;
  if (origin != soCurrent) return nPosition;
  char scrap[1024];
  while (nPosition < target) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(sizeof scrap, target - nPosition));
    if (Read(scrap, want) == 0) break;
  }
  return nPosition;
}

qint64 TReaderStream::readData(char* data, qint64 maxSize) {
  const int32_t n = Read(data, static_cast<int32_t>(std::min<qint64>(maxSize, INT32_MAX)));
  // The end of a sequential device is -1 once nothing more can come.
  return n > 0 ? n : (maxSize > 0 ? -1 : 0);
}
