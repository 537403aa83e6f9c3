// GDI as the system calls it: device contexts, pens, brushes, bitmaps and the
// blits, over QImage. Handles are small owned objects: DeleteDC frees a memory
// device context, DeleteObject a region, brush, pen or bitmap.
//
// Pixels that must come out the same every time (XOR bands, key-colour copies,
// constant-alpha blends, frames) are written by our own loops on the scan
// lines; QPainter only rasterises shapes into coverage masks, never colours.
// Surfaces are QImage::Format_RGB32, Format_ARGB32 (both B,G,R,A in memory,
// as a 32-bit DIB) or Format_BGR888 (a 24-bit DIB's B,G,R).
#pragma once
#include "platform/vcl/Types.h"
#include "platform/win32/WinTypes.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <memory>
#include <optional>

using RECT = TRect;
using POINT = TPoint;
using HANDLE = void*;

namespace ol::gdi {

enum class ObjectKind { Region, Brush, Pen, Bitmap };

// Base of every object DeleteObject accepts.
class GdiObject {
public:
  explicit GdiObject(ObjectKind k) : kind(k) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  const ObjectKind kind;
  // Stock objects and objects that belong to a TBitmap are never deleted.
  bool undeletable = false;
  // Device contexts that have this pen or brush selected; a selected object
  // is not deleted.
  int selections = 0;
};

class RegionObject final : public GdiObject {
public:
  explicit RegionObject(QRegion r = {}) : GdiObject(ObjectKind::Region), region(std::move(r)) {}
  QRegion region;
};

struct BrushData {
  int style = 0;      // BS_SOLID, BS_NULL, BS_HATCHED
  COLORREF color = 0; // 0x00BBGGRR
  int hatch = 0;      // HS_*
};

class BrushObject final : public GdiObject {
public:
  explicit BrushObject(BrushData d) : GdiObject(ObjectKind::Brush), data(d) {}
  BrushData data;
};

struct PenData {
  int style = 0; // PS_*
  int width = 1; // 0 and 1 are the one-pixel cosmetic pen
  COLORREF color = 0;
};

class PenObject final : public GdiObject {
public:
  explicit PenObject(PenData d) : GdiObject(ObjectKind::Pen), data(d) {}
  PenData data;
};

struct DeviceContext;

class BitmapObject final : public GdiObject {
public:
  BitmapObject() : GdiObject(ObjectKind::Bitmap) {}
  QImage image;
  DeviceContext* selectedIn = nullptr; // a bitmap is selected into one DC at most
};

// A device context: where drawing goes and the drawing state GDI keeps.
struct DeviceContext {
  DeviceContext();
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // The bitmap drawn on (never null): the selected bitmap's image, or a
  // canvas's own image.
  QImage* surface = nullptr;
  BitmapObject* bitmap = nullptr;
  std::unique_ptr<BitmapObject> defaultBitmap; // the 1x1 bitmap a new memory DC holds
  bool memoryDC = false;                       // made by CreateCompatibleDC; DeleteDC frees it

  std::optional<QRegion> clip; // device coordinates; none = the whole surface
  PenData pen;
  BrushData brush{0, 0xFFFFFF, 0};
  GdiObject* selectedPen = nullptr;
  GdiObject* selectedBrush = nullptr;
  int rop2 = 13;  // R2_COPYPEN
  int bkMode = 2; // OPAQUE
  COLORREF bkColor = 0xFFFFFF;
  COLORREF textColor = 0;
  int stretchMode = 1; // BLACKONWHITE
  TPoint penPos;
  int styleStep = 0; // position in the pen's dash pattern; runs on across LineTo
  QFont font;

  // Points the context at another image (a canvas over a paint box's buffer).
  void setSurface(QImage* image) { surface = image; }
};

} // namespace ol::gdi

using HGDIOBJ = ol::gdi::GdiObject*;
using HRGN = ol::gdi::RegionObject*;
using HBRUSH = ol::gdi::BrushObject*;
using HPEN = ol::gdi::PenObject*;
using HBITMAP = ol::gdi::BitmapObject*;
using HDC = ol::gdi::DeviceContext*;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD CAPTUREBLT = 0x40000000;

// Mix modes (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOP = 11;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles and hatches.
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = 1;
constexpr int BS_HATCHED = 2;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// Region types (results of the region calls).
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Device capabilities.
constexpr int BITSPIXEL = 12;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// AlphaBlend.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
  BYTE BlendOp = AC_SRC_OVER;
  BYTE BlendFlags = 0;
  BYTE SourceConstantAlpha = 255;
  BYTE AlphaFormat = 0;
};

// DIB headers, laid out as in a .bmp file.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);

// Device contexts and objects.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC reference, int width, int height);
// A 24- or 32-bit BI_RGB section, cleared to black. *bits (when asked for)
// points at the top row; rows run top-down whatever the sign of biHeight,
// each padded to 4 bytes.
HBITMAP CreateDIBSection(HDC reference, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
HGDIOBJ GetStockObject(int which);
int GetDeviceCaps(HDC dc, int index);

// State.
int SetROP2(HDC dc, int mode);
int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
int SetStretchBltMode(HDC dc, int mode);

// Lines and shapes, drawn with the selected pen and brush and the mix mode.
// A one-pixel pen leaves out the end point of each line, as GDI does; dashed
// styles apply to one-pixel pens only (wider ones draw solid).
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
// Paints the pixels of the region that lie within width pixels of its left or
// right edge or height pixels of its top or bottom edge:
// region − (region ∩ (region+(w,0)) ∩ (region−(w,0)) ∩ (region+(0,h)) ∩ (region−(0,h))).
BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
// The region is copied; null removes the clip.
int SelectClipRgn(HDC dc, HRGN region);

// Blits. Rectangles are clipped to both bitmaps and to the target's clip.
// SRCCOPY copies all four bytes of 32-bit pixels; SRCINVERT XORs and SRCAND
// ANDs the colour bytes; WHITENESS and BLACKNESS fill.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// HALFTONE scales smoothly (area averaging down, bilinear up); the other
// modes take the nearest pixel. Negative widths or heights mirror.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh, DWORD rop);
// Source-over blend. Constant alpha a (AlphaFormat 0), per channel:
//   d' = (s·a + d·(255 − a) + 127) / 255   (integer division: rounds to nearest)
// With AC_SRC_ALPHA the source is premultiplied and its alpha byte counts too:
//   s' = (s·a + 127) / 255, sa' = (sa·a + 127) / 255, d' = s' + (d·(255 − sa') + 127) / 255.
// Different sizes stretch to the nearest pixel. Fails (FALSE) when the source
// rectangle leaves the source bitmap or a size is negative.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend);
// Copies every source pixel whose colour (red, green and blue; the fourth
// byte is ignored) differs from `transparent`. Different sizes stretch to the
// nearest pixel.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    UINT transparent);

namespace ol::gdi {

// The inclusive colour value written for a COLORREF on a surface pixel
// (0xAARRGGBB in memory order B, G, R, A).
constexpr uint32_t colorToPixel(COLORREF c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF pixelToColor(uint32_t p) { return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16); }

// Bytes per pixel of a surface format we draw on (3 or 4); 0 for others.
int bytesPerPixel(const QImage& image);

// Constant-alpha blend of one channel, the formula AlphaBlend documents.
constexpr uint8_t blendChannel(unsigned s, unsigned d, unsigned a) {
  return static_cast<uint8_t>((s * a + d * (255u - a) + 127u) / 255u);
}

// The pixels FrameRgn paints.
QRegion frameRegion(const QRegion& region, int width, int height);

// The surface's rectangle intersected with the DC's clip.
QRegion drawableRegion(HDC dc);

// Text on the surface with the DC's font, text colour and background mode.
void textOut(HDC dc, int x, int y, const QString& text);

} // namespace ol::gdi
