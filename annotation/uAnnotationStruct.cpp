/*
 * Turns an annotation's settings into a little-endian byte record and back. toBytes puts the
 * fields out one after another through TRecordWriter and parse takes them in through
 * TRecordReader, so the sequence of calls in these two is the format: a change to one needs the
 * same change in the other. After a read that does not fit, the reader yields only zeros and empty
 * values, which lets parse test for failure at a few points instead of after each field. readFrom
 * replaces the record only with one that parse has accepted whole.
 */
#include "annotation/uAnnotationStruct.h"

#include "annotation/uAnnotationLimits.h"
#include "platform/win32/CodePage.h"

#include <optional>

namespace {

constexpr int32_t kStringCount = 3;
constexpr qsizetype kBasicBlockSize = 23;
// Colour 4, kind 1, padding 3, width 4 and point count 4 bytes. readDrawing checks the stroke
// count against it, so it must match what TRecordWriter::drawing puts before the points.
constexpr qsizetype kStrokeHeaderSize = 16;
constexpr qsizetype kPointSize = 4;

// ---------------------------------------------------------------- writing

class TRecordWriter {
public:
  void u8(uint8_t v) { out.append(char(v)); }
  void flag(bool b) { u8(b ? 1 : 0); }
  void i16(int16_t v) {
    const auto u = uint16_t(v);
    u8(uint8_t(u));
    u8(uint8_t(u >> 8));
  }
  // Shifting an unsigned copy gives the two's complement bytes of negative values too: -2 goes out
  // as FE FF FF FF.
  void i32(int32_t v) {
    const auto u = uint32_t(v);
    for (int shift = 0; shift < 32; shift += 8)
      u8(uint8_t(u >> shift));
  }
  void rect(const TRect& r) {
    i32(r.Left);
    i32(r.Top);
    i32(r.Right);
    i32(r.Bottom);
  }
  // UTF-16LE code units without a terminator, after their byte length.
  void string(const QString& s) {
    // The length counts bytes, not characters: "Hi" is stored as 4, then 48 00 69 00.
    i32(int32_t(s.size() * 2));
    for (QChar c : s)
      i16(int16_t(c.unicode()));
  }
  void basic(const __TBasicSettings& b) {
    flag(b.bVisible);
    flag(b.bActive);
    flag(b.bAutoPlace);
    i32(b.color);
    rect(b.rect);
  }
  void drawing(const TDrawing& d) {
    rect(d.rect);
    i32(int32_t(d.vInks.size()));
    for (const TInk& ink : d.vInks) {
      i32(ink.color);
      u8(ink.nKind);
      // Three zero bytes fill the stroke header up to 16; readDrawing skips them.
      u8(0);
      u8(0);
      u8(0);
      i32(ink.nWidth);
      i32(int32_t(ink.vPoints.size()));
      for (const TShortPoint& p : ink.vPoints) {
        i16(p.x);
        i16(p.y);
      }
    }
  }

  QByteArray out;
};

// ---------------------------------------------------------------- reading

// Reads fields from a byte range; every read checks what remains, and the
// first that does not fit fails the reader for good.
class TRecordReader {
public:
  // Keeps a pointer into the array without copying it, so the array must outlive the reader and
  // stay unchanged.
  explicit TRecordReader(const QByteArray& bytes)
      : p(reinterpret_cast<const uint8_t*>(bytes.constData())), left(bytes.size()) {}

  bool ok() const { return good; }
  qsizetype remaining() const { return left; }

  uint8_t u8() {
    if (!take(1)) return 0;
    return p[-1];
  }
  bool flag() { return u8() != 0; }
  int16_t i16() {
    if (!take(2)) return 0;
    return int16_t(uint16_t(p[-2] | (p[-1] << 8)));
  }
  int32_t i32() {
    if (!take(4)) return 0;
    return int32_t(uint32_t(p[-4]) | (uint32_t(p[-3]) << 8) | (uint32_t(p[-2]) << 16) | (uint32_t(p[-1]) << 24));
  }
  TRect rect() {
    TRect r;
    r.Left = i32();
    r.Top = i32();
    r.Right = i32();
    r.Bottom = i32();
    return r;
  }
  // A count of items of `itemSize` bytes each that must all fit in what remains.
  int32_t count(qsizetype itemSize) {
    const int32_t n = i32();
    // Dividing what is left, rather than multiplying the count, cannot overflow. The limit also
    // bounds what the caller allocates: with 40 bytes left and items of 16, a count of 2 passes
    // and 3 fails the reader.
    if (n < 0 || qsizetype(n) > left / itemSize) good = false;
    return good ? n : 0;
  }
  QByteArray bytes(int32_t n) {
    if (!take(n)) return {};
    return QByteArray(reinterpret_cast<const char*>(p - n), n);
  }
  void fail() { good = false; }

private:
  // Checks before it moves, so p never passes the end of the range. On success p already stands
  // behind the bytes taken, which is why the callers index backwards from it.
  bool take(qsizetype n) {
    if (!good || n < 0 || n > left) {
      good = false;
      return false;
    }
    p += n;
    left -= n;
    return true;
  }

  const uint8_t* p;
  qsizetype left;
  bool good = true;
};

// Version 3: UTF-16LE code units; an odd last byte is the low byte of one
// more unit. Version 2: 8-bit text of the system code page. Either ends at
// its first zero.
QString decodeString(const QByteArray& bytes, int32_t version) {
  if (version == 2) {
    const qsizetype end = bytes.indexOf('\0');
    return ol::text::decodeAnsi(end < 0 ? bytes : bytes.left(end));
  }
  QString s;
  s.reserve((bytes.size() + 1) / 2);
  for (qsizetype i = 0; i < bytes.size(); i += 2) {
    const auto lo = uint8_t(bytes[i]);
    // The bytes 41 00 42 give "AB": the lone 42 gets a high byte of 0.
    const uint8_t hi = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0;
    const auto unit = char16_t(lo | (hi << 8));
    if (unit == 0) break;
    s.append(QChar(unit));
  }
  return s;
}

__TBasicSettings readBasic(TRecordReader& r) {
  __TBasicSettings b;
  b.bVisible = r.flag();
  b.bActive = r.flag();
  b.bAutoPlace = r.flag();
  b.color = r.i32();
  b.rect = r.rect();
  return b;
}

// A rectangle beyond the bounds is refused, not moved: moved, it would no
// longer be the annotation that was saved.
bool rectAllowed(const TRect& r) { return boundAnnotationRect(r) == r; }

bool readDrawing(TRecordReader& r, TDrawing& d) {
  d.rect = r.rect();
  const int32_t strokes = r.count(kStrokeHeaderSize);
  d.vInks.reserve(size_t(strokes));
  for (int32_t i = 0; i < strokes && r.ok(); ++i) {
    TInk ink;
    ink.color = r.i32();
    ink.nKind = r.u8();
    r.bytes(3); // no meaning
    ink.nWidth = boundAnnotationPenWidth(r.i32());
    // The stroke count was checked against headers alone, so the points of an early stroke may use
    // up the bytes of later ones. This count then fails and gives 0, and the loop ends at its
    // r.ok() test.
    const int32_t points = r.count(kPointSize);
    ink.vPoints.resize(size_t(points));
    for (TShortPoint& p : ink.vPoints) {
      p.x = r.i16();
      p.y = r.i16();
    }
    d.vInks.push_back(std::move(ink));
  }
  return r.ok();
}

std::optional<TAnnotationStruct> parse(const QByteArray& bytes) {
  TRecordReader r(bytes);
  TAnnotationStruct record;
  record.nVersion = r.i32();
  if (!r.ok() || (record.nVersion != 2 && record.nVersion != 3)) return std::nullopt;
  if (r.i32() != kStringCount) return std::nullopt;
  QString strings[kStringCount];
  // A negative or too large length is turned down inside bytes(), which gives back nothing; the
  // test after the loop refuses the record.
  for (QString& s : strings)
    s = decodeString(r.bytes(r.i32()), record.nVersion);
  if (!r.ok()) return std::nullopt;

  TAnnotationSettings& s = record.settings;
  s.strName = strings[0];
  s.text.strFontName = strings[1];
  s.text.strText = strings[2];

  s.bVisible = r.flag();
  s.bSelected = r.flag();
  s.number = readBasic(r);
  s.nNumberPosition = r.u8();

  // Assigns only the common base part; the text's own fields, among them the strings set above,
  // are left alone.
  static_cast<__TBasicSettings&>(s.text) = readBasic(r);
  s.text.bFilled = r.flag();
  s.text.bBold = r.flag();
  s.text.bItalic = r.flag();
  s.text.bUnderlined = r.flag();
  s.text.nFontSize = boundAnnotationFontSize(r.i32());
  s.text.nAlignment = r.u8();
  s.text.nSnapping = r.u8();
  s.text.frameColor = r.i32();
  s.text.backColor = r.i32();

  static_cast<__TBasicSettings&>(s.line) = readBasic(r);
  s.line.nPenWidth = boundAnnotationPenWidth(r.i32());
  s.line.leftEnd = r.u8();
  s.line.rightEnd = r.u8();
  s.line.frameColor = r.i32();

  static_cast<__TBasicSettings&>(s.shape) = readBasic(r);
  s.shape.bFilled = r.flag();
  s.shape.nShapeType = r.u8();
  s.shape.nOpacity = r.i32();
  s.shape.frameColor = r.i32();
  if (!r.ok() || !readDrawing(r, s.shape.drawing)) return std::nullopt;

  // Checked last, once all five rectangles are read. Stroke points need no such test, since 16
  // bits keep them within -32768..32767.
  for (const TRect* rc : {&s.number.rect, &s.text.rect, &s.line.rect, &s.shape.rect, &s.shape.drawing.rect})
    if (!rectAllowed(*rc)) return std::nullopt;
  return record;
}

} // namespace

QByteArray TAnnotationStruct::toBytes() const {
  TRecordWriter w;
  const TAnnotationSettings& s = settings;
  // Writes kVersion and not nVersion, which stays 2 in a record read from version 2: string() puts
  // out UTF-16, and under version 2 that would be decoded as 8-bit text ending at its first zero
  // byte.
  w.i32(kVersion);
  w.i32(kStringCount);
  w.string(s.strName);
  w.string(s.text.strFontName);
  w.string(s.text.strText);

  w.flag(s.bVisible);
  w.flag(s.bSelected);
  w.basic(s.number);
  w.u8(s.nNumberPosition);

  w.basic(s.text);
  w.flag(s.text.bFilled);
  w.flag(s.text.bBold);
  w.flag(s.text.bItalic);
  w.flag(s.text.bUnderlined);
  w.i32(s.text.nFontSize);
  w.u8(s.text.nAlignment);
  w.u8(s.text.nSnapping);
  w.i32(s.text.frameColor);
  w.i32(s.text.backColor);

  w.basic(s.line);
  w.i32(s.line.nPenWidth);
  w.u8(s.line.leftEnd);
  w.u8(s.line.rightEnd);
  w.i32(s.line.frameColor);

  w.basic(s.shape);
  w.flag(s.shape.bFilled);
  w.u8(s.shape.nShapeType);
  w.i32(s.shape.nOpacity);
  // The frame colour goes before the drawing, unlike the field order of __TShapeSettings; parse
  // expects it so.
  w.i32(s.shape.frameColor);
  w.drawing(s.shape.drawing);
  return w.out;
}

void TAnnotationStruct::writeTo(TStream& stream) const {
  const QByteArray bytes = toBytes();
  WriteBuffer(stream, bytes.constData(), bytes.size());
}

bool TAnnotationStruct::readFrom(TStream& stream) { return readFrom(stream.readAll()); }

bool TAnnotationStruct::readFrom(const QByteArray& bytes) {
  std::optional<TAnnotationStruct> record = parse(bytes);
  if (!record) return false;
  *this = std::move(*record);
  return true;
}
