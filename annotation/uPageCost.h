// What a page costs the program in memory, worked out from what its PNG
// declares before anything of it is decoded, and what one page may cost on
// this machine.
//
// Every bitmap the program builds for a page counts: the picture decoded
// from the file, the page's plain picture and the edited picture it shows
// (each the picture's size with the canvas's margin around it), the canvas
// it composes and, for a page with annotations, the flattened page its list
// picture is made from (each the size of the page's content, which its
// annotations may grow beyond the picture: counted as far as the reader lets
// them grow it, TAnnotationReach), the difference picture of an annotated
// file, each picture annotation twice (decoded, and kept by its annotation)
// and each freehand drawing's bitmap. Which records and pictures count is
// decided as the reader decides it (TAnnotationIntake), so the survey never
// counts less than the reader builds. The one bitmap that cannot be split,
// the canvas, is held to what one allocation of pixels takes: a picture
// whose canvas would pass it cannot be shown, so the reader and the editor
// (an opened or pasted picture) refuse it alike. The sum is held to what the
// machine, and the process within its own limits, can give one page; a file
// past either bound is refused before any of it is built.
#pragma once
#include "annotation/uAnnotationLimits.h"

#include <QString>
#include <cstdint>

class QIODevice;

// Bitmaps of the picture's size a page holds while it opens and shows; and
// of its content's size, which is the picture's when it has no annotations.
constexpr int kPictureSizedBitmaps = 3;
constexpr int kContentSizedBitmaps = 1;
// Of the content's size once more, for a page with annotations.
constexpr int kAnnotatedContentBitmaps = 1;

// What the bitmaps of one page take, by kind, in pixels.
struct TPageCost {
  // A PNG header was read: the picture's size is known.
  bool bKnown = false;
  // The file's compressed texts mark it as one of the program's annotated
  // files (as isNativePNG will find once it is read).
  bool bNative = false;
  int nWidth = 0, nHeight = 0;
  // The canvas of the page's content, with its margin, as large as its
  // annotations may grow it; 0 for a page without annotations (the
  // picture's own).
  int64_t nContentPixels = 0;
  int64_t nDifferencePixels = 0;
  // The picture annotations and freehand drawings the reader would take
  // (as many as a page holds, TPageBudget).
  int64_t nPicturePixels = 0;
  int64_t nDrawingPixels = 0;

  // The picture with the canvas's margin (each side held to what one bitmap
  // may hold, so that no product overflows).
  int64_t pictureCanvasPixels() const {
    const auto side = [](int n) {
      return std::min<int64_t>(int64_t(std::max(n, 0)) + kCanvasMargin, kMaxBitmapPixels);
    };
    return side(nWidth) * side(nHeight);
  }
  int64_t contentCanvasPixels() const { return std::max(nContentPixels, pictureCanvasPixels()); }
  int64_t pagePixels() const {
    return kPictureSizedBitmaps * pictureCanvasPixels() +
           (kContentSizedBitmaps + (nContentPixels > 0 ? kAnnotatedContentBitmaps : 0)) * contentCanvasPixels();
  }
  // All of it, as 32-bit pixels.
  int64_t bytes() const { return 4 * (pagePixels() + nDifferencePixels + 2 * nPicturePixels + nDrawingPixels); }
  // What the page keeps once it is built and another page is shown: its
  // plain picture (never larger than the file's), its picture annotations'
  // pictures and its drawings' bitmaps.
  int64_t keptBytes() const {
    const auto side = [](int n) { return std::min<int64_t>(std::max(n, 0), kMaxBitmapPixels); };
    return 4 * (side(nWidth) * side(nHeight) + nPicturePixels + nDrawingPixels);
  }
};

// Why a page cannot be opened.
enum TPageRefusal { prNone, prPictureTooLarge, prTooMuchMemory };

// The cost of a page made of a width x height picture without annotations
// (a capture, a pasted or decoded picture).
TPageCost costOfPicture(int width, int height);

// The cost of the PNG the device holds from its current position, read from
// its chunk headers, the declared sizes of its embedded pictures and its
// annotation records; the position is put back. Decodes no picture.
TPageCost surveyPngCost(QIODevice& device);

// Bytes as whole megabytes, rounded up, as the boxes give them.
QString megabytesText(int64_t bytes);

// The most one page may cost, in bytes: half of the machine's memory, and
// no more than it has free now, nor than the process may still take by its
// own limits.
int64_t pageMemoryBudget();

// Whether a page of that cost can be opened here, and if not, why.
TPageRefusal refusalOf(const TPageCost& cost);

// The box's text for a refused page: `what` opened ("The file x.png", "The
// page "a" of the project p.qlp") and the cause, with its figures.
QString refusalText(const QString& what, const TPageCost& cost, TPageRefusal refusal);
