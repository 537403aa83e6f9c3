// The two private chunks in which the program keeps a page's annotations
// inside its PNG files, and the writing and reading of a whole page's worth
// of them.
//
// "qKIn" holds a kind byte and one small record: an annotation (kind 1, a
// TAnnotationStruct) or the picture rectangle of the page (kind 2, left,
// top, right, bottom as int32 little-endian). "qKPn" holds one complete PNG:
// the first in a file is the difference between the page's plain picture and
// the flattened one the file shows, every further one the picture of one
// picture annotation. Both names mark the chunks ancillary and safe to copy;
// stored files rely on exactly these names. The chunk classes are registered
// at start-up (RegisterChunk), so every PNG read afterwards holds them as
// objects of these classes. Their bytes live in the payload (and kind);
// TChunk's Data() stays empty.
//
// A file is outside input: pictures are bounded by their declared size
// before anything is decoded, and what one file may make the program hold
// (annotations, pictures, drawing bitmaps) is bounded in all by what one page
// may hold (annotation/uAnnotationLimits.h), so a small crafted file cannot
// ask for gigabytes, and a file the program wrote always passes.
#pragma once
#include "annotation/uAnnotationLimits.h"
#include "annotation/uAnnotationStruct.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/Streams.h"

#include <QSize>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TQKShape;

// Record kinds of a "qKIn" chunk.
constexpr uint8_t ckUnbound = 0;
constexpr uint8_t ckAnnotation = 1;
constexpr uint8_t ckCropInfo = 2;
// The drawing order of the annotation records, back to front: for each
// place, the position of its record among the file's annotation records
// (0-based), uint32 little-endian. Written after every other private chunk
// and only when it differs from the records' own order, so a file of a page
// whose drawing order never changed is as it always was; a reader that knows
// only kinds 1 and 2 passes it by.
constexpr uint8_t ckDrawingOrder = 3;

// The compressed text chunks that mark a PNG as one of the program's own.
constexpr char kPNGVersionKeyword[] = "VERSION";
constexpr char kPNGVersionText[] = "1.8";
constexpr char kPNGCreatorKeyword[] = "CREATOR";
constexpr char kPNGCreatorText[] = "ORDELUNE";
constexpr char kPNGKarfelKeyword[] = "KARFEL"; // written with an empty text


class TChunkqKIn : public TChunk {
public:
  static constexpr char Type[] = "qKIn";
  explicit TChunkqKIn(TPngImage* owner);
  ~TChunkqKIn() override;

  // The record bytes, without the kind byte.
  TMemoryStream& getPayload() { return msPayload; }
  const TMemoryStream& getPayload() const { return msPayload; }
  uint8_t getKind() const { return nKind; }
  void setKind(uint8_t kind) { nKind = kind; }

  // A chunk without data has no kind byte: it is refused (dropped).
  bool LoadFromStream(TStream& stream, const QByteArray& chunkName, int size) override;
  // Writes the kind byte and the payload.
  bool SaveToStream(TStream& stream) override;
  // Copies kind and payload, so a copied picture saves the same records.
  void Assign(const TChunk& source) override;

private:
  TMemoryStream msPayload;
  uint8_t nKind = ckUnbound;
};

class TChunkqKPn : public TChunk {
public:
  static constexpr char Type[] = "qKPn";
  explicit TChunkqKPn(TPngImage* owner);
  ~TChunkqKPn() override;

  // The embedded PNG, possibly empty.
  TMemoryStream& getPayload() { return msPayload; }
  const TMemoryStream& getPayload() const { return msPayload; }

  bool LoadFromStream(TStream& stream, const QByteArray& chunkName, int size) override;
  bool SaveToStream(TStream& stream) override;
  // The payload itself, shared rather than copied.
  bool SaveToBytes(QByteArray& bytes) override;
  // While rows wait to be encoded on saving (storeRowsOnSave).
  bool Streamed() const override { return pDeferredRows != nullptr; }
  // Copies the payload.
  void Assign(const TChunk& source) override;

  // Appends the bitmap encoded as a PNG: with its alpha channel when the
  // bitmap is transparent, as plain RGB otherwise (every RGB value kept).
  // Throws Exception when it cannot be encoded.
  void storeBitmap(const TBitmap* pBitmap);
  // Appends the picture given row by row (which need not exist whole)
  // encoded as a PNG. Throws Exception when it cannot be encoded.
  void storeRows(const ol::png::RowSource& rows);
  // The same, but encoded only as the file is written, straight into it: a
  // large picture is never held encoded besides the file. What the rows
  // read must outlive the save; the payload stays empty.
  void storeRowsOnSave(const ol::png::RowSource& rows);
  // The size the embedded PNG declares, read from its header; nothing when
  // the payload does not start like a PNG.
  std::optional<QSize> getPictureSize() const;
  // The embedded picture as a new 32-bit bitmap: transparent (with the
  // PNG's transparent colour) when the PNG has alpha. Null for an empty
  // payload. Throws EInvalidGraphic for a damaged PNG or one that declares
  // a size beyond maxWidth x maxHeight, before decoding anything.
  std::unique_ptr<TBitmap> loadBitmap(int maxWidth = kMaxPictureSide, int maxHeight = kMaxPictureSide) const;

private:
  TMemoryStream msPayload;
  std::unique_ptr<ol::png::RowSource> pDeferredRows;
};

// An annotation record bound to a "qKIn" chunk (not owned).
class TAnnotationChunk {
public:
  TAnnotationStruct strRecord;
  TChunkqKIn* const pChunk;

  explicit TAnnotationChunk(TChunkqKIn* chunk) : pChunk(chunk) {}
  // The record becomes a copy of these settings (version 3) and replaces
  // the chunk's payload.
  void write(const TAnnotationSettings* pAnnotationStruct);
  // The record read from the chunk's payload; null when it is refused.
  TAnnotationChunk* read();
};

// The picture rectangle of a page bound to a "qKIn" chunk (not owned).
class TCropInfoChunk {
public:
  TRect rect;
  TChunkqKIn* const pChunk;

  explicit TCropInfoChunk(TChunkqKIn* chunk) : pChunk(chunk) {}
  // Replaces the chunk's payload with the rectangle.
  void write();
  // The rectangle in the payload; fields it is too short for are 0.
  TRect read();
};

// The size a PNG declares in its header (PNG specification, 11.2.2: IHDR
// comes first), read from its first 24 bytes; nothing when the bytes do not
// begin like a PNG or declare no size a picture can have.
std::optional<QSize> declaredPngSize(const char* bytes, qsizetype size);

// Bind a chunk as an annotation (kind 1) or crop rectangle (kind 2).
std::unique_ptr<TAnnotationChunk> createAnnotationChunk(TChunkqKIn* chunk);
std::unique_ptr<TCropInfoChunk> createCropInfoChunk(TChunkqKIn* chunk);

// ---------------------------------------------------------------- a page's worth

// Adds, after whatever the PNG already holds, everything an annotated file
// carries besides its flattened picture, in this order: the compressed texts
// "VERSION", "CREATOR" and "KARFEL"; the picture rectangle rcImage; one
// annotation record per annotation, in the order given; the difference
// picture; one picture chunk per picture annotation (types 4 and 5) in the
// same order, empty for one without a picture; and, when vDrawingOrder
// holds the same annotations in another order, that order
// (ckDrawingOrder). A transparent picture is stored with its transparent
// pixels (all four bytes 0) in its transparent colour with alpha 0 and all
// others opaque; the annotation's own picture is left as it is. False when a
// picture cannot be stored: the chunks added before it stay, none follows.
bool addAnnotationChunks(TPngImage& png, const TRect& rcImage, std::span<TQKShape* const> vShapes,
                         const TBitmap& difference, std::span<TQKShape* const> vDrawingOrder = {});
// The same with the difference picture given row by row (one made of the
// plain and the flattened picture as the encoder reads it).
bool addAnnotationChunks(TPngImage& png, const TRect& rcImage, std::span<TQKShape* const> vShapes,
                         const ol::png::RowSource& difference, std::span<TQKShape* const> vDrawingOrder = {});
// The same with the difference picture encoded only as the PNG is saved,
// straight into the file (TChunkqKPn::storeRowsOnSave): the rows must
// outlive the save.
bool addAnnotationChunksEncodedOnSave(TPngImage& png, const TRect& rcImage, std::span<TQKShape* const> vShapes,
                                      const ol::png::RowSource& difference,
                                      std::span<TQKShape* const> vDrawingOrder = {});

// Which annotation records of a file a page takes, in file order, and which
// picture each picture annotation gets: the picture chunks after the
// difference picture go in turn to the picture annotations whose records
// could be read, each taking the next one whether it is then kept or left
// out (so that the next one still pairs with its own), and as many
// annotations are taken as a page holds (TPageBudget), each picture counted
// by the size it declares before anything of it is decoded. The reader
// builds a page by this rule and the survey before decoding
// (annotation/uPageCost.h) counts by it, so the two never pair differently.
class TAnnotationIntake {
public:
  enum TFate { afTaken, afUnreadable, afOverCount, afOverDrawings, afOverPictures };
  struct TStep {
    TFate fate = afUnreadable;
    // The picture chunk the annotation takes, as its place among the
    // pictures; nothing when it takes none.
    std::optional<size_t> picture;
    // The size that picture declares; 0 x 0 without one or its header.
    QSize pictureSize{0, 0};
    // The work of making its freehand drawing (TShapeObject::drawingWork).
    int64_t drawingWork = 0;
  };

  // The pictures that follow the difference picture, in file order, each by
  // the size it declares (nothing for one without a PNG header).
  explicit TAnnotationIntake(std::vector<std::optional<QSize>> pictureSizes) : vPictureSizes(std::move(pictureSizes)) {}
  // The next annotation record in file order; null for one that cannot be read.
  TStep next(const __TShapeSettings* shape);

private:
  std::vector<std::optional<QSize>> vPictureSizes;
  size_t nNextPicture = 0;
  TPageBudget budget;
};

// One annotation read back from a file.
struct TLoadedAnnotation {
  // Not selected.
  TAnnotationStruct strRecord;
  // The position of its record among the file's annotation records.
  size_t nRecord = 0;
  // For a picture annotation: its picture, transparent pixels 0 and all
  // others opaque; null when the file holds none for it.
  std::unique_ptr<TBitmap> pPicture;

  // Takes the record's settings into the annotation, then the picture.
  void applyTo(TQKShape& shape) const;
};

// What the private chunks of an annotated PNG hold.
struct TAnnotationContent {
  // The picture rectangle: the last crop record before the difference
  // picture; (0, 0, 0, 0) without one.
  TRect rcImage;
  // The first "qKPn" decoded. Null when the file has none (or an empty one):
  // then the file lacks its plain picture and nothing else is read.
  std::unique_ptr<TBitmap> pDifference;
  // The annotations in file order, each picture annotation paired with the
  // next picture chunk while there is one (a refused record takes none).
  std::vector<TLoadedAnnotation> vAnnotations;
  // Records refused (another version, damaged, beyond the bounds of one
  // annotation) and pictures that could not be read; the rest loaded
  // without them.
  int nUnreadable = 0;
  // Annotation records after the first kMaxPageAnnotations, not read.
  int nOverCount = 0;
  // Freehand drawings and picture annotations left out because the page's
  // drawings or pictures would pass what a page holds of them.
  int nOverDrawings = 0;
  int nOverPictures = 0;
  // The drawing order the file keeps, back to front, as positions in
  // vAnnotations; empty when the file keeps none that names every one of
  // its records exactly once (then the records' order is the drawing
  // order). Records not loaded leave no place.
  std::vector<size_t> vDrawingOrder;
};

// Reads the private chunks of a PNG in file order, as many annotations as a
// page holds (TPageBudget). Throws EInvalidGraphic when the plain picture
// cannot be rebuilt: a damaged difference picture, one larger than the
// file's picture, or a picture rectangle beyond the bounds.
TAnnotationContent readAnnotationChunks(const TPngImage& png);

// Whether the program wrote the PNG: its compressed text chunks say
// "CREATOR" = "ORDELUNE" and "VERSION" = "1.8".
bool isNativePNG(const TPngImage& png);
