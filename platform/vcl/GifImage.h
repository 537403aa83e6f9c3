// The GIF picture over giflib: one frame, at most 256 colours, optionally one
// transparent colour.
#pragma once
#include "platform/vcl/Graphic.h"

class TGIFImage : public TGraphic {
public:
  TGIFImage() = default;

  int Width() const override { return image.width(); }
  int Height() const override { return image.height(); }

  // Reads the first frame (interlaced or not) on the file's logical screen.
  // A transparent index turns Transparent on and its pixels fully transparent,
  // all in one colour no visible pixel has, reported by TransparentColor().
  // Throws EInvalidGraphic (object unchanged) for a damaged, truncated or
  // oversized file.
  void LoadFromStream(TStream& stream) override;
  // Writes one frame, reducing the colours to 256 (exactly, when the picture
  // has no more). With Transparent on, pixels of TransparentColor() (when
  // set) and pixels with alpha below 128 become the transparent index.
  // Throws Exception for an empty picture or a stream that cannot be written.
  void SaveToStream(TStream& stream) const override;

  // The pixels: Format_ARGB32 when the file had a transparent index, else Format_RGB32.
  QImage ToImage() const override { return image; }
  // Takes these pixels (RGB32, or ARGB32 when they have alpha); the
  // transparency settings stay as they are.
  void AssignImage(const QImage& pixels) override;
  // Copies another picture's pixels, transparency flag and transparent colour.
  void Assign(const TGraphic& source);

  // The colour drawn transparent (0x00BBGGRR), or clNone.
  TColor TransparentColor() const override { return transparentColor; }
  // Sets the colour that SaveToStream writes as transparent (clNone: none).
  void SetTransparentColor(TColor color) { transparentColor = color; }

private:
  QImage image;
  TColor transparentColor = clNone;
};
