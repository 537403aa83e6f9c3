#include "tests/exerciser/Expectations.h"

#include "tests/exerciser/PageWatch.h"
#include "tests/exerciser/RunnerImpl.h"

#include "annotation/gblur2.h"
#include "annotation/uAnnotationLimits.h"
#include "annotation/uGraphUtils.h"
#include "annotation/uShapeObject.h"
#include "annotation/uShapes.h"
#include "annotation/uTextObject.h"
#include "editor/uBmpOperation.h"
#include "annotation/uAnnotationCtrl.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ControlDrag.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/Regions.h"
#include "annotation/uFontPicker.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uPalette.h"
#include "platform/ui/Seams.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace ol::exerciser {
namespace {

// Repeated pastes cascade by this much; a pasted text lands this much past
// the paste point too.
constexpr int kPasteStep = 20;

std::string point(TPoint p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }
std::string point(QPoint p) { return point(TPoint(p.x(), p.y())); }
std::string rect(const TRect& r) { return point(TPoint(r.Left, r.Top)) + "-" + point(TPoint(r.Right, r.Bottom)); }

TRect moved(const TRect& r, int dx, int dy) { return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy); }

// The settings with every part moved, as a move of the whole annotation
// moves them.
TAnnotationSettings shifted(TAnnotationSettings s, int dx, int dy) {
  for (__TBasicSettings* part : {static_cast<__TBasicSettings*>(&s.number), static_cast<__TBasicSettings*>(&s.text),
                                 static_cast<__TBasicSettings*>(&s.line), static_cast<__TBasicSettings*>(&s.shape)})
    part->rect = moved(part->rect, dx, dy);
  return s;
}

// The annotation's number in note order, for the messages.
std::string noteOf(TEditForm* page, const TQKShape* shape) {
  for (size_t i = 0; i < page->vShapes.size(); ++i)
    if (page->vShapes[i].pShape.get() == shape) return "annotation " + std::to_string(i);
  return "an annotation";
}

// The parts whose places differ, in words.
std::string placesDiffer(const TAnnotationSettings& expected, const TAnnotationSettings& now, bool visibleOnly) {
  struct Part {
    const char* name;
    const __TBasicSettings& a;
    const __TBasicSettings& b;
  };
  const Part parts[] = {{"shape", expected.shape, now.shape},
                        {"text", expected.text, now.text},
                        {"line", expected.line, now.line},
                        {"number", expected.number, now.number}};
  for (const Part& p : parts)
    if ((!visibleOnly || p.a.bVisible) && p.a.rect != p.b.rect)
      return std::string("its ") + p.name + " at " + rect(p.b.rect) + ", not at " + rect(p.a.rect);
  return {};
}

// What differs besides the places.
std::string settingsDiffer(const TAnnotationSettings& expected, const TAnnotationSettings& now) {
  if (const std::string places = placesDiffer(expected, now, false); !places.empty()) return places;
  if (expected.text.strText != now.text.strText)
    return "its text \"" + now.text.strText.toStdString() + "\", not \"" + expected.text.strText.toStdString() + "\"";
  if (!(expected == now)) return settingsDifference(expected, now);
  return {};
}

bool isCtrl(const Input& in, int key) { return in.kind == Input::Key && in.key == key && in.mods == Qt::ControlModifier; }
bool clicked(const Input& in, const char* name) {
  return (in.kind == Input::Click || in.kind == Input::DoubleClick) && in.button == Qt::LeftButton &&
         in.target.contains(QLatin1String(name));
}
// The caption of the menu item an answer chose ("" for none): the last
// step of its path, without the tab and the keys after it.
QString menuItem(const Answer& a) {
  return a.kind == Answer::Menu ? a.text.section(QLatin1Char('/'), -1).section(QLatin1Char('\t'), 0, 0) : QString();
}
bool menuChose(const std::vector<Answer>& answers, const char* item) {
  return std::any_of(answers.begin(), answers.end(),
                     [item](const Answer& a) { return menuItem(a) == QLatin1String(item); });
}

// How many pastes the event asks for: its key, its button (twice for a
// double click) and the menus answered with Paste.
int pastesAskedFor(const Input& in, const std::vector<Answer>& answers) {
  int n = isCtrl(in, Qt::Key_V) ? 1 : 0;
  if (clicked(in, ":tbtnPasteShape")) n += in.kind == Input::DoubleClick ? 2 : 1;
  for (const Answer& a : answers)
    if (menuItem(a) == QLatin1String("Paste")) ++n;
  return n;
}
bool pasteInput(const Input& in, const std::vector<Answer>& answers) { return pastesAskedFor(in, answers) > 0; }
bool deletionMenu(const std::vector<Answer>& answers) {
  return menuChose(answers, "Delete annotation") || menuChose(answers, "Cut");
}
bool deletionInput(const Input& in, const std::vector<Answer>& answers) {
  return (in.kind == Input::Key && in.key == Qt::Key_Delete && in.mods == 0) || isCtrl(in, Qt::Key_X) ||
         (in.kind == Input::Click && in.button == Qt::LeftButton &&
          (in.target.contains(QLatin1String(":tbtnDeleteAnnotation#")) ||
           in.target.contains(QLatin1String(":tbtnCutShape#")))) ||
         deletionMenu(answers);
}

// This process's marker on the clipboard, which each copy of an annotation
// renews (empty: none there).
QByteArray clipboardMarker() {
  static const UINT format = RegisterClipboardFormat(QStringLiteral("Ordelune Clipboard Object"));
  return Clipboard()->GetData(format);
}

bool copyInput(const Input& in, const std::vector<Answer>& answers) {
  return isCtrl(in, Qt::Key_C) || isCtrl(in, Qt::Key_X) ||
         (in.kind == Input::Click && in.button == Qt::LeftButton &&
          (in.target.contains(QLatin1String(":tbtnCopyShape")) || in.target.contains(QLatin1String(":tbtnCutShape#")))) ||
         menuChose(answers, "Copy") || menuChose(answers, "Cut");
}

} // namespace

void Expectations::reset() {
  was.reset();
  pastePoints.clear();
  lastPickTick.reset();
  typing.reset();
  drag.reset();
  nChecked.clear();
  pick.reset();
  copied.reset();
}

void Expectations::noteCopy(const Input& in, const std::vector<Answer>& answers) {
  const Snapshot& w = *was;
  const QByteArray marker = clipboardMarker();
  if (marker.isEmpty() || marker == w.marker) return;
  copied = Copied{marker, std::nullopt};
  // One copy by one input, of the annotation the user chose: the selected
  // one, or from a menu the one under its press or its note's.
  if (w.dragRunning || in.kind == Input::DoubleClick || !copyInput(in, answers)) return;
  const bool menu = menuChose(answers, "Copy") || menuChose(answers, "Cut");
  if (menu && answers.size() > 1) return;
  if (menu && !w.pressOnCanvas && !w.noteShape) return;
  const TQKShape* chosen =
      menu ? (w.pressOnCanvas ? (w.underPress ? w.underPress : w.selected) : w.noteShape) : w.selected;
  for (const Annotation& a : w.annotations)
    if (a.shape == chosen) copied->settings = a.settings;
}

TAnnotationSettings Expectations::settingsOf(const TQKShape* shape) {
  TAnnotationSettings s;
  // Exporting reads the annotation only.
  const_cast<TQKShape*>(shape)->exportSettings(s);
  // Which annotation is selected, and which of its parts, is the user's
  // latest choice, no part of what a step makes.
  s.bSelected = false;
  s.number.bActive = s.text.bActive = s.line.bActive = s.shape.bActive = false;
  return s;
}

std::vector<Expectations::Annotation> Expectations::annotationsOf(TEditForm* page) {
  std::vector<Annotation> out;
  for (const TQKShape* s : page->vDrawingOrder)
    if (s != page->pDraggedShape) {
      TRect r = s->getRect();
      normalizeRect(r);
      out.push_back(Annotation{s, settingsOf(s), r});
    }
  return out;
}

void Expectations::before(TEditForm* page, const Input& in, bool held) {
  was.reset();
  if (!page || !page->pbScreen || !page->scrollBox) return;
  Snapshot s;
  s.page = page;
  s.serial = page->nSerial;
  s.undo = page->stkUndo.size();
  s.redo = page->stkRedo.size();
  s.undoTop = page->stkUndo.empty() ? 0 : page->stkUndo.back().nStepId;
  s.operations = page->vBmpOperations.size();
  s.pastePoint = page->ptPastePoint;
  s.offset = page->getCanvasOffset();
  s.imageOffset = page->ptImageOffset;
  s.selected = page->pSelectedShape;
  s.dragRunning = held || vcl::ControlDrag::instance().source() || page->pDraggedShape;
  s.scrollX = page->scrollBox->HorzScrollBar()->Position();
  s.scrollY = page->scrollBox->VertScrollBar()->Position();
  const bool press = in.kind == Input::Press || in.kind == Input::Click || in.kind == Input::DoubleClick;
  QWidget* target = press ? widgetAtPath(in.target) : nullptr;
  s.pressOnCanvas = target && target == page->pbScreen;
  // A right press on a note opens its annotation's menu where the press
  // lies over the canvas, with Paste.
  const bool menuOnNote =
      target && in.button == Qt::RightButton && in.target.startsWith(QLatin1String("TAnnotationsForm:"));
  // A press on the canvas, or a right one on a note, may move the paste
  // point: to the picture's point under it.
  s.menuOnNote = menuOnNote;
  // The selection frame the user left, a rectangle, and the edited picture
  // then: what a crop keeps, and what an effect works on.
  const bool command = in.kind == Input::Key || in.kind == Input::Click || in.kind == Input::DoubleClick ||
                       in.kind == Input::Release || (in.kind == Input::Press && in.button == Qt::RightButton);
  if (command && !held && page->pSelection && page->pSelection->getShapeObject()->getShapeType() != 1 &&
      !page->hSelectedRgn && page->pDisplayBmp) {
    TRect r = page->pSelection->getShapeObject()->getRect();
    normalizeRect(r);
    s.frame = TRect(r.Left, r.Top, r.Right + 1, r.Bottom + 1);
    s.display = page->pDisplayBmp->Image().convertToFormat(QImage::Format_RGB32);
    if (page->hImageRgn && ol::gdi::regionOf(page->hImageRgn).rectCount() == 1) {
      TRect image;
      page->getImageRect(image);
      s.imageRect = image;
    }
  }
  // An effect chosen for a rectangular frame: by its button, or its key
  // where the canvas has the keyboard.
  {
    struct Effect {
      const char* button;
      int key;
      int type;
    };
    static const Effect effects[] = {{":tbtnBlur#", Qt::Key_B, boBlur},
                                     {":tbtnBW#", Qt::Key_G, boBlackAndWhite},
                                     {":tbtnInvertColors#", Qt::Key_N, boInvert},
                                     {":tbtnInterlace#", Qt::Key_T, boInterlace}};
    QWidget* focus = QApplication::focusWidget();
    const bool keys = focus && (focus == page->scrollBox || page->scrollBox->isAncestorOf(focus));
    for (const Effect& e : effects)
      if ((in.kind == Input::Click && in.button == Qt::LeftButton && in.target.contains(QLatin1String(e.button))) ||
          (keys && isCtrl(in, e.key)))
        s.effect = e.type;
    // Blank and Glow come with the palette's pick after them: a click on
    // one of its colours, or its More button and the colour dialog.
    if (pick && pick->page == page && pick->serial == page->nSerial && _PaletteForm &&
        _PaletteForm->isPickPending() && in.kind == Input::Click && in.button == Qt::LeftButton) {
      bool picked = false;
      if (in.target.contains(QLatin1String(":pbPalette#"))) {
        static const QImage palette = TPaletteForm::makePalettePicture();
        if (palette.valid(in.pos) && palette.pixel(in.pos) != palette.pixel(0, 0)) {
          picked = true;
          s.colour = ol::vcl::qRgbToColor(palette.pixel(in.pos));
        }
      } else if (in.target.contains(QLatin1String(":btnMore#"))) {
        picked = true;
        s.colourFromDialog = true;
      }
      // For Blank or Glow, or for a swatch of the panel.
      if (picked) {
        s.effect = pick->effect;
        s.style = pick->swatch;
      }
    }
    if (s.effect >= 0 && !s.frame) s.effect = -1;
    if (s.effect >= 0) s.area = *s.frame;
  }
  // A style change by a control of the panel, for the selected annotation
  // (the in-place text editor, open, would give its text first).
  if (page->pSelectedShape && !(page->edtAnnotationEdit && page->edtAnnotationEdit->isVisible())) {
    static const char* const toggles[] = {"tbtnIsBold",        "tbtnIsItalic",        "tbtnIsUnderlined",
                                          "tbtnTextFill",      "tbtnTextAlignLeft",   "tbtnTextAlignCenter",
                                          "tbtnTextAlignRight"};
    // (A size typed and not entered is not the button's: it stays unapplied.)
    if (in.kind == Input::Click && in.button == Qt::LeftButton && !held)
      for (const char* t : toggles)
        if (in.target.contains(QLatin1Char(':') + QLatin1String(t) + QLatin1Char('#'))) s.style = QLatin1String(t);
    // The track bars by the mouse, or by the keys that move them (others,
    // Ctrl+Z say, are the page's commands).
    static const int moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,   Qt::Key_Down,
                                Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    const bool slide = in.kind != Input::Key ||
                       (in.mods == 0 && std::find(std::begin(moves), std::end(moves), in.key) != std::end(moves));
    for (TTrackBar* bar : {page->spnLineWidth, page->spnShapeOpacity})
      if (bar && slide && in.target.contains(QLatin1Char(':') + bar->objectName() + QLatin1Char('#'))) {
        s.style = bar->objectName();
        s.stylePosition = bar->Position();
      }
    // The font size: the box's text entered with Enter, or an item of its
    // list taken with a click or Enter; the font's name: a name of the
    // page's font picker clicked. What the user chose is what the box or the
    // list shows under the pointer or the keyboard before the event.
    const bool enter = in.kind == Input::Key && in.mods == 0 && (in.key == Qt::Key_Return || in.key == Qt::Key_Enter);
    QWidget* at = widgetAtPath(in.target);
    const bool click = in.kind == Input::Click && in.button == Qt::LeftButton && !held;
    if (page->cmbFontSize && enter && in.target.contains(QLatin1String(":cmbFontSize#")) &&
        !page->cmbFontSize->view()->isVisible()) {
      s.style = QStringLiteral("cmbFontSize");
      s.styleValue = page->cmbFontSize->Text();
    }
    if (QAbstractItemView* list = page->cmbFontSize ? page->cmbFontSize->view() : nullptr;
        at && list->isVisible() && (at == list || at == list->viewport())) {
      const QModelIndex item = click && at == list->viewport() ? list->indexAt(in.pos)
                               : enter                         ? list->currentIndex()
                                                               : QModelIndex();
      if (item.isValid()) {
        s.style = QStringLiteral("cmbFontSize");
        s.styleValue = item.data().toString();
      }
    }
    if (TListBox* names = page->pFontPicker ? page->pFontPicker->lstFonts : nullptr;
        names && click && at == names->viewport())
      if (const QModelIndex item = names->indexAt(in.pos); item.isValid()) {
        s.style = QStringLiteral("lblFontName");
        s.styleValue = item.data().toString();
      }
  } else if (!s.style.isEmpty()) {
    s.style.clear();
  }
  // The note pressed: the annotation whose note holds the pressed widget.
  if (menuOnNote)
    for (const TShapeDescriptor& d : page->vShapes)
      if (d.pCtrl && d.pShape.get() != page->pDraggedShape &&
          (static_cast<QWidget*>(d.pCtrl) == target || static_cast<QWidget*>(d.pCtrl)->isAncestorOf(target)))
        s.noteShape = d.pShape.get();
  // (The in-place text editor's keys are its own.)
  if (const QWidget* focus = QApplication::focusWidget()) {
    s.keysOnCanvas = (focus == page->scrollBox || page->scrollBox->isAncestorOf(focus)) && !focus->inherits("QTextEdit");
    if (focus == page->edtAnnotationEdit && page->edtAnnotationEdit->isVisible()) s.typingInto = page->pSelectedShape;
  }
  s.pickPending = _PaletteForm && _PaletteForm->isPickPending();
  // A press while another button is held goes where the held one's grab
  // is, the canvas perhaps: it may move the paste point too.
  if (s.pressOnCanvas || menuOnNote || (held && target)) {
    const QPoint canvas = page->pbScreen->mapFromGlobal(target->mapToGlobal(in.pos));
    s.pressPoint = TPoint(canvas.x() - s.offset.x, canvas.y() - s.offset.y);
    s.pressCanvas = TPoint(canvas.x(), canvas.y());
  }
  if (s.pressOnCanvas) {
    const TPoint o = s.offset;
    s.underPress = page->shapeAt(in.pos.x() - o.x, in.pos.y() - o.y);
  }
  if (in.kind == Input::Release && drag && drag->page == page && vcl::ControlDrag::instance().findTarget) {
    const QPoint global = page->pbScreen->mapToGlobal(in.pos);
    s.dropOnCanvas = vcl::ControlDrag::instance().findTarget(global) == static_cast<TControl*>(page->pbScreen);
  }
  // What a paste, a crop or a deletion acts on: only for the events that may
  // be one (a key, a click, the press that opens a menu).
  s.command = command;
  if (command || !s.style.isEmpty()) {
    s.annotations = annotationsOf(page);
    s.marker = clipboardMarker();
  }
  // (A right press while another button is held goes where that one's grab
  // is, and the canvas may still offer its menu under the pointer.)
  const bool menuOnCanvas = in.button == Qt::RightButton && (s.pressOnCanvas || menuOnNote || s.pressPoint);
  const bool pasteRelease = in.kind == Input::Release && in.target.contains(QLatin1String(":tbtnPasteShape"));
  if (pasteInput(in, {}) || menuOnCanvas || pasteRelease) {
    s.clipboardText = Clipboard()->HasFormat(CF_TEXT);
    if (_pMainEditor)
      if (std::unique_ptr<TQKShape> copy = _pMainEditor->getClipboardShape(page)) s.clipboardShape = settingsOf(copy.get());
  }
  // A page met for the first time: its paste point as the run finds it.
  pastePoints.emplace(s.serial, std::vector<TPoint>{s.pastePoint});
  was = std::move(s);
}

void Expectations::secondPress(TEditForm* page) {
  if (was && page == was->page && page) was->secondOffset = page->getCanvasOffset();
}

std::string Expectations::after(TEditForm* page, const Input& in, const std::vector<Answer>& answers, bool sent) {
  std::string problem = checkDrag(page, in, sent);
  // Blank or Glow waits for the palette's pick.
  std::optional<Pick> picked;
  picked.swap(pick);
  if (!was) return problem;
  const Snapshot& w = *was;
  if (page && page == w.page && page->nSerial == w.serial && sent && _PaletteForm && _PaletteForm->isPickPending() &&
      in.kind != Input::DoubleClick && (page->pSelection || page->hSelectedRgn)) {
    const bool keys = w.keysOnCanvas;
    if ((in.kind == Input::Click && in.button == Qt::LeftButton && in.target.contains(QLatin1String(":tbtnBlank#"))) ||
        (keys && isCtrl(in, Qt::Key_F)))
      pick = Pick{page, w.serial, boBlank};
    if ((in.kind == Input::Click && in.button == Qt::LeftButton && in.target.contains(QLatin1String(":tbtnGlow#"))) ||
        (keys && isCtrl(in, Qt::Key_L)))
      pick = Pick{page, w.serial, boGlow};
  }
  if (w.command) noteCopy(in, answers);
  // The palette opened for a swatch of the panel waits for the pick too.
  if (page && page == w.page && page->nSerial == w.serial && sent && _PaletteForm && _PaletteForm->isPickPending() &&
      (in.kind == Input::Press || in.kind == Input::Click) && in.button == Qt::LeftButton)
    for (TImage* swatch : {page->imgShapeForeground, page->imgShapeFrame, page->imgFontColor,
                           page->imgFontBackgroundColor, page->imgFontFrameColor, page->imgLineColor,
                           page->imgLineFrameColor})
      if (swatch && in.target.contains(QLatin1Char(':') + swatch->objectName() + QLatin1Char('#')))
        pick = Pick{page, w.serial, -1, swatch->objectName()};
  // A colour picked on the canvas: the presses right after it are the
  // pick's.
  if (sent && w.pickPending && w.pressOnCanvas) lastPickTick = GetTickCount();
  if (problem.empty()) problem = checkTyping(page, in, answers, sent);
  if (problem.empty() && page && page == w.page && page->nSerial == w.serial) {
    problem = checkPaste(page, in, answers);
    if (problem.empty() && sent && !w.annotations.empty()) problem = checkCrop(page, in);
    if (problem.empty() && sent && !w.annotations.empty()) problem = checkDeletion(page, in, answers);
    if (problem.empty() && sent && !w.annotations.empty()) problem = checkOrder(page, in, answers);
    if (problem.empty() && sent && w.effect >= 0) problem = checkEffect(page, answers);
    if (problem.empty() && sent && !w.style.isEmpty()) problem = checkStyle(page, answers);
  }
  was.reset();
  return problem;
}

std::string Expectations::checkPaste(TEditForm* page, const Input& in, const std::vector<Answer>& answers) {
  const Snapshot& w = *was;
  std::vector<TPoint>& known = pastePoints[w.serial];
  // The records this event added on top of the history it found.
  const bool appended = page->stkUndo.size() > w.undo && (w.undo == 0 || page->stkUndo[w.undo - 1].nStepId == w.undoTop);
  std::vector<const TQKShape*> pasted;
  // Only a text or a copied annotation moves the point on.
  // A menu of the same event (a right double click opens two) may have
  // put an annotation there first.
  const bool filled = menuChose(answers, "Cut") || menuChose(answers, "Copy");
  int asked = w.clipboardText || w.clipboardShape || filled ? pastesAskedFor(in, answers) : 0;
  if (appended)
    for (size_t d = w.undo; d < page->stkUndo.size(); ++d)
      if (page->stkUndo[d].nOperation == uoShapeAdded && page->stkUndo[d].pShapeToUse)
        pasted.push_back(page->stkUndo[d].pShapeToUse);
  // The paste button let go of: a click when the pointer is still on it.
  if ((w.clipboardText || w.clipboardShape) && in.kind == Input::Release && in.button == Qt::LeftButton &&
      in.target.contains(QLatin1String(":tbtnPasteShape")))
    asked = int(std::min<size_t>(pasted.size(), 1));
  const TPoint now = page->ptPastePoint;
  // Where the pastes start: the point the user last pressed. A left or
  // middle press the canvas takes as its click puts it there; a right one
  // that opens a menu (the canvas's, or a note's over it), where it lay on
  // the picture. A press the page may have taken otherwise (while a drag
  // runs or the palette waits for its colour, right after a colour was
  // picked, while another button is held) may or may not have moved it.
  std::vector<TPoint> bases = known;
  if (w.pressPoint) {
    std::vector<TPoint> pressed{*w.pressPoint};
    // A double click's second press comes at the same point of the screen
    // after the first one's menu may have moved the picture in the window
    // (a scroll bar came or went): it lies on the picture's point there then.
    if (in.kind == Input::DoubleClick && w.pressCanvas) {
      const TPoint o = w.secondOffset ? *w.secondOffset : page->getCanvasOffset();
      pressed.insert(pressed.begin(), TPoint(w.pressCanvas->x - o.x, w.pressCanvas->y - o.y));
    }
    const bool menu = w.menus > 0;
    const bool recentPick = lastPickTick && GetTickCount() - *lastPickTick < 1000;
    const bool canvasClick =
        w.pressOnCanvas && in.button != Qt::RightButton && !w.dragRunning && !w.pickPending && !recentPick;
    const bool menuPress = (w.pressOnCanvas || w.menuOnNote) && in.button == Qt::RightButton && !w.dragRunning;
    if (canvasClick || (menuPress && menu))
      bases = pressed;
    else if (!menuPress)
      bases.insert(bases.begin(), pressed.begin(), pressed.end());
  }
  // An event that added annotations some other way too (a menu answered
  // with Add annotation before Paste) is not told apart here.
  if (asked > 0 && int(pasted.size()) != asked) {
    known = {now};
    return {};
  }
  if (asked == 0) pasted.clear();
  const int n = asked;
  std::optional<TPoint> base;
  for (auto b = bases.rbegin(); b != bases.rend(); ++b)
    if (now == TPoint(b->x + kPasteStep * n, b->y + kPasteStep * n)) base = *b;
  // A right double click presses twice, each press opening a menu at its
  // point: the second press puts the point back there after the first
  // menu's pastes, and only the second menu's move it on.
  if (!base && in.kind == Input::DoubleClick && w.pressPoint)
    for (const TPoint b : bases)
      for (int m = 0; m < n || (m == 0 && n == 0); ++m)
        if (now == TPoint(b.x + kPasteStep * m, b.y + kPasteStep * m)) {
          known = {now};
          return {};
        }
  if (!base) {
    std::string from;
    for (const TPoint b : bases)
      from += (from.empty() ? "" : " or ") + point(b);
    known = {now};
    return "the paste point is at " + point(now) + " after " + std::to_string(n) + " pastes of this event, " +
           "started at " + from + " where the user last pressed, and moved on by " + std::to_string(kPasteStep) +
           " each";
  }
  known = {now};
  // Another menu of the same event (a double click opens two) may have
  // changed what was pasted.
  for (const Answer& a : answers)
    if (a.kind == Answer::Menu && !a.text.isEmpty() && menuItem(a) != QLatin1String("Paste")) return {};
  if (n == 0) return {};
  ++nChecked["paste"];
  if (w.menuOnNote) ++nChecked["paste from a note's menu"];
  for (int k = 0; k < n; ++k) {
    const TQKShape* s = pasted[size_t(k)];
    const int extra = w.clipboardText ? kPasteStep : 0;
    const TPoint at(base->x + kPasteStep * k + extra, base->y + kPasteStep * k + extra);
    const TAnnotationSettings now = settingsOf(s);
    const TPoint got(now.shape.rect.Left, now.shape.rect.Top);
    if (got != at)
      return "a paste put " + noteOf(page, s) + " with its top-left corner at " + point(got) + ", not at " + point(at) +
             " (the paste point on the picture " + point(TPoint(base->x + kPasteStep * k, base->y + kPasteStep * k)) +
             (w.clipboardText ? ", and 20 further for a text)" : ")");
    // A copied annotation comes with every setting it had when the user
    // copied it (not as the clipboard may hold it).
    if (!w.clipboardText && w.clipboardShape && copied && copied->settings && copied->marker == w.marker) {
      const TAnnotationSettings& source = *copied->settings;
      const TAnnotationSettings expected =
          shifted(source, at.x - source.shape.rect.Left, at.y - source.shape.rect.Top);
      ++nChecked["paste of the copied"];
      if (std::string d = settingsDiffer(expected, now); !d.empty())
        return "a paste put " + noteOf(page, s) + " on the page with " + d +
               ", unlike the annotation the user copied";
    }
  }
  return {};
}

std::string Expectations::checkCrop(TEditForm* page, const Input& in) {
  const Snapshot& w = *was;
  // An undo or a redo puts back a crop of its own time, with the frame of
  // its own time: the history checks judge it.
  if (isUndo(in) || isRedo(in)) return {};
  if (w.dragRunning || page->vBmpOperations.size() != w.operations + 1 || page->vBmpOperations.back().nType != boCrop ||
      page->stkUndo.size() <= w.undo || page->stkUndo.back().nOperation != uoBmpOperationApplied)
    return {};
  ++nChecked["crop"];
  // The picture's content moved by the crop's shift. What is kept: the
  // frame the user left (a double click may have drawn another one first);
  // else (a selected region, an elliptic frame) the rectangle recorded, as
  // the page had it before the crop, moved back.
  const int dx = page->ptImageOffset.x - w.imageOffset.x, dy = page->ptImageOffset.y - w.imageOffset.y;
  const bool framed = w.frame && in.kind != Input::DoubleClick;
  const TRect kept = framed ? *w.frame : moved(page->vBmpOperations.back().bounds(), dx, dy);
  if (framed && w.imageRect)
    if (std::string p = checkCropPicture(page, kept); !p.empty()) return p;
  const std::vector<Annotation> now = annotationsOf(page);
  auto find = [&now](const TQKShape* s) {
    return std::find_if(now.begin(), now.end(), [s](const Annotation& a) { return a.shape == s; });
  };
  const std::string crop = "a crop to " + rect(kept);
  std::vector<const TQKShape*> order;
  for (const Annotation& a : w.annotations) {
    // Its rectangle as it was, its right and bottom edges included; the
    // crop keeps the pixels left of Right and above Bottom.
    const auto at = find(a.shape);
    const TRect b = a.bounds;
    const bool touches = b.Left < kept.Right && b.Right >= kept.Left && b.Top < kept.Bottom && b.Bottom >= kept.Top;
    if (touches && at == now.end())
      return crop + " removed " + noteOf(page, a.shape) + ", which touches it at " + rect(b);
    if (!touches && at != now.end())
      return crop + " kept " + noteOf(page, a.shape) + ", which lies wholly outside it at " + rect(b);
    if (at == now.end()) continue;
    order.push_back(a.shape);
    if (std::string d = settingsDiffer(shifted(a.settings, -dx, -dy), at->settings); !d.empty())
      return crop + " moved the picture by " + point(TPoint(-dx, -dy)) + " and left " + noteOf(page, a.shape) +
             " with " + d;
  }
  if (now.size() != order.size()) return crop + " left " + std::to_string(now.size()) + " annotations, kept " +
                                         std::to_string(order.size());
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i].shape != order[i]) return crop + " changed the drawing order of the annotations it kept";
  return {};
}

std::string Expectations::checkCropPicture(TEditForm* page, const TRect& frame) {
  const Snapshot& w = *was;
  // The part of the picture inside the frame: the new picture, pixel for
  // pixel.
  const TRect& image = *w.imageRect;
  const TRect k(std::max(frame.Left, image.Left), std::max(frame.Top, image.Top), std::min(frame.Right, image.Right),
                std::min(frame.Bottom, image.Bottom));
  if (k.Width() <= 0 || k.Height() <= 0 || !page->pDisplayBmp) return {};
  ++nChecked["crop's picture"];
  const std::string what = "a crop to the frame " + rect(frame) + " of the picture " + rect(image);
  const QImage now = page->pDisplayBmp->Image().convertToFormat(QImage::Format_RGB32);
  if (now.width() != k.Width() || now.height() != k.Height())
    return what + " left a picture of " + std::to_string(now.width()) + "x" + std::to_string(now.height()) +
           ", not of " + std::to_string(k.Width()) + "x" + std::to_string(k.Height());
  for (int y = 0; y < now.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(now.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(w.display.constScanLine(y + k.Top)) + k.Left;
    for (int x = 0; x < now.width(); ++x)
      if ((p[x] & 0xFFFFFFu) != (q[x] & 0xFFFFFFu)) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " left the pixel (%d,%d) #%06X, not #%06X as at (%d,%d) before", x, y,
                      unsigned(p[x] & 0xFFFFFFu), unsigned(q[x] & 0xFFFFFFu), x + k.Left, y + k.Top);
        return what + buffer;
      }
  }
  return {};
}

std::string Expectations::checkDeletion(TEditForm* page, const Input& in, const std::vector<Answer>& answers) {
  const Snapshot& w = *was;
  if (w.dragRunning || in.kind == Input::DoubleClick || !deletionInput(in, answers) ||
      page->vBmpOperations.size() != w.operations)
    return {};
  const std::vector<Annotation> now = annotationsOf(page);
  std::vector<const TQKShape*> removed;
  for (const Annotation& a : w.annotations)
    if (std::none_of(now.begin(), now.end(), [&a](const Annotation& b) { return b.shape == a.shape; }))
      removed.push_back(a.shape);
  if (removed.empty()) return {};
  ++nChecked["deletion"];
  // From the menu: the annotation under its press, or the annotation of
  // the note it was opened on.
  const bool menu = deletionMenu(answers);
  if (menu && !w.pressOnCanvas && !w.noteShape) return {};
  const TQKShape* selected = menu ? (w.pressOnCanvas ? (w.underPress ? w.underPress : w.selected) : w.noteShape)
                                  : w.selected;
  if (menu && w.noteShape) ++nChecked["deletion from a note"];
  const std::string what = "a deletion (" + formatInput(in).section(QLatin1Char(' '), 0, 0).toStdString() + ")";
  if (!selected) return what + " removed " + std::to_string(removed.size()) + " annotations, none was selected";
  if (removed.size() != 1 || removed[0] != selected)
    return what + " removed " + std::to_string(removed.size()) + " annotations, not only the selected one";
  // The user can take it back: a record of this event keeps the annotation.
  bool recorded = false;
  for (size_t d = w.undo; d < page->stkUndo.size(); ++d)
    recorded = recorded || (page->stkUndo[d].nOperation == uoShapeRemoved &&
                            (page->stkUndo[d].pShapeToCreate.get() == selected || page->stkUndo[d].pShapeToUse == selected));
  if (!recorded) return what + " removed the selected annotation and recorded no step to take it back";
  std::vector<const TQKShape*> order;
  for (const Annotation& a : w.annotations) {
    if (a.shape == selected) continue;
    order.push_back(a.shape);
    const auto at = std::find_if(now.begin(), now.end(), [&a](const Annotation& b) { return b.shape == a.shape; });
    if (std::string d = settingsDiffer(a.settings, at->settings); !d.empty())
      return what + " of the selected annotation left " + noteOf(page, a.shape) + " with " + d;
  }
  if (now.size() != order.size())
    return what + " left " + std::to_string(now.size()) + " annotations, were " + std::to_string(w.annotations.size());
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i].shape != order[i]) return what + " changed the drawing order of the others";
  return {};
}

std::string Expectations::checkEffect(TEditForm* page, const std::vector<Answer>& answers) {
  const Snapshot& w = *was;
  // The effect taken: one operation more (none: there was no room for it,
  // or the colour dialog was cancelled).
  if (page->vBmpOperations.size() != w.operations + 1 || !page->pDisplayBmp) return {};
  TColor colour = w.colour;
  if (w.colourFromDialog) {
    // The colour the user answered in the dialog, 0xRRGGBB.
    const auto it = std::find_if(answers.begin(), answers.end(),
                                 [](const Answer& a) { return a.kind == Answer::Colour && a.value >= 0; });
    if (it == answers.end()) return {};
    const uint32_t rgb = uint32_t(it->value);
    colour = TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  }
  static const char* const names[] = {"crop", "blank", "blur", "black and white", "invert", "glow", "interlace"};
  std::string what = std::string("the ") + names[w.effect] + " of the frame " + rect(w.area);
  if (w.effect == boBlank || w.effect == boGlow) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, " in #%06X", unsigned(ol::vcl::colorToQRgb(colour) & 0xFFFFFFu));
    what += buffer;
  }
  const QImage now = page->pDisplayBmp->Image().convertToFormat(QImage::Format_RGB32);
  if (now.size() != w.display.size())
    return what + " changed the picture's size to " + std::to_string(now.width()) + "x" + std::to_string(now.height());
  // The pixels of the frame as the effect makes them of the pixels before:
  // the effect's own functions on a copy, as the page cuts it out (the blur
  // with the page's radius, the glow with its width, around the frame);
  // invert and blank on their own.
  constexpr int kPageGlowWidth = 20;
  TRect a = w.area;
  auto before = std::make_unique<TBitmap>();
  before->AssignImage(w.display);
  QImage expected;
  if (w.effect == boGlow) {
    ol::gdi::RegionHandle region(CreateRectRgn(a.Left, a.Top, a.Right, a.Bottom));
    std::unique_ptr<TBitmap> glow = drawRegionGlow(before.get(), region, colour, kPageGlowWidth);
    if (!glow) return {};
    a = TRect(a.Left - kPageGlowWidth, a.Top - kPageGlowWidth, a.Right + kPageGlowWidth, a.Bottom + kPageGlowWidth);
    expected = glow->Image().convertToFormat(QImage::Format_RGB32);
  } else if (w.effect == boBlank) {
    expected = QImage(a.Width(), a.Height(), QImage::Format_RGB32);
    expected.fill(ol::vcl::colorToQRgb(colour));
  } else {
    auto patch = std::make_unique<TBitmap>();
    patch->SetHandleType(bmDIB);
    patch->SetSize(a.Width(), a.Height());
    BitBlt(patch->Canvas()->Handle(), 0, 0, a.Width(), a.Height(), before->Canvas()->Handle(), a.Left, a.Top, SRCCOPY);
    if (w.effect == boInvert) {
      expected = patch->Image().convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < expected.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(expected.scanLine(y));
        for (int x = 0; x < expected.width(); ++x)
          line[x] = 0xFF000000u | (~line[x] & 0xFFFFFFu);
      }
    } else {
      if (w.effect == boBlur) {
        constexpr double kPageBlurRadius = 2.2;
        patch->SetPixelFormat(pf24bit);
        GBlur(patch.get(), kPageBlurRadius);
        patch->SetPixelFormat(pfDevice);
      } else if (w.effect == boBlackAndWhite) {
        patch->SetPixelFormat(pf32bit);
        makeGrayscale(patch.get());
      } else {
        interlaceBitmap(patch.get());
      }
      expected = patch->Image().convertToFormat(QImage::Format_RGB32);
    }
  }
  for (int y = 0; y < now.height(); ++y) {
    const auto* p = reinterpret_cast<const QRgb*>(now.constScanLine(y));
    const auto* q = reinterpret_cast<const QRgb*>(w.display.constScanLine(y));
    for (int x = 0; x < now.width(); ++x) {
      const bool inside = x >= a.Left && x < a.Right && y >= a.Top && y < a.Bottom;
      const QRgb want = inside ? expected.pixel(x - a.Left, y - a.Top) : q[x];
      if ((p[x] & 0xFFFFFFu) != (want & 0xFFFFFFu)) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, " left the pixel (%d,%d) %s the frame #%06X, not #%06X", x, y,
                      inside ? "inside" : "outside", unsigned(p[x] & 0xFFFFFFu), unsigned(want & 0xFFFFFFu));
        return what + buffer;
      }
    }
  }
  ++nChecked[names[w.effect]];
  return {};
}

std::string Expectations::checkStyle(TEditForm* page, const std::vector<Answer>& answers) {
  const Snapshot& w = *was;
  const auto chosen = std::find_if(w.annotations.begin(), w.annotations.end(),
                                   [&w](const Annotation& a) { return a.shape == w.selected; });
  if (chosen == w.annotations.end()) return {};
  // The control was set for the annotation selected then: a key that went
  // to the page instead (an arrow choosing the next annotation) fills the
  // panel for another one, which is no change of the control.
  if (page->pSelectedShape != w.selected) return {};
  const std::vector<Annotation> now = annotationsOf(page);
  const auto nowChosen =
      std::find_if(now.begin(), now.end(), [&w](const Annotation& a) { return a.shape == w.selected; });
  const std::string control = w.style.toStdString();
  std::string what = "the panel's " + control;
  if (nowChosen == now.end()) return what + " took the selected annotation off the page";
  TAnnotationSettings expected = chosen->settings;
  const QString& c = w.style;
  if (c.startsWith(QLatin1String("img"))) {
    TColor colour = w.colour;
    bool given = !w.colourFromDialog;
    for (const Answer& a : answers)
      if (w.colourFromDialog && a.kind == Answer::Colour && a.value >= 0) {
        const uint32_t rgb = uint32_t(a.value);
        colour = TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
        given = true;
      }
    if (!given) return {};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, " (#%06X picked)", unsigned(ol::vcl::colorToQRgb(colour) & 0xFFFFFFu));
    what += buffer;
    if (c == QLatin1String("imgShapeForeground")) expected.shape.color = colour;
    else if (c == QLatin1String("imgShapeFrame")) expected.shape.frameColor = colour;
    else if (c == QLatin1String("imgFontColor")) expected.text.color = colour;
    else if (c == QLatin1String("imgFontBackgroundColor")) expected.text.backColor = colour;
    else if (c == QLatin1String("imgFontFrameColor")) expected.text.frameColor = colour;
    else if (c == QLatin1String("imgLineColor")) expected.line.color = colour;
    else if (c == QLatin1String("imgLineFrameColor")) expected.line.frameColor = colour;
  } else if (c == QLatin1String("spnLineWidth") || c == QLatin1String("spnShapeOpacity")) {
    // The track bar's position, where the event moved it.
    const int position = (c == QLatin1String("spnLineWidth") ? page->spnLineWidth : page->spnShapeOpacity)->Position();
    if (position == w.stylePosition) {
      what += " (left at " + std::to_string(position) + ")";
    } else {
      what += " (moved to " + std::to_string(position) + ")";
      (c == QLatin1String("spnLineWidth") ? expected.line.nPenWidth : expected.shape.nOpacity) = position;
    }
  } else {
    // The button's other state, the alignment it stands for, the size or
    // the name chosen; the text's box takes the size it then needs, and the
    // line and the number placed by it follow.
    if (c == QLatin1String("cmbFontSize")) {
      // A number, held to the sizes a font can take; 15 for anything else.
      bool number = false;
      const int size = w.styleValue.trimmed().toInt(&number);
      expected.text.nFontSize = number ? std::clamp(size, kMinAnnotationFontSize, kMaxAnnotationFontSize) : 15;
      what += " (\"" + w.styleValue.toStdString() + "\" chosen)";
    }
    if (c == QLatin1String("lblFontName")) {
      expected.text.strFontName = w.styleValue;
      what += " (\"" + w.styleValue.toStdString() + "\" chosen)";
    }
    if (c == QLatin1String("tbtnIsBold")) expected.text.bBold = !expected.text.bBold;
    else if (c == QLatin1String("tbtnIsItalic")) expected.text.bItalic = !expected.text.bItalic;
    else if (c == QLatin1String("tbtnIsUnderlined")) expected.text.bUnderlined = !expected.text.bUnderlined;
    else if (c == QLatin1String("tbtnTextFill")) expected.text.bFilled = !expected.text.bFilled;
    // The alignments by their codes: left 0, right 1, centre 2.
    else if (c == QLatin1String("tbtnTextAlignLeft")) expected.text.nAlignment = 0;
    else if (c == QLatin1String("tbtnTextAlignRight")) expected.text.nAlignment = 1;
    else if (c == QLatin1String("tbtnTextAlignCenter")) expected.text.nAlignment = 2;
    if (nowChosen->settings.text.rect != expected.text.rect) {
      expected.text.rect = nowChosen->settings.text.rect;
      expected.line.rect = nowChosen->settings.line.rect;
      expected.number.rect = nowChosen->settings.number.rect;
    }
  }
  ++nChecked["style change"];
  ++nChecked[c.startsWith(QLatin1String("img"))   ? "style change: a colour"
             : c.startsWith(QLatin1String("spn")) ? "style change: a track bar"
             : c == QLatin1String("cmbFontSize")  ? "style change: the font size"
             : c == QLatin1String("lblFontName")  ? "style change: the font's name"
                                                  : "style change: a text button"];
  if (w.annotations.size() > 1) ++nChecked["style change among others"];
  const __TTextSettings& text = nowChosen->settings.text;
  if (text.nFontSize != expected.text.nFontSize)
    return what + " left the selected " + noteOf(page, w.selected) + " with its font size " +
           std::to_string(text.nFontSize) + ", not " + std::to_string(expected.text.nFontSize);
  if (text.strFontName != expected.text.strFontName)
    return what + " left the selected " + noteOf(page, w.selected) + " with its font \"" +
           text.strFontName.toStdString() + "\", not \"" + expected.text.strFontName.toStdString() + "\"";
  if (std::string d = settingsDiffer(expected, nowChosen->settings); !d.empty())
    return what + " left the selected " + noteOf(page, w.selected) + " with " + d;
  if (now.size() != w.annotations.size())
    return what + " left " + std::to_string(now.size()) + " annotations, were " + std::to_string(w.annotations.size());
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i].shape != w.annotations[i].shape) return what + " changed the drawing order";
    if (now[i].shape == w.selected) continue;
    if (std::string d = settingsDiffer(w.annotations[i].settings, now[i].settings); !d.empty())
      return what + " changed " + noteOf(page, now[i].shape) + " too, not the selected one: " + d;
  }
  return {};
}

std::string Expectations::checkOrder(TEditForm* page, const Input& in, const std::vector<Answer>& answers) {
  const Snapshot& w = *was;
  if (w.dragRunning || in.kind == Input::DoubleClick || answers.size() > 1 || page->vBmpOperations.size() != w.operations)
    return {};
  const bool front = menuChose(answers, "Bring to Front") ||
                     (in.kind == Input::Key && in.key == Qt::Key_Up && (in.mods & Qt::AltModifier) && (in.mods & Qt::ControlModifier) &&
                      !(in.mods & Qt::ShiftModifier) && w.keysOnCanvas);
  const bool back = menuChose(answers, "Send to Back") ||
                    (in.kind == Input::Key && in.key == Qt::Key_Down && (in.mods & Qt::AltModifier) && (in.mods & Qt::ControlModifier) &&
                     !(in.mods & Qt::ShiftModifier) && w.keysOnCanvas);
  if (!front && !back) return {};
  const bool menu = !answers.empty();
  // From the menu: the annotation under its press (a press on a note: the
  // note's, selected by it before the menu came up).
  const TQKShape* chosen = menu ? (w.pressOnCanvas ? w.underPress : w.noteShape) : w.selected;
  if (!chosen || (menu && !w.pressOnCanvas && !w.menuOnNote)) return {};
  const std::vector<Annotation> now = annotationsOf(page);
  if (now.size() != w.annotations.size()) return {};
  const std::string what = std::string(front ? "Bring to Front" : "Send to Back") + " of " + noteOf(page, chosen);
  std::vector<const TQKShape*> expected;
  for (const Annotation& a : w.annotations)
    if (a.shape != chosen) expected.push_back(a.shape);
  if (expected.size() + 1 != w.annotations.size()) return {};
  expected.insert(front ? expected.end() : expected.begin(), chosen);
  ++nChecked[front ? "bring to front" : "send to back"];
  // The state in which it can go wrong: it was not at that end already.
  if ((front ? w.annotations.back().shape : w.annotations.front().shape) != chosen)
    ++nChecked[front ? "bring to front (moved)" : "send to back (moved)"];
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i].shape != expected[i]) {
      size_t layer = 0;
      while (layer < now.size() && now[layer].shape != chosen)
        ++layer;
      return what + " left it at layer " + std::to_string(layer) + " of " + std::to_string(now.size()) +
             " in the drawing order, or the others out of their order";
    }
  for (const Annotation& a : w.annotations) {
    const auto at = std::find_if(now.begin(), now.end(), [&a](const Annotation& b) { return b.shape == a.shape; });
    if (std::string d = settingsDiffer(a.settings, at->settings); !d.empty())
      return what + " left " + noteOf(page, a.shape) + " with " + d;
  }
  return {};
}

std::optional<Expectations::Grab> Expectations::handleAt(const TQKShape* shape, TPoint p) {
  // Boxes of twice the drawn handle's size (8) centred on the corners and
  // the edges' middles of each part's bounds as stored, edges included;
  // parts in the order shape, text, line, number, handles 0 to 7.
  constexpr int S = 16;
  const TBasicObject* parts[] = {shape->getShapeObject(), shape->getTextObject(), shape->getLineObject(),
                                 shape->getNumberObject()};
  for (int k = 0; k < 4; ++k) {
    const TBasicObject* part = parts[k];
    if (!part || !part->isVisible()) continue;
    const TRect b = part->getBoundsRect();
    const int l = b.Left, t = b.Top, r = b.Right, bo = b.Bottom;
    const TPoint origins[8] = {{l - S / 2, t - S / 2},  {l + (r - l - S) / 2, t - S / 2},
                               {r - S / 2, t - S / 2},  {r - S / 2, t + (bo - t - S) / 2},
                               {r - S / 2, bo - S / 2}, {l + (r - l - S) / 2, bo - S / 2},
                               {l - S / 2, bo - S / 2}, {l - S / 2, t + (bo - t - S) / 2}};
    const int mask = part->getGrabMask();
    for (int h = 0; h < 8; ++h)
      if ((mask & (1 << h)) && p.x >= origins[h].x && p.x <= origins[h].x + S && p.y >= origins[h].y &&
          p.y <= origins[h].y + S)
        return Grab{k, h};
  }
  return std::nullopt;
}

namespace {

const char* const kPartNames[] = {"shape", "text", "line", "number"};

TBasicObject* partOf(const TQKShape* shape, int k) {
  switch (k) {
  case 0:
    return shape->getShapeObject();
  case 1:
    return shape->getTextObject();
  case 2:
    return shape->getLineObject();
  default:
    return shape->getNumberObject();
  }
}

const __TBasicSettings& sectionOf(const TAnnotationSettings& s, int k) {
  switch (k) {
  case 0:
    return s.shape;
  case 1:
    return s.text;
  case 2:
    return s.line;
  default:
    return s.number;
  }
}

} // namespace

std::string Expectations::checkDrag(TEditForm* page, const Input& in, bool sent) {
  if (!drag) {
    if (!was || !sent || in.kind != Input::Press || in.button != Qt::LeftButton || !was->pressOnCanvas ||
        was->dragRunning || page != was->page || !page->pSelectedShape || !page->pShapeBeforeDrag ||
        page->pShapeBeforeDragOf != page->pSelectedShape || vcl::ControlDrag::instance().source() != page->pbScreen)
      return {};
    TQKShape* shape = page->pSelectedShape;
    // A press on the selected annotation's main part begins its move.
    if (page->pDraggedShape) {
      if (shape->getActiveObject() != shape->getMainObject() || !shape->getMainObject()->isMoving()) return {};
      drag = Drag{page,
                  shape,
                  settingsOf(page->pShapeBeforeDrag.get()),
                  in.pos,
                  page->getCanvasOffset(),
                  in.target,
                  page->stkUndo.size()};
      return {};
    }
    // A press on one of its grab handles begins a resize: by the handle
    // under the press, of the part it belongs to, on the annotation as it
    // was before.
    if (shape->getActiveGrabId() < 0 || shape->isMoving()) return {};
    const TQKShape* before = page->pShapeBeforeDrag.get();
    const TPoint at(in.pos.x() - was->offset.x, in.pos.y() - was->offset.y);
    const std::optional<Grab> grab = handleAt(before, at);
    std::optional<Grab> taken;
    for (int k = 0; k < 4; ++k)
      if (partOf(shape, k)->isActive() && partOf(shape, k)->getActiveGrabId() >= 0 && !taken)
        taken = Grab{k, partOf(shape, k)->getActiveGrabId()};
    const std::string what = "a press at " + point(at) + " on the picture";
    if (!grab) return what + " began a resize of " + noteOf(page, shape) + ", where none of its handles is";
    ++nChecked["resize"];
    if (!taken || taken->part != grab->part || taken->handle != grab->handle)
      return what + " on handle " + std::to_string(grab->handle) + " of the " + kPartNames[grab->part] + " of " +
             noteOf(page, shape) + " began " +
             (taken ? "a resize by handle " + std::to_string(taken->handle) + " of its " + kPartNames[taken->part]
                    : std::string("no resize of a part"));
    drag = Drag{page,
                shape,
                settingsOf(before),
                in.pos,
                page->getCanvasOffset(),
                in.target,
                page->stkUndo.size(),
                grab,
                partOf(before, grab->part)->getRect()};
    return {};
  }
  Drag d = *drag;
  const bool onPage = page == d.page && page->pbScreen;
  // Moves of the held button over the canvas go on with the drag.
  if (in.kind == Input::Move && in.target == d.target && onPage && sent &&
      vcl::ControlDrag::instance().source() == page->pbScreen)
    return {};
  drag.reset();
  // Anything else but its release (a key, the wheel, another button) ends
  // it some other way.
  if (in.kind != Input::Release || in.target != d.target || !onPage || !sent || !was || was->page != page ||
      !was->dropOnCanvas || (in.mods & Qt::ControlModifier) || page->getCanvasOffset() != d.offset)
    return {};
  const auto listed = std::find_if(page->vShapes.begin(), page->vShapes.end(),
                                   [&d](const TShapeDescriptor& s) { return s.pShape.get() == d.shape; });
  if (listed == page->vShapes.end()) return {};
  const QPoint scrolledBy(page->scrollBox->HorzScrollBar()->Position() - was->scrollX,
                          page->scrollBox->VertScrollBar()->Position() - was->scrollY);
  if (d.grab) {
    const std::string what = "a drag of handle " + std::to_string(d.grab->handle) + " of the " +
                             kPartNames[d.grab->part] + " of " + noteOf(page, d.shape) + " from " + point(d.press) +
                             " to " + point(in.pos) +
                             (scrolledBy.isNull() ? "" : " (the canvas scrolled by " + point(scrolledBy) + ")");
    return checkResize(page, in, d, in.pos - d.press + scrolledBy, what);
  }
  ++nChecked["move"];
  const TAnnotationSettings now = settingsOf(d.shape);
  const bool recorded = page->stkUndo.size() == d.undo + 1 && page->stkUndo.back().nOperation == uoShapeSettings &&
                        page->stkUndo.back().pShapeToUse == d.shape;
  const QPoint scrolled(page->scrollBox->HorzScrollBar()->Position() - was->scrollX,
                        page->scrollBox->VertScrollBar()->Position() - was->scrollY);
  const QPoint by = in.pos - d.press + scrolled;
  const std::string what = "a drag of " + noteOf(page, d.shape) + " from " + point(d.press) + " to " + point(in.pos) +
                           (scrolled.isNull() ? "" : " (the canvas scrolled by " + point(scrolled) + ")");
  if (in.pos == d.press || !recorded) {
    if (std::string p = placesDiffer(d.settings, now, true); !p.empty())
      return what + (recorded ? "" : ", which recorded no step,") + " left it with " + p;
    return {};
  }
  if (std::string p = placesDiffer(shifted(d.settings, by.x(), by.y()), now, true); !p.empty())
    return what + " moved it otherwise than by " + point(by) + ": " + p;
  return {};
}

std::string Expectations::checkResize(TEditForm* page, const Input& in, const Drag& d, const QPoint& by,
                                      const std::string& what) {
  const TAnnotationSettings now = settingsOf(d.shape);
  const int k = d.grab->part, h = d.grab->handle;
  const TRect got = sectionOf(now, k).rect;
  const bool recorded = page->stkUndo.size() == d.undo + 1 && page->stkUndo.back().nOperation == uoShapeSettings &&
                        page->stkUndo.back().pShapeToUse == d.shape;
  // Let go where it was taken, or ended with nothing recorded: as it was.
  if (by.isNull() || !recorded) {
    if (got != d.start)
      return what + (recorded ? "" : ", which recorded no step,") + " left its " + kPartNames[k] + " at " + rect(got) +
             ", not at " + rect(d.start);
    return {};
  }
  // A corner dragged with Shift keeps to a square, a diagonal or an axis.
  if ((in.mods & Qt::ShiftModifier) && h % 2 == 0) return {};
  ++nChecked["resize by a handle"];
  // The edges the handle owns, from the rectangle at the press, by the
  // drag; the others as they were.
  TRect want = d.start;
  const bool left = h == 0 || h == 6 || h == 7, right = h == 2 || h == 3 || h == 4;
  const bool top = h == 0 || h == 1 || h == 2, bottom = h == 4 || h == 5 || h == 6;
  if (left) want.Left += by.x();
  if (right) want.Right += by.x();
  if (top) want.Top += by.y();
  if (bottom) want.Bottom += by.y();
  if (k == 2) {
    // A line's dragged end (its first for handle 0, its second for 4)
    // within 10 pixels of the other end's column or row takes it, Alt
    // not held; the other end is placed by the shape and the text.
    const bool first = h == 0;
    const int wx = first ? want.Left : want.Right, wy = first ? want.Top : want.Bottom;
    const int gx = first ? got.Left : got.Right, gy = first ? got.Top : got.Bottom;
    const bool snaps = !(in.mods & Qt::AltModifier);
    if ((gx != wx && !(snaps && std::abs(gx - wx) < 10)) || (gy != wy && !(snaps && std::abs(gy - wy) < 10)))
      return what + " left the line's end at " + point(TPoint(gx, gy)) + ", not at " + point(TPoint(wx, wy));
    return {};
  }
  if (got != want)
    return what + " left its " + kPartNames[k] + " at " + rect(got) + ", not at " + rect(want) + " (from " +
           rect(d.start) + " by " + point(by) + ")";
  return {};
}

std::string Expectations::checkTyping(TEditForm* page, const Input& in, const std::vector<Answer>& answers, bool sent) {
  std::optional<Typing> t;
  t.swap(typing);
  if (!was || !page || page != was->page) return {};
  const Snapshot& w = *was;
  const bool intoEditor =
      sent && in.kind == Input::Key && w.typingInto && in.target.contains(QLatin1String(":edtAnnotationEdit#"));
  if (!intoEditor) {
    // The edit ended by the user's Escape or click on the canvas: the
    // annotation keeps what was typed.
    const bool ends = sent && t && t->text && t->page == page && w.typingInto == t->shape && answers.empty() &&
                      in.kind == Input::Click && in.button == Qt::LeftButton && w.pressOnCanvas;
    if (!ends) return {};
  } else if (!t || t->shape != w.typingInto || t->page != page) {
    t = Typing{page, w.typingInto, std::nullopt, false, {}};
  }
  const auto listed = std::find_if(page->vShapes.begin(), page->vShapes.end(),
                                   [&t](const TShapeDescriptor& s) { return s.pShape.get() == t->shape; });
  if (listed == page->vShapes.end()) return {};
  if (intoEditor) {
    const char ascii = QTest::keyToAscii(Qt::Key(in.key));
    const bool plain = in.mods == 0;
    const QString typed = plain && ascii >= ' ' && ascii < 127 ? QString(QChar::fromLatin1(ascii)) : QString();
    std::optional<QString>& text = t->text;
    if (isCtrl(in, Qt::Key_A)) {
      // It selects the whole text, which stays as it was until a key
      // replaces it.
      text = listed->pShape->getTextObject()->getText();
      t->allSelected = true;
      t->typed += " Ctrl+A";
    } else if (text && !typed.isEmpty()) {
      *text = t->allSelected ? typed : *text + typed;
      t->allSelected = false;
      t->typed += " " + typed.toStdString();
    } else if (text && plain && in.key == Qt::Key_Backspace) {
      if (t->allSelected)
        text->clear();
      else
        text->chop(1);
      t->allSelected = false;
      t->typed += " Backspace";
    } else if (text && plain && in.key == Qt::Key_Delete) {
      // The caret stands at the end of what was typed.
      if (t->allSelected) text->clear();
      t->allSelected = false;
      t->typed += " Delete";
    } else if (!(plain && in.key == Qt::Key_Escape)) {
      // Keys whose effect on the text is not followed here.
      text.reset();
    }
    if (!text) {
      typing = t;
      return {};
    }
  }
  ++nChecked[intoEditor ? "key typed in place" : "edit in place ended"];
  const QString now = listed->pShape->getTextObject()->getText();
  const std::string what = "the keys" + t->typed + " typed into the in-place editor of " + noteOf(page, t->shape);
  if (intoEditor) typing = t;
  if (now != *t->text)
    return what + (intoEditor ? "" : " and a click on the canvas") + " left its text \"" + now.toStdString() +
           "\", not \"" + t->text->toStdString() + "\"";
  return {};
}

} // namespace ol::exerciser
