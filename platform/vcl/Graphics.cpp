/*
 * Turns pen, brush and font settings into the state of a GDI-style device context, draws through
 * it, and keeps bitmap pixels in a QImage that such a context can write to. A bitmap's canvas
 * holds the address of the bitmap's QImage object, so resizing, loading or assigning puts a new
 * value into that same object and the canvas goes on working. Other picture classes hand over
 * their pixels through ToImage(), either to be drawn or to be taken over by AssignImage(). Colours
 * stay symbolic in the settings and are resolved to plain RGB when they are used.
 */
#include "platform/vcl/Graphics.h"

#include "platform/vcl/GifImage.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PngImage.h"

#include "platform/vcl/Bmp.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/win32/GdiPixels.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

namespace {

// The limit AssignImage() checks, held as qint64 so that the size is multiplied in 64 bits. A
// 32-bit picture of 16384 x 16384 needs exactly this many bytes and still passes.
constexpr qint64 kMaxBitmapBytes = qint64(1) << 30;

// Windows' system colour indices and the Fusion palette entries that play
// their part.
QRgb systemColor(int index) {
  // The style is needed only for its palette and is freed at once. If Fusion cannot be created,
  // Qt's default palette stands in.
  static const QPalette palette = [] {
    std::unique_ptr<QStyle> style(QStyleFactory::create(QStringLiteral("Fusion")));
    return style ? style->standardPalette() : QPalette();
  }();
  // An index without a case below, such as 25 or anything above 30, keeps these two values and
  // gives the active window colour.
  QPalette::ColorRole role = QPalette::Window;
  QPalette::ColorGroup group = QPalette::Active;
  switch (index) {
  case 0:
    role = QPalette::Button;
    break; // scroll bar
  case 1:
    role = QPalette::Dark;
    break; // desktop
  case 2:
    role = QPalette::Highlight;
    break; // active caption
  case 3:
    role = QPalette::Mid;
    break; // inactive caption
  case 4:
    role = QPalette::Window;
    break; // menu
  case 5:
    role = QPalette::Base;
    break; // window
  case 6:
    role = QPalette::Shadow;
    break; // window frame
  case 7:
    role = QPalette::WindowText;
    break; // menu text
  case 8:
    role = QPalette::Text;
    break; // window text
  case 9:
    role = QPalette::HighlightedText;
    break; // caption text
  case 10:
  case 11:
    role = QPalette::Button;
    break; // borders
  case 12:
    role = QPalette::Mid;
    break; // application workspace
  case 13:
    role = QPalette::Highlight;
    break;
  case 14:
    role = QPalette::HighlightedText;
    break;
  case 15:
    role = QPalette::Button;
    break; // button face
  case 16:
    role = QPalette::Dark;
    break; // button shadow
  case 17:
    // The comma sets both variables. The group is what makes this differ from index 8, which uses
    // the same role in the active group.
    role = QPalette::Text, group = QPalette::Disabled;
    break; // grey text
  case 18:
    role = QPalette::ButtonText;
    break;
  case 19:
    role = QPalette::WindowText, group = QPalette::Inactive;
    break;
  case 20:
    role = QPalette::Light;
    break; // button highlight
  case 21:
    role = QPalette::Shadow;
    break; // 3D dark shadow
  case 22:
    role = QPalette::Midlight;
    break; // 3D light
  case 23:
    role = QPalette::ToolTipText;
    break;
  case 24:
    role = QPalette::ToolTipBase;
    break;
  case 26:
    role = QPalette::Link;
    break; // hot light
  case 27:
    role = QPalette::Highlight;
    break; // gradient active caption
  case 28:
    role = QPalette::Mid;
    break; // gradient inactive caption
  case 29:
    role = QPalette::Highlight;
    break; // menu highlight
  case 30:
    role = QPalette::Window;
    break; // menu bar
  default:
    break;
  }
  return palette.color(group, role).rgb();
}

// Only BGR888 counts as 24-bit; every other format is taken as 32-bit, so call this for images
// already in one of the storage layouts or about to be converted to one.
TPixelFormat formatOf(const QImage& image) { return image.format() == QImage::Format_BGR888 ? pf24bit : pf32bit; }

// 24 <-> 32 bits per pixel by our own loop (Qt's conversions may premultiply
// or drop the fourth byte differently); 24-bit pixels get 255 as fourth byte.
QImage convertBits(const QImage& source, QImage::Format to) {
  // An empty source also gives a null image here and would be reported as lack of resources, so
  // callers test for a null image first.
  QImage out(source.size(), to);
  if (out.isNull()) throw EOutOfResources(QStringLiteral("Out of system resources"));
  out.setDotsPerMeterX(source.dotsPerMeterX());
  out.setDotsPerMeterY(source.dotsPerMeterY());
  const int sbpp = ol::gdi::bytesPerPixel(source), dbpp = ol::gdi::bytesPerPixel(out);
  // Rows are copied one at a time because QImage pads each to a multiple of 4 bytes: three 24-bit
  // pixels take 9 bytes but the next row starts after 12.
  for (int y = 0; y < source.height(); ++y)
    ol::gdi::px::copyRow(out.scanLine(y), dbpp, source.constScanLine(y), sbpp, source.width());
  return out;
}

} // namespace

TColor ColorToRGB(TColor color) {
  // The low byte is the system index: 0x80000005 gives 5, the palette's Base colour. The palette
  // answers with red in the high byte, so the result is turned round into TColor order.
  if (color < 0) return static_cast<TColor>(ol::gdi::pixelToColor(systemColor(color & 0xFF)));
  return color;
}


// ---------------------------------------------------------------- TFont

TFont::TFont() {
  // The application font exists only under a QGuiApplication. With a console application or none
  // at all the cast gives null and a generic family name is used.
  name = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font().family()
                                                                      : QStringLiteral("Sans Serif");
}

int TFont::Size() const {
  // -MulDiv(Height, 72, PixelsPerInch), rounded as MulDiv rounds.
  const int n = -height * 72;
  // Division truncates towards zero, so each sign is rounded on its own. Height -11 gives 792,
  // then (792 + 48) / 96 = 8 points; height 11 gives -8.
  return n >= 0 ? (n + PixelsPerInch / 2) / PixelsPerInch : -((-n + PixelsPerInch / 2) / PixelsPerInch);
}

void TFont::SetSize(int points) {
  const int n = points * PixelsPerInch;
  // Half of 72 is added before dividing, the mirror of Size(). 8 points give 768, then (768 + 36)
  // / 72 = 11, stored as -11, which Size() reads back as 8.
  height = -(n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72));
  ++revision;
}

// Copies field by field so that revision counts on instead of being copied. A copied number could
// equal the one a canvas remembers, and the canvas would keep its old QFont.
void TFont::Assign(const TFont& other) {
  name = other.name;
  height = other.height;
  color = other.color;
  style = other.style;
  ++revision;
}

QFont TFont::toQFont() const {
  QFont f(name);
  // Qt accepts only pixel sizes above 0, so height 0 becomes 1.
  f.setPixelSize(std::max(1, std::abs(height)));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  return f;
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas(QImage* surface)
    : Pen(new TPen), Brush(new TBrush), Font(new TFont), pen(Pen), brush(Brush), font(Font) {
  // The context refers to the caller's QImage object, not to a copy of its pixels. Pen, Brush and
  // Font are plain pointers to objects that the private unique_ptr members own.
  dc.surface = surface;
}

TCanvas::~TCanvas() = default;

// Copies the current settings into the context. The two tables are indexed by TPenStyle and
// TPenMode, so their order must follow those enums.
void TCanvas::realise() {
  static constexpr int penStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
  static constexpr int penModes[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_XORPEN, R2_NOTXORPEN};
  const int width = std::max(1, pen->Width());
  int style = penStyles[pen->Style()];
  // Dash patterns apply to one-pixel pens only: psDash with width 3 draws a solid line. A clear
  // pen stays invisible at any width.
  if (width > 1 && style != PS_NULL) style = PS_SOLID;
  dc.pen = ol::gdi::PenData{style, width, static_cast<COLORREF>(ColorToRGB(pen->Color())) & 0xFFFFFF};
  dc.rop2 = penModes[pen->Mode()];

  const COLORREF brushColor = static_cast<COLORREF>(ColorToRGB(brush->Color())) & 0xFFFFFF;
  switch (brush->Style()) {
  case bsSolid:
    dc.brush = {BS_SOLID, brushColor, 0};
    break;
  case bsClear:
    dc.brush = {BS_NULL, brushColor, 0};
    break;
  default:
    // The six remaining styles stand in the same order as the HS_ constants, so the distance from
    // bsHorizontal selects the hatch: bsCross is 6 - 2 = 4, HS_CROSS.
    dc.brush = {BS_HATCHED, brushColor, HS_HORIZONTAL + (brush->Style() - bsHorizontal)};
    break;
  }
  // A solid brush also colours the gaps of dashed pens, hatches and the
  // background of text; any other brush leaves them transparent.
  if (brush->Style() == bsSolid) {
    dc.bkMode = OPAQUE;
    dc.bkColor = brushColor;
  } else {
    dc.bkMode = TRANSPARENT;
    // The complement of the brush colour, so white 0xFFFFFF gives 0. It shows when code using the
    // handle switches the background mode to OPAQUE.
    dc.bkColor = ~brushColor & 0xFFFFFF;
  }
  dc.textColor = static_cast<COLORREF>(ColorToRGB(font->Color())) & 0xFFFFFF;
  // Building a QFont is kept for real changes. The remembered revision starts at -1 and a font's
  // at 0, so the first call builds one. TFont::SetColor() does not count a revision, which is why
  // the text colour is set outside this test.
  if (font->Revision() != fontRevision) {
    dc.font = font->toQFont();
    fontRevision = font->Revision();
  }
}

// The settings are those at the moment of the call. A later change to Pen, Brush or Font reaches
// the context with the next realise(). The pointer belongs to the canvas and dies with it.
HDC TCanvas::Handle() {
  realise();
  return &dc;
}

TRect TCanvas::ClipRect() const {
  if (!dc.surface || dc.surface->isNull()) return TRect();
  QRect r = dc.surface->rect();
  if (dc.clip) r = dc.clip->boundingRect();
  // QRect's right and bottom are the last pixels inside, TRect's lie one past them: a surface 100
  // wide has right() 99 and gives Right 100. An empty clip region gives an empty rectangle.
  return TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

// Only the pen position changes, so nothing has to be realised.
void TCanvas::MoveTo(int x, int y) { MoveToEx(&dc, x, y, nullptr); }

// The leading :: here and in the methods below selects the GDI function; without it the name would
// mean the method itself.
void TCanvas::LineTo(int x, int y) {
  realise();
  ::LineTo(&dc, x, y);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  realise();
  ::Rectangle(&dc, left, top, right, bottom);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  realise();
  ::Ellipse(&dc, left, top, right, bottom);
}

void TCanvas::Polygon(const TPoint* points, int count) {
  realise();
  ::Polygon(&dc, points, count);
}

void TCanvas::Polyline(const TPoint* points, int count) {
  realise();
  ::Polyline(&dc, points, count);
}

void TCanvas::FillRect(const TRect& r) {
  realise();
  // The GDI call wants a brush object, so the realised brush is wrapped in one that lives just for
  // this call.
  ol::gdi::BrushObject b(dc.brush);
  ::FillRect(&dc, &r, &b);
}

void TCanvas::FrameRect(const TRect& r) {
  realise();
  ol::gdi::BrushObject b(dc.brush);
  ::FrameRect(&dc, &r, &b);
}

namespace {
// A read-only device context over an image, as the source of a blit.
struct SourceDC {
  // The context points at this object's own pixels member, so a SourceDC must not be copied or
  // moved.
  explicit SourceDC(const QImage& image) : pixels(image) { dc.surface = &pixels; }
  QImage pixels; // shares the data
  ol::gdi::DeviceContext dc;
};
} // namespace

void TCanvas::Draw(int x, int y, const TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  realise();
  // A bitmap is read through Image(), which spares the 24-bit conversion ToImage() would make. Its
  // fourth byte is never blended, even in ARGB32: it is either copied whole or drawn with one
  // colour left out.
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic)) {
    SourceDC source(bitmap->Image());
    const int w = bitmap->Width(), h = bitmap->Height();
    if (bitmap->Transparent())
      TransparentBlt(&dc, x, y, w, h, &source.dc, 0, 0, w, h,
                     static_cast<UINT>(ColorToRGB(bitmap->TransparentColor()) & 0xFFFFFF));
    else
      BitBlt(&dc, x, y, w, h, &source.dc, 0, 0, SRCCOPY);
    return;
  }
  SourceDC source(graphic->ToImage());
  const int w = source.pixels.width(), h = source.pixels.height();
  // The constant alpha of 255 leaves each pixel's own alpha as the only weight.
  if (source.pixels.hasAlphaChannel())
    AlphaBlend(&dc, x, y, w, h, &source.dc, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  else
    BitBlt(&dc, x, y, w, h, &source.dc, 0, 0, SRCCOPY);
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic* graphic) {
  // A reversed rectangle has a negative width or height and draws nothing; there is no mirroring.
  if (!graphic || graphic->Empty() || r.Width() <= 0 || r.Height() <= 0) return;
  realise();
  const auto* bitmap = dynamic_cast<const TBitmap*>(graphic);
  SourceDC source(bitmap ? bitmap->Image() : graphic->ToImage());
  const int w = source.pixels.width(), h = source.pixels.height();
  if (bitmap && bitmap->Transparent()) {
    TransparentBlt(&dc, r.Left, r.Top, r.Width(), r.Height(), &source.dc, 0, 0, w, h,
                   static_cast<UINT>(ColorToRGB(bitmap->TransparentColor()) & 0xFFFFFF));
    return;
  }
  if (!bitmap && source.pixels.hasAlphaChannel()) {
    // Scaling comes first so that the blend runs pixel for pixel. Smooth scaling may return
    // premultiplied pixels, hence the conversion back to ARGB32.
    SourceDC scaled(source.pixels.scaled(r.Width(), r.Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32));
    AlphaBlend(&dc, r.Left, r.Top, r.Width(), r.Height(), &scaled.dc, 0, 0, r.Width(), r.Height(),
               BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    return;
  }
  // The previous mode is put back afterwards, because CopyRect() and direct GDI calls scale with
  // whatever mode the context holds.
  const int mode = SetStretchBltMode(&dc, HALFTONE);
  StretchBlt(&dc, r.Left, r.Top, r.Width(), r.Height(), &source.dc, 0, 0, w, h, SRCCOPY);
  SetStretchBltMode(&dc, mode);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  if (!source) return;
  // Indexed by TCopyMode, so the order must match. SRCINVERT is exclusive or: source 0x0F over
  // 0xFF leaves 0xF0. The last two ignore the source pixels, yet a null source canvas still
  // returns early.
  static constexpr DWORD rops[] = {SRCCOPY, SRCINVERT, WHITENESS, BLACKNESS};
  realise();
  StretchBlt(&dc, dest.Left, dest.Top, dest.Width(), dest.Height(), source->Handle(), sourceRect.Left, sourceRect.Top,
             sourceRect.Width(), sourceRect.Height(), rops[CopyMode]);
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  realise();
  ol::gdi::textOut(&dc, x, y, text);
  // Leaves the pen at the right end of the text: at x = 10 with a width of 25 it moves to 35,
  // where a following LineTo() starts.
  dc.penPos = TPoint(x + TextWidth(text), y);
}

int TCanvas::TextWidth(const QString& text) {
  realise();
  // The negative starting width forces the first measurement; without it an empty text would match
  // the initial measuredText. The fonts themselves are compared, so a new revision with an equal
  // font keeps the result.
  if (measuredWidth < 0 || measuredText != text || measuredFont != dc.font) {
    measuredWidth = QFontMetrics(dc.font).horizontalAdvance(text);
    measuredText = text;
    measuredFont = dc.font;
  }
  return measuredWidth;
}

// The font's line height, whatever the text.
int TCanvas::TextHeight(const QString&) {
  realise();
  return QFontMetrics(dc.font).height();
}

TSize TCanvas::TextExtent(const QString& text) { return TSize(TextWidth(text), TextHeight(text)); }

TColor TCanvas::Pixels(int x, int y) {
  const COLORREF c = GetPixel(&dc, x, y);
  // The failure value is tested before the cast, so it cannot pass for a colour.
  return c == CLR_INVALID ? clNone : static_cast<TColor>(c);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  SetPixel(&dc, x, y, static_cast<COLORREF>(ColorToRGB(color)) & 0xFFFFFF);
}

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() : object(std::make_unique<ol::gdi::BitmapObject>()) { object->undeletable = true; }

// The canvas goes first, while the image and bitmap object its context points to still exist. Then
// the link back to that context is cleared, before the object itself is destroyed.
TBitmap::~TBitmap() {
  canvas.reset();
  object->selectedIn = nullptr;
}

int TBitmap::Width() const { return nWidth; }
int TBitmap::Height() const { return nHeight; }

// The layout for newly allocated pixels. Alpha survives only in a pf32bit bitmap that has ARGB32
// pixels now; after passing through an empty size it comes back as RGB32.
QImage::Format TBitmap::storageFormat() const {
  if (pixelFormat == pf24bit) return QImage::Format_BGR888;
  if (pixelFormat == pf32bit && object->image.format() == QImage::Format_ARGB32) return QImage::Format_ARGB32;
  return QImage::Format_RGB32;
}

void TBitmap::SetWidth(int width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int height) { SetSize(Width(), height); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == nWidth && height == nHeight) return;
  // Width and height are kept apart from the pixels: a bitmap may be 300
  // wide and 0 high on its way to a new size.
  QImage grown;
  // With either side 0 the new image stays null and the old pixels are dropped, so shrinking to
  // height 0 and growing again gives a white picture.
  if (width > 0 && height > 0) {
    grown = ol::vcl::newBitmapImage(width, height, storageFormat());
    // Nothing has been changed yet, so a failed resize leaves the bitmap as it was.
    if (grown.isNull()) throw EOutOfResources(QStringLiteral("Out of system resources"));
    const QImage& old = object->image;
    if (!old.isNull()) {
      const int bpp = ol::gdi::bytesPerPixel(grown);
      // Going from 100 x 50 to 80 x 60 copies 80 pixels in each of 50 rows; the last 10 rows stay
      // white. The plain byte copy relies on storageFormat() giving the old pixel size.
      const int rows = std::min(height, old.height()), cols = std::min(width, old.width());
      for (int y = 0; y < rows; ++y)
        std::memcpy(grown.scanLine(y), old.constScanLine(y), static_cast<size_t>(cols) * bpp);
    }
  }
  object->image = grown;
  nWidth = width;
  nHeight = height;
}

// Device and 32-bit bitmaps share one layout, so between them at most the alpha flag changes. The
// new format is recorded last: a conversion that throws leaves the old one in force.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat) return;
  QImage& image = object->image;
  if (!image.isNull()) {
    if (format == pf24bit)
      image = convertBits(image, QImage::Format_BGR888);
    else if (pixelFormat == pf24bit)
      image = convertBits(image, QImage::Format_RGB32);
    else if (format == pfDevice && image.format() == QImage::Format_ARGB32)
      image.reinterpretAsFormat(QImage::Format_RGB32); // a device bitmap has no alpha
  }
  pixelFormat = format;
}

void TBitmap::SetHandleType(TBitmapHandleType type) {
  if (type == bmDDB)
    SetPixelFormat(pfDevice);
  else if (pixelFormat == pfDevice)
    pixelFormat = pf32bit; // same pixels, now a DIB
}

void* TBitmap::ScanLine(int row) {
  // The null test is needed besides the range: a bitmap 0 wide and 200 high has valid rows but no
  // pixels.
  if (row < 0 || row >= Height() || object->image.isNull())
    throw EInvalidGraphic(QStringLiteral("Scan line index out of range"));
  if (pixelFormat == pfDevice) pixelFormat = pf32bit;
  // The non-const scanLine() first detaches pixels shared with another image, so writing here does
  // not alter a copy made by Assign(). Resizing or converting the bitmap ends the pointer's
  // validity.
  return object->image.scanLine(row);
}

// Made on first request and kept until the bitmap is destroyed. Context and bitmap object point at
// each other from then on.
TCanvas* TBitmap::Canvas() {
  if (!canvas) {
    canvas = std::make_unique<TCanvas>(&object->image);
    canvas->dc.bitmap = object.get();
    object->selectedIn = &canvas->dc;
  }
  return canvas.get();
}

HBITMAP TBitmap::Handle() const { return object->image.isNull() ? nullptr : object.get(); }

// Sets pixels, size and format together so that they agree. Transparency settings are left to the
// caller.
void TBitmap::replaceImage(QImage image, TPixelFormat format) {
  object->image = std::move(image);
  nWidth = object->image.isNull() ? 0 : object->image.width();
  nHeight = object->image.isNull() ? 0 : object->image.height();
  pixelFormat = format;
}

void TBitmap::Assign(const TGraphic* source) {
  if (source == this) return;
  if (!source) {
    replaceImage(QImage(), pixelFormat);
    SetTransparent(false);
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    replaceImage(bitmap->object->image, bitmap->pixelFormat);
    // A source of 300 x 0 has a null image, from which replaceImage() would take 0 x 0, so its
    // recorded size is copied separately.
    nWidth = bitmap->nWidth;
    nHeight = bitmap->nHeight;
    transparentMode = bitmap->transparentMode;
    transparentColor = bitmap->transparentColor;
    SetTransparent(bitmap->Transparent());
    return;
  }
  AssignImage(source->ToImage());
  SetTransparent(source->Transparent());
  // A picture transparent through alpha alone reports clNone; the colour and mode set here earlier
  // then stay.
  if (source->Transparent() && source->TransparentColor() != clNone) SetTransparentColor(source->TransparentColor());
}

TColor TBitmap::TransparentColor() const {
  if (transparentMode == tmFixed) return transparentColor;
  if (Empty()) return clNone;
  const QImage& image = object->image;
  const uchar* p = image.constScanLine(image.height() - 1);
  // Both layouts start a pixel with blue, green, red, so the pixel size does not matter: bytes 10,
  // 20, 30 give RGB(30, 20, 10). Painting over that corner changes the answer.
  return static_cast<TColor>(RGB(p[2], p[1], p[0]));
}

void TBitmap::SetTransparentColor(TColor color) {
  transparentColor = color;
  // clDefault is the way back to using the corner pixel; any other colour is fixed.
  transparentMode = color == clDefault ? tmAuto : tmFixed;
}

void TBitmap::LoadFromStream(TStream& stream) {
  QImage image = ol::bmp::read(stream);
  // The format is taken before the image is moved away. A read that throws never gets this far, so
  // the old picture remains.
  const TPixelFormat format = image.isNull() ? pf32bit : formatOf(image);
  replaceImage(std::move(image), format);
}

void TBitmap::SaveToStream(TStream& stream) const {
  ol::bmp::write(stream, object->image, pixelFormat == pf24bit ? 24 : 32);
}

QImage TBitmap::ToImage() const {
  const QImage& image = object->image;
  if (image.isNull()) return QImage();
  if (image.format() == QImage::Format_BGR888) return convertBits(image, QImage::Format_RGB32);
  return image;
}

void TBitmap::AssignImage(const QImage& image) {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
    replaceImage(QImage(), pf32bit);
    return;
  }
  // Formats other than BGR888 are stored with 4 bytes a pixel and are counted so before
  // converting: an 8-bit image of 20000 x 20000 counts as 1.6 billion bytes and is refused.
  const int bpp = image.format() == QImage::Format_BGR888 ? 3 : 4;
  if (qint64(image.width()) * image.height() * bpp > kMaxBitmapBytes)
    throw EOutOfResources(QStringLiteral("Out of system resources"));
  QImage copy;
  switch (image.format()) {
  case QImage::Format_BGR888:
  case QImage::Format_RGB32:
  case QImage::Format_ARGB32:
    copy = image;
    break;
  default:
    copy = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    break;
  }
  if (copy.isNull()) throw EOutOfResources(QStringLiteral("Out of system resources"));
  // 96 dpi like the screen (setting it copies a shared image, so only when needed).
  if (copy.dotsPerMeterX() != 3780) copy.setDotsPerMeterX(3780);
  // 96 dots per inch divided by 0.0254 metres is 3779.5, rounded to 3780.
  if (copy.dotsPerMeterY() != 3780) copy.setDotsPerMeterY(3780);
  // The format comes from the argument, since copy is being moved from in the same call.
  replaceImage(std::move(copy), formatOf(image));
}

const QImage& TBitmap::Image() const { return object->image; }
// Callers may change pixels but not size or layout, because the recorded width, height and pixel
// format would no longer match.
QImage& TBitmap::Image() { return object->image; }

// ---------------------------------------------------------------- TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const QString& fileName) {
  // The extension is compared with its dot; the error text drops it again with mid(1).
  const QString ext = ExtractFileExt(fileName).toLower();
  std::unique_ptr<TGraphic> loaded;
  if (ext == QLatin1String(".bmp"))
    loaded = std::make_unique<TBitmap>();
  else if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
    loaded = std::make_unique<TJPEGImage>();
  else if (ext == QLatin1String(".gif"))
    loaded = std::make_unique<TGIFImage>();
  else if (ext == QLatin1String(".png"))
    loaded = std::make_unique<TPngImage>();
  else
    throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (%1)").arg(ext.mid(1)));
  loaded->LoadFromFile(fileName);
  // Destroys the previous picture, so pointers obtained earlier from Graphic() or Bitmap() end
  // here.
  graphic = std::move(loaded);
}

TBitmap* TPicture::Bitmap() {
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic.get())) return bitmap;
  // Reached with no picture as well as with one of another kind, whose pixels are discarded, not
  // converted.
  graphic = std::make_unique<TBitmap>();
  return static_cast<TBitmap*>(graphic.get());
}
