// The exerciser's planned runs: the rare steps made common, each event of a
// run drawn when its turn comes against the window as it is then (see
// RunnerImpl.h).
#include "tests/exerciser/RunnerImpl.h"

#include "annotation/uGraphUtils.h"
#include "annotation/uPalette.h"
#include "annotation/uShapes.h"
#include "annotation/uAnnotationCtrl.h"
#include "annotation/uFontPicker.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "editor/uAnnotation.h"
#include "editor/uBmpOperation.h"
#include "editor/uEditor.h"
#include "editor/uMainEditor.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <climits>
#include <memory>

namespace ol::exerciser {

// Builds a mouse event without sending it; the point is in the widget's own coordinates. The
// widget is kept as its path, and when that path comes out empty fromPlan drops the event and goes
// on with the next step, as if the step had been skipped.
Runner::Impl::Planned Runner::Impl::mouse(Input::Kind kind, QWidget* w, QPoint at, int button) {
  Planned p;
  p.in.kind = kind;
  p.in.target = widgetPath(w);
  p.in.pos = at;
  p.in.button = button;
  return p;
}

Runner::Impl::Planned Runner::Impl::key(QWidget* w, int key, int mods) {
  Planned p;
  p.in.kind = Input::Key;
  p.in.target = widgetPath(w);
  p.in.key = key;
  p.in.mods = mods;
  return p;
}

// Gives null when there is no page or its canvas cannot be used at the moment. Steps ask again
// each time they run, because an event sent since the plan was made may have closed or changed the
// page.
QWidget* Runner::Impl::canvas() {
  TEditForm* page = world.page();
  return page && usable(page->pbScreen) ? page->pbScreen : nullptr;
}

// Turns a point of the page's picture into one of the canvas widget by adding the canvas offset.
// shapeAt and the annotations' rectangles use picture coordinates, mouse events use the widget's,
// so code going the other way subtracts the same offset.
QPoint Runner::Impl::onCanvas(TEditForm* page, TPoint p) {
  const TPoint o = page->getCanvasOffset();
  return QPoint(p.x + o.x, p.y + o.y);
}

// Looks for a point of the visible picture where shapeAt finds no annotation, by up to 20 random
// tries. An empty result can therefore also mean bad luck on a crowded page. The tries draw from
// the generator, so even a call made just to ask whether there is room moves the random sequence
// on.
std::optional<QPoint> Runner::Impl::freePoint(TEditForm* page) {
  TRect r;
  page->getImageRect(r);
  const QRect picture = QRect(onCanvas(page, TPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()))
                            .intersected(seenOf(page->pbScreen).adjusted(0, 0, -10, -10));
  // The visible part was shortened by 10 pixels at the right and bottom, which leaves a drag
  // starting near those edges somewhere to go. What remains must be at least 20 by 20, or the page
  // counts as having no room.
  if (picture.width() < 20 || picture.height() < 20) return std::nullopt;
  const TPoint o = page->getCanvasOffset();
  for (int i = 0; i < 20; ++i) {
    const QPoint p = picture.topLeft() + pointWithin(picture.size());
    if (!page->shapeAt(p.x() - o.x, p.y() - o.y)) return p;
  }
  return std::nullopt;
}

// Gives the middle of the main rectangle if that point is on the screen. It does not ask whether
// another annotation lies on top there; pointOn does, and is the one to use when a click must hit
// this very annotation.
std::optional<QPoint> Runner::Impl::middleOf(TEditForm* page, const TQKShape* s) {
  const TRect r = s->getMainRect();
  const QPoint p = onCanvas(page, TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  if (!seenOf(page->pbScreen).contains(p)) return std::nullopt;
  return p;
}

// True when the keyboard focus is on the page's scroll box or on something inside it. Plans ask
// this before they rely on a shortcut meant for the page, since a field of the panel would take
// the same keys for itself.
bool Runner::Impl::keysOnPage(TEditForm* page) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == page->scrollBox || page->scrollBox->isAncestorOf(focus));
}

// Makes a key event for whatever keyTarget names when the step runs, not for a widget chosen by
// the plan. With nothing to take the key the step aborts, which also drops the later steps of its
// part.
Runner::Impl::Planned Runner::Impl::typed(int k, int mods) {
  const QString to = keyTarget();
  if (to.isEmpty()) return abort();
  Planned p = key(nullptr, k, mods);
  p.in.target = to;
  return p;
}

Runner::Impl::Planned Runner::Impl::switchTo(const QString& window, int key) {
  Planned p;
  p.in.kind = Input::Switch;
  p.in.target = window.isEmpty() ? kOtherProgram : window;
  p.in.key = key;
  return p;
}

// Plans a change of the active window and, four times in five, the way back. Without an active
// window there is nothing to leave, so no step is added. The windows passed over in the loop are
// popups, tool tips and others that are not meant to take the activation.
void Runner::Impl::planSwitch() {
  QWidget* from = QApplication::activeWindow();
  if (!from) return;
  ++nPlanPart;
  strSwitchedFrom = widgetPath(from);
  std::vector<QWidget*> others;
  for (QWidget* top : visibleTopLevels())
    if (top != from && top->windowType() != Qt::Popup && top->windowType() != Qt::ToolTip &&
        !top->inherits("TZoomWnd") && !top->testAttribute(Qt::WA_ShowWithoutActivating) &&
        !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus) && top->windowHandle())
      others.push_back(top);
  // One draw decides for both switches, so a user who left with Alt+Tab also comes back with it.
  // An empty path, given when there is no other window or in six of ten cases otherwise, stands
  // for another program's window (see switchTo).
  const int key = chance(0.7) ? Qt::Key_Alt : 0;
  const QString to = !others.empty() && chance(0.4) ? widgetPath(others[size_t(below(int(others.size())))]) : QString();
  then([this, to, key] { return switchTo(to, key); });
  if (chance(0.8)) then([this, key] { return switchTo(strSwitchedFrom, key); });
}

// Takes steps off the front of the plan until one yields an event. A skipped step just leads to
// the next, while an aborted one also removes the steps behind it that have the same part number.
// If a deletion of part 3 aborts, for example, the undos queued as part 5 still run. Nothing is
// returned once the plan is empty.
std::optional<Input> Runner::Impl::fromPlan() {
  while (!plan.empty()) {
    // The step leaves the queue before it runs, so that after an abort the loop below looks at the
    // steps behind it and not at the step itself.
    const PlanStep step = std::move(plan.front());
    plan.pop_front();
    Planned p = step.step();
    if (p.what == Planned::Send && !p.in.target.isEmpty()) {
      // Moves the fake clock on by 0 to 39 ms after the event, drawn here for planned events in
      // one place.
      p.in.advanceMs = below(40);
      return p.in;
    }
    if (p.what == Planned::Abort)
      while (!plan.empty() && plan.front().part == step.part)
        plan.pop_front();
  }
  return std::nullopt;
}

// Finds a visible point at which shapeAt answers with this very annotation. The middle is tried
// first; if it is off the screen, covered by another annotation or not part of the shape, up to 20
// random points of its bounds follow.
std::optional<QPoint> Runner::Impl::pointOn(TEditForm* page, const TQKShape* s) {
  const TPoint o = page->getCanvasOffset();
  const QRect seen = seenOf(page->pbScreen);
  auto finds = [&](QPoint p) { return seen.contains(p) && page->shapeAt(p.x() - o.x, p.y() - o.y) == s; };
  if (const std::optional<QPoint> p = middleOf(page, s); p && finds(*p)) return p;
  TRect r = s->getBoundsRect();
  normalizeRect(r);
  for (int i = 0; i < 20; ++i) {
    // A flat annotation can have a height or width of 0; the lower limit of 1 keeps the range of
    // the draw from being empty and gives the offset 0. The two coordinates are drawn in
    // statements of their own, which fixes their order.
    const int y = r.Top + below(std::max(1, r.Height()));
    const int x = r.Left + below(std::max(1, r.Width()));
    const QPoint p = onCanvas(page, TPoint(x, y));
    if (finds(p)) return p;
  }
  return std::nullopt;
}

// Adds one step that clicks a random annotation. It does not start a new part: the step belongs to
// the caller's, so that a failed selection also drops what the caller wanted to do with it.
// Callers must therefore raise nPlanPart first.
void Runner::Impl::planSelection() {
  then([this] {
    TEditForm* page = world.page();
    if (!page || !canvas() || page->vDrawingOrder.empty()) return abort();
    const TQKShape* s = page->vDrawingOrder[size_t(below(int(page->vDrawingOrder.size())))];
    const std::optional<QPoint> p = pointOn(page, s);
    return p ? mouse(Input::Click, page->pbScreen, *p) : abort();
  });
}

// Selects an annotation and drags it. The steps run one at a time, long after this method has
// returned, so the start and the distance are held in shared pointers: the press step fills them
// in and the later steps read them.
void Runner::Impl::planMove() {
  ++nPlanPart;
  planSelection();
  auto from = std::make_shared<QPoint>();
  auto by = std::make_shared<QPoint>();
  then([this, from, by] {
    TEditForm* page = world.page();
    // Works with the annotation that is selected now, which need not be the one planSelection
    // aimed at.
    if (!page || !canvas() || !page->pSelectedShape) return abort();
    const std::optional<QPoint> p = pointOn(page, page->pSelectedShape);
    if (!p) return abort();
    *from = *p;
    // Gives -40 to 40 in each direction. Two statements are used because C++ leaves the order in
    // which arguments are evaluated open: drawn inside the QPoint call, the same seed could swap
    // the two values under another compiler.
    const int dy = below(81) - 40;
    const int dx = below(81) - 40;
    *by = QPoint(dx, dy);
    return mouse(Input::Press, page->pbScreen, *from);
  });
  // Two moves and the release, at half, one and one and a half times the drawn distance. With (40,
  // -20) the pointer goes to (20, -10), then (40, -20), and the button comes up at (60, -30).
  for (int k = 1; k <= 3; ++k)
    then([this, from, by, k] {
      return canvas() ? mouse(k < 3 ? Input::Move : Input::Release, canvas(), *from + *by * k / 2) : abort();
    });
}

// Brings an annotation to the front or sends it to the back, by the context menu or by Ctrl+Alt+Up
// or Down. The menu way needs a single right click; the other selects with the left button and
// types the shortcut in a second step.
void Runner::Impl::planOrder() {
  ++nPlanPart;
  const bool front = chance(0.5);
  const bool byMenu = chance(0.5);
  then([this, front, byMenu] {
    TEditForm* page = world.page();
    // At least two are needed: one is taken out of the list below, and the draw needs something
    // left. The end of the drawing order is the front, so the last is left out when bringing to
    // the front and the first when sending to the back.
    if (!page || !canvas() || page->vDrawingOrder.size() < 2) return abort();
    std::vector<const TQKShape*> order(page->vDrawingOrder.begin(), page->vDrawingOrder.end());
    // Not the one at that end already.
    if (front)
      order.pop_back();
    else
      order.erase(order.begin());
    const TQKShape* s = order[size_t(below(int(order.size())))];
    const std::optional<QPoint> p = pointOn(page, s);
    if (!p) return abort();
    // Names the item wanted from the menu this click opens. It is set after the point has been
    // found, so a step that aborts leaves no choice behind for some later menu.
    if (byMenu) strMenuChoice = front ? QStringLiteral("Bring to Front") : QStringLiteral("Send to Back");
    return mouse(Input::Click, page->pbScreen, *p, byMenu ? Qt::RightButton : Qt::LeftButton);
  });
  if (!byMenu)
    then([this, front] {
      TEditForm* page = world.page();
      if (!page || !canvas() || !page->pSelectedShape || !keysOnPage(page)) return abort();
      return typed(front ? Qt::Key_Up : Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
    });
}

// Opens the menu of one note while a different annotation is selected, so that a command acting on
// the selection instead of the note would show. The parts needed are the visible notes form, a
// selection, and a right click on another annotation's note.
void Runner::Impl::planNoteMenu() {
  ++nPlanPart;
  then([this] {
    TEditForm* page = world.page();
    if (!page || !canvas() || page->vShapes.size() < 2) return abort();
    // With the notes form already up, the menu on the canvas is not needed, and skipping keeps the
    // selection and the click on the note in the plan. An abort here would drop them both.
    if (page->pAnnotationsForm && page->pAnnotationsForm->isVisible()) return skip();
    const std::optional<QPoint> p = freePoint(page);
    if (!p) return abort();
    strMenuChoice = QStringLiteral("Renumber...");
    return mouse(Input::Click, page->pbScreen, *p, Qt::RightButton);
  });
  planSelection();
  then([this] {
    TEditForm* page = world.page();
    if (!page || !page->pAnnotationsForm || !page->pAnnotationsForm->isVisible()) return abort();
    std::vector<QWidget*> notes;
    for (const TShapeDescriptor& d : page->vShapes)
      if (d.pCtrl && d.pShape.get() != page->pSelectedShape && usable(d.pCtrl->viewport()) &&
          !seenOf(d.pCtrl->viewport()).isEmpty())
        notes.push_back(d.pCtrl->viewport());
    // Left out above were the selected annotation's own note and those that cannot be seen, for
    // instance ones scrolled out of view, so the list can be empty even with the form up.
    if (notes.empty()) return abort();
    QWidget* note = notes[size_t(below(int(notes.size())))];
    static const char* const items[] = {"Delete annotation", "Cut", "Bring to Front", "Send to Back", "Copy", "Paste"};
    strMenuChoice = QString::fromLatin1(items[below(6)]);
    const QRect seen = seenOf(note);
    return mouse(Input::Click, note, seen.topLeft() + pointWithin(seen.size()), Qt::RightButton);
  });
}

// Selects an annotation and works one to three controls of the property panel. Each control takes
// two steps, the click and a possible choice on the palette; the second is skipped when no colour
// is being asked for, so the next control still gets its turn.
void Runner::Impl::planStyle() {
  ++nPlanPart;
  planSelection();
  // One to three of them, one after another.
  const int count = 1 + below(3);
  for (int i = 0; i < count; ++i) {
    then([this] {
      TEditForm* page = world.page();
      if (!page || !page->pSelectedShape || !usable(page->pnlMain)) return abort();
      // Its check boxes and buttons, or (half the time, there being fewer
      // of them) its colour swatches, whose press opens the palette.
      // (Those the panel clips away wholly are out of the user's reach.)
      std::vector<QWidget*> controls, swatches;
      for (QWidget* w : page->pnlMain->findChildren<QWidget*>())
        if (usable(w) && !isLeftAlone(w) && !seenOf(w).isEmpty()) {
          if (w->inherits("TCheckBox") || w->inherits("TToolButton")) controls.push_back(w);
          if (w->inherits("TImage") && w->cursor().shape() == Qt::PointingHandCursor) swatches.push_back(w);
        }
      if (!swatches.empty() && chance(0.5)) controls.swap(swatches);
      if (controls.empty()) return abort();
      QWidget* w = controls[size_t(below(int(controls.size())))];
      // The middle of the part that can be seen, not of the whole control: a control the panel
      // clips could have its own middle out of reach.
      return mouse(Input::Click, w, seenOf(w).center());
    });
    // A swatch's palette: a colour picked on it.
    then([this] { return _PaletteForm && _PaletteForm->isPickPending() ? pickOnPalette() : skip(); });
  }
}

// Changes the selected annotation's font in one of three equally likely ways. The way is drawn
// while planning, because the number of steps depends on it; fields and lists are looked up when
// their step runs.
void Runner::Impl::planFont() {
  ++nPlanPart;
  planSelection();
  const int how = below(3);
  if (how == 0) {
    // A size typed over the box's text and entered.
    then([this] {
      TEditForm* page = world.page();
      QWidget* field = page && page->pSelectedShape && page->cmbFontSize ? page->cmbFontSize->lineEdit() : nullptr;
      if (!usable(field) || seenOf(field).isEmpty()) return abort();
      return mouse(Input::Click, field, seenOf(field).center());
    });
    then([this] {
      TEditForm* page = world.page();
      // The focus is checked again before each key. Had it gone back to the canvas, Ctrl+A would
      // select the whole picture there instead of the text in the box.
      return page && isPanelField(page, QApplication::focusWidget()) ? typed(Qt::Key_A, Qt::ControlModifier) : abort();
    });
    const int digits = 1 + below(2);
    for (int i = 0; i < digits; ++i)
      then([this, i] {
        TEditForm* page = world.page();
        if (!page || !isPanelField(page, QApplication::focusWidget())) return abort();
        // The first digit is 1 to 9 and the second 0 to 9, so the size typed lies between 1 and 99
        // and has no leading zero.
        return typed(Qt::Key_0 + (i == 0 ? 1 + below(9) : below(10)));
      });
    then([this] {
      TEditForm* page = world.page();
      return page && isPanelField(page, QApplication::focusWidget()) ? typed(Qt::Key_Return) : abort();
    });
  } else if (how == 1) {
    // A size of the box's list: its arrow clicked, an item of the list
    // that opens clicked.
    then([this] {
      TEditForm* page = world.page();
      QComboBox* box = page && page->pSelectedShape ? page->cmbFontSize : nullptr;
      if (!usable(box) || seenOf(box).isEmpty()) return abort();
      return mouse(Input::Click, box, QPoint(box->width() - 6, box->height() / 2));
    });
    thenInPopup([this] {
      TEditForm* page = world.page();
      QAbstractItemView* list = page && page->cmbFontSize ? page->cmbFontSize->view() : nullptr;
      if (!list || !list->isVisible() || !usable(list->viewport())) return abort();
      std::vector<QPoint> items;
      const QRect seen = seenOf(list->viewport());
      // Keeps the rows whose middle is in view. Rows scrolled out have rectangles outside the
      // viewport, and a click there would not reach them.
      for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        if (seen.contains(r.center())) items.push_back(r.center());
      }
      if (items.empty()) return abort();
      return mouse(Input::Click, list->viewport(), items[size_t(below(int(items.size())))]);
    });
  } else {
    // A name of the font picker its label opens.
    then([this] {
      TEditForm* page = world.page();
      QWidget* label = page && page->pSelectedShape ? page->lblFontName : nullptr;
      if (!usable(label) || seenOf(label).isEmpty()) return abort();
      return mouse(Input::Click, label, seenOf(label).center());
    });
    then([this] {
      TEditForm* page = world.page();
      TListBox* names = page && page->pFontPicker ? page->pFontPicker->lstFonts : nullptr;
      if (!names || !page->pFontPicker->isVisible() || !usable(names->viewport())) return abort();
      std::vector<QPoint> items;
      const QRect seen = seenOf(names->viewport());
      for (int row = 0; row < names->count(); ++row) {
        const QRect r = names->visualRect(names->model()->index(row, 0));
        if (seen.contains(r.center())) items.push_back(r.center());
      }
      if (items.empty()) return abort();
      return mouse(Input::Click, names->viewport(), items[size_t(below(int(items.size())))]);
    });
  }
}

// Selects an annotation and drags one of its handles by up to 40 pixels each way, with the release
// half as far again, as in planMove.
void Runner::Impl::planResize() {
  ++nPlanPart;
  planSelection();
  auto from = std::make_shared<QPoint>();
  auto by = std::make_shared<QPoint>();
  then([this, from, by] {
    TEditForm* page = world.page();
    if (!page || !canvas() || !page->pSelectedShape) return abort();
    // The handles on the screen that a press at them takes (a smaller
    // part's boxes may lie over a bigger one's).
    const TQKShape* s = page->pSelectedShape;
    const TPoint o = page->getCanvasOffset();
    const QRect seen = seenOf(page->pbScreen);
    std::vector<QPoint> handles;
    // The order matters: the index here is compared with the part number that handleAt returns, so
    // shape, text, line and number must stay at 0 to 3 as it counts them.
    const TBasicObject* parts[] = {s->getShapeObject(), s->getTextObject(), s->getLineObject(), s->getNumberObject()};
    for (int k = 0; k < 4; ++k)
      for (int h = 0; h < 8; ++h) {
        // Bit h of the mask says whether the part has handle h; handle 5, for example, needs the
        // bit of value 32. A part that is not visible offers none.
        if (!parts[k]->isVisible() || !(parts[k]->getGrabMask() & (1 << h))) continue;
        const TPoint g = parts[k]->getGrabPoint(h);
        // Presses up to 3 pixels off the handle's middle are tried too, as a hand would make them.
        // A shifted point may fall to a neighbouring handle, so it counts only if handleAt still
        // names this part and this handle.
        const int dy = below(7) - 3;
        const int dx = below(7) - 3;
        const TPoint at(g.x + dx, g.y + dy);
        const std::optional<Expectations::Grab> grab = Expectations::handleAt(s, at);
        const QPoint p(at.x + o.x, at.y + o.y);
        if (grab && grab->part == k && grab->handle == h && seen.contains(p)) handles.push_back(p);
      }
    if (handles.empty()) return abort();
    *from = handles[size_t(below(int(handles.size())))];
    const int dy = below(81) - 40;
    const int dx = below(81) - 40;
    *by = QPoint(dx, dy);
    return mouse(Input::Press, page->pbScreen, *from);
  });
  for (int k = 1; k <= 3; ++k)
    then([this, from, by, k] {
      return canvas() ? mouse(k < 3 ? Input::Move : Input::Release, canvas(), *from + *by * k / 2) : abort();
    });
}

// Edits an annotation's text in place: a click to select it, a second at the same point for the
// editor, Ctrl+A so that the keys replace the old text, one to six keys, and a way of closing.
// Every step after the clicks aborts if the editor is not open with the keyboard.
void Runner::Impl::planTyping() {
  ++nPlanPart;
  // A point inside an annotation's text that a click finds it by.
  auto inText = [this](TEditForm* page, const TQKShape* s) -> std::optional<QPoint> {
    if (!s->getTextObject()->isVisible()) return std::nullopt;
    TRect r = s->getTextObject()->getRect();
    normalizeRect(r);
    const TPoint c((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    const QPoint p = onCanvas(page, c);
    // The middle of the text has to pass both tests: the annotation must be the one found there,
    // and the point must lie in its text area. The first alone would accept a text covered by
    // nothing but missed by the area test.
    if (!seenOf(page->pbScreen).contains(p) || page->shapeAt(c.x, c.y) != s ||
        !const_cast<TQKShape*>(s)->isInsideTextArea(c.x, c.y))
      return std::nullopt;
    return p;
  };
  auto at = std::make_shared<QPoint>();
  then([this, inText, at] {
    TEditForm* page = world.page();
    if (!page || !canvas()) return abort();
    std::vector<QPoint> texts;
    for (const TQKShape* s : page->vDrawingOrder)
      if (const std::optional<QPoint> p = inText(page, s)) texts.push_back(*p);
    if (texts.empty()) return abort();
    *at = texts[size_t(below(int(texts.size())))];
    return mouse(Input::Click, page->pbScreen, *at);
  });
  then([this, at] {
    TEditForm* page = world.page();
    return page && canvas() && page->pSelectedShape ? mouse(Input::Click, page->pbScreen, *at) : abort();
  });
  auto editing = [this] {
    TEditForm* page = world.page();
    return page && page->edtAnnotationEdit && page->edtAnnotationEdit->isVisible() &&
           QApplication::focusWidget() == page->edtAnnotationEdit;
  };
  then([this, editing] { return editing() ? typed(Qt::Key_A, Qt::ControlModifier) : abort(); });
  const int keys = 1 + below(6);
  for (int i = 0; i < keys; ++i)
    then([this, editing] {
      if (!editing()) return abort();
      // Out of ten draws, two are Backspace, one is a space, two are digits and five are letters.
      const int pick = below(10);
      if (pick < 2) return typed(Qt::Key_Backspace);
      if (pick < 3) return typed(Qt::Key_Space);
      if (pick < 5) return typed(Qt::Key_0 + below(10));
      return typed(Qt::Key_A + below(26));
    });
  then([this, editing] {
    TEditForm* page = world.page();
    if (!editing()) return abort();
    // Half the time Escape ends the editing. Otherwise a click beside the annotations does, and
    // Escape stands in when no free point turns up, so the editor is not left open for the steps
    // that follow.
    if (chance(0.5)) return typed(Qt::Key_Escape);
    const std::optional<QPoint> p = freePoint(page);
    return p ? mouse(Input::Click, page->pbScreen, *p) : typed(Qt::Key_Escape);
  });
}

// Used wherever a step may have opened the palette. If it is not up, the step is skipped and the
// rest of the part goes on.
Runner::Impl::Planned Runner::Impl::pickOnPalette() {
  // A click on one of its cells (a few tries at points of its picture off
  // the background).
  QWidget* palette = _PaletteForm ? _PaletteForm->findChild<QWidget*>(QStringLiteral("pbPalette")) : nullptr;
  if (!usable(palette)) return skip();
  static const QImage picture = TPaletteForm::makePalettePicture();
  // The corner pixel is taken for the background. After ten more draws the last point is used even
  // if it is still on the background, so a click that picks no colour remains possible.
  const QRgb background = picture.pixel(0, 0);
  QPoint at = pointWithin(palette->size());
  for (int i = 0; i < 10 && picture.valid(at) && picture.pixel(at) == background; ++i)
    at = pointWithin(palette->size());
  return mouse(Input::Click, palette, at);
}

// Copies and pastes, in most runs the selected annotation and in about a quarter the text of the
// font size field. Copying and pasting each choose between key and button on their own, so mixed
// pairs occur as well.
void Runner::Impl::planPaste() {
  ++nPlanPart;
  planSelection();
  // Now and then a text instead (a paste makes an annotation of it): the
  // font size field's, chosen whole and copied by its keys.
  const bool text = chance(0.25);
  if (text) {
    then([this] {
      TEditForm* page = world.page();
      QWidget* field = page && page->cmbFontSize ? page->cmbFontSize->lineEdit() : nullptr;
      if (!page || !canvas() || !usable(field)) return abort();
      return mouse(Input::Click, field, middle(field));
    });
    then([this] { return typed(Qt::Key_A, Qt::ControlModifier); });
    then([this] { return typed(Qt::Key_C, Qt::ControlModifier); });
  } else {
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas() || !page->pSelectedShape) return abort();
      if (chance(0.5) && usable(page->tbtnCopyShape))
        return mouse(Input::Click, page->tbtnCopyShape, middle(page->tbtnCopyShape));
      return typed(Qt::Key_C, Qt::ControlModifier);
    });
  }
  then([this, text] {
    TEditForm* page = world.page();
    if (!page || !canvas()) return abort();
    // (The field keeps the keyboard: its Ctrl+V would be its own.)
    if ((text || chance(0.5)) && usable(page->tbtnPasteShape))
      return mouse(Input::Click, page->tbtnPasteShape, middle(page->tbtnPasteShape));
    return typed(Qt::Key_V, Qt::ControlModifier);
  });
}

// Types two to six keys into a field of the property panel while an annotation is selected.
// Delete, Ctrl+Z and the like mean something else on the canvas, where they would remove the
// annotation or undo a step.
void Runner::Impl::planFieldKeys() {
  ++nPlanPart;
  planSelection();
  then([this] {
    TEditForm* page = world.page();
    if (!page || !page->pSelectedShape || !usable(page->pnlMain)) return abort();
    std::vector<QWidget*> fields;
    for (QWidget* w : page->pnlMain->findChildren<QWidget*>())
      if (usable(w) && !isLeftAlone(w) && isPanelField(page, w) && !seenOf(w).isEmpty()) fields.push_back(w);
    if (fields.empty()) return abort();
    QWidget* w = fields[size_t(below(int(fields.size())))];
    // An editable combo box's text is its line edit's, which takes the click.
    if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit()) w = box->lineEdit();
    return mouse(Input::Click, w, middle(w));
  });
  static const KeyChoice kFieldKeys[] = {
      {-1, 0, 10}, // a digit (drawn)
      {Qt::Key_Delete, 0, 6},
      {Qt::Key_Backspace, 0, 4},
      {Qt::Key_A, Qt::ControlModifier, 4},
      {Qt::Key_Z, Qt::ControlModifier, 4},
      {Qt::Key_Y, Qt::ControlModifier, 2},
      {Qt::Key_Left, 0, 2},
      {Qt::Key_Return, 0, 1},
  };
  const int keys = 2 + below(5);
  for (int i = 0; i < keys; ++i)
    then([this] {
      TEditForm* page = world.page();
      // A key such as Return may move the focus away. The remaining keys are then dropped, since a
      // Delete meant for the field would reach the page.
      if (!page || !isPanelField(page, QApplication::focusWidget())) return abort();
      const KeyChoice* pick = &pickKey(kFieldKeys);
      // The value -1 in the table is no key but a mark for a digit, which is drawn here so that
      // repeated picks give different ones.
      return typed(pick->key == -1 ? Qt::Key_0 + below(10) : pick->key, pick->mods);
    });
}

// Draws with the pen button's tool on a free spot, then goes to another page straight after the
// release, with no step in between that would finish or deselect the drawing.
void Runner::Impl::planDrawingThenPage() {
  ++nPlanPart;
  then([this] {
    TMainEditor* editor = _pMainEditor;
    if (!editor || !usable(editor->btnTextPen) || !canvas()) return abort();
    return mouse(Input::Click, editor->btnTextPen, middle(editor->btnTextPen));
  });
  auto from = std::make_shared<QPoint>();
  then([this, from] {
    TEditForm* page = world.page();
    const std::optional<QPoint> p = page && canvas() ? freePoint(page) : std::nullopt;
    if (!p) return abort();
    *from = *p;
    return mouse(Input::Press, page->pbScreen, *from);
  });
  then([this, from] { return canvas() ? mouse(Input::Move, canvas(), *from + QPoint(30, 20)) : abort(); });
  then([this, from] { return canvas() ? mouse(Input::Release, canvas(), *from + QPoint(30, 20)) : abort(); });
  then([this] { return otherPage(); });
}

Runner::Impl::Planned Runner::Impl::otherPage() {
  TMainEditor* editor = _pMainEditor;
  TEditForm* page = world.page();
  if (!editor || !page || editor->getEditFormCount() < 2 || !usable(editor->lvAnnotations->viewport())) return abort();
  const int current = editor->indexOfEditForm(page);
  // Picks a page other than the current one with a single draw. With four pages and the current
  // one at 2, the draw gives 0 to 2 and the result is 3, 0 or 1; the remainder wraps the index
  // round and the added 1 keeps it off the current page.
  const int other = (current + 1 + below(editor->getEditFormCount() - 1)) % editor->getEditFormCount();
  const QRect item = editor->lvAnnotations->visualRect(editor->lvAnnotations->model()->index(other, 0));
  // A page whose list item has its middle scrolled out of view cannot be clicked, and no other
  // page is tried in its place.
  if (!seenOf(editor->lvAnnotations->viewport()).contains(item.center())) return abort();
  return mouse(Input::Click, editor->lvAnnotations->viewport(), item.center());
}

void Runner::Impl::planDeletion() {
  ++nPlanPart;
  // A click in the middle of an annotation on the screen selects it (and
  // gives the canvas the keyboard).
  then([this] {
    TEditForm* page = world.page();
    if (!page || !canvas()) return abort();
    std::vector<QPoint> seen;
    for (const TQKShape* s : page->vDrawingOrder)
      if (const std::optional<QPoint> p = middleOf(page, s)) seen.push_back(*p);
    if (seen.empty()) return abort();
    return mouse(Input::Click, page->pbScreen, seen[size_t(below(int(seen.size())))]);
  });
  // Delete, the property panel's delete button, or the menu's item.
  then([this] {
    TEditForm* page = world.page();
    if (!page || !canvas() || !page->pSelectedShape) return skip();
    // 0 stands for the Delete key. It also serves when the button drawn cannot be used or the
    // annotation's middle is off the screen, so the key is the commonest of the three.
    const int how = below(3);
    if (how == 1 && usable(page->tbtnDeleteAnnotation))
      return mouse(Input::Click, page->tbtnDeleteAnnotation, middle(page->tbtnDeleteAnnotation));
    if (how == 2)
      if (const std::optional<QPoint> p = middleOf(page, page->pSelectedShape)) {
        strMenuChoice = QStringLiteral("Delete annotation");
        return mouse(Input::Click, page->pbScreen, *p, Qt::RightButton);
      }
    return typed(Qt::Key_Delete);
  });
}

// Selects an area of the picture and runs one picture operation on it. The type is both a bo
// constant and the index into the two tables below, and startPlan passes a position in rareKinds:
// those lists must all keep the same order.
void Runner::Impl::planOperation(int type) {
  ++nPlanPart;
  // The pointer tool.
  then([this] {
    TEditForm* page = world.page();
    if (!page || !canvas() || !_pMainEditor) return abort();
    if (page->isToolDown(&TMainEditor::btnPointer) || !usable(_pMainEditor->btnPointer)) return skip();
    return mouse(Input::Click, _pMainEditor->btnPointer, middle(_pMainEditor->btnPointer));
  });
  // A crop gets a dragged frame in every case; the other operations take the whole picture in four
  // cases of ten.
  if (type != boCrop && chance(0.4)) {
    // The whole picture: a click where nothing is gives the canvas the
    // keyboard, then Ctrl+A.
    then([this] {
      TEditForm* page = world.page();
      if (!page || !canvas()) return abort();
      if (keysOnPage(page)) return skip();
      const std::optional<QPoint> p = freePoint(page);
      return p ? mouse(Input::Click, page->pbScreen, *p) : abort();
    });
    then([this] { return canvas() ? typed(Qt::Key_A, Qt::ControlModifier) : abort(); });
  } else {
    // A frame dragged from a point of the picture on the screen that no
    // annotation covers.
    auto from = std::make_shared<QPoint>(), to = std::make_shared<QPoint>();
    then([this, from, to] {
      TEditForm* page = world.page();
      if (!page || !canvas()) return abort();
      const std::optional<QPoint> p = freePoint(page);
      if (!p) return abort();
      TRect r;
      page->getImageRect(r);
      const QRect bound = QRect(onCanvas(page, TPoint(r.Left, r.Top)), QSize(r.Width(), r.Height()))
                              .intersected(seenOf(page->pbScreen));
      // The frame is 20 to 259 high and 20 to 319 wide, cut off at the edge of the visible
      // picture. Starting at x 500 with a width of 200 and a right edge of 620, it ends at 620.
      const int h = 20 + below(240);
      const int w = 20 + below(300);
      *from = *p;
      *to = QPoint(std::min(p->x() + w, bound.right()), std::min(p->y() + h, bound.bottom()));
      return mouse(Input::Press, page->pbScreen, *from);
    });
    then([this, from, to] { return canvas() ? mouse(Input::Move, canvas(), (*from + *to) / 2) : abort(); });
    then([this, to] { return canvas() ? mouse(Input::Move, canvas(), *to) : abort(); });
    then([this, to] { return canvas() ? mouse(Input::Release, canvas(), *to) : abort(); });
  }
  // The operation: its key, or its button on the selection tool bar.
  then([this, type] {
    TEditForm* page = world.page();
    // The tool bar stands for the selection: if it is not showing, no area was selected and the
    // shortcut is not sent.
    if (!page || !canvas() || !page->pnlSelectionIcons || !page->pnlSelectionIcons->isVisible()) return skip();
    TToolButton* const buttons[] = {page->tbtnCrop,         page->tbtnBlank, page->tbtnBlur,     page->tbtnBW,
                                    page->tbtnInvertColors, page->tbtnGlow,  page->tbtnInterlace};
    static const int letters[] = {Qt::Key_R, Qt::Key_F, Qt::Key_B, Qt::Key_G, Qt::Key_N, Qt::Key_L, Qt::Key_T};
    TToolButton* button = buttons[type];
    if ((chance(0.5) || !keysOnPage(page)) && usable(button)) return mouse(Input::Click, button, middle(button));
    return typed(letters[type], Qt::ControlModifier);
  });
  // Blank and Glow ask for their colour on the palette.
  if (type == boBlank || type == boGlow) then([this] { return pickOnPalette(); });
}

// Plans the given number of undos or redos as one part. Key or button is chosen anew for each, so
// one series can mix the two. The count is not compared with the history, so it may ask for more
// steps than there are.
void Runner::Impl::planHistory(int count, bool undo) {
  ++nPlanPart;
  for (int i = 0; i < count; ++i)
    then([this, undo] {
      TToolButton* button = _pMainEditor ? (undo ? _pMainEditor->tbtnUndo : _pMainEditor->tbtnRedo) : nullptr;
      TEditForm* page = world.page();
      if (!page || !canvas()) return abort();
      // The keys reach the page only where it has the keyboard.
      if ((chance(0.3) || !keysOnPage(page)) && usable(button)) return mouse(Input::Click, button, middle(button));
      return typed(undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
    });
}

// Compares the rare kind undone least with one per 100 events. At event 1000 that kind needs at
// least 11; a kind not yet in the map counts as 0.
bool Runner::Impl::aheadOfPace() const {
  const std::map<std::string, int>& undone = watch.undone();
  int least = INT_MAX;
  for (const std::string& k : PageWatch::rareKinds()) {
    const auto it = undone.find(k);
    least = std::min(least, it == undone.end() ? 0 : it->second);
  }
  return least > nEvent / 100;
}

// The lower mark of the two, one per 125 events. At event 1000 a least count of 7 or fewer is
// behind, and 8 to 10 is neither behind nor ahead. Whole-number division keeps this false for the
// first 124 events.
bool Runner::Impl::behindPace() const {
  const std::vector<std::string>& kinds = PageWatch::rareKinds();
  const std::map<std::string, int>& undone = watch.undone();
  int least = INT_MAX;
  for (const std::string& k : kinds) {
    const auto it = undone.find(k);
    least = std::min(least, it == undone.end() ? 0 : it->second);
  }
  return least < nEvent / 125;
}

// Puts together one run: rare operations, perhaps a common step, then undos, redos and sometimes
// undos again. Just the list of steps is made here; fromPlan runs them. Each operation is a part
// of its own, so one that finds no room does not take the others or the undos with it.
void Runner::Impl::startPlan() {
  nSincePlan = 0;
  const std::vector<std::string>& kinds = PageWatch::rareKinds();
  // The kinds in a drawn order, then those undone least first.
  std::vector<size_t> order(kinds.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // A shuffle written out over the seeded draws, so that it depends on nothing but the seed; the
  // library's own shuffle may give other orders on other implementations.
  for (size_t i = order.size() - 1; i > 0; --i)
    std::swap(order[i], order[size_t(below(int(i) + 1))]);
  const std::map<std::string, int>& undone = watch.undone();
  auto count = [&](size_t k) {
    const auto it = undone.find(kinds[k]);
    return it == undone.end() ? 0 : it->second;
  };
  // The sort must be stable: kinds with equal counts keep their shuffled order. A plain sort could
  // favour the same ones each time.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return count(a) < count(b); });
  // A kind behind the pace (some, a crop above all, find no room on a
  // page crowded with notes or cropped small) gets the whole run.
  const bool behind = behindPace();
  // Behind, on a page with no room left for a frame (cropped small, or
  // crowded with notes): undos back to where there was room, or, with
  // nothing to undo, another page.
  if (TEditForm* page = world.page(); behind && page && !freePoint(page)) {
    // The method returns after these undos or the change of page, and nothing else is planned.
    // Operations that need a frame would abort on this page as it stands.
    if (!page->stkUndo.empty()) {
      planHistory(6, true);
    } else {
      ++nPlanPart;
      then([this] { return otherPage(); });
    }
    return;
  }
  // Now and then a drawing left for another page instead.
  if (!behind && chance(0.1)) {
    planDrawingThenPage();
    return;
  }
  int ops = 2 + below(2);
  for (int i = 0; i < ops; ++i) {
    // Behind the pace, the same neediest kind is taken two or three times; otherwise the first two
    // or three of the order, so there must be at least three kinds.
    const size_t k = order[behind ? 0 : size_t(i)];
    if (kinds[k] == "deletion")
      planDeletion();
    else
      planOperation(int(k));
  }
  // And often one of the commonest steps: a move, a change of style, a
  // copy pasted.
  if (chance(0.6)) {
    // Nine choices of equal chance, so each turns up in about one run of fifteen (0.6 / 9).
    const int which = below(9);
    if (which == 0)
      planMove();
    else if (which == 6)
      planResize();
    else if (which == 7)
      planTyping();
    else if (which == 8)
      planFont();
    else if (which == 1)
      planStyle();
    else if (which == 2)
      planPaste();
    else if (which == 3)
      planOrder();
    else if (which == 4)
      planNoteMenu();
    else
      planFieldKeys();
    // Counts the added step for the number of undos below. The ones added when ahead are counted
    // in the same way.
    ++ops;
  }
  // The commands on an annotation the user chose meet the states where they
  // can go wrong: a note's menu opened while another annotation is
  // selected, an annotation not at the end it is brought to (not while the
  // rare kinds are not well ahead of their pace).
  const bool ahead = aheadOfPace();
  if (ahead && chance(0.4)) {
    planNoteMenu();
    ++ops;
  }
  if (ahead && chance(0.3)) {
    planOrder();
    ++ops;
  }
  // With 3 operations and a draw of 1 there are 4 undos, then 1 to 4 redos. The limit of 6 holds
  // even for 6 operations and a draw of 2. Because parts can fail, the undos may also reach back
  // to steps made before this run.
  const int undos = std::clamp(ops + below(3), 2, 6);
  planHistory(undos, true);
  // Asks for no more redos than undos were planned, and often fewer, which leaves steps taken back
  // when the next run changes the page.
  planHistory(1 + below(undos), false);
  if (chance(0.3)) planHistory(1 + below(2), true);
}

} // namespace ol::exerciser
