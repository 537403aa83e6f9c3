#include "annotation/uPageCost.h"

#include "annotation/uAnnotationStruct.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uShapeObject.h"
#include "platform/win32/Memory.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr uint8_t kBlendedPicture = 4;
constexpr uint8_t kFixedPicture = 5;
// The decoder refuses a file with a larger chunk.
constexpr uint32_t kMaxSurveyedRecord = 256u << 20;

uint32_t be32(const uchar* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

bool readExactly(QIODevice& device, char* to, qint64 n) {
  qint64 got = 0;
  while (got < n) {
    const qint64 r = device.read(to + got, n - got);
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

// The size an embedded PNG declares in its header (PNG specification,
// 11.2.2: IHDR comes first).
std::optional<QSize> declaredSize(const QByteArray& head) {
  static const uint8_t kHead[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (head.size() < 24 || std::memcmp(head.constData(), kHead, sizeof kHead) != 0) return std::nullopt;
  const auto* p = reinterpret_cast<const uchar*>(head.constData());
  const uint32_t w = be32(p + 16), h = be32(p + 20);
  if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
  return QSize(int(w), int(h));
}

QString megabytes(int64_t bytes) { return QString::number((bytes + (int64_t(1) << 20) - 1) >> 20); }

} // namespace

TPageCost costOfPicture(int width, int height) {
  TPageCost cost;
  cost.bKnown = true;
  cost.nWidth = std::max(width, 0);
  cost.nHeight = std::max(height, 0);
  return cost;
}

TPageCost surveyPngCost(QIODevice& device) {
  TPageCost cost;
  const qint64 start = device.pos();
  // What the chunks declare, in file order (as readAnnotationChunks pairs them).
  std::vector<__TShapeSettings> records;
  std::deque<QSize> pictures;
  std::optional<QSize> difference;
  char head[8];
  if (readExactly(device, head, 8) && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) {
    // PNG specification, 5.3: length, type, data, CRC.
    while (readExactly(device, head, 8)) {
      const uint32_t length = be32(reinterpret_cast<const uchar*>(head));
      if (length > 0x7FFFFFFFu) break;
      const QByteArray type(head + 4, 4);
      qint64 skip = qint64(length) + 4;
      if (type == "IHDR" && length >= 8) {
        char size[8];
        if (!readExactly(device, size, 8)) break;
        const uint32_t w = be32(reinterpret_cast<const uchar*>(size)),
                       h = be32(reinterpret_cast<const uchar*>(size) + 4);
        if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) break;
        cost.bKnown = true;
        cost.nWidth = int(w);
        cost.nHeight = int(h);
        skip -= 8;
      } else if (type == TChunkqKPn::Type) {
        QByteArray bytes(std::min<qint64>(length, 24), '\0');
        if (!readExactly(device, bytes.data(), bytes.size())) break;
        skip -= bytes.size();
        const std::optional<QSize> size = declaredSize(bytes);
        if (!difference)
          difference = size.value_or(QSize(0, 0));
        else if (size)
          pictures.push_back(*size);
      } else if (type == TChunkqKIn::Type && length >= 1 && length <= kMaxSurveyedRecord) {
        QByteArray bytes(length, '\0');
        if (!readExactly(device, bytes.data(), length)) break;
        skip -= length;
        TAnnotationStruct record;
        if (bytes[0] == char(ckAnnotation) && record.readFrom(bytes.mid(1))) records.push_back(record.settings.shape);
      } else if (type == "IEND") {
        break;
      }
      // A chunk that runs past the end ends the survey (the decoder refuses it).
      if (device.pos() + skip > device.size() || !device.seek(device.pos() + skip)) break;
    }
  }
  device.seek(start);
  if (!cost.bKnown) return cost;

  // The reader refuses a difference picture larger than the file's picture.
  if (difference && difference->width() <= cost.nWidth && difference->height() <= cost.nHeight)
    cost.nDifferencePixels = int64_t(difference->width()) * difference->height();
  // As the reader takes them: each picture annotation the next picture, as
  // many as a page holds.
  TPageBudget budget;
  for (const __TShapeSettings& shape : records) {
    if (budget.excess(0, 0, 0) == pbAnnotations) break;
    const qint64 work = TShapeObject::drawingWork(shape);
    QSize picture(0, 0);
    if ((shape.nShapeType == kBlendedPicture || shape.nShapeType == kFixedPicture) && !pictures.empty()) {
      picture = pictures.front();
      pictures.pop_front();
    }
    if (budget.excess(work, picture.width(), picture.height()) != pbNone) continue;
    budget.add(work, picture.width(), picture.height());
    cost.nPicturePixels += int64_t(picture.width()) * picture.height();
    if (work > 0) {
      const TRect cover = TShapeObject::drawingCover(shape.drawing, TShapeObject::drawingShownSize(shape));
      cost.nDrawingPixels += int64_t(cover.Width()) * cover.Height();
    }
  }
  return cost;
}

int64_t pageMemoryBudget() {
  MEMORYSTATUS memory;
  GlobalMemoryStatus(&memory);
  // Unknown memory bounds nothing here; the bitmaps' own checks still hold.
  if (memory.dwTotalPhys == 0) return std::numeric_limits<int64_t>::max();
  const uint64_t budget = std::min(memory.dwTotalPhys / 2, memory.dwAvailPhys);
  return int64_t(std::min<uint64_t>(budget, uint64_t(std::numeric_limits<int64_t>::max())));
}

TPageRefusal refusalOf(const TPageCost& cost) {
  // A picture of no pixels is refused, if at all, for that elsewhere.
  if (!cost.bKnown || cost.nWidth <= 0 || cost.nHeight <= 0) return prNone;
  if (!pagePictureFits(cost.nWidth, cost.nHeight)) return prPictureTooLarge;
  if (cost.bytes() > pageMemoryBudget()) return prTooMuchMemory;
  return prNone;
}

QString refusalText(const QString& what, const TPageCost& cost, TPageRefusal refusal) {
  if (refusal == prPictureTooLarge)
    return QStringLiteral("%1 was not opened: its picture of %2 x %3 pixels is larger than a page can hold (%4 pixels "
                          "at most, with %5 pixels of room to the right and below).")
        .arg(what, QString::number(cost.nWidth), QString::number(cost.nHeight), QString::number(kMaxBitmapPixels),
             QString::number(kCanvasMargin));
  // The part that takes the most names the cause.
  const int64_t page = 4 * (cost.pagePixels() + cost.nDifferencePixels), pictures = 8 * cost.nPicturePixels,
                drawings = 4 * cost.nDrawingPixels;
  QString cause;
  if (page >= pictures && page >= drawings)
    cause = QStringLiteral("its picture of %1 x %2 pixels takes %3 MB")
                .arg(cost.nWidth)
                .arg(cost.nHeight)
                .arg(megabytes(page));
  else if (pictures >= drawings)
    cause = QStringLiteral("its picture annotations take %1 MB").arg(megabytes(pictures));
  else
    cause = QStringLiteral("its freehand drawings take %1 MB").arg(megabytes(drawings));
  return QStringLiteral("%1 was not opened: its page would take %2 MB of memory (%3), more than this computer can "
                        "give one page now (%4 MB).")
      .arg(what, megabytes(cost.bytes()), cause, megabytes(pageMemoryBudget()));
}
