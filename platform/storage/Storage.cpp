/*
 * Presents compound files through COM-style storage and stream objects, with libgsf doing the work
 * behind the native calls. StgCreateDocfile returns a WrittenStorage and StgOpenStorage a
 * ReadStorage; the two directions never mix, so operations of the other direction answer
 * STG_E_ACCESSDENIED. Written bytes pass from a WrittenStream back through its storage, which
 * alone holds the native writer; a ReadStream owns its native stream itself. Writing runs in the
 * order create storage, create stream, write, next stream, commit.
 */
#include "platform/storage/Storage.h"

#include "platform/storage/CompoundFileNative.h"
#include "platform/vcl/Streams.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace native = ol::storage::native;

namespace {

// A native call that fails must set its failure, because None maps to S_OK and the caller would
// report success with an empty result. WriteFault leaves the switch for the final return, which
// also catches a value outside the listed ones.
HRESULT toHresult(native::Failure failure) {
  switch (failure) {
  case native::Failure::None:
    return S_OK;
  case native::Failure::NotFound:
    return STG_E_FILENOTFOUND;
  case native::Failure::AccessDenied:
    return STG_E_ACCESSDENIED;
  case native::Failure::MediumFull:
    return STG_E_MEDIUMFULL;
  case native::Failure::ReadFault:
    return STG_E_READFAULT;
  case native::Failure::InvalidFile:
    return STG_E_INVALIDHEADER;
  case native::Failure::InvalidName:
    return STG_E_INVALIDNAME;
  case native::Failure::WriteFault:
    break;
  }
  return STG_E_WRITEFAULT;
}

std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// ---------------------------------------------------------------- writing

class WrittenStorage;

// Holds no data and no native handle, only its owner and the serial it was created with. The
// storage must still exist whenever Write is called; the destructor touches nothing, so a stream
// may be destroyed after its storage.
class WrittenStream final : public IStream {
public:
  WrittenStream(WrittenStorage* owner, int serial) : owner(owner), serial(serial) {}
  HRESULT Read(void*, ULONG, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    return STG_E_ACCESSDENIED;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  uint64_t Size() const override { return size; }

private:
  WrittenStorage* owner;
  int serial;
  uint64_t size = 0;
};

class WrittenStorage final : public IStorage {
public:
  explicit WrittenStorage(native::Writer* writer) : writer(writer) {}
  // Does nothing after an earlier Commit or Revert, since both leave writer null. To abandon a
  // file, call Revert before the storage is destroyed.
  ~WrittenStorage() override { Commit(STGC_DEFAULT); }

  HRESULT CreateStream(const QString& name, DWORD mode, DWORD, DWORD, std::unique_ptr<IStream>& stream) override {
    stream.reset();
    if (!writer) return STG_E_REVERTED;
    // STGM_READ is zero and cannot be tested as a bit, so a read-only mode shows as the absence of
    // both write bits.
    if (!(mode & (STGM_WRITE | STGM_READWRITE))) return STG_E_INVALIDFUNCTION;
    // The format's limit is 31 UTF-16 units plus a terminating zero, and it reserves these four
    // characters.
    if (name.isEmpty() || name.size() > 31 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('!')))
      return STG_E_INVALIDNAME;
    // Names in a compound file differ by more than case: after "Data", a request for "DATA" is
    // refused.
    if (names.contains(name, Qt::CaseInsensitive)) return STG_E_FILEALREADYEXISTS;
    native::Failure failure = native::Failure::None;
    if (!native::beginStream(writer, name.toUtf8().toStdString(), failure)) return toHresult(failure);
    // Reached only when the native stream has begun, so a name that failed can be tried again.
    // Raising the serial is what cuts off the stream created before.
    names << name;
    stream = std::make_unique<WrittenStream>(this, ++currentSerial);
    return S_OK;
  }
  HRESULT OpenStream(const QString&, void*, DWORD, DWORD, std::unique_ptr<IStream>& stream) override {
    stream.reset();
    return STG_E_ACCESSDENIED;
  }
  HRESULT EnumElements(DWORD, void*, DWORD, std::unique_ptr<IEnumSTATSTG>& enumerator) override {
    enumerator.reset();
    return STG_E_ACCESSDENIED;
  }
  HRESULT Commit(DWORD) override {
    if (!writer) return committed;
    native::Failure failure = native::Failure::None;
    // finish() frees the writer even when it fails, so the member is cleared first. The outcome is
    // kept, and a second Commit returns it again instead of finishing twice.
    native::Writer* w = writer;
    writer = nullptr;
    committed = native::finish(w, failure) ? S_OK : toHresult(failure);
    return committed;
  }

  HRESULT Revert() override {
    if (!writer) return STG_E_REVERTED;
    // discard() frees the writer, and clearing the member in the same step keeps the destructor
    // from committing. A later Commit then reports STG_E_REVERTED.
    native::discard(std::exchange(writer, nullptr));
    committed = STG_E_REVERTED;
    return S_OK;
  }

  // Writes for the stream of that serial, which must be the open one.
  HRESULT write(int serial, const void* pv, ULONG cb) {
    // With two streams created, currentSerial is 2: a write from stream 1 is refused here, as its
    // bytes would otherwise land in stream 2.
    if (!writer || serial != currentSerial) return STG_E_REVERTED;
    native::Failure failure = native::Failure::None;
    return native::writeStream(writer, pv, cb, failure) ? S_OK : toHresult(failure);
  }

private:
  native::Writer* writer;
  QStringList names;
  int currentSerial = 0;
  HRESULT committed = S_OK;
};

HRESULT WrittenStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (pcbWritten) *pcbWritten = 0;
  const HRESULT hr = owner->write(serial, pv, cb);
  if (FAILED(hr)) return hr;
  // Counted only after the whole block was accepted, so a failed write leaves both the size and
  // the reported count unchanged.
  size += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

// ---------------------------------------------------------------- reading

class ReadStream final : public IStream {
public:
  explicit ReadStream(native::StreamReader* stream) : stream(stream) {}
  ~ReadStream() override { native::closeStream(stream); }
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    const int64_t n = native::readStream(stream, pv, cb);
    if (n < 0) return STG_E_READFAULT;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    return STG_E_ACCESSDENIED;
  }
  // A negative size from the native layer becomes 0; cast directly, it would turn into a huge
  // unsigned number.
  uint64_t Size() const override { return static_cast<uint64_t>(std::max<int64_t>(0, native::streamSize(stream))); }

private:
  native::StreamReader* stream;
};

class Enumerator final : public IEnumSTATSTG {
public:
  explicit Enumerator(std::vector<STATSTG> elements) : elements(std::move(elements)) {}
  // With three elements, Next(2) yields two and S_OK, the next Next(2) yields one and S_FALSE, and
  // a third yields none. rgelt must have room for celt elements.
  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override {
    ULONG fetched = 0;
    while (fetched < celt && next < elements.size())
      rgelt[fetched++] = elements[next++];
    if (pceltFetched) *pceltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next = 0;
    return S_OK;
  }

private:
  std::vector<STATSTG> elements;
  size_t next = 0;
};

class ReadStorage final : public IStorage {
public:
  explicit ReadStorage(native::Reader* reader) : reader(reader) {}
  ~ReadStorage() override { native::closeFile(reader); }

  HRESULT CreateStream(const QString&, DWORD, DWORD, DWORD, std::unique_ptr<IStream>& stream) override {
    stream.reset();
    return STG_E_ACCESSDENIED;
  }
  HRESULT OpenStream(const QString& name, void*, DWORD mode, DWORD, std::unique_ptr<IStream>& stream) override {
    stream.reset();
    if (mode & (STGM_WRITE | STGM_READWRITE)) return STG_E_ACCESSDENIED;
    native::Failure failure = native::Failure::None;
    native::StreamReader* s = native::openStream(reader, name.toUtf8().toStdString(), failure);
    if (!s) return toHresult(failure);
    stream = std::make_unique<ReadStream>(s);
    return S_OK;
  }
  // Takes a snapshot of the children, so the enumerator does not use the reader and can outlive
  // this storage.
  HRESULT EnumElements(DWORD, void*, DWORD, std::unique_ptr<IEnumSTATSTG>& enumerator) override {
    std::vector<STATSTG> elements;
    const int n = native::childCount(reader);
    for (int i = 0; i < n; ++i) {
      STATSTG e;
      e.pwcsName = QString::fromUtf8(native::childName(reader, i));
      e.type = native::childIsStorage(reader, i) ? STGTY_STORAGE : STGTY_STREAM;
      e.cbSize = static_cast<uint64_t>(std::max<int64_t>(0, native::childSize(reader, i)));
      elements.push_back(std::move(e));
    }
    enumerator = std::make_unique<Enumerator>(std::move(elements));
    return S_OK;
  }
  HRESULT Commit(DWORD) override { return S_OK; }

private:
  native::Reader* reader;
};

} // namespace

HRESULT StgIsStorageFile(const QString& path) {
  QFile file;
  if (!openRegularFile(file, path)) return STG_E_FILENOTFOUND;
  static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  const QByteArray head = file.read(8);
  file.close();
  // The length is tested first, so memcmp never runs past the end of a shorter file. The signature
  // alone is not enough: libgsf must also open the file below.
  if (head.size() != 8 || std::memcmp(head.constData(), kSignature, 8) != 0) return S_FALSE;
  native::Failure failure = native::Failure::None;
  native::Reader* reader = native::openFile(pathBytes(path), failure);
  if (!reader) return S_FALSE;
  native::closeFile(reader);
  return S_OK;
}

HRESULT StgCreateDocfile(const QString& path, DWORD mode, DWORD, std::unique_ptr<IStorage>& storage) {
  storage.reset();
  if (path.isEmpty()) return STG_E_INVALIDNAME;
  if (!(mode & (STGM_WRITE | STGM_READWRITE))) return STG_E_INVALIDFUNCTION;
  // Tested before the writer is created, so a refused call starts no temporary file.
  if (!(mode & STGM_CREATE) && QFileInfo::exists(path)) return STG_E_FILEALREADYEXISTS;
  native::Failure failure = native::Failure::None;
  native::Writer* writer = native::createFile(pathBytes(path), failure);
  if (!writer) return toHresult(failure);
  storage = std::make_unique<WrittenStorage>(writer);
  return S_OK;
}

HRESULT StgOpenStorage(const QString& path, IStorage*, DWORD mode, void*, DWORD, std::unique_ptr<IStorage>& storage) {
  storage.reset();
  if (mode & (STGM_WRITE | STGM_READWRITE)) return STG_E_INVALIDFUNCTION;
  native::Failure failure = native::Failure::None;
  native::Reader* reader = native::openFile(pathBytes(path), failure);
  if (!reader) return toHresult(failure);
  storage = std::make_unique<ReadStorage>(reader);
  return S_OK;
}
