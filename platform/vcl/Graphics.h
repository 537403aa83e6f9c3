// VCL graphics over QImage: colours, pen, brush, font, the canvas, the bitmap
// and the picture holder.
//
// A TCanvas is a GDI device context (platform/win32/Gdi.h) with VCL's pen,
// brush and font objects; every drawing call realises them into the context
// first, so raw GDI calls on Canvas->Handle() see the same state. A TBitmap's
// pixels are a QImage laid out as a Windows DIB: 32-bit as Format_RGB32 (or
// Format_ARGB32 once it carries alpha), 24-bit as Format_BGR888, so ScanLine
// code reads the bytes blue, green, red(, fourth) as on Windows.
#pragma once
#include "platform/vcl/Graphic.h"
#include "platform/win32/Gdi.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <initializer_list>
#include <memory>
#include <vector>

// Raised when a bitmap cannot be allocated (too large, or no memory).
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

// System colours (negative TColor values) become the Fusion palette's
// colours; every other value is returned unchanged. The palette is made on
// first use: call it first on the user-interface thread.
TColor ColorToRGB(TColor color);

namespace ol::vcl {
// TColor is 0x00BBGGRR, QRgb 0xAARRGGBB (which is also a 32-bit pixel as read
// through a scan line): red and blue change places. The result is opaque.
inline QRgb colorToQRgb(TColor color) { return ol::gdi::colorToPixel(static_cast<COLORREF>(ColorToRGB(color))); }
inline TColor qRgbToColor(QRgb rgb) { return static_cast<TColor>(ol::gdi::pixelToColor(rgb)); }
inline QColor toQColor(TColor color) { return QColor::fromRgb(colorToQRgb(color)); }
} // namespace ol::vcl

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned; // a set of TFontStyle flags
enum TCopyMode { cmSrcCopy, cmSrcInvert, cmWhiteness, cmBlackness };

class TPen {
public:
  TColor Color() const { return color; }
  void SetColor(TColor c) { color = c; }
  // 0 and 1 are the one-pixel pen; negative values are ignored.
  int Width() const { return width; }
  void SetWidth(int w) {
    if (w >= 0) width = w;
  }
  TPenStyle Style() const { return style; }
  void SetStyle(TPenStyle s) { style = s; }
  TPenMode Mode() const { return mode; }
  void SetMode(TPenMode m) { mode = m; }
  void Assign(const TPen& other) { *this = other; }

private:
  TColor color = clBlack;
  int width = 1;
  TPenStyle style = psSolid;
  TPenMode mode = pmCopy;
};

class TBrush {
public:
  TColor Color() const { return color; }
  // As in VCL, giving a clear brush a colour makes it solid.
  void SetColor(TColor c) {
    color = c;
    if (style == bsClear) style = bsSolid;
  }
  TBrushStyle Style() const { return style; }
  void SetStyle(TBrushStyle s) { style = s; }
  void Assign(const TBrush& other) { *this = other; }

private:
  TColor color = clWhite;
  TBrushStyle style = bsSolid;
};

class TFont {
public:
  TFont();
  QString Name() const { return name; }
  void SetName(const QString& n) { name = n, ++revision; }
  // Points at 96 pixels per inch; Height is in pixels, negative for the
  // character height without internal leading (the usual form).
  int Size() const;
  void SetSize(int points);
  int Height() const { return height; }
  void SetHeight(int h) { height = h, ++revision; }
  TColor Color() const { return color; }
  void SetColor(TColor c) { color = c; }
  TFontStyles Style() const { return style; }
  void SetStyle(TFontStyles s) { style = s, ++revision; }
  void Assign(const TFont& other);
  // The Qt font; the pixel size is |Height|.
  QFont toQFont() const;
  int Revision() const { return revision; }

  static constexpr int PixelsPerInch = 96;

private:
  QString name;
  int height = -11; // 8 points
  TColor color = clWindowText;
  TFontStyles style = 0;
  int revision = 0;
};

class TBitmap;

class TCanvas {
public:
  // A canvas over `surface` (not owned; it must outlive the canvas). A
  // bitmap's canvas is made by the bitmap.
  explicit TCanvas(QImage* surface = nullptr);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen* const Pen;
  TBrush* const Brush;
  TFont* const Font;
  TCopyMode CopyMode = cmSrcCopy;

  // The device context, with the pen, brush and font realised.
  HDC Handle();
  QImage* Surface() const { return dc.surface; }
  void SetSurface(QImage* surface) { dc.setSurface(surface); }

  TPoint PenPos() const { return dc.penPos; }
  void SetPenPos(TPoint p) { dc.penPos = p; }
  // The clip box, or the whole surface when nothing is clipped.
  TRect ClipRect() const;

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int left, int top, int right, int bottom);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  void Polygon(const TPoint* points, int count);
  void Polygon(std::initializer_list<TPoint> points) { Polygon(points.begin(), static_cast<int>(points.size())); }
  void Polygon(const std::vector<TPoint>& points) { Polygon(points.data(), static_cast<int>(points.size())); }
  void Polyline(const TPoint* points, int count);
  void Polyline(std::initializer_list<TPoint> points) { Polyline(points.begin(), static_cast<int>(points.size())); }
  // Brush fill without an outline.
  void FillRect(const TRect& r);
  // One-pixel frame in the brush colour.
  void FrameRect(const TRect& r);

  // A bitmap with Transparent set leaves out its transparent colour; other
  // pictures with an alpha channel are blended over the canvas; anything else
  // is copied.
  void Draw(int x, int y, const TGraphic* graphic);
  // As Draw, scaled smoothly into the rectangle.
  void StretchDraw(const TRect& r, const TGraphic* graphic);
  // Copies (scaling with the context's stretch mode) under CopyMode.
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);

  // Text with the font; the background is filled with the brush colour
  // unless the brush is clear.
  void TextOut(int x, int y, const QString& text);
  int TextWidth(const QString& text);
  int TextHeight(const QString& text);
  TSize TextExtent(const QString& text);

  // clNone outside the surface; writes outside it are ignored.
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  // Nothing else draws on a canvas at the same time here.
  void Lock() {}
  void Unlock() {}

private:
  friend class TBitmap;
  void realise();

  std::unique_ptr<TPen> pen;
  std::unique_ptr<TBrush> brush;
  std::unique_ptr<TFont> font;
  ol::gdi::DeviceContext dc;
  int fontRevision = -1;
  // The last text measured and its font: a caller that measures a text
  // before writing it (to centre it) has it shaped once, not twice.
  QString measuredText;
  QFont measuredFont;
  int measuredWidth = -1;
};

enum TPixelFormat { pfDevice, pf24bit, pf32bit };
enum TBitmapHandleType { bmDIB, bmDDB };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const override;
  int Height() const override;
  // A new size keeps the old pixels at the top left and fills the rest white.
  // Negative sizes count as 0. Throws EOutOfResources past 1 GiB of pixels.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);

  // pfDevice is the screen's format (32 bits, device-dependent); pf24bit and
  // pf32bit are DIBs. Changing the format converts the pixels.
  TPixelFormat PixelFormat() const { return pixelFormat; }
  void SetPixelFormat(TPixelFormat format);
  TBitmapHandleType HandleType() const { return pixelFormat == pfDevice ? bmDDB : bmDIB; }
  void SetHandleType(TBitmapHandleType type);

  // Row `row` from the top (3 or 4 bytes a pixel). Makes a device bitmap a
  // 32-bit DIB, as VCL does. Throws EInvalidGraphic for a row out of range.
  void* ScanLine(int row);
  TCanvas* Canvas();
  // The GDI bitmap, null while the bitmap is empty. It belongs to the bitmap:
  // DeleteObject refuses it.
  HBITMAP Handle() const;

  // Copies any picture (null empties the bitmap). A TBitmap source gives an
  // exact copy; other pictures give their pixels (ToImage) as a 32-bit DIB
  // and, when transparent, their transparent colour.
  void Assign(const TGraphic* source);
  void Assign(const TGraphic& source) { Assign(&source); }

  // tmAuto: the bottom-left pixel's colour; tmFixed: the colour set.
  TColor TransparentColor() const override;
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparentMode; }
  void SetTransparentMode(TTransparentMode mode) { transparentMode = mode; }

  // BMP: reads uncompressed 1, 4, 8, 24 and 32 bits per pixel (bottom-up or
  // top-down, BI_RGB or 32-bit BI_BITFIELDS); writes 24 or 32 bits BI_RGB.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;

  QImage ToImage() const override;
  void AssignImage(const QImage& image) override;

  // The pixels, for the platform's own loops.
  const QImage& Image() const;
  QImage& Image();

private:
  void replaceImage(QImage image, TPixelFormat format);
  QImage::Format storageFormat() const;

  std::unique_ptr<ol::gdi::BitmapObject> object;
  std::unique_ptr<TCanvas> canvas;
  int nWidth = 0;
  int nHeight = 0;
  TPixelFormat pixelFormat = pfDevice;
  TTransparentMode transparentMode = tmAuto;
  TColor transparentColor = clNone;
};

// Holds one picture of any kind.
class TPicture {
public:
  TPicture();
  ~TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TGraphic* Graphic() const { return graphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> g) { graphic = std::move(g); }
  // The picture as a bitmap; a picture of another kind is replaced by a new
  // empty bitmap first, as in VCL.
  TBitmap* Bitmap();
  int Width() const { return graphic ? graphic->Width() : 0; }
  int Height() const { return graphic ? graphic->Height() : 0; }
  // Loads a file with the picture class its extension names (.bmp, .jpg,
  // .jpeg, .gif, .png, any case); throws EInvalidGraphic for another
  // extension or bad data, leaving the picture as it was.
  void LoadFromFile(const QString& fileName);

private:
  std::unique_ptr<TGraphic> graphic;
};

namespace ol::vcl {
// A white 96-dpi image of the given format; null when it is larger than a
// bitmap may be (1 GiB) or cannot be allocated.
QImage newBitmapImage(int width, int height, QImage::Format format);
} // namespace ol::vcl
