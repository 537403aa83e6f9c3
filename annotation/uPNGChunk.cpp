/*
 * Stores a page's annotations in chunks of a PNG and reads them back. addChunks writes text marks,
 * the picture rectangle, one settings record per annotation, the difference picture, the pictures
 * of picture annotations and, if needed, the drawing order. Nothing in a record names its picture:
 * the link is order alone, the first TChunkqKPn being the difference picture and the later ones
 * going to the picture annotations in turn. readAnnotationChunks depends on that sequence and lets
 * TAnnotationIntake decide, before a picture is decoded, which annotations fit the page's budget.
 * TAnnotationChunk and TCropInfoChunk turn the payload of a TChunkqKIn into values and back.
 */
#include "annotation/uPNGChunk.h"

#include "annotation/uAnnotationLimits.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "base/uAssert.h"
#include "platform/vcl/CodecSupport.h"
#include "platform/vcl/PngDeflate.h"

#include <QBuffer>
#include <QImage>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace {

constexpr const char* kUnit = "uPNGChunk";

// The crop record: four int32 little-endian; fields the bytes are too short
// for stay 0.
TRect readCropRect(const QByteArray& bytes) {
  int32_t v[4] = {0, 0, 0, 0};
  // Takes whole fields only: 10 bytes give left and top, and the two spare bytes are ignored.
  for (int i = 0; i < 4 && (i + 1) * 4 <= bytes.size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + i * 4;
    v[i] = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
  }
  return TRect(v[0], v[1], v[2], v[3]);
}

void appendInt32(QByteArray& out, uint32_t v) {
  // Least significant byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8)
    out.append(char(uint8_t(v >> shift)));
}

uint32_t int32At(const QByteArray& bytes, qsizetype at) {
  // No range check here: the caller has to make sure that four bytes are left from `at` on.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData()) + at;
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The drawing order as record positions, back to front; empty when it holds
// the records in their own order (or is no reordering of them).
QByteArray drawingOrderBytes(std::span<TQKShape* const> vShapes, std::span<TQKShape* const> vDrawingOrder) {
  if (vDrawingOrder.size() != vShapes.size()) return {};
  std::unordered_map<const TQKShape*, uint32_t> position;
  for (size_t i = 0; i < vShapes.size(); ++i)
    position.emplace(vShapes[i], uint32_t(i));
  // A shape listed twice takes a single entry in the map, so its position would be ambiguous; no
  // order is written then.
  if (position.size() != vShapes.size()) return {};
  QByteArray out;
  bool reordered = false;
  std::vector<bool> placed(vShapes.size(), false);
  for (size_t place = 0; place < vDrawingOrder.size(); ++place) {
    const auto it = position.find(vDrawingOrder[place]);
    // The sizes are equal, so with no stranger and no repeat the order must name every record
    // once.
    if (it == position.end() || placed[it->second]) return {};
    placed[it->second] = true;
    // For records A, B, C drawn as C, A, B the bytes hold 2, 0, 1. An order of 0, 1, 2 says
    // nothing new and is dropped at the end.
    reordered = reordered || it->second != place;
    appendInt32(out, it->second);
  }
  return reordered ? out : QByteArray();
}

// The drawing order a chunk keeps, if it names each of `records` records
// exactly once.
std::optional<std::vector<size_t>> drawingOrderOf(const QByteArray& bytes, size_t records) {
  // The exact length matters: together with the test for repeats it proves that no record is
  // missing.
  if (bytes.size() % 4 != 0 || size_t(bytes.size() / 4) != records) return std::nullopt;
  std::vector<size_t> order;
  order.reserve(records);
  std::vector<bool> seen(records, false);
  for (qsizetype at = 0; at < bytes.size(); at += 4) {
    const uint32_t record = int32At(bytes, at);
    // The range is tested first because the value comes from the file and is used as an index into
    // `seen`.
    if (record >= records || seen[record]) return std::nullopt;
    seen[record] = true;
    order.push_back(record);
  }
  return order;
}

QByteArray cropBytes(const TRect& r) {
  QByteArray out;
  // Sixteen bytes in the layout that readCropRect expects.
  for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom})
    for (int shift = 0; shift < 32; shift += 8)
      out.append(char(uint8_t(uint32_t(v) >> shift)));
  return out;
}

void replacePayload(TMemoryStream& payload, QByteArray bytes) {
  payload.buffer() = std::move(bytes);
  // The buffer was swapped behind the stream's back, so the old position may lie beyond the new
  // end.
  payload.seek(0);
}

// An empty payload counts as written without touching the stream.
bool writeAll(TStream& stream, const char* data, qint64 size) { return size == 0 || stream.write(data, size) == size; }

// 32-bit scanline value (0x00RRGGBB) of a colour.
uint32_t scanlineColor(TColor c) {
  if (c == clNone) return 0;
  // A TColor keeps red in its lowest byte, a scanline value has it above green and blue: clRed,
  // 0x0000FF, becomes 0xFF0000.
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// A picture annotation's picture as it goes into the file: a transparent
// one with its transparent pixels (value 0) in its transparent colour with
// alpha 0 and all others opaque. Works on a copy: saving never changes the
// picture in memory.
void storePicture(TChunkqKPn& chunk, const TBitmap& picture) {
  if (!picture.Transparent()) {
    chunk.storeBitmap(&picture);
    return;
  }
  const QImage pixels = picture.ToImage();
  // Other formats cannot be read as 32-bit pixels in place, so they take the way through a full
  // copy.
  if (pixels.format() != QImage::Format_RGB32 && pixels.format() != QImage::Format_ARGB32) {
    TBitmap copy;
    copy.Assign(&picture);
    applyTransparentColor(&copy, 0, scanlineColor(picture.TransparentColor()));
    chunk.storeBitmap(&copy);
    return;
  }
  // Row by row as the encoder asks for them, each pixel as
  // applyTransparentColor would make it: a page-sized picture is not copied
  // whole first.
  const bool opaque = pixels.format() != QImage::Format_ARGB32;
  const uint32_t replacement = scanlineColor(picture.TransparentColor());
  // The row function refers to the local `pixels`. That holds because storeRows encodes the whole
  // picture before it returns; storeRowsOnSave would not do here.
  chunk.storeRows(
      ol::png::RowSource{pixels.width(), pixels.height(), true, [&pixels, opaque, replacement](int y, uchar* scratch) {
                           const auto* from = reinterpret_cast<const uint32_t*>(pixels.constScanLine(y));
                           auto* to = reinterpret_cast<uint32_t*>(scratch);
                           for (int x = 0; x < pixels.width(); ++x)
                             to[x] = keyedPixel(from[x], opaque, 0, replacement);
                           return static_cast<const uchar*>(scratch);
                         }});
}

// The fix-up of a picture read back: transparent pixels become 0 and all
// others opaque. Transparency is taken from alpha, not from the colour, so
// opaque pixels that share the transparent colour stay opaque.
void settlePicture(TBitmap& picture) {
  if (!picture.Transparent()) {
    applyTransparentColor(&picture, 0xFF000000u, 0); // matches nothing: all opaque
    return;
  }
  // Comes first so that the loop below can treat each row as 32-bit values.
  picture.SetPixelFormat(pf32bit);
  QImage& image = picture.Image();
  const bool alpha = image.format() == QImage::Format_ARGB32;
  for (int y = 0; y < image.height(); ++y) {
    auto* p = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      p[x] = (alpha && (p[x] >> 24) == 0) ? 0 : (p[x] | 0xFF000000u);
  }
  // The top bytes are now true alpha values; this makes the image treat them so without converting
  // a pixel.
  image.reinterpretAsFormat(QImage::Format_ARGB32);
}

} // namespace

// ---------------------------------------------------------------- qKIn

TChunkqKIn::TChunkqKIn(TPngImage* owner) : TChunk(owner, Type) {}
TChunkqKIn::~TChunkqKIn() = default;

bool TChunkqKIn::LoadFromStream(TStream& stream, const QByteArray&, int size) {
  // The kind byte is required, so the smallest chunk has one byte and an empty payload.
  if (size < 1) return false;
  QByteArray bytes = stream.read(size);
  // A short read is refused before a member is touched, so the chunk keeps its former content.
  if (bytes.size() != size) return false;
  nKind = uint8_t(bytes[0]);
  bytes.remove(0, 1);
  replacePayload(msPayload, std::move(bytes));
  return true;
}

bool TChunkqKIn::SaveToStream(TStream& stream) {
  const char kind = char(nKind);
  const QByteArray& bytes = msPayload.data();
  // The kind byte goes first and is not part of the payload, matching what LoadFromStream takes
  // off.
  return writeAll(stream, &kind, 1) && writeAll(stream, bytes.constData(), bytes.size());
}

void TChunkqKIn::Assign(const TChunk& source) {
  if (&source == this) return;
  const auto* in = dynamic_cast<const TChunkqKIn*>(&source);
  if (!in) {
    TChunk::Assign(source);
    return;
  }
  nKind = in->nKind;
  replacePayload(msPayload, in->msPayload.data());
}

// ---------------------------------------------------------------- qKPn

TChunkqKPn::TChunkqKPn(TPngImage* owner) : TChunk(owner, Type) {}
TChunkqKPn::~TChunkqKPn() = default;

bool TChunkqKPn::LoadFromStream(TStream& stream, const QByteArray&, int size) {
  // Unlike in TChunkqKIn a size of 0 is accepted: an empty chunk holds the place of a picture
  // annotation that has no picture.
  if (size < 0) return false;
  QByteArray bytes = stream.read(size);
  if (bytes.size() != size) return false;
  replacePayload(msPayload, std::move(bytes));
  return true;
}

bool TChunkqKPn::SaveToStream(TStream& stream) {
  const QByteArray& bytes = msPayload.data();
  if (!writeAll(stream, bytes.constData(), bytes.size())) return false;
  // Deferred rows are encoded straight into the target after the payload and never gathered in
  // msPayload, so saving again encodes them again.
  if (pDeferredRows) SavePngRows(*pDeferredRows, stream);
  return true;
}

bool TChunkqKPn::SaveToBytes(QByteArray& bytes) {
  // With rows deferred the payload is not the whole chunk, so the shortcut below does not apply.
  if (pDeferredRows) return TChunk::SaveToBytes(bytes);
  bytes = msPayload.data();
  return true;
}

void TChunkqKPn::Assign(const TChunk& source) {
  if (&source == this) return;
  if (const auto* pn = dynamic_cast<const TChunkqKPn*>(&source)) {
    replacePayload(msPayload, pn->msPayload.data());
    // Rows still deferred stay so in the copy, which has its own row source but encodes nothing
    // yet.
    pDeferredRows = pn->pDeferredRows ? std::make_unique<ol::png::RowSource>(*pn->pDeferredRows) : nullptr;
  } else {
    TChunk::Assign(source);
  }
}

void TChunkqKPn::storeBitmap(const TBitmap* pBitmap) {
  // clang-format off
  OL_ASSERT(pBitmap!=NULL, kUnit);
  // clang-format on
  const QImage raw = pBitmap->ToImage();
  // Without transparency the fourth byte means nothing (a device bitmap may
  // hold anything there): the PNG gets plain RGB. The rows are read in place.
  const bool plain = !pBitmap->Transparent() && raw.format() == QImage::Format_ARGB32;
  // A plain 32-bit image is used as it is, and the alpha flag set below leaves its fourth byte
  // out; other images are first brought into a format the encoder stores.
  const QImage pixels = plain ? raw : ol::codec::toStoredFormat(raw);
  ol::png::RowSource rows = ol::png::rowsOf(pixels);
  rows.alpha = !plain && pixels.format() == QImage::Format_ARGB32;
  storeRows(rows);
}

void TChunkqKPn::storeRows(const ol::png::RowSource& rows) {
  // Adds to the end of the payload and does not replace what is there. getPictureSize reads the
  // start, so it sees the first picture stored.
  msPayload.seek(msPayload.size());
  SavePngRows(rows, msPayload);
}

void TChunkqKPn::storeRowsOnSave(const ol::png::RowSource& rows) {
  // Nothing is read now: whatever the row source draws on has to stay valid until the chunk has
  // been saved.
  pDeferredRows = std::make_unique<ol::png::RowSource>(rows);
}

std::optional<QSize> declaredPngSize(const char* bytes, qsizetype size) {
  // PNG signature, then the header chunk, which a PNG must begin with:
  // length 13, "IHDR", width and height big-endian.
  static const uint8_t kHead[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // 24 bytes are the 16 fixed ones plus 4 each for width and height, so the reads below stay
  // inside the data.
  if (size < 24 || std::memcmp(bytes, kHead, sizeof kHead) != 0) return std::nullopt;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes);
  const auto be32 = [](const uint8_t* q) {
    return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
  };
  const uint32_t width = be32(p + 16), height = be32(p + 20);
  // PNG allows no zero sizes, and the upper limit keeps both values within an int.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return std::nullopt;
  return QSize(int(width), int(height));
}

std::optional<QSize> TChunkqKPn::getPictureSize() const {
  const QByteArray& bytes = msPayload.data();
  return declaredPngSize(bytes.constData(), bytes.size());
}

std::unique_ptr<TBitmap> TChunkqKPn::loadBitmap(int maxWidth, int maxHeight) const {
  const QByteArray& bytes = msPayload.data();
  // An empty chunk means no picture and is no error; bytes that do not begin like a PNG are one
  // and throw below.
  if (bytes.isEmpty()) return nullptr;
  const std::optional<QSize> size = getPictureSize();
  if (!size) throw EInvalidGraphic(QStringLiteral("Invalid PNG image: an embedded picture has no PNG header."));
  // Tested on the declared size, before decoding, so that an oversized picture is refused without
  // memory being spent on its pixels.
  if (size->width() > maxWidth || size->height() > maxHeight)
    throw EInvalidGraphic(QStringLiteral("Invalid PNG image: an embedded picture of %1 x %2 pixels is too large.")
                              .arg(size->width())
                              .arg(size->height()));
  QBuffer source;
  source.setData(bytes);
  source.open(QIODevice::ReadOnly);
  TPngImage png;
  png.LoadFromStream(source);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(&png);
  return bitmap;
}

// ---------------------------------------------------------------- binding

void TAnnotationChunk::write(const TAnnotationSettings* pAnnotationStruct) {
  // clang-format off
  OL_ASSERT(pAnnotationStruct!=NULL, kUnit);
  // clang-format on
  strRecord.nVersion = TAnnotationStruct::kVersion;
  // The settings are copied into the record first, so the struct passed in is not needed after
  // this call.
  strRecord.settings = *pAnnotationStruct;
  replacePayload(pChunk->getPayload(), strRecord.toBytes());
}

// Returns this same object as a sign of success, or null if the payload is no record that readFrom
// accepts.
TAnnotationChunk* TAnnotationChunk::read() { return strRecord.readFrom(pChunk->getPayload().data()) ? this : nullptr; }

void TCropInfoChunk::write() { replacePayload(pChunk->getPayload(), cropBytes(rect)); }

TRect TCropInfoChunk::read() {
  rect = readCropRect(pChunk->getPayload().data());
  return rect;
}

// The result works on the caller's chunk and does not own it, so the chunk has to outlive each
// read or write through it.
std::unique_ptr<TAnnotationChunk> createAnnotationChunk(TChunkqKIn* chunk) {
  auto bound = std::make_unique<TAnnotationChunk>(chunk);
  chunk->setKind(ckAnnotation);
  return bound;
}

std::unique_ptr<TCropInfoChunk> createCropInfoChunk(TChunkqKIn* chunk) {
  auto bound = std::make_unique<TCropInfoChunk>(chunk);
  chunk->setKind(ckCropInfo);
  return bound;
}

// ---------------------------------------------------------------- a page's worth

namespace {
bool addChunks(TPngImage& png, const TRect& rcImage, std::span<TQKShape* const> vShapes,
               std::span<TQKShape* const> vDrawingOrder, const std::function<void(TChunkqKPn&)>& storeDifference) {
  // Built aside and added at the end: a difference picture that cannot be
  // stored leaves the PNG as it was.
  std::vector<std::unique_ptr<TChunk>> chunks;
  const auto text = [&](const char* keyword, const char* value) {
    auto chunk = std::make_unique<TChunkzTXt>(&png);
    chunk->SetKeyword(QString::fromLatin1(keyword));
    chunk->SetText(QString::fromLatin1(value));
    chunks.push_back(std::move(chunk));
  };
  text(kPNGVersionKeyword, kPNGVersionText);
  text(kPNGCreatorKeyword, kPNGCreatorText);
  text(kPNGKarfelKeyword, "");

  auto crop = std::make_unique<TChunkqKIn>(&png);
  auto cropInfo = createCropInfoChunk(crop.get());
  cropInfo->rect = rcImage;
  cropInfo->write();
  chunks.push_back(std::move(crop));

  // The place of a shape in vShapes becomes its record number, which the drawing order refers to.
  for (TQKShape* shape : vShapes) {
    TAnnotationSettings settings;
    shape->exportSettings(settings);
    auto chunk = std::make_unique<TChunkqKIn>(&png);
    createAnnotationChunk(chunk.get())->write(&settings);
    chunks.push_back(std::move(chunk));
  }

  // Has to precede the pictures of the annotations, since the reader takes the first chunk of this
  // type for the difference picture.
  auto plain = std::make_unique<TChunkqKPn>(&png);
  storeDifference(*plain);
  chunks.push_back(std::move(plain));

  bool complete = true;
  for (TQKShape* shape : vShapes) {
    const TShapeObject* part = shape->getShapeObject();
    // Decided by the type, as TAnnotationIntake does when it hands the pictures out; the two tests
    // must agree.
    if (!isPictureShape(part->getShapeType())) continue;
    auto chunk = std::make_unique<TChunkqKPn>(&png);
    // If the picture is missing the chunk is added empty. Leaving it out would give this
    // annotation the picture of the next one.
    if (const TBitmap* picture = part->getPicture()) {
      try {
        storePicture(*chunk, *picture);
      } catch (const Exception&) {
        complete = false;
        // Drops this picture and those after it, so the ones already stored still match their
        // records. All settings stay in the file, and the result is false.
        break;
      }
    }
    chunks.push_back(std::move(chunk));
  }

  // Last, so every chunk before it stands where it always has.
  if (complete) {
    QByteArray order = drawingOrderBytes(vShapes, vDrawingOrder);
    // Without this chunk the records' own order is the drawing order.
    if (!order.isEmpty()) {
      auto chunk = std::make_unique<TChunkqKIn>(&png);
      chunk->setKind(ckDrawingOrder);
      replacePayload(chunk->getPayload(), std::move(order));
      chunks.push_back(std::move(chunk));
    }
  }

  for (auto& chunk : chunks)
    png.Chunks().Add(std::move(chunk));
  return complete;
}
} // namespace

bool addAnnotationChunks(TPngImage& png, const TRect& rcImage, std::span<TQKShape* const> vShapes,
                         const TBitmap& difference, std::span<TQKShape* const> vDrawingOrder) {
  // The difference picture is encoded during this call, so it need not live longer.
  return addChunks(png, rcImage, vShapes, vDrawingOrder,
                   [&difference](TChunkqKPn& chunk) { chunk.storeBitmap(&difference); });
}

bool addAnnotationChunks(TPngImage& png, const TRect& rcImage, std::span<TQKShape* const> vShapes,
                         const ol::png::RowSource& difference, std::span<TQKShape* const> vDrawingOrder) {
  return addChunks(png, rcImage, vShapes, vDrawingOrder,
                   [&difference](TChunkqKPn& chunk) { chunk.storeRows(difference); });
}

bool addAnnotationChunksEncodedOnSave(TPngImage& png, const TRect& rcImage, std::span<TQKShape* const> vShapes,
                                      const ol::png::RowSource& difference,
                                      std::span<TQKShape* const> vDrawingOrder) {
  // The difference is encoded only when the PNG is saved, so a failure in its rows shows up then
  // and not here, after the chunks have been added.
  return addChunks(png, rcImage, vShapes, vDrawingOrder,
                   [&difference](TChunkqKPn& chunk) { chunk.storeRowsOnSave(difference); });
}

void TLoadedAnnotation::applyTo(TQKShape& shape) const {
  shape.importSettings(strRecord.settings);
  // The settings are applied in any case; an annotation whose picture was absent or unreadable
  // arrives without one.
  if (!pPicture) return;
  TShapeObject* part = shape.getShapeObject();
  if (strRecord.settings.shape.nShapeType == stBlendedPicture)
    part->setPicture(pPicture.get());
  else if (strRecord.settings.shape.nShapeType == stOpaquePicture)
    part->setFixedPicture(pPicture.get());
}

TAnnotationIntake::TStep TAnnotationIntake::next(const __TShapeSettings* shape) {
  TStep step;
  // Asks whether even an annotation that costs nothing would be too many. The count does not fall
  // again, so once this is reached the later ones are refused as well.
  if (budget.excess(0, 0, 0) == pbAnnotations) {
    step.fate = afOverCount;
    return step;
  }
  if (!shape) return step; // unreadable: it takes no picture
  step.drawingWork = TShapeObject::drawingWork(*shape);
  // The picture is claimed before the budget is asked. A refused annotation thus still uses up its
  // picture, and the next picture annotation gets its own.
  if (isPictureShape(shape->nShapeType) && nNextPicture < vPictureSizes.size()) {
    step.picture = nNextPicture;
    // A picture without a readable size counts as 0 x 0 here; loading it shows later whether it is
    // empty or broken.
    step.pictureSize = vPictureSizes[nNextPicture++].value_or(QSize(0, 0));
  }
  switch (budget.excess(step.drawingWork, step.pictureSize.width(), step.pictureSize.height())) {
  case pbDrawings:
    step.fate = afOverDrawings;
    return step;
  case pbPictures:
  case pbAnnotations:
    step.fate = afOverPictures;
    return step;
  case pbNone:
    break;
  }
  // Refused annotations cost nothing, so a smaller one further on may still fit.
  budget.add(step.drawingWork, step.pictureSize.width(), step.pictureSize.height());
  step.fate = afTaken;
  return step;
}

TAnnotationContent readAnnotationChunks(const TPngImage& png) {
  TAnnotationContent content;

  // First pass: the picture rectangle and the difference picture; the
  // picture chunks after it queue up in file order, still undecoded.
  std::vector<const TChunkqKPn*> pictures;
  const TChunkqKPn* difference = nullptr;
  for (const auto& chunk : png.Chunks()) {
    if (const auto* in = dynamic_cast<const TChunkqKIn*>(chunk.get())) {
      // Only rectangles ahead of the difference picture count, and of several the last one wins.
      if (in->getKind() == ckCropInfo && !difference) content.rcImage = readCropRect(in->getPayload().data());
    } else if (const auto* pn = dynamic_cast<const TChunkqKPn*>(chunk.get())) {
      if (!difference)
        difference = pn;
      else
        pictures.push_back(pn);
    }
  }
  // Without a difference picture there is nothing to lay annotations on: the content comes back
  // empty, without an error, whatever records the file has.
  if (!difference || difference->getPayload().size() == 0) {
    content.rcImage = TRect();
    return content;
  }
  // Bounding leaves a rectangle within the limits unchanged, so any change means that it was out
  // of range.
  if (boundAnnotationRect(content.rcImage) != content.rcImage)
    throw EInvalidGraphic(QStringLiteral("Invalid PNG image: the picture rectangle is out of range."));
  // The plain picture is never larger than the flattened one it is read from.
  content.pDifference = difference->loadBitmap(png.Width(), png.Height());

  // Second pass: the annotations, each picture annotation taking the next
  // queued picture, as many as a page holds.
  std::vector<std::optional<QSize>> pictureSizes;
  pictureSizes.reserve(pictures.size());
  for (const TChunkqKPn* picture : pictures)
    pictureSizes.push_back(picture->getPictureSize());
  // Knows the declared sizes alone, so the budget is settled without decoding a picture.
  TAnnotationIntake intake(std::move(pictureSizes));
  size_t records = 0;
  const TChunkqKIn* drawingOrder = nullptr;
  for (const auto& chunk : png.Chunks()) {
    const auto* in = dynamic_cast<const TChunkqKIn*>(chunk.get());
    // The first such chunk is used, and it may stand anywhere among the records; it is read after
    // the loop, when their number is known.
    if (in && in->getKind() == ckDrawingOrder && !drawingOrder) drawingOrder = in;
    if (!in || in->getKind() != ckAnnotation) continue;
    TLoadedAnnotation loaded;
    // Skipped records are numbered too, because the stored drawing order counts all annotation
    // records in the file.
    loaded.nRecord = records++;
    const bool readable = loaded.strRecord.readFrom(in->getPayload().data());
    const TAnnotationIntake::TStep step = intake.next(readable ? &loaded.strRecord.settings.shape : nullptr);
    switch (step.fate) {
    case TAnnotationIntake::afOverCount:
      ++content.nOverCount;
      continue;
    case TAnnotationIntake::afUnreadable:
      ++content.nUnreadable;
      continue;
    case TAnnotationIntake::afOverDrawings:
      ++content.nOverDrawings;
      continue;
    case TAnnotationIntake::afOverPictures:
      ++content.nOverPictures;
      continue;
    case TAnnotationIntake::afTaken:
      break;
    }
    loaded.strRecord.settings.bSelected = false;
    if (step.picture) {
      try {
        // An empty picture chunk gives null and leaves the annotation without a picture, which is
        // not counted as unreadable.
        if ((loaded.pPicture = pictures[*step.picture]->loadBitmap())) settlePicture(*loaded.pPicture);
      } catch (const Exception&) {
        loaded.pPicture.reset();
        // The annotation itself is kept, without its picture, so here the counter speaks of a lost
        // picture.
        ++content.nUnreadable;
      }
    }
    content.vAnnotations.push_back(std::move(loaded));
  }

  if (drawingOrder) {
    // An order that does not name each record once is ignored as a whole, and vDrawingOrder stays
    // empty.
    if (const auto order = drawingOrderOf(drawingOrder->getPayload().data(), records)) {
      // Record positions to places in vAnnotations; a record not loaded has none.
      std::vector<size_t> loadedAt(records, SIZE_MAX);
      for (size_t i = 0; i < content.vAnnotations.size(); ++i)
        loadedAt[content.vAnnotations[i].nRecord] = i;
      // Example: of three records number 1 was refused, so records 0 and 2 are loaded at places 0
      // and 1. A stored order of 2, 1, 0 then becomes 1, 0.
      for (const size_t record : *order)
        if (loadedAt[record] != SIZE_MAX) content.vDrawingOrder.push_back(loadedAt[record]);
    }
  }
  return content;
}

bool isNativePNG(const TPngImage& png) {
  bool creator = false, version = false;
  for (const auto& chunk : png.Chunks()) {
    const auto* text = dynamic_cast<const TChunkzTXt*>(chunk.get());
    if (!text) continue;
    // Both marks are needed, but they may come in any order and among other texts. The comparison
    // is exact, so a different version text makes the result false.
    if (text->Keyword() == QLatin1String("CREATOR") && text->Text() == QLatin1String("ORDELUNE")) creator = true;
    if (text->Keyword() == QLatin1String("VERSION") && text->Text() == QLatin1String("1.8")) version = true;
  }
  return creator && version;
}
