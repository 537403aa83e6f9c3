// The flat, versioned form of one annotation: the bytes an annotation chunk
// of a PNG file carries (uPNGChunk.h frames them). Version 3 is written;
// versions 2 (8-bit strings) and 3 (UTF-16 strings) are read.
//
// Layout, little-endian, no padding: version, string count (3), then name,
// font name and text, each as a byte length and the bytes; then the
// annotation's two flags, the badge, text, line and shape sections in the
// order of TAnnotationSettings, and the freehand drawing (bounds, strokes,
// each stroke a 16-byte header and its 16-bit points). A bool is one byte,
// any value but 0 reading as true.
//
// The bytes come from files: every count and length is checked against the
// bytes that remain, and a record that is cut short, names another version,
// or holds rectangles far beyond any page is refused as a whole. Pen widths
// and font sizes outside what the drawing code handles are clamped, as the
// editor's own lists would never produce them.
#pragma once
#include "annotation/uAnnotationSettings.h"
#include "platform/vcl/Streams.h"

#include <QByteArray>
#include <cstdint>

struct TAnnotationStruct {
  // The version every record is written with.
  static constexpr int32_t kVersion = 3;
  // Bytes of a record with empty strings and no strokes.
  static constexpr int kMinimalSize = 173;

  int32_t nVersion = kVersion;
  TAnnotationSettings settings;

  // Appends the record (always as version 3) at the stream's position.
  // Throws Exception when the stream cannot be written.
  void writeTo(TStream& stream) const;
  // The record as bytes, version 3.
  QByteArray toBytes() const;

  // Reads one record from the stream's position to its end. False, with this
  // record unchanged, for a record refused (see above).
  bool readFrom(TStream& stream);
  bool readFrom(const QByteArray& bytes);
};
