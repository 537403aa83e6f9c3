// The forward-only stream through which a host hands the core a picture by
// a reading function: reads go to the function, writes do nothing, and a
// seek can only skip forward from the current position (by reading).
#pragma once
#include <QIODevice>
#include <cstdint>

extern "C" {
// A host's PNG source: fills the buffer with up to `count` bytes and returns
// how many it wrote, 0 at the end.
typedef int32_t (*TReadPngFunc)(void* buffer, int32_t count);
}

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TReaderStream : public QIODevice {
public:
  // Position 0, open for reading, unbuffered (the function is read only as
  // the reader asks).
  explicit TReaderStream(TReadPngFunc read);

  // Reads through the function; the count it returned.
  int32_t Read(void* buffer, int32_t count);
  // Writes nothing.
  int32_t Write(const void* buffer, int32_t count);
  // Skips forward by `offset` when origin is soCurrent (reading and dropping
  // pieces of at most 1024 bytes until the target or the end); any other
  // origin moves nothing. The position afterwards.
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  int32_t Seek(int32_t offset, uint16_t origin) { return static_cast<int32_t>(Seek(int64_t(offset), TSeekOrigin(origin))); }
  // The size is what was read so far.
  int64_t Size() { return nPosition; }
  int64_t Position() const { return nPosition; }

  bool isSequential() const override { return true; }

protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return 0; }

private:
  TReadPngFunc pfnRead;
  int64_t nPosition = 0;
};
