// What a page costs the program in memory, worked out from what its PNG
// declares before anything of it is decoded, and what one page may cost on
// this machine.
//
// Every bitmap the program builds for a page counts: the picture decoded
// from the file, the page's plain picture, the edited picture it shows and
// the canvas it composes (each the picture's size with the canvas's margin
// around it), the difference picture of an annotated file, each picture
// annotation twice (decoded, and kept by its annotation) and each freehand
// drawing's bitmap. The one bitmap that cannot be split, the canvas, is held
// to what one allocation of pixels takes: a picture whose canvas would pass
// it cannot be shown, so the reader and the editor (an opened or pasted
// picture) refuse it alike. The sum is held to what the machine can give
// one page; a file past either bound is refused before any of it is built.
#pragma once
#include "annotation/uAnnotationLimits.h"

#include <QString>
#include <cstdint>

class QIODevice;

// Bitmaps of the picture's size a page holds while it opens and shows.
constexpr int kPageSizedBitmaps = 4;

// What the bitmaps of one page take, by kind, in pixels.
struct TPageCost {
  // A PNG header was read: the picture's size is known.
  bool bKnown = false;
  int nWidth = 0, nHeight = 0;
  int64_t nDifferencePixels = 0;
  // The picture annotations and freehand drawings the reader would take
  // (as many as a page holds, TPageBudget).
  int64_t nPicturePixels = 0;
  int64_t nDrawingPixels = 0;

  int64_t pagePixels() const {
    return kPageSizedBitmaps * (int64_t(nWidth) + kCanvasMargin) * (int64_t(nHeight) + kCanvasMargin);
  }
  // All of it, as 32-bit pixels.
  int64_t bytes() const { return 4 * (pagePixels() + nDifferencePixels + 2 * nPicturePixels + nDrawingPixels); }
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

// The most one page may cost, in bytes: half of the machine's memory, and
// no more than it has free now.
int64_t pageMemoryBudget();

// Whether a page of that cost can be opened here, and if not, why.
TPageRefusal refusalOf(const TPageCost& cost);

// The box's text for a refused page: `what` opened ("The file x.png", "The
// page "a" of the project p.qlp") and the cause, with its figures.
QString refusalText(const QString& what, const TPageCost& cost, TPageRefusal refusal);
