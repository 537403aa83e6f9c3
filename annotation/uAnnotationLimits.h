// The ranges an annotation taken from outside (a named style in the settings
// file, an annotation chunk of a PNG file, the clipboard) is held to before
// it reaches the drawing code. They are far wider than anything the editor
// offers (pen widths 1..25, pages a few ten thousand pixels), so no real
// annotation is changed, while every sum the drawing code makes on them stays
// well inside 32 bits.
#pragma once
#include "platform/vcl/Types.h"

#include <algorithm>
#include <cstdint>
#include <optional>

// Rectangle and point coordinates, image pixels: -2^24 .. 2^24.
constexpr int32_t kMaxAnnotationCoordinate = 1 << 24;
constexpr int32_t kMinAnnotationCoordinate = -kMaxAnnotationCoordinate;
// Pen widths of lines and strokes and widths of frames, pixels.
constexpr int32_t kMinAnnotationPenWidth = 1;
constexpr int32_t kMaxAnnotationPenWidth = 255;
// Font sizes of text parts, points (1638 pt is about 2^11 pixels at 96 dpi).
constexpr int32_t kMinAnnotationFontSize = 1;
constexpr int32_t kMaxAnnotationFontSize = 1638;

constexpr int32_t boundAnnotationCoordinate(int32_t v) {
  return std::clamp(v, kMinAnnotationCoordinate, kMaxAnnotationCoordinate);
}
constexpr int32_t boundAnnotationPenWidth(int32_t v) {
  return std::clamp(v, kMinAnnotationPenWidth, kMaxAnnotationPenWidth);
}
constexpr int32_t boundAnnotationFontSize(int32_t v) {
  return std::clamp(v, kMinAnnotationFontSize, kMaxAnnotationFontSize);
}
constexpr TRect boundAnnotationRect(const TRect& r) {
  return TRect(boundAnnotationCoordinate(r.Left), boundAnnotationCoordinate(r.Top), boundAnnotationCoordinate(r.Right),
               boundAnnotationCoordinate(r.Bottom));
}

// ---------------------------------------------------------------- a page's annotations together
//
// What the annotations of one page may hold together: each becomes a note of
// the page's note list, a freehand drawing keeps a bitmap of what its strokes
// reach, a picture annotation its picture. The editor holds a page to these
// bounds whenever the user adds an annotation (and says which bound was
// met), and an annotated file is read to the same bounds, so every page the
// program saved opens whole while a crafted file asks for no more than such
// a page does. An annotation's own reach is held to what its file declares
// of itself (its flattened picture holds every annotation of the page).

// Annotations of a page.
constexpr int kMaxPageAnnotations = 5000;
// The freehand drawings of a page together: the work of making their bitmaps
// (TShapeObject::drawingWork), about a second of painting and 1 GB of
// bitmaps.
constexpr int64_t kMaxPageDrawingWork = int64_t(1) << 28;
// The largest bitmap the program makes, in pixels (1 GiB of 32-bit pixels),
// and the room its canvas keeps right of and below a page's content.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;
constexpr int kCanvasMargin = 50;

// Whether a page of a width x height picture can be shown: its canvas fits
// one bitmap. Held alike to pictures opened as pages, captured or pasted.
constexpr bool pagePictureFits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxBitmapPixels && height <= kMaxBitmapPixels &&
         (width + kCanvasMargin) * (height + kCanvasMargin) <= kMaxBitmapPixels;
}

// The pictures of a page's picture annotations together, in pixels (256 MB,
// each held twice: as read and as its annotation keeps it, then drawn on a
// canvas that must still fit), and each picture's sides.
constexpr int64_t kMaxPagePicturePixels = int64_t(1) << 26;
constexpr int kMaxPictureSide = 16384;

// Which bound an addition would pass.
enum TPageBound { pbNone, pbAnnotations, pbDrawings, pbPictures };

// What a page's annotations take so far.
struct TPageBudget {
  int64_t nAnnotations = 0;
  int64_t nDrawingWork = 0;
  int64_t nPicturePixels = 0;

  // The bound one more annotation of this drawing work and picture (0 x 0
  // for none) would pass; pbNone when it fits.
  TPageBound excess(int64_t drawingWork, int pictureWidth, int pictureHeight) const {
    if (nAnnotations >= kMaxPageAnnotations) return pbAnnotations;
    if (drawingWork > kMaxPageDrawingWork - nDrawingWork) return pbDrawings;
    if (pictureWidth > kMaxPictureSide || pictureHeight > kMaxPictureSide ||
        int64_t(std::max(pictureWidth, 0)) * std::max(pictureHeight, 0) > kMaxPagePicturePixels - nPicturePixels)
      return pbPictures;
    return pbNone;
  }
  void add(int64_t drawingWork, int pictureWidth, int pictureHeight) {
    ++nAnnotations;
    nDrawingWork += drawingWork;
    nPicturePixels += int64_t(std::max(pictureWidth, 0)) * std::max(pictureHeight, 0);
  }
};

// ---------------------------------------------------------------- how far a page's annotations reach
//
// How far the annotations of a file may grow its page. The program's own
// files hold the page flattened to the content rectangle it had (the picture
// and every annotation), so their annotations never reach beyond that
// picture; a crafted one that does would ask for a canvas of gigabytes. The
// content the annotations span is held to half as much again as the larger
// of the flattened and the plain picture (and some room: fonts and shadows
// may make them larger here than where they were saved), and to what one
// bitmap holds with the canvas's margin, since the canvas is one bitmap of
// the content's size. The page's reader admits annotations by this rule, and
// the survey of a file before it is decoded counts the largest content the
// rule allows, so that it never counts less than the page grows to. How much
// the annotations overlap is not bounded, as the editor does not bound it
// either.
class TAnnotationReach {
public:
  TAnnotationReach(int flatWidth, int flatHeight, int plainWidth, int plainHeight)
      : rcContent(0, 0, plainWidth, plainHeight), nMaxWidth(roomFor(flatWidth, plainWidth)),
        nMaxHeight(roomFor(flatHeight, plainHeight)) {}

  // Whether an annotation of these bounds (none: it shows nothing) stays
  // within the reach; if so, the content grows by it.
  bool admit(const std::optional<TRect>& bounds) {
    if (!bounds) return true;
    if (!allows(*bounds)) return false;
    rcContent = grownBy(*bounds);
    return true;
  }
  // Whether the content could grow by these bounds.
  bool allows(const TRect& bounds) const {
    const TRect grown = grownBy(bounds);
    const int64_t width = int64_t(grown.Right) - grown.Left, height = int64_t(grown.Bottom) - grown.Top;
    return width <= nMaxWidth && height <= nMaxHeight && pagePictureFits(width, height);
  }

  // The most pixels the canvas of a page of these pictures can take once
  // its annotations have grown it as far as the rule lets them (with the
  // canvas's margin); the plain picture's own canvas when that is larger.
  static int64_t largestCanvasPixels(int flatWidth, int flatHeight, int plainWidth, int plainHeight) {
    // A side past what one bitmap holds passes the bound alone; held there,
    // every product stays well inside 64 bits.
    const auto side = [](int64_t n) { return std::min(n + kCanvasMargin, kMaxBitmapPixels + kCanvasMargin); };
    const int64_t plain = side(std::max(plainWidth, 0)) * side(std::max(plainHeight, 0));
    const int64_t grown =
        std::min(side(roomFor(flatWidth, plainWidth)) * side(roomFor(flatHeight, plainHeight)), kMaxBitmapPixels);
    return std::max(plain, grown);
  }

private:
  static constexpr int64_t kRoom = 1024;
  static int64_t roomFor(int flat, int plain) {
    const int64_t larger = std::max({flat, plain, 0});
    return larger + larger / 2 + kRoom;
  }

  TRect grownBy(const TRect& b) const {
    return TRect(std::min(rcContent.Left, b.Left), std::min(rcContent.Top, b.Top), std::max(rcContent.Right, b.Right),
                 std::max(rcContent.Bottom, b.Bottom));
  }

  TRect rcContent;
  int64_t nMaxWidth, nMaxHeight;
};
