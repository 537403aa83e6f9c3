#include "annotation/uPageCost.h"

#include "annotation/uAnnotationStruct.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uShapeObject.h"
#include "platform/win32/Memory.h"

#include <QBuffer>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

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

// What the chunks of a PNG declare, in file order.
struct TDeclared {
  // The annotation records (nothing: one that cannot be read) ...
  std::vector<std::optional<__TShapeSettings>> vRecords;
  // ... and the embedded pictures, the first being the difference picture.
  std::vector<std::optional<QSize>> vPictures;
  bool bCreator = false, bVersion = false;
};

// A compressed text chunk as the reader keeps it (TChunkzTXt), looked at
// only for the two texts that mark the program's own files: a text longer
// than those is not inflated past that.
void surveyText(const QByteArray& data, TDeclared& declared) {
  const qsizetype end = data.indexOf('\0');
  const QByteArray keyword = data.left(std::max<qsizetype>(end, 0));
  const bool creator = keyword == kPNGCreatorKeyword, version = keyword == kPNGVersionKeyword;
  if (!creator && !version) return;
  TChunkzTXt text(nullptr);
  text.SetTextLimit(64);
  QBuffer source;
  source.setData(data);
  if (!source.open(QIODevice::ReadOnly) || !text.LoadFromStream(source, TChunkzTXt::Type, int(data.size()))) return;
  if (creator && text.Text() == QLatin1String(kPNGCreatorText)) declared.bCreator = true;
  if (version && text.Text() == QLatin1String(kPNGVersionText)) declared.bVersion = true;
}

// The chunks of the PNG the device holds from its position on, walked as the
// decoder walks them (PNG specification, 5.3: length, type, data, CRC),
// without decoding any picture; the picture's size goes into `cost`.
TDeclared walkChunks(QIODevice& device, TPageCost& cost) {
  TDeclared declared;
  char head[8];
  if (!readExactly(device, head, 8) || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0) return declared;
  while (readExactly(device, head, 8)) {
    const uint32_t length = be32(reinterpret_cast<const uchar*>(head));
    if (length > 0x7FFFFFFFu) break;
    const QByteArray type(head + 4, 4);
    qint64 skip = qint64(length) + 4;
    if (type == "IHDR" && length >= 8) {
      char size[8];
      if (!readExactly(device, size, 8)) break;
      const uint32_t w = be32(reinterpret_cast<const uchar*>(size)), h = be32(reinterpret_cast<const uchar*>(size) + 4);
      if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) break;
      cost.bKnown = true;
      cost.nWidth = int(w);
      cost.nHeight = int(h);
      skip -= 8;
    } else if (type == TChunkqKPn::Type) {
      QByteArray bytes(std::min<qint64>(length, 24), '\0');
      if (!readExactly(device, bytes.data(), bytes.size())) break;
      skip -= bytes.size();
      declared.vPictures.push_back(declaredPngSize(bytes.constData(), bytes.size()));
    } else if ((type == TChunkqKIn::Type || type == TChunkzTXt::Type) && length >= 1 && length <= kMaxSurveyedRecord) {
      QByteArray bytes(length, '\0');
      if (!readExactly(device, bytes.data(), length)) break;
      skip -= length;
      if (type == TChunkzTXt::Type) {
        surveyText(bytes, declared);
      } else if (bytes[0] == char(ckAnnotation)) {
        TAnnotationStruct record;
        if (record.readFrom(bytes.mid(1)))
          declared.vRecords.emplace_back(record.settings.shape);
        else
          declared.vRecords.emplace_back();
      }
    } else if (type == "IEND") {
      break;
    }
    // A chunk that runs past the end ends the survey (the decoder refuses it).
    if (device.pos() + skip > device.size() || !device.seek(device.pos() + skip)) break;
  }
  return declared;
}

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
  const TDeclared declared = walkChunks(device, cost);
  device.seek(start);
  // A picture no page can hold is refused for that alone.
  if (!cost.bKnown || !pagePictureFits(cost.nWidth, cost.nHeight)) return cost;
  cost.bNative = declared.bCreator && declared.bVersion;
  if (declared.vPictures.empty()) return cost;

  // The reader refuses a difference picture larger than the file's picture.
  // The plain picture is the difference's size (where it is known).
  QSize plain(cost.nWidth, cost.nHeight);
  if (const std::optional<QSize> difference = declared.vPictures.front();
      difference && difference->width() <= cost.nWidth && difference->height() <= cost.nHeight) {
    cost.nDifferencePixels = int64_t(difference->width()) * difference->height();
    plain = *difference;
  }
  // As the reader takes them (whether or not the file is marked as the
  // program's: counting more is safe).
  TAnnotationIntake intake({declared.vPictures.begin() + 1, declared.vPictures.end()});
  bool anyTaken = false;
  for (const std::optional<__TShapeSettings>& shape : declared.vRecords) {
    const TAnnotationIntake::TStep step = intake.next(shape ? &*shape : nullptr);
    if (step.fate == TAnnotationIntake::afOverCount) break;
    if (step.fate != TAnnotationIntake::afTaken) continue;
    anyTaken = true;
    cost.nPicturePixels += int64_t(step.pictureSize.width()) * step.pictureSize.height();
    if (step.drawingWork > 0) {
      const TRect cover = TShapeObject::drawingCover(shape->drawing, TShapeObject::drawingShownSize(*shape));
      cost.nDrawingPixels += int64_t(cover.Width()) * cover.Height();
    }
  }
  // Every annotation taken may grow the page as far as the reader lets it.
  if (anyTaken)
    cost.nContentPixels =
        TAnnotationReach::largestCanvasPixels(cost.nWidth, cost.nHeight, plain.width(), plain.height());
  return cost;
}

QString megabytesText(int64_t bytes) { return QString::number((bytes + (int64_t(1) << 20) - 1) >> 20); }

int64_t pageMemoryBudget() {
  MEMORYSTATUS memory;
  GlobalMemoryStatus(&memory);
  // Unknown memory bounds nothing here; the bitmaps' own checks still hold.
  uint64_t budget = std::numeric_limits<uint64_t>::max();
  if (memory.dwTotalPhys != 0) budget = std::min(memory.dwTotalPhys / 2, memory.dwAvailPhys);
  // A process held to less than the machine has (an address-space or data
  // limit, a cgroup's) cannot make what lies beyond its limit, however much
  // is free.
  if (const std::optional<uint64_t> left = ol::win32::processMemoryLeft()) budget = std::min(budget, *left);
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
    cause = (cost.nContentPixels > cost.pictureCanvasPixels()
                 ? QStringLiteral("its picture of %1 x %2 pixels and the room its annotations may take take %3 MB")
                 : QStringLiteral("its picture of %1 x %2 pixels takes %3 MB"))
                .arg(cost.nWidth)
                .arg(cost.nHeight)
                .arg(megabytesText(page));
  else if (pictures >= drawings)
    cause = QStringLiteral("its picture annotations take %1 MB").arg(megabytesText(pictures));
  else
    cause = QStringLiteral("its freehand drawings take %1 MB").arg(megabytesText(drawings));
  return QStringLiteral("%1 was not opened: its page would take %2 MB of memory (%3), more than this computer can "
                        "give one page now (%4 MB).")
      .arg(what, megabytesText(cost.bytes()), cause, megabytesText(pageMemoryBudget()));
}
