// OLE structured storage (compound files) over libgsf, in the shapes the
// system calls: StgIsStorageFile, StgCreateDocfile, StgOpenStorage, and a
// root storage whose streams are created, opened, enumerated, read and
// written. Only streams of the root storage are handled (the project file
// holds nothing else); a sub-storage is enumerated but cannot be opened as
// a stream. Objects are owned through std::unique_ptr: resetting one is the
// Release of COM. Share modes mean nothing on Linux and are ignored.
//
// Writing goes to a temporary file beside the target, which replaces the
// target only when the storage is committed: a failed save never leaves a
// half-written file under the target's name.
#pragma once
#include "platform/win32/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <memory>

constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_CREATE = 0x00001000;

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;

constexpr DWORD STGC_DEFAULT = 0;

constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);

// One element of a storage, as an enumerator reports it.
struct STATSTG {
  QString pwcsName;
  DWORD type = 0;
  uint64_t cbSize = 0;
};

class IStream {
public:
  virtual ~IStream() = default;
  // Reads up to cb bytes; *pcbRead (when given) receives the count, 0 at the
  // end. S_OK, or STG_E_READFAULT / STG_E_ACCESSDENIED (a stream opened for writing).
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  // Writes all cb bytes or fails: STG_E_MEDIUMFULL, STG_E_WRITEFAULT,
  // STG_E_ACCESSDENIED (a stream opened for reading), STG_E_REVERTED (its
  // storage was committed or failed).
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
  // The stream's size so far.
  virtual uint64_t Size() const = 0;
};

class IEnumSTATSTG {
public:
  virtual ~IEnumSTATSTG() = default;
  // Up to celt elements; S_OK when all celt came, S_FALSE when fewer (none at the end).
  virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT Reset() = 0;
};

class IStorage {
public:
  virtual ~IStorage() = default;
  // A new stream of the root (STGM_CREATE | STGM_WRITE, as a new file holds
  // each name once); a storage written to holds one open stream at a time:
  // creating the next one completes the previous.
  virtual HRESULT CreateStream(const QString& name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               std::unique_ptr<IStream>& stream) = 0;
  virtual HRESULT OpenStream(const QString& name, void* reserved1, DWORD mode, DWORD reserved2,
                             std::unique_ptr<IStream>& stream) = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                               std::unique_ptr<IEnumSTATSTG>& enumerator) = 0;
  // A storage being written: completes the file and puts it under its name;
  // the result tells whether everything written reached the disk. Streams
  // still held can write no more. Destroying an uncommitted storage commits
  // it (as Release does), without a result to look at.
  virtual HRESULT Commit(DWORD flags) = 0;
  // Drops everything written since the storage was created: the target
  // stays as it was. A storage read from has nothing to drop.
  virtual HRESULT Revert() { return S_OK; }
};

// S_OK for a compound file (its signature and a header libgsf accepts),
// S_FALSE for any other file, STG_E_FILENOTFOUND when it cannot be read.
HRESULT StgIsStorageFile(const QString& path);
// A new compound file; mode must hold STGM_CREATE to replace an existing file
// (STG_E_FILEALREADYEXISTS otherwise).
HRESULT StgCreateDocfile(const QString& path, DWORD mode, DWORD reserved, std::unique_ptr<IStorage>& storage);
// An existing compound file for reading.
HRESULT StgOpenStorage(const QString& path, IStorage* priority, DWORD mode, void* snbExclude, DWORD reserved,
                       std::unique_ptr<IStorage>& storage);
