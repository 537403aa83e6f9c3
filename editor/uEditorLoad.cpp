// How a page gets its picture from a given bitmap or a PNG file. A plain PNG
// is drawn over black; one of the program's annotated files gives back its
// plain picture (the flattened picture XOR the stored difference) and its
// annotations, live again. Everything the file holds is read and checked
// (annotation/uPNGChunk.cpp) before the page changes, so a damaged file
// leaves the page as it was.
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uAnnotationLimits.h"
#include "annotation/uPNGChunk.h"
#include "annotation/uShapeObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uProgramServices.h"
#include "base/uStatusWnd.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace {

constexpr const char* kUnit = "uEditor";

// An error about the file being read: the error's icon, with the loading
// window gone first (it stays on top and would cover the box). The page is
// not in the editor yet: the box stands over the editor when it is up and
// belongs to no window otherwise.
void showError(TEditForm* page, const QString& text) {
  TProgramServices* program = ol::programServices();
  if (program && _pStatusForm && _pStatusForm->isVisible()) program->hideProgress();
  QWidget* owner = page->pMainEditor && page->pMainEditor->isVisible() ? page->pMainEditor : nullptr;
  MessageBox(owner, text, QStringLiteral("Error"), MB_ICONERROR | MB_TOPMOST);
}

// The PNG's pixels drawn over black, as 32-bit device pixels.
QImage overBlack(const TPngImage& png) {
  const QImage pixels = png.ToImage();
  if (!pixels.hasAlphaChannel()) return pixels.convertToFormat(QImage::Format_RGB32);
  const QImage premultiplied = pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Over black, a premultiplied pixel is its own colour; every pixel is
  // written, so the picture needs no clearing first.
  QImage image(png.Width(), png.Height(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(premultiplied.constScanLine(y));
    auto* d = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      d[x] = s[x] | 0xFF000000u;
  }
  return image;
}

// The plain picture P out of the flattened picture F: the block of D's size
// at (-R.left, -R.top) of F, XOR D. A block copy inside one bitmap keeps the
// pixels its source does not cover, as the raster copy does; D is never
// larger than F (the reader bounds it).
QImage plainPicture(const QImage& flat, const QImage& difference, const TRect& r) {
  const int w = std::min(difference.width(), flat.width()), h = std::min(difference.height(), flat.height());
  QImage plain = flat.copy(0, 0, w, h);
  // Coordinates of a file are bounded, but their negation in 64 bits keeps
  // every sum exact.
  const qint64 sx = -qint64(r.Left), sy = -qint64(r.Top);
  for (int y = 0; y < h; ++y) {
    const qint64 fy = sy + y;
    if (fy < 0 || fy >= flat.height()) continue;
    const qint64 x0 = std::max<qint64>(0, -sx), x1 = std::min<qint64>(w, flat.width() - sx);
    if (x1 <= x0) continue;
    std::memcpy(plain.scanLine(y) + x0 * 4, flat.constScanLine(int(fy)) + (sx + x0) * 4, size_t(x1 - x0) * 4);
  }
  const QImage d = difference.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<uint32_t*>(plain.scanLine(y));
    const auto* q = reinterpret_cast<const uint32_t*>(d.constScanLine(y));
    for (int x = 0; x < w; ++x)
      p[x] = ((p[x] ^ q[x]) & 0x00FFFFFFu) | 0xFF000000u;
  }
  return plain;
}

bool optionOn(const char* name) {
  return TRegistryOptions::getControlValue(TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm())) != 0;
}

// The bitmap as a device-independent bitmap of exactly these pixels.
void setPicture(TBitmap& bitmap, const QImage& pixels) {
  bitmap.SetHandleType(bmDIB);
  bitmap.SetSize(pixels.width(), pixels.height());
  bitmap.Image() = pixels;
}

} // namespace

void TEditForm::applyPageSize() {
  const int w = pImageBmp ? pImageBmp->Width() : 0, h = pImageBmp ? pImageBmp->Height() : 0;
  // Without its controls the page sizes its canvas when it makes them.
  if (pbScreen) pbScreen->resize(std::max(w, scrollBox->ClientWidth()), std::max(h, scrollBox->ClientHeight()));
  hImageRgn = CreateRectRgn(0, 0, w, h);
}

bool TEditForm::useSourceBitmap() {
  if (!pSourceBitmap) ol::reportAssertion("pSourceBitmap != NULL", __LINE__, kUnit);
  pImageBmp = std::move(pSourceBitmap);
  pImageBmp->SetPixelFormat(pfDevice);
  pImageBmp->SetHandleType(bmDIB);
  applyPageSize();
  return true;
}

bool TEditForm::loadPNG() {
  if (!pPNGImport) ol::reportAssertion("pPNGObject!=NULL", __LINE__, kUnit);
  if (!pImageBmp) pImageBmp = std::make_unique<TBitmap>();
  if (!isNativePNG(*pPNGImport)) {
    setPicture(*pImageBmp, overBlack(*pPNGImport));
    applyPageSize();
    return true;
  }

  TAnnotationContent content;
  try {
    content = readAnnotationChunks(*pPNGImport);
  } catch (const Exception& e) {
    showError(this, e.Message);
    return false;
  }
  if (!content.pDifference) {
    showError(this, QStringLiteral("The file doesn't contain some data for Ordelune."));
    return false;
  }
  setPicture(*pImageBmp, plainPicture(overBlack(*pPNGImport), content.pDifference->Image(), content.rcImage));
  content.pDifference.reset();

  TAnnotationReach reach(pPNGImport->Width(), pPNGImport->Height(), pImageBmp->Width(), pImageBmp->Height());
  const bool shadows = optionOn("chkDisplayShadows");
  int tooLarge = 0;
  // The annotation each loaded record became, none where it was left out.
  std::vector<TQKShape*> made(content.vAnnotations.size(), nullptr);
  for (size_t i = 0; i < content.vAnnotations.size(); ++i) {
    TLoadedAnnotation& loaded = content.vAnnotations[i];
    // A drawing's bitmap is made with its annotation: where the part of it
    // that shows would reach beyond the reach, it is left out before then.
    const __TShapeSettings& drawn = loaded.strRecord.settings.shape;
    if (TShapeObject::drawingWork(drawn) > 0) {
      const TSize shown = TShapeObject::drawingShownSize(drawn);
      const TRect placed(drawn.rect.Left, drawn.rect.Top, int(qint64(drawn.rect.Left) + shown.cx),
                         int(qint64(drawn.rect.Top) + shown.cy));
      if (!reach.allows(placed)) {
        ++tooLarge;
        continue;
      }
    }
    TQKShape* shape = createShapeFromStruct(loaded.strRecord);
    if (!reach.admit(contentBoundsOf(shape, shadows))) {
      deleteShape(&shape, false, false);
      ++tooLarge;
      continue;
    }
    made[i] = shape;
    if (!loaded.pPicture) continue;
    TShapeObject* part = shape->getShapeObject();
    if (part->getShapeType() == stBlendedPicture)
      part->setPicture(loaded.pPicture.get());
    else if (part->getShapeType() == stOpaquePicture)
      part->setFixedPicture(loaded.pPicture.get());
    loaded.pPicture.reset();
  }
  // In the drawing order the file keeps; without an order of its own the
  // records' order is the drawing order.
  if (!content.vDrawingOrder.empty()) {
    const std::unordered_set<TQKShape*> fromFile(made.begin(), made.end());
    std::erase_if(vDrawingOrder, [&fromFile](TQKShape* shape) { return fromFile.count(shape) != 0; });
    for (const size_t i : content.vDrawingOrder)
      if (made[i]) vDrawingOrder.push_back(made[i]);
  }
  applyPageSize();
  leftOnLoad = {content.nUnreadable, tooLarge, content.nOverCount, content.nOverDrawings, content.nOverPictures};
  if (bLeftOutToCaller) return true;
  // Each box names what was left out and why, and where it came from (put
  // in with the numbers at once: a page's name or a path may hold "%2").
  const QString from = strImportedFrom.isEmpty() ? QStringLiteral("the file") : strImportedFrom;
  const QString From = from.left(1).toUpper() + from.mid(1);
  if (content.nUnreadable > 0)
    showError(this, QStringLiteral("Some annotations in %1 could not be read; the page opens without them.").arg(from));
  if (tooLarge > 0)
    showError(this, QStringLiteral("Some annotations in %1 are too large: they reach far beyond its picture. The page "
                                   "opens without them.")
                        .arg(from));
  if (content.nOverCount > 0)
    showError(this, QStringLiteral("%1 holds more annotations than a page takes (%2); the page opens with the first %2.")
                        .arg(From, QString::number(kMaxPageAnnotations)));
  if (content.nOverDrawings > 0)
    showError(this, QStringLiteral("The freehand drawings in %1 take more memory than a page gives its drawings; "
                                   "the page opens without %2 of them.")
                        .arg(from, QString::number(content.nOverDrawings)));
  if (content.nOverPictures > 0)
    showError(this, QStringLiteral("The pictures in %1 are larger than a page takes (%2 pixels in all, at most %3 a "
                                   "side); the page opens without %4 of them.")
                        .arg(from, QString::number(kMaxPagePicturePixels), QString::number(kMaxPictureSide),
                             QString::number(content.nOverPictures)));
  return true;
}

TQKShape* TEditForm::createShapeFromStruct(const TAnnotationStruct& as) {
  TQKShape* shape = addShape();
  TAnnotationSettings settings = as.settings;
  settings.bSelected = false;
  // A page without its controls keeps the note for the note list it makes
  // when it is shown.
  if (!hasControls()) {
    vShapes.back().strNote = as.settings.text.strText;
    shape->importSettings(settings);
    return shape;
  }
  TAnnotationCtrl* ctrl = getAnnotationCtrl(shape);
  if (!ctrl) ol::reportAssertion("pAC!=NULL", __LINE__, kUnit);
  ctrl->setNoteText(as.settings.text.strText);
  shape->importSettings(settings);
  if (TBasicObject* main = shape->getMainObject()) ctrl->setGripColor(main->getColor());
  return shape;
}
