// Flattening the page for output and its four encoders.
//
// The flattened picture is rendered straight into a bitmap of the content
// rectangle (the canvas offset is the content's origin for that render), so
// annotations past any edge come out whole and the page's own canvas is not
// touched. The PNG encoder writes the program's annotated file: the
// flattened picture F as the image, the plain picture as its difference to F
// and the annotations in private chunks (annotation/uPNGChunk.h).
#include "editor/uEditor.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uPNGChunk.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/BitmapMemory.h"
#include "platform/vcl/GifImage.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win32/Regions.h"

#include <QRegion>
#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUnit = "uEditor";

bool optionOn(const char* name) {
  return TRegistryOptions::getControlValue(TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm())) != 0;
}

void showError(QWidget* owner, const QString& text) {
  MessageBox(owner, text, QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

// A page without a picture has nothing an image file can hold (a picture
// has at least one pixel): the user is told instead of a misleading error.
bool refuseWithoutPicture(TEditForm& page) {
  if (page.hasPicture()) return false;
  showError(&page, QStringLiteral("This page holds no picture: there is nothing to save."));
  return true;
}

// The flattened page scaled to the target size when one is given and the
// scaled copy can be made; otherwise the flattened page itself.
std::unique_ptr<TBitmap> scaledTo(std::unique_ptr<TBitmap> bitmap, const std::optional<TSize>& target) {
  if (!target) return bitmap;
  if (auto scaled = createResizedBitmap(bitmap.get(), target->cx, target->cy)) return scaled;
  return bitmap;
}

// The pixels as 32-bit words; throws EOutOfResources when a conversion
// cannot be made.
QImage words(const QImage& image) {
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) return image;
  QImage converted = image.convertToFormat(QImage::Format_RGB32);
  if (converted.isNull()) throw EOutOfResources(QStringLiteral("Out of system resources"));
  return converted;
}

// The columns of each row of a w x h picture that a region (in the
// picture's coordinates) covers, as [left, right) spans in order; nothing
// when it covers the whole picture.
using TRowSpans = std::vector<std::vector<std::pair<int, int>>>;
std::optional<TRowSpans> spansOf(const QRegion& region, int w, int h) {
  const QRect whole(0, 0, w, h);
  const QRegion kept = region & whole;
  if (kept == QRegion(whole)) return std::nullopt;
  TRowSpans rows(size_t(std::max(h, 0)));
  for (const QRect& r : kept)
    for (int y = r.top(); y <= r.bottom(); ++y)
      rows[size_t(y)].emplace_back(r.left(), r.right() + 1);
  for (auto& spans : rows)
    std::sort(spans.begin(), spans.end());
  return rows;
}

// The pixel the file keeps of the plain picture outside its region: the
// white the flattened picture shows there, so nothing the region leaves out
// (the corners of an elliptic capture, what a crop's area cut away) is kept.
constexpr uint32_t kOutsidePixel = 0xFFFFFFFFu;

// D := P XOR F read at (dx, dy), as a raster operation on 32-bit words whose
// alpha byte stays opaque; where F has no pixel, D keeps P. P counts as
// white outside `inside` (spansOf). Made row by row as the encoder reads it
// (on its threads): the picture itself never exists. The rows read p, f and
// inside, which must outlive it.
ol::png::RowSource differenceRows(const QImage& p, const QImage& f, int dx, int dy,
                                  const std::optional<TRowSpans>& inside) {
  const int w = p.width();
  // The columns of D that F covers.
  const int x0 = std::clamp(-dx, 0, w), x1 = std::clamp(f.width() - dx, x0, w);
  return {w, p.height(), false, [&p, &f, &inside, w, x0, x1, dx, dy](int y, uchar* scratch) {
            auto* row = reinterpret_cast<uint32_t*>(scratch);
            const auto* prow = reinterpret_cast<const uint32_t*>(p.constScanLine(y));
            if (inside) {
              // The picture's pixels only where its region is, white elsewhere.
              std::fill(row, row + w, kOutsidePixel);
              for (const auto& [left, right] : (*inside)[size_t(y)])
                std::copy(prow + left, prow + right, row + left);
              prow = row;
            }
            const int fy = y + dy;
            if (fy < 0 || fy >= f.height()) {
              if (!inside) return p.constScanLine(y);
              return static_cast<const uchar*>(scratch);
            }
            const auto* frow = reinterpret_cast<const uint32_t*>(f.constScanLine(fy));
            for (int x = 0; x < x0; ++x)
              row[x] = prow[x];
            for (int x = x0; x < x1; ++x)
              row[x] = prow[x] ^ frow[x + dx];
            for (int x = x1; x < w; ++x)
              row[x] = prow[x];
            return static_cast<const uchar*>(scratch);
          }};
}

// The most a PNG of the picture's 8-bit RGB rows can take: deflate's bound
// of its filtered rows, their IDAT frames and the file's other chunks.
qint64 pngBound(const QImage& picture) {
  const qint64 rows = qint64(picture.height()) * (1 + 3 * qint64(picture.width()));
  return rows + rows / 1024 + 64 * 1024;
}

// Room for `bytes` more at the stream's position, made before the file is
// written: a buffer grown as the file comes moves what it holds into fresh
// memory at each step, and faulting in fresh pages costs more than the
// copy (a third of a save, measured). Room never written is address space
// only, its pages never touched. Without the room the file is written all
// the same.
void makeRoom(TMemoryStream& stream, qint64 bytes) {
  try {
    stream.buffer().reserve(qsizetype(stream.pos() + bytes));
  } catch (const std::bad_alloc&) {
  }
}

// Saves the PNG at the stream's position, or leaves the stream as it was
// and tells the user: callers take a stream left empty as a page that said
// why it was not written, so half a file must never remain. `room` is what
// the file is expected to take at most.
void writeWhole(const TPngImage& png, TMemoryStream& stream, qint64 room) {
  const QByteArray before = stream.buffer();
  const qint64 position = stream.pos();
  try {
    makeRoom(stream, room);
    png.SaveToStream(stream);
    return;
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
  stream.buffer() = before;
  stream.seek(position);
  showOutOfResourcesError();
}

// The flattened page, scaled as above; null after the out-of-resources
// message when it cannot be made.
std::unique_ptr<TBitmap> flattened(TEditForm& page, const std::optional<TSize>& target) {
  std::unique_ptr<TBitmap> flat = page.renderToBitmap();
  if (!flat) {
    showOutOfResourcesError();
    return nullptr;
  }
  return scaledTo(std::move(flat), target);
}

} // namespace

std::unique_ptr<TBitmap> TEditForm::renderToBitmap(std::unique_ptr<TBitmap>* pImageCopy) {
  const bool wasEditingText = isTextEditorShown();
  endTextEditing();
  // Nothing selected for the render, silently: selecting through
  // selectShape would hide panels and keep a style.
  TQKShape* const selected = pSelectedShape;
  const bool selectedFlag = selected && selected->isSelected();
  if (selected) selected->setSelected(false);
  pSelectedShape = nullptr;
  ol::gdi::RegionHandle keptSelectedRgn(hSelectedRgn.release());
  HRGN const keptHoverRgn = hHoverRgn;
  hHoverRgn = nullptr;
  const TCanvasOverlay keptOverlay = overlay;

  const bool hadBitmaps = pDisplayBmp != nullptr;
  std::unique_ptr<TBitmap> flat;
  try {
    if (!hadBitmaps) {
      createWorkingBitmaps(true);
      rebuildImage();
      pCanvasBmp.reset(); // the render has a canvas of its own
    }
    TRect c;
    getContentRect(c);
    flat = std::make_unique<TBitmap>();
    flat->SetHandleType(bmDIB);
    // The render paints every pixel of it.
    ol::vcl::setSizeUncleared(*flat, c.Width(), c.Height());
    // The content rectangle's top-left is (0, 0) of the flattened bitmap.
    std::swap(flat, pCanvasBmp);
    ptOutputOrigin = TPoint(-c.Left, -c.Top);
    try {
      renderCanvas(false, false);
    } catch (...) {
      ptOutputOrigin.reset();
      std::swap(flat, pCanvasBmp);
      throw;
    }
    ptOutputOrigin.reset();
    std::swap(flat, pCanvasBmp);
  } catch (const Exception&) {
    flat.reset();
  }

  if (selected) {
    selected->setSelected(selectedFlag);
    pSelectedShape = selected;
  }
  hSelectedRgn = std::move(keptSelectedRgn);
  hHoverRgn = keptHoverRgn;
  overlay = keptOverlay;

  if (hadBitmaps) {
    // The page's canvas was not drawn on; only ending the text editor
    // changed what it shows.
    if (wasEditingText && pCanvasBmp) renderCanvas(true, false);
    if (pImageCopy && flat) {
      auto copy = std::make_unique<TBitmap>();
      copy->Assign(pDisplayBmp.get());
      *pImageCopy = std::move(copy);
    }
  } else {
    pCanvasBmp.reset();
    if (pImageCopy && flat)
      *pImageCopy = std::move(pDisplayBmp);
    pDisplayBmp.reset();
  }
  return flat;
}

void TEditForm::savePNG(TMemoryStream* pMS, std::optional<TSize> targetSize, bool bNoEmbedding) {
  // clang-format off
  OL_ASSERT(pMS!=NULL, kUnit);
  // clang-format on
  if (refuseWithoutPicture(*this)) return;
  const bool embed = !bNoEmbedding && !targetSize && optionOn("chkEmbedNativeInfo");
  if (!embed) {
    // Without the scaled copy the picture is written at its own size, as
    // JPEG and GIF do.
    const std::unique_ptr<TBitmap> flat = flattened(*this, targetSize);
    if (!flat) return;
    TPngImage png;
    png.AssignImage(flat->Image().convertToFormat(QImage::Format_RGB32));
    writeWhole(png, *pMS, pngBound(flat->Image()));
    return;
  }

  std::unique_ptr<TBitmap> plain;
  std::unique_ptr<TBitmap> flat = renderToBitmap(&plain);
  if (!flat || !plain) {
    showOutOfResourcesError();
    return;
  }
  TRect r;
  getImageRect(r);
  // F as 8-bit RGB: every RGB value survives, which D relies on.
  TPngImage png;
  png.AssignImage(flat->Image().convertToFormat(QImage::Format_RGB32));

  std::vector<TQKShape*> shapes;
  shapes.reserve(vShapes.size());
  for (const TShapeDescriptor& d : vShapes)
    shapes.push_back(d.pShape.get());
  // The records keep the note list's order; the drawing order goes beside them.
  const std::vector<TQKShape*> drawingOrder(vDrawingOrder.begin(), vDrawingOrder.end());

  bool complete = true, embedded = false;
  // D is encoded as the file is written, straight into it: its rows read p,
  // f and the region's spans, which so live until then.
  QImage p, f;
  std::optional<TRowSpans> inside;
  try {
    // F read at (-R.left, -R.top), as the files have it.
    p = words(plain->Image());
    f = words(flat->Image());
    if (hImageRgn) inside = spansOf(ol::gdi::regionOf(hImageRgn).translated(-r.Left, -r.Top), p.width(), p.height());
    complete = addAnnotationChunksEncodedOnSave(png, r, shapes, differenceRows(p, f, -r.Left, -r.Top, inside),
                                                drawingOrder);
    embedded = true;
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
  if (!embedded) {
    showError(this, QStringLiteral("Out of memory error while embedding annotation info into PNG: the image extents "
                                   "are too big.\nPlease reduce picture extents or switch off PNG embedding in the "
                                   "options."));
    return;
  }
  if (!complete) showError(this, QStringLiteral("Error creating PNG chunk."));
  // F, then D in its chunk; the annotations' chunks are small beside them.
  writeWhole(png, *pMS, pngBound(f) + pngBound(p));
}

void TEditForm::saveJPEG(TMemoryStream* pMS, std::optional<TSize> targetSize, int nQuality) {
  // clang-format off
  OL_ASSERT(pMS!=NULL, kUnit);
  // clang-format on
  if (refuseWithoutPicture(*this)) return;
  const std::unique_ptr<TBitmap> flat = flattened(*this, targetSize);
  if (!flat) return;
  TJPEGImage jpeg;
  jpeg.SetPerformance(jpBestSpeed);
  jpeg.SetProgressiveEncoding(false);
  jpeg.SetCompressionQuality(nQuality);
  jpeg.AssignImage(flat->Image());
  jpeg.SaveToStream(*pMS);
}

void TEditForm::saveGIF(TMemoryStream* pMS, std::optional<TSize> targetSize) {
  // clang-format off
  OL_ASSERT(pMS!=NULL, kUnit);
  // clang-format on
  if (refuseWithoutPicture(*this)) return;
  const std::unique_ptr<TBitmap> flat = flattened(*this, targetSize);
  if (!flat) return;
  flat->SetPixelFormat(pf32bit);
  TGIFImage gif;
  gif.AssignImage(flat->Image().convertToFormat(QImage::Format_RGB32));
  gif.SetTransparentColor(clNone);
  gif.SaveToStream(*pMS);
}

void TEditForm::saveBMP(TMemoryStream* pMS) {
  // clang-format off
  OL_ASSERT(pMS!=NULL, kUnit);
  // clang-format on
  if (refuseWithoutPicture(*this)) return;
  // At its own size, 32 bits per pixel as the device bitmap holds it.
  const std::unique_ptr<TBitmap> flat = flattened(*this, std::nullopt);
  if (!flat) return;
  flat->SaveToStream(*pMS);
}

void TEditForm::paintOutsideImage(TBitmap* pCanvas, int dx, int dy, bool bOutput) {
  if (!pCanvas || !hImageRgn) return;
  const TRect whole(0, 0, pCanvas->Width(), pCanvas->Height());
  ol::gdi::RegionHandle outside(CreateRectRgn(whole.Left, whole.Top, whole.Right, whole.Bottom));
  ol::gdi::RegionHandle image(CreateRectRgn(0, 0, 0, 0));
  CombineRgn(image, hImageRgn, nullptr, RGN_COPY);
  OffsetRgn(image, dx, dy);
  CombineRgn(outside, outside, image, RGN_DIFF);
  HDC dc = pCanvas->Canvas()->Handle();
  SelectClipRgn(dc, outside);
  // On the screen a dark diagonal hatch on white; in output plain white.
  HBRUSH brush = bOutput ? CreateSolidBrush(0xFFFFFF) : CreateHatchBrush(HS_DIAGCROSS, 0x0B0B0B);
  const int oldMode = SetBkMode(dc, OPAQUE);
  const COLORREF oldBk = SetBkColor(dc, 0xFFFFFF);
  FillRect(dc, &whole, brush);
  SetBkColor(dc, oldBk);
  SetBkMode(dc, oldMode);
  DeleteObject(brush);
  SelectClipRgn(dc, nullptr);
}
