/*
 * Cuts bitmaps into equal cells and keeps each as its own QImage, so an index is a position in one
 * vector. Add, AddImage and Replace all go through cell(), which settles size, mask and pixel
 * format; Draw, GetBitmap and Image then only look up the finished picture. A changed size empties
 * the vector, so stored images match the current width and height.
 */
#include "platform/vcl/ImgList.h"

#include <algorithm>

void TImageList::SetSize(int w, int h) {
  w = std::max(w, 0), h = std::max(h, 0);
  if (w == width && h == height) return;
  width = w, height = h;
  images.clear();
}

QImage TImageList::cell(const QImage& source, const QImage& mask, int column) const {
  // An opaque picture that fills the cell is kept as it is (a list view's
  // icon then shares its pixels instead of holding a copy of its own).
  const int x0 = column * width;
  // Only a cell wholly inside the source qualifies: RGB32 has no alpha, so a cell that needs
  // padding must take the ARGB path below to get transparent edges.
  if (mask.isNull() && !source.hasAlphaChannel() && source.width() >= x0 + width && source.height() >= height) {
    const QImage part = column == 0 && source.width() == width && source.height() == height
                            ? source
                            : source.copy(x0, 0, width, height);
    return part.format() == QImage::Format_RGB32 ? part : part.convertToFormat(QImage::Format_RGB32);
  }
  QImage out(width, height, QImage::Format_ARGB32);
  out.fill(0);
  const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
  const int cols = std::min(width, argb.width() - x0), rows = std::min(height, argb.height());
  for (int y = 0; y < rows; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y)) + x0;
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    const QRgb* m =
        !mask.isNull() && y < mask.height() ? reinterpret_cast<const QRgb*>(mask.constScanLine(y)) : nullptr;
    for (int x = 0; x < cols; ++x) {
      // The mask is indexed in source coordinates, so each column reads its own part of it; pixels
      // beyond the mask's edge stay as in the source.
      const bool hole = m && x0 + x < mask.width() && (m[x0 + x] & 0xFFFFFF) == 0xFFFFFF;
      line[x] = hole ? 0 : in[x];
    }
  }
  return out;
}

int TImageList::Add(const TBitmap* image, const TBitmap* mask) {
  if (!image || image->Empty() || width <= 0 || height <= 0) return -1;
  const QImage source = image->ToImage();
  const QImage maskImage = mask && !mask->Empty() ? mask->ToImage().convertToFormat(QImage::Format_RGB32) : QImage();
  const int first = Count();
  // Whole cells only: with a width of 16, a 40-pixel bitmap gives 40 / 16 = 2 images and its last
  // 8 columns are dropped, while a 10-pixel one gives 0, raised to 1.
  const int cells = std::max(1, source.width() / width);
  for (int i = 0; i < cells; ++i)
    images.push_back(cell(source, maskImage, i));
  return first;
}

int TImageList::AddImage(const QImage& image) {
  if (image.isNull() || width <= 0 || height <= 0) return -1;
  images.push_back(cell(image, QImage(), 0));
  return Count() - 1;
}

bool TImageList::Replace(int index, const TBitmap* image, const TBitmap* mask) {
  if (index < 0 || index >= Count() || !image || image->Empty()) return false;
  const QImage maskImage = mask && !mask->Empty() ? mask->ToImage().convertToFormat(QImage::Format_RGB32) : QImage();
  // The cell size needs no check here: a valid index means an image was added, which a zero width
  // or height prevents.
  images[static_cast<size_t>(index)] = cell(image->ToImage(), maskImage, 0);
  return true;
}

void TImageList::Delete(int index) {
  // Images after the erased one move down, so their indexes drop by one.
  if (index >= 0 && index < Count()) images.erase(images.begin() + index);
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index) const {
  if (!canvas || index < 0 || index >= Count()) return;
  QImage pixels = images[static_cast<size_t>(index)];
  ol::gdi::DeviceContext source;
  source.surface = &pixels;
  AlphaBlend(canvas->Handle(), x, y, width, height, &source, 0, 0, width, height,
             BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
}

bool TImageList::GetBitmap(int index, TBitmap* bitmap) const {
  if (!bitmap || index < 0 || index >= Count()) return false;
  bitmap->AssignImage(images[static_cast<size_t>(index)]);
  return true;
}

QImage TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images[static_cast<size_t>(index)] : QImage();
}
