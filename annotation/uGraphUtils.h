// Drawing and region operations shared by the annotations, the editor page,
// the program object and the toolbar: constant-alpha fills over one shared
// work bitmap, XOR rubber bands, tinted and highlighted regions, geometry
// helpers, the anti-aliased arrow line, rich-text painting, freehand strokes,
// four bitmap effects, resized copies, the transparent-colour pass and the
// greyed image list. Stateless except for the work bitmap; user-interface
// thread only.
#pragma once
#include "annotation/uDrawing.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win32/Regions.h"

#include <algorithm>
#include <cstdint>
#include <memory>

class QTextDocument;

// The colour annotation drawing treats as transparent: unfilled text is
// rendered on it, freehand drawing bitmaps are filled with it and eraser
// strokes are painted in it.
constexpr TColor clDrawingKey = 0xFBFBFB;

// The process-wide off-screen bitmap of fillRectAlpha, in the screen's
// format. It only grows; created and freed with the program object.
extern TBitmap* pWorkBitmap;
void createWorkBitmap();
void freeWorkBitmap();

// a + b held to the 32-bit range: sums on coordinates that came from a file
// go off the page rather than wrapping round onto it.
inline int clampedSum(long long a, long long b) {
  return static_cast<int>(std::clamp<long long>(a + b, INT32_MIN, INT32_MAX));
}

// Constant-alpha (0..255) fill of the inclusive rectangle r, optionally with
// a one-pixel frame that is blended with it. Only the part on dest is worked
// on (the frame where the rectangle's edges pass through it), so the work
// bitmap never outgrows dest.
void fillRectAlpha(TCanvas* dest, int alpha, TRect r, TColor fillColor, bool frame, TColor frameColor);
// Copies the inclusive rectangle from source to dest, then fills it
// translucently; nothing at all when Right < Left or Bottom < Top. Only the
// part on dest is worked on.
void drawTranslucentRect(TCanvas* dest, TCanvas* source, int alpha, TRect r, TColor fillColor, bool frame,
                         TColor frameColor);
// Tints the region of dest with source's pixels under a constant-alpha
// colour: innerColor, or with elliptic an ellipse of innerColor inside a box
// of outerColor. Only the part of the region on dest is worked on.
void tintRegion(TCanvas* dest, TCanvas* source, int alpha, HRGN hRgn, TColor innerColor, bool elliptic,
                TColor outerColor);
void tintEllipse(TCanvas* dest, TCanvas* source, int alpha, TRect r, TColor innerColor, bool elliptic,
                 TColor outerColor);
// The highlight of a selection region: a dotted outer border and the region
// lightened with white at alpha 140; with plainCopy only source's pixels.
void blendRegion(TCanvas* dest, TCanvas* source, HRGN hRgn, bool plainCopy);
// XOR rubber bands: drawing the same band twice restores the picture. r is
// normalised in place.
void drawXorRect(TCanvas* canvas, TPenStyle style, TRect& r);
// The line runs from (Left, Top) to (Right, Bottom).
void drawXorLine(TCanvas* canvas, TRect line);
// A new region equal to hRgn (the caller deletes it), null for null.
HRGN copyRegion(HRGN hRgn);
bool isRectInRegion(TRect area, TRect probe);
void normalizeRect(TRect& r);

// Keeps the longer component of p - origin and makes the move horizontal,
// vertical or diagonal (diagonal when nearly so, or always with forceDiagonal).
void snapToAxisOrDiagonal(TPoint& p, bool forceDiagonal, TPoint origin);
TPoint rotatePoint(TPoint p, float cosine, float sine);
long double pointDistance(TPoint a, TPoint b);
// The midpoint of r's side nearest to p, preferring sides reachable without
// crossing the rectangle.
TPoint nearestSideMidpoint(TPoint p, TRect r);

// With plain, a canvas pen line; otherwise a two-pixel-wide mixed line whose
// both end points take the colour, walked only where it crosses the canvas.
void drawLineAntialiased(TCanvas* canvas, int x1, int y1, int x2, int y2, TColor color, bool plain);
// Renders the whole document into r (one pixel in on the left and the right)
// at the screen's pixels per inch. The document keeps its margin and is left
// laid out to r's width.
void paintRichText(QTextDocument* edit, TCanvas* canvas, TRect r);
// The document as paintRichText renders it into r, on a transparent picture
// of only `part` of the canvas (the picture's (0, 0) is part's top-left):
// glyphs with their own alpha, to be blended over a picture, for text
// without a background.
QImage renderRichTextPart(QTextDocument* edit, TRect r, QRect part);
// The formatting rectangle of paintRichText in twips (1440 per inch).
TRect richTextFormatRect(TRect r, int pixelsPerInch);

// Paints the strokes (all, or only the newest segment) offset by (dx, dy) and
// grows the bounds by the newest pen stroke; after an eraser segment the
// bounds shrink to what is left. Returns the bounds.
TRect drawDrawing(TCanvas* canvas, TDrawing& drawing, bool drawAll, int dx, int dy);
// Subtracts offset from every point, in 16-bit arithmetic.
void offsetDrawing(TPoint offset, TDrawing& drawing);
// After erasing from a to b, moves the sides of bounds that lie near the
// segment inward to the first row or column holding anything but the key
// colour. A half width below 1 counts as 1.
void trimDrawingBounds(TCanvas* canvas, TRect& bounds, int halfWidth, TShortPoint a, TShortPoint b);

// Effects, in place on 32- (or 24-) bit bitmaps.
void makeGrayscale(TBitmap* bitmap);
void invertColors(TBitmap* bitmap);
// The glow around a selection region: a new bitmap covering the region's box
// grown by width on every side; null on failure.
std::unique_ptr<TBitmap> drawRegionGlow(TBitmap* source, HRGN hRgn, TColor color, int width);
void interlaceBitmap(TBitmap* bitmap);

// New device bitmaps; null after showing "Error creating resized image. Out
// of resources." when they cannot be made. Fitted keeps the aspect ratio and
// centres the picture on white; resized stretches it to the whole size.
std::unique_ptr<TBitmap> createFittedBitmap(TBitmap* source, int width, int height);
std::unique_ptr<TBitmap> createResizedBitmap(TBitmap* source, int width, int height);
// Resizes in place; on failure the bitmap stays as it was.
void resizeBitmap(TBitmap* bitmap, int width, int height);
// Loads a picture file by its extension (.bmp, .jpg/.jpeg, .gif, .png, any
// case) into a new 32-bit bitmap. `transparentColour` receives the
// transparent colour of a transparent GIF or PNG, 0xFF000000 when there is
// none. A file no decoder can read is reported in a box naming the file and
// the decoder's cause, and gives null; a picture of zero size gives null
// without a message.
std::unique_ptr<TBitmap> loadImageFile(const QString& fileName, uint32_t& transparentColour);
// A decoded picture as loadImageFile makes it into a bitmap: 32-bit.
std::unique_ptr<TBitmap> bitmapOfPicture(const TGraphic& picture);
// Makes the bitmap 32-bit with alpha: pixels of the key colour (compared as
// stored, red in bits 16-23) become `replacement`, all others opaque.
void applyTransparentColor(TBitmap* bitmap, uint32_t key, uint32_t replacement);
// One pixel as applyTransparentColor makes it; `opaque` when the picture has
// no alpha, so that its fourth byte is compared as 0.
inline uint32_t keyedPixel(uint32_t pixel, bool opaque, uint32_t key, uint32_t replacement) {
  const uint32_t v = opaque ? (pixel & 0x00FFFFFFu) : pixel;
  if ((key == 0 && v == 0) || (key != 0 && (v & 0x00FFFFFFu) == key)) return replacement;
  return v | 0xFF000000u;
}
// Fills target with greyed, whitened copies of source's images.
void makeDisabledImageList(TImageList* source, TImageList* target);
// (w, h) fitted into (maxW, maxH) keeping proportions (integer arithmetic);
// a zero side gives (0, 0).
TSize fitSize(int w, int h, int maxW, int maxH);
