// Compound files over libgsf: what we write is read back by our reader and
// by two outside readers (Python's olefile and libgsf's own "gsf" tool),
// enumeration, replacement of an existing file, and failures that leave an
// existing file alone.
#include "platform/storage/Storage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace ol::test;

namespace {

using Streams = std::vector<std::pair<QString, QByteArray>>;

// Writes the streams in order, in pieces of at most `piece` bytes.
HRESULT writeCompound(const QString& path, const Streams& streams, ULONG piece = 65535) {
  // The first failure is returned at once and skips the Commit. Each stream object is destroyed at
  // the end of its round, before the next stream is created.
  std::unique_ptr<IStorage> storage;
  HRESULT hr = StgCreateDocfile(path, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, storage);
  if (FAILED(hr)) return hr;
  for (const auto& [name, bytes] : streams) {
    std::unique_ptr<IStream> stream;
    hr = storage->CreateStream(name, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream);
    if (FAILED(hr)) return hr;
    // With the default piece, 150000 bytes go out as 65535, 65535 and 18930. An empty stream is
    // created but gets no Write at all.
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
      const ULONG n = static_cast<ULONG>(std::min<qsizetype>(piece, bytes.size() - at));
      ULONG written = 0;
      hr = stream->Write(bytes.constData() + at, n, &written);
      if (FAILED(hr)) return hr;
      // A Write that reports success but takes fewer bytes than given counts as a failure too.
      if (written != n) return E_FAIL;
    }
  }
  // The result of the Commit is the result of the whole save, so an error that shows up only here
  // still reaches the caller.
  return storage->Commit(STGC_DEFAULT);
}

std::map<QString, QByteArray> readCompound(const QString& path) {
  // A file that cannot be opened or enumerated gives an empty map, so callers check the number of
  // streams before they look any up.
  std::map<QString, QByteArray> result;
  std::unique_ptr<IStorage> storage;
  if (FAILED(StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage))) return result;
  std::unique_ptr<IEnumSTATSTG> elements;
  if (FAILED(storage->EnumElements(0, nullptr, 0, elements))) return result;
  STATSTG e;
  ULONG fetched = 0;
  while (elements->Next(1, &e, &fetched) == S_OK && fetched == 1) {
    std::unique_ptr<IStream> stream;
    // A stream that does not open is left out of the map, and the caller's count then comes out
    // too small.
    if (FAILED(storage->OpenStream(e.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream))) continue;
    QByteArray bytes;
    char buffer[4096];
    ULONG n = 0;
    // A successful Read of zero bytes marks the end of the stream.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &n)) && n > 0)
      bytes.append(buffer, n);
    // The size in the directory entry must agree with the bytes that were really read.
    EXPECT_EQ(static_cast<uint64_t>(bytes.size()), e.cbSize) << e.pwcsName.toStdString();
    result[e.pwcsName] = bytes;
  }
  return result;
}

// Repeatable noise from a xorshift generator: the same size and seed give the same bytes, so a
// test can call it again instead of keeping a copy. The state must not start at zero, because
// shifts and xors would keep it there; the small seeds used here stay well away from that.
QByteArray pattern(int size, int seed) {
  QByteArray b(size, Qt::Uninitialized);
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (int i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = static_cast<char>(x);
  }
  return b;
}

// A page-like mix: small streams (kept in the small-block area), large ones
// (crossing the 4096-byte threshold and the 65535-byte pieces) and a gap.
Streams projectLike() {
  // The compound file format keeps streams shorter than 4096 bytes in the small-block area, so 300
  // bytes go there, while 4096 is the first size that does not. Stream 0 needs three pieces, and
  // the name 1 is the gap.
  return {{QStringLiteral("0"), pattern(150000, 1)},
          {QStringLiteral("2"), pattern(300, 2)},
          {QStringLiteral("3"), pattern(4096, 3)},
          {QStringLiteral("Editor Names.dat"), QByteArray("a\r\nb\r\nc\r\n")}};
}

} // namespace

TEST(CompoundFile, WhatIsWrittenReadsBackWithEveryStreamIntact) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.qlp"));
  const Streams streams = projectLike();
  ASSERT_EQ(writeCompound(path, streams), S_OK);
  EXPECT_EQ(StgIsStorageFile(path), S_OK);
  const auto back = readCompound(path);
  // Equal counts, together with a lookup of each written name, rule out both lost and extra
  // streams.
  ASSERT_EQ(back.size(), streams.size());
  for (const auto& [name, bytes] : streams)
    EXPECT_EQ(back.at(name), bytes) << name.toStdString();
}

TEST(CompoundFile, OutsideReadersSeeExactlyTheStreamsWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.qlp"));
  const Streams streams = projectLike();
  ASSERT_EQ(writeCompound(path, streams), S_OK);

  // Python's olefile: names, types and contents (as hex digests of sizes and bytes).
  const QString script = QStringLiteral(
      "import olefile,sys,hashlib\n"
      "o=olefile.OleFileIO(sys.argv[1])\n"
      "for e in sorted(o.listdir(streams=True,storages=True)):\n"
      "  n='/'.join(e)\n"
      "  print(n, o.get_type(e), o.get_size(e), hashlib.sha1(o.openstream(e).read()).hexdigest())\n");
  const RunResult py = runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
  ASSERT_TRUE(py.finished) << py.err.constData();
  ASSERT_EQ(py.exitCode, 0) << py.err.constData();
  // One line per stream: name, type, size and SHA-1 in hex, where type 2 is a stream. The line for
  // stream 3 begins with 3 2 4096. The script lists storages as well, so an unwanted folder in the
  // file would show up as an extra line.
  QStringList expected;
  for (const auto& [name, bytes] : streams)
    expected << QStringLiteral("%1 2 %2 %3")
                    .arg(name)
                    .arg(bytes.size())
                    .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
  // Both lists are sorted here with the same comparison, so the order in which Python sorts the
  // names does not matter.
  expected.sort();
  QStringList lines = QString::fromUtf8(py.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  lines.sort();
  EXPECT_EQ(lines, expected);

  // libgsf's own tool lists the same names and cats the same bytes.
  const RunResult list = runProgram(QStringLiteral("gsf"), {QStringLiteral("list"), path});
  ASSERT_EQ(list.exitCode, 0) << list.err.constData();
  for (const auto& [name, bytes] : streams)
    EXPECT_TRUE(QString::fromUtf8(list.out).contains(name)) << list.out.constData();
  // The name contains a space and is passed as a single argument.
  const RunResult cat = runProgram(QStringLiteral("gsf"), {QStringLiteral("cat"), path, QStringLiteral("Editor Names.dat")});
  EXPECT_EQ(cat.out, QByteArray("a\r\nb\r\nc\r\n"));
}

TEST(CompoundFile, EnumerationReportsNamesTypesAndSizes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("twelve.qlp"));
  Streams streams;
  // Stream i has 100 + i bytes, so each size identifies its name, and sizes swapped between
  // entries would be noticed.
  for (int i = 0; i < 12; ++i)
    streams.push_back({QString::number(i), pattern(100 + i, i)});
  ASSERT_EQ(writeCompound(path, streams), S_OK);

  std::unique_ptr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage), S_OK);
  std::unique_ptr<IEnumSTATSTG> elements;
  ASSERT_EQ(storage->EnumElements(0, nullptr, 0, elements), S_OK);
  std::map<QString, uint64_t> seen;
  STATSTG e[5];
  ULONG fetched = 0;
  HRESULT hr = S_OK;
  // Twelve elements in batches of five arrive as 5, 5 and 2. The last batch is short, so Next
  // returns S_FALSE although it has filled two entries; the entries are therefore read before the
  // result ends the loop.
  do {
    hr = elements->Next(5, e, &fetched);
    for (ULONG i = 0; i < fetched; ++i) {
      EXPECT_EQ(e[i].type, STGTY_STREAM);
      seen[e[i].pwcsName] = e[i].cbSize;
    }
  } while (hr == S_OK);
  EXPECT_EQ(hr, S_FALSE);
  ASSERT_EQ(seen.size(), 12u);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(seen[QString::number(i)], 100u + i);
  // After Reset the enumeration starts again.
  elements->Reset();
  EXPECT_EQ(elements->Next(1, e, &fetched), S_OK);
  // A name that is not there.
  std::unique_ptr<IStream> stream;
  // The names run from 0 to 11, so 12 is the first one missing.
  EXPECT_EQ(storage->OpenStream(QStringLiteral("12"), nullptr, STGM_READ, 0, stream), STG_E_FILENOTFOUND);
  // The stream exists, but the storage was opened for reading only.
  EXPECT_EQ(storage->OpenStream(QStringLiteral("1"), nullptr, STGM_WRITE, 0, stream), STG_E_ACCESSDENIED);
}

TEST(CompoundFile, SavingOverALargerFileReplacesItWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.qlp"));
  Streams big;
  // Six streams of 200000 bytes make a file of over a million bytes, against ten bytes of content
  // in the second save.
  for (int i = 0; i < 6; ++i)
    big.push_back({QString::number(i), pattern(200000, i)});
  ASSERT_EQ(writeCompound(path, big), S_OK);
  const qint64 bigSize = QFileInfo(path).size();
  const Streams small{{QStringLiteral("0"), pattern(10, 9)}};
  ASSERT_EQ(writeCompound(path, small), S_OK);
  // Writing into the old file in place could leave its length unchanged; a smaller file shows that
  // the old one was replaced.
  EXPECT_LT(QFileInfo(path).size(), bigSize);
  const auto back = readCompound(path);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.at(QStringLiteral("0")), small[0].second);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.qlp")});
}

TEST(CompoundFile, AFullDiskFailsTheCommitAndLeavesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.qlp"));
  const Streams old{{QStringLiteral("0"), pattern(1000, 1)}};
  ASSERT_EQ(writeCompound(path, old), S_OK);
  const QByteArray before = readFile(path);
  HRESULT hr = S_OK;
  {
    // Stream 0 alone, with 150000 bytes, exceeds the 65536 allowed. The block confines the limit
    // to this save, so the checks below run outside it.
    FileSizeLimit full(64 * 1024);
    hr = writeCompound(path, projectLike());
  }
  // writeCompound returns whichever call fails first, so the code may come from a Write as well as
  // from the Commit.
  EXPECT_EQ(hr, STG_E_MEDIUMFULL);
  EXPECT_EQ(readFile(path), before);
  // The abandoned save must not leave a temporary file behind either.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.qlp")});
}

TEST(CompoundFile, CreationAndOpeningFailuresAreReported) {
  QTemporaryDir dir;
  std::unique_ptr<IStorage> storage;
  // A folder that does not exist, and a folder where the file should be.
  EXPECT_EQ(StgCreateDocfile(dir.filePath(QStringLiteral("none/p.qlp")), STGM_CREATE | STGM_WRITE, 0, storage),
            STG_E_FILENOTFOUND);
  EXPECT_FALSE(storage);
  // Without STGM_CREATE an existing file stays.
  const QString existing = dir.filePath(QStringLiteral("x"));
  ASSERT_TRUE(writeFile(existing, "plain"));
  // The refusal must be its own error code, distinct from that of a missing folder above.
  EXPECT_EQ(StgCreateDocfile(existing, STGM_WRITE, 0, storage), STG_E_FILEALREADYEXISTS);
  // A plain file is no compound file, nor is one with the signature but a bad header.
  EXPECT_EQ(StgIsStorageFile(existing), S_FALSE);
  const QString fake = dir.filePath(QStringLiteral("fake"));
  // The signature and 600 zero bytes make 608, more than the 512 bytes of a header, so the file
  // cannot be refused just for being too short.
  ASSERT_TRUE(writeFile(fake, QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0')));
  // S_FALSE is a success code, so SUCCEEDED would be true for a plain file too; callers have to
  // compare with S_OK. A missing file gives a real error instead.
  EXPECT_EQ(StgIsStorageFile(fake), S_FALSE);
  EXPECT_EQ(StgIsStorageFile(dir.filePath(QStringLiteral("missing"))), STG_E_FILENOTFOUND);
  EXPECT_EQ(StgOpenStorage(existing, nullptr, STGM_READ, nullptr, 0, storage), STG_E_INVALIDHEADER);
  EXPECT_EQ(StgOpenStorage(dir.filePath(QStringLiteral("missing")), nullptr, STGM_READ, nullptr, 0, storage),
            STG_E_FILENOTFOUND);

  // Names the format cannot hold, and a name given twice.
  ASSERT_EQ(StgCreateDocfile(dir.filePath(QStringLiteral("n.qlp")), STGM_CREATE | STGM_WRITE, 0, storage), S_OK);
  std::unique_ptr<IStream> stream;
  // The format has room for 32 UTF-16 units including the closing null, so 31 characters is the
  // longest name and 32 is one too many.
  EXPECT_EQ(storage->CreateStream(QString(32, QLatin1Char('a')), STGM_CREATE | STGM_WRITE, 0, 0, stream),
            STG_E_INVALIDNAME);
  // The slash is among the characters the format forbids in names.
  EXPECT_EQ(storage->CreateStream(QStringLiteral("a/b"), STGM_CREATE | STGM_WRITE, 0, 0, stream), STG_E_INVALIDNAME);
  ASSERT_EQ(storage->CreateStream(QStringLiteral("0"), STGM_CREATE | STGM_WRITE, 0, 0, stream), S_OK);
  std::unique_ptr<IStream> second;
  EXPECT_EQ(storage->CreateStream(QStringLiteral("0"), STGM_CREATE | STGM_WRITE, 0, 0, second),
            STG_E_FILEALREADYEXISTS);
  // A stream whose successor was created writes no more.
  ASSERT_EQ(storage->CreateStream(QStringLiteral("1"), STGM_CREATE | STGM_WRITE, 0, 0, second), S_OK);
  // The object for stream 0 is still held here, but creating stream 1 ended it, so streams must be
  // written one after another and not in turns.
  EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_REVERTED);
  EXPECT_EQ(second->Write("y", 1, nullptr), S_OK);
  EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  // The Commit ends the last stream as well: the same call that succeeded before it is now
  // refused.
  EXPECT_EQ(second->Write("y", 1, nullptr), STG_E_REVERTED);
}
