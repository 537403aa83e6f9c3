// VCL's JPEG picture over libjpeg (libjpeg-turbo): quality, the
// speed/quality trade-off and progressive encoding, as the system sets them.
#pragma once
#include "platform/vcl/Graphic.h"

enum TJPEGPerformance { jpBestQuality, jpBestSpeed };

class TJPEGImage : public TGraphic {
public:
  TJPEGImage() = default;

  int Width() const override { return image.width(); }
  int Height() const override { return image.height(); }

  // Reads a whole JPEG (baseline or progressive; grey, colour or CMYK).
  // Throws EInvalidGraphic (object unchanged) for a damaged, truncated or
  // oversized file; libjpeg's warnings about recoverable damage are accepted
  // as libjpeg accepts them. Leaves a seekable stream right after the picture.
  void LoadFromStream(TStream& stream) override;
  // Writes the picture with the current settings; throws Exception for an
  // empty picture or a stream that cannot be written.
  void SaveToStream(TStream& stream) const override;

  // The pixels, always Format_RGB32.
  QImage ToImage() const override { return image; }
  // Takes these pixels; alpha is dropped (a JPEG has none).
  void AssignImage(const QImage& pixels) override;
  // Copies another picture's pixels; from a JPEG also its settings.
  void Assign(const TGraphic& source);

  // Quality 1 (smallest) to 100 (best) used when saving; values outside are
  // taken as the nearest end. Default 90.
  int CompressionQuality() const { return quality; }
  void SetCompressionQuality(int value);
  // jpBestQuality: accurate DCT and optimised Huffman tables when saving,
  // accurate DCT and smooth chroma upsampling when loading; jpBestSpeed: the
  // fast DCT and standard tables, plain upsampling. Default jpBestQuality.
  TJPEGPerformance Performance() const { return performance; }
  void SetPerformance(TJPEGPerformance value) { performance = value; }
  // Whether saving writes a progressive JPEG. Default false.
  bool ProgressiveEncoding() const { return progressive; }
  void SetProgressiveEncoding(bool on) { progressive = on; }

private:
  QImage image;
  int quality = 90;
  TJPEGPerformance performance = jpBestQuality;
  bool progressive = false;
};
