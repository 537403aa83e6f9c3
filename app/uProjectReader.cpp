/*
 * Opens a compound file, sorts its root streams into page and name lists, and reads single streams
 * on request. A successful open() comes first: it fills the lists whose entries callers hand back
 * to readPage() or readNames(), and keeps the storage that both read through. Both go through
 * readStream(), which enforces a size limit; names are then decoded into lines.
 */
#include "app/uProjectReader.h"

#include "editor/uNameInput.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/CodePage.h"

#include <QFile>
#include <algorithm>

namespace {

const QString kNamesStream = QStringLiteral("Editor Names.dat");
// No page's PNG comes near this.
constexpr uint64_t kMaxPageStream = uint64_t(512) << 20;
constexpr uint64_t kMaxNamesStream = uint64_t(16) << 20;
constexpr ULONG kPiece = 65535;

// Compares by value first, so "2" precedes "10", which plain text order would reverse. Equal
// values fall through to length, so "7" precedes "07". A number too large for 64 bits fails to
// convert and sorts among the non-numeric names.
bool pageStreamBefore(const STATSTG& a, const STATSTG& b) {
  bool na = false, nb = false;
  const qulonglong va = a.pwcsName.toULongLong(&na);
  const qulonglong vb = b.pwcsName.toULongLong(&nb);
  if (na != nb) return na;
  if (na && va != vb) return va < vb;
  if (a.pwcsName.size() != b.pwcsName.size()) return a.pwcsName.size() < b.pwcsName.size();
  return a.pwcsName < b.pwcsName;
}

} // namespace

QStringList projectNamesFromText(const QByteArray& bytes) {
  QString text;
  if (bytes.startsWith("\xEF\xBB\xBF"))
    text = QString::fromUtf8(bytes.mid(3));
  else if (bytes.startsWith("\xFF\xFE"))
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  else
    text = ol::text::decodeAnsi(bytes);
  // CR LF must go first; otherwise the next replacement would turn each pair into two line ends
  // and add an empty name.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // Drops one empty entry only: "A\n\n" gives "A" and "", while empty input gives an empty list.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

bool TProjectReader::hasCompoundSignature(const QString& path) {
  // [MS-CFB] 2.2: the header's first eight bytes.
  static const QByteArray kSignature = QByteArray::fromHex("D0CF11E0A1B11AE1");
  QFile file;
  // A file shorter than the signature yields fewer bytes and compares unequal.
  return openRegularFile(file, path) && file.read(kSignature.size()) == kSignature;
}

TProjectReader::TOpenResult TProjectReader::open(const QString& path) {
  // Clears the previous file's count and lists, which the loop below only adds to.
  close();
  if (FAILED(StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, pStorage))) {
    pStorage.reset();
    return orCannotOpen;
  }
  std::unique_ptr<IEnumSTATSTG> enumerator;
  if (FAILED(pStorage->EnumElements(0, nullptr, 0, enumerator))) return orCannotEnumerate;
  STATSTG element;
  ULONG fetched = 0;
  while (enumerator->Next(1, &element, &fetched) == S_OK && fetched == 1) {
    ++nElements;
    if (element.type != STGTY_STREAM) continue;
    (element.pwcsName == kNamesStream ? vNameStreams : vPageStreams).push_back(element);
  }
  std::stable_sort(vPageStreams.begin(), vPageStreams.end(), pageStreamBefore);
  return orOpened;
}

bool TProjectReader::readPage(const STATSTG& stream, QByteArray& bytes) {
  return readStream(stream, kMaxPageStream, bytes);
}

bool TProjectReader::readNames(const STATSTG& stream, QStringList& names) {
  // Room for the longest name a page keeps on every page, in UTF-8 (at most
  // three bytes a UTF-16 unit) with its line end: every list the program
  // writes is read whole.
  const uint64_t perPage = uint64_t(kMaxCaptureNameChars) * 3 + 2;
  // The limit grows with the page count, so it depends on the lists open() filled.
  const uint64_t limit = std::max<uint64_t>(kMaxNamesStream, (uint64_t(vPageStreams.size()) + 1) * perPage);
  QByteArray bytes;
  if (!readStream(stream, limit, bytes)) return false;
  names = projectNamesFromText(bytes);
  return true;
}

void TProjectReader::close() {
  pStorage.reset();
  nElements = 0;
  vPageStreams.clear();
  vNameStreams.clear();
}

bool TProjectReader::readStream(const STATSTG& element, uint64_t limit, QByteArray& bytes) {
  // Checked before the declared size is used to reserve memory.
  if (!pStorage || element.cbSize > limit) return false;
  std::unique_ptr<IStream> stream;
  if (FAILED(pStorage->OpenStream(element.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream)))
    return false;
  bytes.clear();
  bytes.reserve(static_cast<qsizetype>(element.cbSize));
  char piece[kPiece];
  for (;;) {
    ULONG n = 0;
    if (FAILED(stream->Read(piece, kPiece, &n))) return false;
    if (n == 0) break;
    // Bounds the bytes actually delivered, independently of the declared size. A failure from here
    // on can leave part of the stream in `bytes`.
    if (static_cast<uint64_t>(bytes.size()) + n > limit) return false;
    bytes.append(piece, n);
  }
  return true;
}
