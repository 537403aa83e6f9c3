// Annotated PNG files made the way a hostile file would be: a tiny picture
// and one freehand drawing whose declared bounds and strokes are chosen by
// the caller, not by the pen. Shared by the benchmark of opening such files
// and the tests that hold the reader to its bounds.
#pragma once
#include "annotation/uPNGChunk.h"

#include <QImage>
#include <span>
#include <vector>

namespace ol::bench {

// A stroke of `points` points that zigzags between the left and right edges
// of a box of the given size, stepping down evenly.
inline TInk zigzagStroke(int width, int height, int points, int penWidth, TColor color = clRed) {
  TInk ink;
  ink.color = color;
  ink.nWidth = penWidth;
  for (int i = 0; i < points; ++i) {
    const int y = points > 1 ? static_cast<int>(static_cast<long long>(height - 1) * i / (points - 1)) : 0;
    ink.vPoints.push_back({static_cast<int16_t>(i % 2 ? width - 1 : 0), static_cast<int16_t>(y)});
  }
  return ink;
}

// The bytes of an annotated PNG: a 32x20 picture whose plain picture is the
// same, and one visible freehand annotation with these bounds and strokes,
// placed on the page at `placed` (what of the drawing is shown: its
// top-left part of that size).
inline QByteArray craftedDrawingFile(const TRect& bounds, std::span<const TInk> inks, const TRect& placed) {
  QImage picture(32, 20, QImage::Format_RGB32);
  picture.fill(0xFF336699u);
  TPngImage png;
  png.AssignImage(picture);
  TBitmap difference;
  QImage black(32, 20, QImage::Format_RGB32);
  black.fill(0xFF000000u);
  difference.AssignImage(black);
  addAnnotationChunks(png, TRect(0, 0, 32, 20), {}, difference);

  TAnnotationSettings settings;
  settings.bVisible = true;
  settings.shape.bVisible = true;
  settings.shape.nShapeType = 3;
  settings.shape.rect = placed;
  settings.shape.drawing.rect = bounds;
  settings.shape.drawing.vInks.assign(inks.begin(), inks.end());
  auto chunk = std::make_unique<TChunkqKIn>(&png);
  createAnnotationChunk(chunk.get())->write(&settings);
  png.Chunks().Add(std::move(chunk));

  TMemoryStream file;
  png.SaveToStream(file);
  return file.data();
}

} // namespace ol::bench
