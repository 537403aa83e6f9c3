// VCL's PNG picture (read with libpng), with its chunk framework: the chunks that
// follow the picture (compressed texts and private chunks) live in a list, in
// file order when read and in the order they were added when written. The
// writer puts all of them after the image data and before IEND.
//
// A private chunk class names its four-letter type in a static member and is
// registered once; every PNG read afterwards turns chunks of that type into
// objects of the class:
//
//   class TChunkqKIn : public TChunk {
//   public:
//     static constexpr char Type[] = "qKIn";
//     explicit TChunkqKIn(TPngImage* owner) : TChunk(owner, Type) {}
//     bool LoadFromStream(TStream& s, const QByteArray& name, int size) override; // parse after TChunk's
//     bool SaveToStream(TStream& s) override;                                    // fill Data(), then TChunk's
//   };
//   RegisterChunk<TChunkqKIn>();                     // at start-up
//   TChunkqKIn* c = png.Chunks().Add<TChunkqKIn>();  // when writing
//
// Reading keeps zTXt chunks and chunks of registered types; every other
// ancillary chunk (tEXt, gAMA, pHYs, chunks of unregistered types, ...) is
// skipped, and an unknown critical chunk makes the file invalid. No kept chunk
// is ever dropped for its size or number: a file whose chunks exceed the
// bounds below, or whose CRCs do not match, is refused as a whole.
#pragma once
#include "platform/vcl/Graphic.h"
#include "platform/vcl/PngDeflate.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPngImage;

// One chunk of a PNG file that the picture does not consume itself.
class TChunk {
public:
  // `name` is the four-letter chunk type; it must name an ancillary chunk
  // (lower-case first letter). Throws Exception otherwise.
  TChunk(TPngImage* owner, const QByteArray& name);
  virtual ~TChunk();
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  // The picture this chunk belongs to.
  TPngImage* Owner() const { return owner; }
  // The four-letter chunk type.
  const QByteArray& Name() const { return name; }
  // The chunk's data bytes (without length, type and CRC) as last read or written.
  QByteArray& Data() { return data; }
  const QByteArray& Data() const { return data; }

  // Reads the chunk's `size` data bytes (CRC already checked) into Data();
  // answering false drops the chunk and the picture still loads.
  virtual bool LoadFromStream(TStream& stream, const QByteArray& chunkName, int size);
  // Writes Data() to the stream, which the picture frames with length, type
  // and CRC; answering false fails the save.
  virtual bool SaveToStream(TStream& stream);
  // Copies the raw data bytes of another chunk.
  virtual void Assign(const TChunk& source);
  // The data bytes SaveToStream writes, as the picture frames them. This
  // runs SaveToStream into memory; a class that holds its data whole may
  // hand it over shared instead, so that a large chunk is not copied.
  virtual bool SaveToBytes(QByteArray& bytes);
  // True for a chunk whose data is made only as the file is written (a
  // picture too large to be held once more): the picture then runs
  // SaveToStream straight onto a stream it can seek back in and frames what
  // it wrote there, and uses SaveToBytes only on a sequential stream.
  virtual bool Streamed() const { return false; }

private:
  TPngImage* owner;
  QByteArray name;
  QByteArray data;
};

// A compressed text chunk: Latin-1 keyword (1 to 79 characters) and text,
// written deflated even when the text is empty.
class TChunkzTXt : public TChunk {
public:
  static constexpr char Type[] = "zTXt";
  // An empty text chunk of `owner`; keyword and text are set afterwards.
  explicit TChunkzTXt(TPngImage* owner) : TChunk(owner, Type) {}

  // The keyword; characters outside Latin-1 become "?".
  QString Keyword() const { return QString::fromLatin1(keyword); }
  void SetKeyword(const QString& value);
  // The text; characters outside Latin-1 become "?".
  QString Text() const { return QString::fromLatin1(text); }
  void SetText(const QString& value) { text = value.toLatin1(); }

  // The longest text LoadFromStream accepts: 16 MiB, or less when the
  // reader gives a smaller share of what a file's texts may hold together.
  static constexpr qsizetype MaxTextBytes = qsizetype(16) << 20;
  void SetTextLimit(qsizetype maxBytes) { textLimit = std::clamp<qsizetype>(maxBytes, 0, MaxTextBytes); }

  // Parses keyword and text; false (chunk dropped) for a bad keyword, an
  // unknown compression method, bad deflate data or a text above the limit,
  // which is found without inflating past it.
  bool LoadFromStream(TStream& stream, const QByteArray& chunkName, int size) override;
  // Writes keyword, method 0 and the deflated text; false for an invalid keyword.
  bool SaveToStream(TStream& stream) override;
  // Copies keyword and text when the source is a compressed text chunk too.
  void Assign(const TChunk& source) override;

private:
  QByteArray keyword;
  QByteArray text;
  qsizetype textLimit = MaxTextBytes;
};

using TChunkFactory = std::function<std::unique_ptr<TChunk>(TPngImage* owner)>;

// Registers the class that chunks of type `type` become when read; a later
// registration of the same type replaces the earlier one. Throws Exception
// for a type that is not four letters naming an ancillary chunk, or for zTXt.
void RegisterChunk(const QByteArray& type, TChunkFactory factory);
// Forgets the class registered for `type`. A library that registered it
// takes it back before it unloads: the factory is its code.
void UnregisterChunk(const QByteArray& type);
// Registers T for its T::Type.
template <class T> void RegisterChunk() {
  RegisterChunk(QByteArray(T::Type), [](TPngImage* owner) { return std::make_unique<T>(owner); });
}

// The chunk list of a picture, in file order (read) or order of adding (write).
class TPNGList {
public:
  // The list of `owner`, which gives every chunk it creates that owner.
  explicit TPNGList(TPngImage* owner) : owner(owner) {}
  // Number of chunks.
  int Count() const { return static_cast<int>(items.size()); }
  // The chunk at `index` (0-based); throws Exception when out of range.
  TChunk* Item(int index) const;
  // Appends a new chunk of class T (constructed with the picture as owner) and returns it.
  template <class T> T* Add() { return static_cast<T*>(Add(std::make_unique<T>(owner))); }
  // Appends a chunk, taking it over; returns it.
  TChunk* Add(std::unique_ptr<TChunk> chunk);
  // Removes and frees all chunks.
  void Clear() { items.clear(); }

  // Range-for over the chunks (each a std::unique_ptr<TChunk>), in list order.
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }

private:
  friend class TPngImage;
  TPngImage* owner;
  std::vector<std::unique_ptr<TChunk>> items;
};

class TPngImage : public TGraphic {
public:
  // An empty picture without chunks.
  TPngImage();
  ~TPngImage() override;
  TPngImage(const TPngImage&) = delete;
  TPngImage& operator=(const TPngImage&) = delete;

  int Width() const override { return image.width(); }
  int Height() const override { return image.height(); }

  // Reads a whole PNG: any colour type and bit depth, interlaced or not,
  // decoded to 8 bits per channel; kept chunks replace the chunk list
  // (compressed texts only while their inflated texts stay within 16 MiB in
  // all). Throws EInvalidGraphic (object unchanged) for a damaged, truncated
  // or oversized file.
  void LoadFromStream(TStream& stream) override;
  // Writes the picture (RGB32 as 24-bit RGB, ARGB32 as 32-bit RGBA) and then
  // the chunk list. Throws Exception for an empty picture, a failing chunk or
  // a stream that cannot be written.
  void SaveToStream(TStream& stream) const override;

  // The pixels: Format_ARGB32 when the file had alpha or tRNS, else Format_RGB32.
  QImage ToImage() const override { return image; }
  // Takes these pixels (stored as RGB32, or ARGB32 when they have alpha) and
  // empties the chunk list.
  void AssignImage(const QImage& pixels) override;
  // Copies another picture's pixels and transparency; from a PNG also its chunks.
  void Assign(const TGraphic& source);

  // The tRNS colour of a colour-keyed file; for other pictures with alpha the
  // one colour all fully transparent pixels share when every pixel is fully
  // transparent or opaque; otherwise clNone.
  TColor TransparentColor() const override;

  // The chunks that follow the picture.
  TPNGList& Chunks() { return chunks; }
  const TPNGList& Chunks() const { return chunks; }
  // Appends a compressed text chunk; throws Exception for an invalid keyword.
  TChunkzTXt* AddzTXt(const QString& keyword, const QString& text);
  // The text of the first compressed text chunk with this keyword (exact
  // comparison), or nothing.
  std::optional<QString> zTXtText(const QString& keyword) const;

private:
  QImage image;
  TPNGList chunks;
  std::optional<TColor> keyColor; // from tRNS; otherwise worked out on first use
  mutable std::optional<TColor> derivedKeyColor;
};

// Writes a PNG of a picture given row by row, without chunks: for a picture
// made of others, which so never exists whole. Throws as SaveToStream does.
void SavePngRows(const ol::png::RowSource& rows, TStream& stream);
