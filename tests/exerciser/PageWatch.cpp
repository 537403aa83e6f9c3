#include "tests/exerciser/PageWatch.h"

#include "tests/exerciser/Exerciser.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uLineObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "app/uProgram.h"
#include "app/uProjectReader.h"
#include "base/uFormOptions.h"
#include "base/uProgramServices.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "output/uSaver.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/PngImage.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/Regions.h"

#include <QBuffer>
#include <QRegion>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

namespace ol::exerciser {
namespace {

std::string rect(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ")";
}

// The options that change how a page renders: a picture taken under others
// cannot be compared.
QString displayOptions() {
  QString out;
  for (const char* name : {"chkDisplayShadows", "chkDisplayNumbers", "chkDisplayAnnotations", "chkDisplayCalloutLines"})
    out += QString::number(
        TRegistryOptions::getControlValue(TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm())));
  return out;
}

// What differs between two annotations of the model, in words: the places
// with their rectangles, the text, the layer, and the names of the other
// settings that differ.
std::string difference(const PageWatch::Annotation& was, const PageWatch::Annotation& now) {
  const TAnnotationSettings &a = was.settings, &b = now.settings;
  std::string out;
  auto add = [&out](const std::string& what) { out += (out.empty() ? "" : ", ") + what; };
  auto place = [&](const char* part, const TRect& x, const TRect& y) {
    if (x != y) add(std::string("its ") + part + " at " + rect(y) + ", was " + rect(x));
  };
  place("shape", a.shape.rect, b.shape.rect);
  place("text", a.text.rect, b.text.rect);
  place("line", a.line.rect, b.line.rect);
  place("number", a.number.rect, b.number.rect);
  if (a.text.strText != b.text.strText)
    add("its text \"" + b.text.strText.toStdString() + "\", was \"" + a.text.strText.toStdString() + "\"");
  if (was.layer != now.layer)
    add("layer " + std::to_string(now.layer) + " of the drawing order, was " + std::to_string(was.layer));
  auto field = [&](const char* name, bool differs) {
    if (differs) add(name);
  };
  field("visibility", a.bVisible != b.bVisible);
  field("name", a.strName != b.strName);
  field("number position", a.nNumberPosition != b.nNumberPosition);
  auto basic = [&](const char* part, const __TBasicSettings& x, const __TBasicSettings& y) {
    const std::string p = part;
    field((p + " visibility").c_str(), x.bVisible != y.bVisible);
    field((p + " auto-place").c_str(), x.bAutoPlace != y.bAutoPlace);
    field((p + " colour").c_str(), x.color != y.color);
  };
  basic("number", a.number, b.number);
  basic("text", a.text, b.text);
  basic("line", a.line, b.line);
  basic("shape", a.shape, b.shape);
  field("text style", a.text.bFilled != b.text.bFilled || a.text.bBold != b.text.bBold ||
                          a.text.bItalic != b.text.bItalic || a.text.bUnderlined != b.text.bUnderlined ||
                          a.text.nFontSize != b.text.nFontSize || a.text.nAlignment != b.text.nAlignment ||
                          a.text.strFontName != b.text.strFontName || a.text.frameColor != b.text.frameColor ||
                          a.text.backColor != b.text.backColor);
  field("text snapping", a.text.nSnapping != b.text.nSnapping);
  field("line style", a.line.nPenWidth != b.line.nPenWidth || a.line.leftEnd != b.line.leftEnd ||
                          a.line.rightEnd != b.line.rightEnd || a.line.frameColor != b.line.frameColor);
  field("shape style", a.shape.bFilled != b.shape.bFilled || a.shape.nShapeType != b.shape.nShapeType ||
                           a.shape.nOpacity != b.shape.nOpacity || a.shape.frameColor != b.shape.frameColor);
  field("drawing", !(a.shape.drawing == b.shape.drawing));
  return out;
}

std::string describe(const PageWatch::Model& was, const PageWatch::Model& now) {
  if (was.annotations.size() != now.annotations.size())
    return std::to_string(now.annotations.size()) + " annotations, were " + std::to_string(was.annotations.size());
  for (size_t i = 0; i < now.annotations.size(); ++i)
    if (!(was.annotations[i] == now.annotations[i]))
      return "annotation " + std::to_string(i) + " has " + difference(was.annotations[i], now.annotations[i]);
  if (was.imageRect != now.imageRect)
    return "the picture's area is " + rect(now.imageRect) + ", was " + rect(was.imageRect);
  return std::to_string(now.operations) + " picture operations, were " + std::to_string(was.operations);
}

QImage words(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// The newest step is the settings of the selected annotation: a run of moves
// by the keys goes on in it.
bool movingByKeys(TEditForm* page, const TQKShape* shape) {
  return shape == page->pSelectedShape && !page->stkUndo.empty() &&
         page->stkUndo.back().nOperation == uoShapeSettings && page->stkUndo.back().pShapeToUse == shape;
}

// The newest step is typing into the annotation: more typing goes into it.
bool typing(TEditForm* page, const TQKShape* shape) {
  return !page->stkUndo.empty() && page->stkUndo.back().nOperation == uoShapeText &&
         page->stkUndo.back().pShapeToUse == shape;
}

} // namespace

std::string settingsDifference(const TAnnotationSettings& was, const TAnnotationSettings& now) {
  return difference(PageWatch::Annotation{was, 0}, PageWatch::Annotation{now, 0});
}

void PageWatch::reset() {
  tracks.clear();
  nUndos = nRedos = nRoundTrips = nProjectPages = 0;
  undoneKinds.clear();
}

const std::vector<std::string>& PageWatch::rareKinds() {
  // The picture operations in the order of their types, then the deletion.
  static const std::vector<std::string> kinds{"crop",   "blank", "blur",      "black and white",
                                              "invert", "glow",  "interlace", "deletion"};
  return kinds;
}

PageWatch::Model PageWatch::modelOf(TEditForm* page) {
  Model m;
  for (const TShapeDescriptor& d : page->vShapes) {
    // The hidden copy of a drag stands in the lists only while it runs.
    if (d.pShape.get() == page->pDraggedShape) continue;
    Annotation a;
    d.pShape->exportSettings(a.settings);
    // Which annotation is selected, and which of its parts, is no part of
    // what a history step restores.
    a.settings.bSelected = false;
    a.settings.number.bActive = a.settings.text.bActive = a.settings.line.bActive = a.settings.shape.bActive = false;
    int layer = 0;
    for (const TQKShape* s : page->vDrawingOrder) {
      if (s == d.pShape.get()) a.layer = layer;
      if (s != page->pDraggedShape) ++layer;
    }
    m.annotations.push_back(std::move(a));
  }
  page->getImageRect(m.imageRect);
  m.operations = page->vBmpOperations.size();
  return m;
}

PageWatch::History PageWatch::historyOf(TEditForm* page) {
  History h;
  h.undo = page->stkUndo.size();
  h.redo = page->stkRedo.size();
  h.undoTop = page->stkUndo.empty() ? 0 : page->stkUndo.back().nStepId;
  h.redoTop = page->stkRedo.empty() ? 0 : page->stkRedo.back().nStepId;
  return h;
}

PageWatch::Outline PageWatch::outlineOf(TEditForm* page) {
  Outline o;
  for (const TShapeDescriptor& d : page->vShapes) {
    if (d.pShape.get() == page->pDraggedShape) continue;
    ++o.count;
    const TQKShape* s = d.pShape.get();
    o.shapes.push_back(s);
    o.places.push_back(s->getShapeObject()->getRect());
    o.places.push_back(s->getTextObject()->getRect());
    o.places.push_back(s->getLineObject()->getRect());
  }
  TRect r;
  page->getImageRect(r);
  o.width = r.Width();
  o.height = r.Height();
  return o;
}

bool PageWatch::reordered(const Outline& now, const Outline& was) {
  if (now.shapes == was.shapes || now.count != was.count || now.width != was.width || now.height != was.height)
    return false;
  for (size_t i = 0; i < now.shapes.size(); ++i) {
    const auto at = std::find(was.shapes.begin(), was.shapes.end(), now.shapes[i]);
    if (at == was.shapes.end()) return false;
    const size_t j = size_t(at - was.shapes.begin());
    for (size_t k = 0; k < 3; ++k)
      if (now.places[3 * i + k] != was.places[3 * j + k]) return false;
  }
  return true;
}

bool PageWatch::busy(TEditForm* page, bool held) const {
  return held || (page->pbScreen && page->pbScreen->Dragging()) || vcl::ControlDrag::instance().source() ||
         page->pDraggedShape || page->bCanvasDragging || page->isTextEditorShown() ||
         (page->pnlPens && !page->pnlPens->isHidden());
}

PageWatch::State PageWatch::stateOf(TEditForm* page, bool withPicture) const {
  State s;
  s.model = modelOf(page);
  s.display = displayOptions();
  if (withPicture) s.picture = world.flatPicture();
  return s;
}

std::string PageWatch::compare(TEditForm* page, const State& expected, bool undo, const QString& saveStem) {
  const char* what = undo ? "an undo" : "a redo";
  const char* when = undo ? "before the step it took back" : "after the step it put back";
  const Model now = modelOf(page);
  if (!(now == expected.model))
    return std::string("after ") + what + " the page differs from " + when + ": " + describe(expected.model, now);
  if (expected.picture.isNull() || expected.display != displayOptions()) return {};
  const QImage picture = world.flatPicture();
  if (picture.isNull() || words(picture) == words(expected.picture)) return {};
  if (!saveStem.isEmpty()) {
    expected.picture.save(saveStem + QStringLiteral(".expected.png"));
    picture.save(saveStem + QStringLiteral(".now.png"));
  }
  return std::string("after ") + what + " the page's picture differs from " + when + " (" +
         std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + ", was " +
         std::to_string(expected.picture.width()) + "x" + std::to_string(expected.picture.height()) + ")";
}

std::string PageWatch::checkCanvas(TEditForm* page, const QString& saveStem) {
  if (!page->pCanvasBmp || !page->pDisplayBmp || page->isTextEditorShown() || page->isPenMode() ||
      page->pbScreen->Dragging())
    return {};
  const QImage shown = words(page->pCanvasBmp->Image());
  // A render of the page as it is now, into a canvas of its own: the page's
  // canvas is put back untouched, and so is what is drawn over it.
  auto fresh = std::make_unique<TBitmap>();
  fresh->Assign(page->pCanvasBmp.get());
  const TEditForm::TCanvasOverlay overlay = page->overlay;
  std::swap(fresh, page->pCanvasBmp);
  page->renderCanvas(true, false);
  std::swap(fresh, page->pCanvasBmp);
  page->overlay = overlay;
  const QImage rendered = words(fresh->Image());
  if (rendered == shown) return {};
  if (!saveStem.isEmpty()) {
    shown.save(saveStem + QStringLiteral(".canvas.png"));
    rendered.save(saveStem + QStringLiteral(".render.png"));
  }
  return "the canvas does not show what a render of the page gives";
}

namespace {

// The program's services away while the project is written: its progress
// window would take the activation and the keyboard, which the user's own
// save gives back but the exerciser's checks would see.
struct NoProgramServices {
  NoProgramServices() {
    ol::setProgramServicesSource([]() -> TProgramServices* { return nullptr; });
  }
  ~NoProgramServices() {
    ol::setProgramServicesSource([]() -> TProgramServices* { return _pProgram; });
  }
};

// The annotated PNG the bytes hold, or none.
std::unique_ptr<TPngImage> pngOf(QByteArray bytes) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  auto png = std::make_unique<TPngImage>();
  try {
    png->LoadFromStream(buffer);
  } catch (const Exception&) {
    return nullptr;
  }
  return png;
}

} // namespace

std::string PageWatch::roundTrip(bool project, const QString& saveStem) {
  TEditForm* page = world.page();
  TMainEditor* editor = _pMainEditor;
  if (!page || !editor || !page->pDisplayBmp || page->isTextEditorShown() || busy(page, false)) return {};
  if (!project) {
    TMemoryStream stream;
    page->savePNG(&stream);
    ++nRoundTrips;
    const std::string problem = reopened(page, stream.data(), saveStem);
    return problem.empty() ? problem : "the page in front, saved as an annotated PNG and opened again, " + problem;
  }
  // Every page, in the order of the page list, under its name.
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("pages.qlp"));
  QFile::remove(path);
  const std::string how = "the pages saved in a project and opened again";
  {
    const NoProgramServices quiet;
    TSaver saver(nullptr, omProject);
    saver.dlgSaveProjectAs.FileName = path;
    if (!saver.saveProject()) return how + ": the project was not written";
  }
  TProjectReader reader;
  if (reader.open(path) != TProjectReader::orOpened) return how + ": the project did not open";
  const std::vector<STATSTG>& streams = reader.pageStreams();
  const int count = editor->getEditFormCount();
  if (int(streams.size()) != count)
    return how + ": the project holds " + std::to_string(streams.size()) + " pages, the page list " +
           std::to_string(count);
  ++nRoundTrips;
  QStringList names;
  for (const STATSTG& stream : reader.nameStreams())
    reader.readNames(stream, names);
  for (int i = 0; i < count; ++i) {
    const std::string which = "page " + std::to_string(i);
    if (streams[size_t(i)].pwcsName != QString::number(i))
      return how + ": " + which + " is the stream \"" + streams[size_t(i)].pwcsName.toStdString() + "\"";
    const QString name = editor->getCaptureName(i);
    if (i >= names.size() || names[i] != name)
      return how + ": " + which + " is named \"" + (i < names.size() ? names[i].toStdString() : std::string()) +
             "\", in the page list \"" + name.toStdString() + "\"";
    QByteArray bytes;
    if (!reader.readPage(streams[size_t(i)], bytes)) return how + ": " + which + " cannot be read";
    TEditForm* each = editor->vectEditForms[size_t(i)];
    ++nProjectPages;
    if (std::string problem = reopened(each, bytes, saveStem, true); !problem.empty())
      return how + ", " + which + " (\"" + name.toStdString() + "\") " + problem;
  }
  if (names.size() != count)
    return how + ": the project names " + std::to_string(names.size()) + " pages, the page list holds " +
           std::to_string(count);
  reader.close();
  return {};
}

std::string PageWatch::reopened(TEditForm* page, const QByteArray& bytes, const QString& saveStem,
                                bool listPicture) {
  TMainEditor* editor = _pMainEditor;
  if (bytes.isEmpty()) return "was not written";
  std::unique_ptr<TPngImage> png = pngOf(bytes);
  if (!png) return "is no PNG";
  // The page the program makes of the file, with no controls, as a page of
  // a project waits until it is shown.
  auto scratch = std::make_unique<TEditForm>(nullptr, editor, png.get(), nullptr, false);
  scratch->startEditing(false, false);
  const Model was = modelOf(page), now = modelOf(scratch.get());
  // With the option off (the options window is one the exerciser clicks
  // through) every PNG is written flat: the page comes back as a picture of
  // the page flattened, with no annotations.
  const bool embedded = TRegistryOptions::getControlValue(
                            TRegistryOptions::findControl(QLatin1String("chkEmbedNativeInfo"), liveOptionsForm())) != 0;
  std::string problem;
  if (!embedded && !now.annotations.empty())
    problem = std::to_string(now.annotations.size()) + " annotations in a file written without them";
  if (embedded && was.annotations.size() != now.annotations.size())
    problem = std::to_string(now.annotations.size()) + " annotations, were " + std::to_string(was.annotations.size());
  for (size_t i = 0; embedded && problem.empty() && i < now.annotations.size(); ++i)
    if (!(was.annotations[i] == now.annotations[i]))
      problem = "annotation " + std::to_string(i) + " has " + difference(was.annotations[i], now.annotations[i]);
  if (embedded && problem.empty() &&
      (was.imageRect.Width() != now.imageRect.Width() || was.imageRect.Height() != now.imageRect.Height()))
    problem = "the picture is " + std::to_string(now.imageRect.Width()) + "x" + std::to_string(now.imageRect.Height()) +
              ", was " + std::to_string(was.imageRect.Width()) + "x" + std::to_string(was.imageRect.Height());
  // The flattened picture, and the page's own picture under it.
  std::unique_ptr<TBitmap> ownCopy, backCopy;
  std::unique_ptr<TBitmap> a = problem.empty() ? page->renderToBitmap(&ownCopy) : nullptr;
  std::unique_ptr<TBitmap> b = problem.empty() ? scratch->renderToBitmap(&backCopy) : nullptr;
  // The page's own picture counts inside its picture region only: what an
  // elliptic crop cut away stays in the page's bitmap, unseen, and a saved
  // file keeps none of it.
  const QRegion region = page->hImageRgn ? gdi::regionOf(page->hImageRgn) : QRegion();
  const auto outside = [&](int col, int row) {
    return page->hImageRgn && !region.contains(QPoint(was.imageRect.Left + col, was.imageRect.Top + row));
  };
  // Every channel must match (a picture annotation comes back with an alpha
  // channel, all opaque, and blends to the same pixels as before);
  // `inRegion`: only within what an elliptic crop kept.
  const auto differ = [&](const std::unique_ptr<TBitmap>& x, const std::unique_ptr<TBitmap>& y, const char* what,
                          const char* stem, bool inRegion) {
    const QImage one = x ? words(x->Image()) : QImage(), two = y ? words(y->Image()) : QImage();
    if (one == two) return false;
    if (inRegion && !one.isNull() && one.size() == two.size()) {
      bool near = true;
      for (int row = 0; near && row < one.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(one.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(two.constScanLine(row));
        for (int col = 0; near && col < one.width(); ++col)
          near = outside(col, row) || ((p[col] ^ q[col]) & 0xFFFFFFu) == 0;
      }
      if (near) return false;
    }
    problem = what;
    if (!saveStem.isEmpty()) {
      one.save(saveStem + QStringLiteral(".page-%1.png").arg(QLatin1String(stem)));
      two.save(saveStem + QStringLiteral(".reopened-%1.png").arg(QLatin1String(stem)));
    }
    return true;
  };
  if (problem.empty() && (!embedded || !differ(ownCopy, backCopy, "the page's own picture differs", "picture", true)))
    differ(a, b, "the flattened picture differs", "flat", false);
  // The page list's picture of the page opened again, made as the list
  // makes it (a page of a project gets it before it is ever shown): the
  // page as it was saved, fitted to the list's picture. Not the list's
  // own picture of the page saved, which is made from its canvas as shown.
  if (problem.empty() && listPicture) {
    std::unique_ptr<TBitmap> listed = scratch->makeThumbnail();
    std::unique_ptr<TBitmap> saved =
        listed && a ? createFittedBitmap(a.get(), listed->Width(), listed->Height()) : nullptr;
    differ(saved, listed, "the page list's picture differs", "list", false);
  }
  if (problem.empty()) return {};
  return "differs: " + problem;
}

std::string PageWatch::afterEvent(bool held, bool keyMove, const QString& saveStem, bool noteDrop, bool oneAction) {
  TMainEditor* editor = _pMainEditor;
  if (!editor) return {};
  TEditForm* current = world.page();
  std::set<uint64_t> seen;
  for (int i = 0; i < editor->getEditFormCount(); ++i) {
    TEditForm* page = editor->vectEditForms[size_t(i)];
    const bool isCurrent = page == current;
    seen.insert(page->nSerial);
    const History h = historyOf(page);
    const Outline o = outlineOf(page);
    const bool busyNow = busy(page, held && isCurrent);
    const std::string where = "page " + std::to_string(i) + ": ";
    auto found = tracks.find(page->nSerial);
    if (found == tracks.end()) {
      Track t{h, busyNow, Rest{h, o, page->pSelectedShape, bool(page->pSelection)}, false, {}, {}};
      if (isCurrent && !busyNow) t.states[h.undo] = stateOf(page, true);
      tracks.emplace(page->nSerial, std::move(t));
      continue;
    }
    Track& t = found->second;
    t.keyMoved = t.keyMoved || keyMove;
    // A note dropped on the grip of another moves before it, and its
    // annotation takes its number: no step records the order of the notes,
    // so what the page was at each depth is not known in the new order. A
    // step taken during the drag (typing into the note) does not change that.
    const bool notesMoved = noteDrop && h == t.rest.history && reordered(o, t.rest.outline);
    if (noteDrop && o.shapes != t.rest.outline.shapes &&
        std::is_permutation(o.shapes.begin(), o.shapes.end(), t.rest.outline.shapes.begin(),
                            t.rest.outline.shapes.end()))
      t.states.clear();
    // Between two moments at rest with the same history and selection (a
    // drag, a drawing or an edit may run between them), nothing may change.
    if (!busyNow && h == t.rest.history && page->pSelectedShape == t.rest.selected &&
        bool(page->pSelection) == t.rest.frame && !(o == t.rest.outline) && !notesMoved) {
      const Outline& was = t.rest.outline;
      std::string change;
      if (o.count != was.count)
        change = std::to_string(o.count) + " annotations, were " + std::to_string(was.count);
      else if (o.width != was.width || o.height != was.height)
        change = "the picture is " + std::to_string(o.width) + "x" + std::to_string(o.height) + ", was " +
                 std::to_string(was.width) + "x" + std::to_string(was.height);
      else
        for (size_t k = 0; k < o.places.size(); ++k)
          if (o.places[k] != was.places[k] && !typing(page, o.shapes[k / 3]) &&
              !(t.keyMoved && movingByKeys(page, o.shapes[k / 3]))) {
            static const char* const parts[] = {"shape", "text", "line"};
            change = "annotation " + std::to_string(k / 3) + " has its " + parts[k % 3] + " at " + rect(o.places[k]) +
                     ", was " + rect(was.places[k]);
            break;
          }
      if (!change.empty()) return where + change + ", and nothing recorded it";
    }
    if (!(h == t.history)) {
      const size_t before = t.history.undo;
      // An undo or a redo moves a group of records, step id and all, from
      // one history to the other; a new step has an id of its own.
      const bool undo =
          h.undo < before && h.redo == t.history.redo + (before - h.undo) && h.redoTop == t.history.undoTop;
      const bool redo = h.undo > before && t.history.redo >= h.undo - before &&
                        h.redo == t.history.redo - (h.undo - before) && h.undoTop == t.history.redoTop;
      // The page at the top of its history was not seen at rest: what it
      // was there is not known.
      if (undo && t.busy) t.states.erase(before);
      if (undo) {
        // What was taken back, from the records that now put it again: a
        // picture operation, or an annotation that came back.
        int operation = -1;
        bool cameBack = false;
        for (size_t k = page->stkRedo.size() - (h.redo - t.history.redo); k < page->stkRedo.size(); ++k) {
          const _TUndoRedoStruct& r = page->stkRedo[k];
          if (r.nOperation == uoBmpOperationUndone) operation = r.strBmpOperation.nType;
          if (r.nOperation == uoShapeAdded) cameBack = true;
        }
        if (operation >= 0 && operation < 7)
          ++undoneKinds[rareKinds()[size_t(operation)]];
        else if (cameBack)
          ++undoneKinds["deletion"];
      }
      if (!undo && !redo) {
        // A new step (or steps given up): the states past it are gone.
        const size_t keep = std::min(before, h.undo);
        t.states.erase(t.states.upper_bound(keep), t.states.end());
        t.inside.erase(t.inside.upper_bound(keep), t.inside.end());
        // Records one action of the user's added in more than one step:
        // the depths between them were never at rest.
        for (size_t d = keep + 1; oneAction && d < h.undo; ++d)
          if (page->stkUndo[d].nStepId != page->stkUndo[d - 1].nStepId || page->stkUndo[d].nStepId <= 0)
            t.inside.insert(d);
        // What the new records of one action added is on top of the drawing
        // order, the newest highest (two actions: the second may be a Send
        // to Back).
        if (oneAction && h.undo > keep) {
          std::vector<const TQKShape*> added;
          for (size_t d = keep; d < h.undo; ++d)
            if (page->stkUndo[d].nOperation == uoShapeAdded && page->stkUndo[d].pShapeToUse)
              added.push_back(page->stkUndo[d].pShapeToUse);
          std::vector<const TQKShape*> order;
          for (const TQKShape* s : page->vDrawingOrder)
            if (s != page->pDraggedShape) order.push_back(s);
          for (size_t k = 0; k < added.size(); ++k) {
            const auto at = std::find(order.begin(), order.end(), added[k]);
            if (at == order.end()) continue; // taken off again in the same event
            const size_t layer = size_t(at - order.begin());
            const size_t wanted = order.size() - added.size() + k;
            if (layer != wanted) {
              size_t note = 0;
              while (note < page->vShapes.size() && page->vShapes[note].pShape.get() != added[k])
                ++note;
              return where + "a new annotation (annotation " + std::to_string(note) + ") is at layer " +
                     std::to_string(layer) + " of the drawing order, under " + std::to_string(order.size() - 1 - layer) +
                     " others";
            }
          }
        }
        // Typing goes on in the step of its first key, and so does a run of
        // moves by Ctrl and the arrows: while the page was busy (a button
        // held) the text may have grown, or the annotation moved, in the step
        // below the new one since the page was last at rest there, so what
        // the page was at that depth is not known.
        if (t.busy && h.undo > before && before > 0 &&
            (page->stkUndo[before - 1].nOperation == uoShapeText ||
             (t.keyMoved && page->stkUndo[before - 1].nOperation == uoShapeSettings)))
          t.states.erase(before);
      }
      if ((undo || redo) && t.inside.count(h.undo))
        return where + std::string(undo ? "an undo" : "a redo") + " stopped at depth " + std::to_string(h.undo) +
               ", between the records one event added: the page was never at rest there";
      if ((undo || redo) && !busyNow && isCurrent) {
        ++(undo ? nUndos : nRedos);
        std::string problem;
        if (auto expected = t.states.find(h.undo); expected != t.states.end())
          problem = compare(page, expected->second, undo, saveStem);
        if (problem.empty()) problem = checkCanvas(page, saveStem);
        if (!problem.empty()) return where + problem;
      }
    }
    t.history = h;
    t.busy = busyNow;
    if (!busyNow) {
      t.rest = Rest{h, o, page->pSelectedShape, bool(page->pSelection)};
      t.keyMoved = false;
    }
    if (isCurrent && !busyNow) {
      // The page at rest at this depth: its state there, rendered again
      // only when what the render shows changed.
      Model m = modelOf(page);
      auto at = t.states.find(h.undo);
      if (at == t.states.end() || !(at->second.model == m) || at->second.display != displayOptions() ||
          at->second.picture.isNull())
        t.states[h.undo] = stateOf(page, true);
    }
  }
  for (auto it = tracks.begin(); it != tracks.end();)
    it = seen.count(it->first) ? std::next(it) : tracks.erase(it);
  return {};
}

} // namespace ol::exerciser
