// VCL's abstract picture: what a bitmap and every image codec (PNG, JPEG,
// GIF) have in common. Pictures move between classes as 32-bit QImages.
#pragma once
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Types.h"

#include <QImage>

// Raised for data that is not a valid picture of the expected kind.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

class TGraphic {
public:
  virtual ~TGraphic() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }

  // Reads one whole picture. On any error it throws (EInvalidGraphic for bad
  // or truncated data) and leaves this object exactly as it was.
  virtual void LoadFromStream(TStream& stream) = 0;
  // Throws Exception when the stream cannot be written.
  virtual void SaveToStream(TStream& stream) const = 0;
  void LoadFromFile(const QString& fileName);
  void SaveToFile(const QString& fileName) const;

  // The pixels as Format_RGB32, or Format_ARGB32 when the picture has alpha.
  virtual QImage ToImage() const = 0;
  // Replaces the picture by these pixels; the class's own encoding applies
  // when it is saved.
  virtual void AssignImage(const QImage& image) = 0;

  // The colour that is drawn transparent (GIF transparent entry, PNG tRNS
  // colour, a bitmap's key colour); clNone when there is none.
  virtual TColor TransparentColor() const { return clNone; }
  bool Transparent() const { return transparent; }
  void SetTransparent(bool on) { transparent = on; }

private:
  bool transparent = false;
};
