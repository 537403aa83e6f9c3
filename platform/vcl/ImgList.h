// VCL's image list: equal-sized images, each kept as a 32-bit picture with
// straight alpha (a mask turns its white pixels transparent).
#pragma once
#include "platform/vcl/Graphics.h"

#include <QImage>
#include <vector>

class TImageList {
public:
  TImageList() = default;
  TImageList(int width, int height) : width(std::max(width, 0)), height(std::max(height, 0)) {}

  int Width() const { return width; }
  int Height() const { return height; }
  // A new size clears the list, as in VCL.
  void SetWidth(int w) { SetSize(w, height); }
  void SetHeight(int h) { SetSize(width, h); }
  void SetSize(int w, int h);

  int Count() const { return static_cast<int>(images.size()); }
  void Clear() { images.clear(); }

  // Adds one image per Width-wide cell of the bitmap (a bitmap narrower than
  // Width gives one image, padded transparent). Pixels where the mask is
  // white become transparent; without a mask the images are opaque. Returns
  // the index of the first image added, or -1.
  int Add(const TBitmap* image, const TBitmap* mask);
  // Adds a picture of any format as one image (its top-left cell).
  int AddImage(const QImage& image);
  // Replaces image `index` by the first cell of the bitmap. False when the
  // index is out of range.
  bool Replace(int index, const TBitmap* image, const TBitmap* mask);
  void Delete(int index);

  // Draws image `index` blended over the canvas at (x, y).
  void Draw(TCanvas* canvas, int x, int y, int index) const;
  // The image as a 32-bit bitmap; false for an index out of range.
  bool GetBitmap(int index, TBitmap* bitmap) const;
  // The image (Format_ARGB32; Format_RGB32 for an opaque picture that was
  // added without a mask and filled its cell), null for an index out of
  // range.
  QImage Image(int index) const;

private:
  QImage cell(const QImage& source, const QImage& mask, int column) const;

  int width = 16;
  int height = 16;
  std::vector<QImage> images;
};
