// Annotations from the drawing tools, and the page's annotation commands:
// the right-click menu with its state rules and every handler behind it and
// behind the property panel's part, kind and line-end controls. Each command
// that changes an annotation records its undo step before the change; a
// command that takes an annotation off the page does it through a removal
// step, which keeps the annotation for as long as the history names it.
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uAnnotationLimits.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "editor/uAnnotation.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/win32/VirtualKeys.h"

#include <algorithm>
#include <optional>

namespace {

constexpr const char* kUnit = "uEditor";
// The style boxes' entry for "no style chosen". createAnnotationFromTool compares against this
// text, so it must match the entry character for character; mnuPasteShapeClick spells out the same
// words and has to change with it.
constexpr const char* kNoStyle = "Set style...";

// The part codes of menus and check boxes (their Tag).
enum TPartTag : int { ptShape = 1, ptText = 2, ptLine = 3, ptNumber = 4 };

// Looks the control up by name in the live options form on each call and keeps no pointer, so a
// name that differs from the form's finds the wrong control or none.
QWidget* optionControl(const char* name) {
  return TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm());
}

// The Tag of the control or menu item that fired.
std::optional<intptr_t> tagOf(TObject* sender) {
  if (auto* item = qobject_cast<TMenuItem*>(sender)) return item->Tag;
  if (TControl* control = asControl(sender)) return control->Tag;
  // A sender that is neither a menu item nor a control has no Tag. The handlers that use tagOf
  // turn this empty result into an assertion report.
  return std::nullopt;
}

// Shape kinds by Tag: the shape type and whether it is filled (a drawing
// keeps its fill).
struct TShapeKind {
  // The value stored in shape.nShapeType: 0 for a rectangle, 1 for an ellipse, 3 for a drawing.
  uint8_t nType;
  // Empty means the kind says nothing about filling, and onChangeShapeType then leaves the
  // annotation's own setting alone.
  std::optional<bool> bFilled;
};
// Turns a Tag from 1 to 5 into a shape kind. The numbers follow the order of the kinds table in
// createShapeMenu, so the two must change together. Tag 4, "Ellipse", gives type 1 without fill; a
// Tag outside the range gives nothing.
std::optional<TShapeKind> shapeKindOf(intptr_t tag) {
  switch (tag) {
  case 1:
    return TShapeKind{0, true};
  case 2:
    return TShapeKind{0, false};
  case 3:
    return TShapeKind{1, true};
  case 4:
    return TShapeKind{1, false};
  case 5:
    return TShapeKind{3, std::nullopt};
  default:
    return std::nullopt;
  }
}

// Line ends by Tag: "None", "Arrow", "Bullet".
constexpr uint8_t kLineEndNone = 0, kLineEndCircle = 1, kLineEndArrow = 2;
// The Tag follows the menu order, not the stored value, so it must not be written into the
// settings directly: Tag 2 (Arrow) is stored as 2, but Tag 3 (Bullet) as 1 and Tag 1 (None) as 0.
std::optional<uint8_t> lineEndOf(intptr_t tag) {
  switch (tag) {
  case 1:
    return kLineEndNone;
  case 2:
    return kLineEndArrow;
  case 3:
    return kLineEndCircle;
  default:
    return std::nullopt;
  }
}

// Puts the edges in order for a rectangle dragged up or to the left: (50, 40, 10, 20) becomes (10,
// 20, 50, 40).
TRect normalized(const TRect& r) {
  return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom));
}

// An annotation with no visible part could no longer be seen or picked on the page, so
// hideActivePart and chkShowObjectClick remove it when this turns false.
bool anyPartVisible(TQKShape* pShape) {
  return pShape->getShapeObject()->isVisible() || pShape->getTextObject()->isVisible() ||
         pShape->getLineObject()->isVisible() || pShape->getNumberObject()->isVisible();
}

} // namespace

// ---------------------------------------------------------------- annotations from the tools

void TEditForm::setDefaultAnnotationSettings(TAnnotationSettings& s) {
  // Fills in looks and positions but leaves the visibility of the four parts open: a caller has to
  // set bVisible for shape, text, line and number itself, as createAnnotationFromTool,
  // addPictureAnnotation and mnuPasteShapeClick do.
  s.bVisible = true;
  s.nNumberPosition = 1;
  s.text.strFontName = QStringLiteral("Arial");
  s.text.nFontSize = 11;
  s.text.bBold = false;
  s.text.bItalic = false;
  s.text.bUnderlined = false;
  s.text.color = 0x000000;
  // The option control holds a list index, which is converted to the placement code that nSnapping
  // stores.
  s.text.nSnapping = static_cast<uint8_t>(
      annotationPlacementFromIndex(TRegistryOptions::getControlValue(optionControl("cmbAnnotationPlacement"))));
  s.text.rect = TRect(0, 0, 0, 0);
  s.text.bFilled = true;
  s.text.nAlignment = 0;
  s.text.backColor = 0xD1FFFF;
  s.text.frameColor = 0x808080;
  s.shape.bFilled = true;
  s.shape.color = 0x008000;
  s.shape.frameColor = 0x000000;
  s.shape.bActive = false;
  s.shape.nShapeType = 0;
  s.shape.rect = TRect(0, 0, 0, 0);
  s.shape.nOpacity = 60;
  // An arrow at the first end and a bullet at the second, in the kLineEnd values. The first end is
  // the one the drag finishes at, because createAnnotationFromTool builds the line's rectangle
  // backwards.
  s.line.leftEnd = 2;
  s.line.rightEnd = 1;
  s.line.nPenWidth = 1;
  s.line.color = 0x0000FF;
  s.line.rect = TRect(0, 0, 0, 0);
  s.line.frameColor = 0x00009B;
}

// Builds the settings in layers: defaults, then what the tool shows, then the dragged rectangle,
// then a style on top. Only after that is the annotation added to the page and checked against the
// page's budget. It returns null when the page refuses it, and it records no undo step: that is
// left to the caller, as in mnuAddAnnotationClick.
TQKShape* TEditForm::createAnnotationFromTool(const TRect& r, bool bSelect) {
  TAnnotationSettings s;
  setDefaultAnnotationSettings(s);
  s.bVisible = true;
  s.bSelected = false;

  const bool pointer = isToolDown(&TMainEditor::btnPointer);
  const bool windows = isToolDown(&TMainEditor::btnWndSelector);
  const bool textShape = isToolDown(&TMainEditor::btnTextShape);
  const bool pen = isToolDown(&TMainEditor::btnTextPen);
  const bool textLine = isToolDown(&TMainEditor::btnTextLine);
  const bool text = isToolDown(&TMainEditor::btnText);
  const bool highlight = isToolDown(&TMainEditor::btnRectHightlight);
  const bool line = isToolDown(&TMainEditor::btnLine);

  // What a tool shows is limited by the page's display switches. The line tool gives a line and a
  // number, without text or shape; the text tool gives text and a number; the highlighter gives
  // the shape alone, whatever the switches say.
  s.text.bVisible = (pointer || windows || text || textShape || pen) && isDisplayAnnotations() && !highlight;
  s.shape.bVisible = pointer || windows || pen || textShape || highlight;
  s.line.bVisible =
      (pointer || windows || pen || textLine || line || textShape) && isDisplayCalloutLines() && !highlight;
  s.number.bVisible = isDisplayNumbers() && !highlight;
  if (highlight) s.shape.color = 0x00FFFF;
  // Shown text starts as the active part; without it the line is marked instead.
  s.text.bActive = s.text.bVisible;
  s.line.bActive = !s.text.bVisible;
  s.number.bActive = false;

  s.text.rect = r;
  s.shape.rect = r;
  // A snapping of 0 matches none of the twelve places in the text's Position menu, which run from
  // 1 to 12: there is no shape for the text to sit beside. With a shape, automatic placement is
  // switched off so that the dragged rectangle counts.
  if (!s.shape.bVisible)
    s.text.nSnapping = 0;
  else
    s.shape.bAutoPlace = false;
  // The line runs from where the drag ended (its arrow head) back to where
  // it started.
  s.line.rect = TRect(r.Right, r.Bottom, r.Left, r.Top);
  // The placement option applies only when there is a line or shape to put the number against.
  // Otherwise the code is 1, the menu's "Outside, Top Left".
  s.nNumberPosition = (s.line.bVisible || s.shape.bVisible)
                          ? static_cast<uint8_t>(numberPlacementFromIndex(
                                TRegistryOptions::getControlValue(optionControl("cmbNumberPlacement"))))
                          : 1;

  QString style;
  if (textShape)
    style = TRegistryOptions::getControlText(optionControl("scbShapeStyle"));
  else if (textLine)
    style = TRegistryOptions::getControlText(optionControl("scbPointerStyle"));
  else if (text)
    style = TRegistryOptions::getControlText(optionControl("scbTextStyle"));
  // The last used style is a fallback: it is applied only when the box shows the no-style entry
  // and the main editor holds a valid style.
  if (style != QLatin1String(kNoStyle))
    applyNamedStyle(style, s);
  else if (pMainEditor && pMainEditor->bLastStyleValid)
    pMainEditor->LastUsedStyle.applyTo(s, true);

  TQKShape* pShape = addShape(&s);
  // The annotation is already on the page here. After a refusal it has been deleted again, so the
  // pointer must not be used any more.
  if (!admitAnnotation(pShape)) return nullptr;
  pShape->setName(style);
  // With the line shown the text box goes to the line's end.
  if (textLine) pShape->setTextVisible(true);
  if (bSelect) selectShape(pShape, true);
  return pShape;
}

namespace {
// What one annotation takes of a page's budget: its drawing's work, its
// picture's size.
struct TAnnotationCost {
  // Zero for an annotation whose shape part is no drawing work at all, which lets admitAnnotation
  // take its short way.
  int64_t nDrawingWork = 0;
  int nPictureWidth = 0, nPictureHeight = 0;
};
TAnnotationCost costOf(const TQKShape& shape) {
  TAnnotationCost cost;
  const TShapeObject* part = shape.getShapeObject();
  cost.nDrawingWork = TShapeObject::drawingWork(part->getSettings());
  const uint8_t type = part->getShapeType();
  // Types 4 and 5 are the picture kinds that addPictureAnnotation sets. One whose picture has not
  // been set yet costs nothing, so the picture has to be in place before the cost is taken.
  if ((type == 4 || type == 5) && part->getPicture()) {
    cost.nPictureWidth = part->getPicture()->Width();
    cost.nPictureHeight = part->getPicture()->Height();
  }
  return cost;
}
} // namespace

// Decides whether an annotation that addShape has just put on the page may stay. It adds up what
// the others use, asks the budget whether the new one goes over, and if so deletes it and tells
// the user which bound was reached. On false the caller must drop its pointer and record no step.
// A null pointer gives false without a message.
bool TEditForm::admitAnnotation(TQKShape*& pShape) {
  if (!pShape) return false;
  // The hidden copy a drag moves stands for the annotation it copies.
  const TAnnotationCost cost = costOf(*pShape);
  TPageBudget budget;
  if (cost.nDrawingWork == 0 && cost.nPictureWidth == 0 && cost.nPictureHeight == 0) {
    // One that is neither drawing nor picture counts only in number: the
    // others' drawings and pictures need not be looked at.
    const bool dragCopy = pDraggedShape && pDraggedShape != pShape;
    // The new annotation is in vShapes already and must not count against itself. With 12 entries,
    // one of them new and another the hidden copy of a drag, 10 are counted. If the new one is
    // itself that copy, it is taken off only once.
    budget.nAnnotations = int64_t(vShapes.size()) - 1 - (dragCopy ? 1 : 0);
  } else {
    for (const TShapeDescriptor& d : vShapes) {
      const TQKShape* shape = d.pShape.get();
      // Leaves out the same two entries as the short count above.
      if (shape == pShape || shape == pDraggedShape) continue;
      const TAnnotationCost other = costOf(*shape);
      budget.add(other.nDrawingWork, other.nPictureWidth, other.nPictureHeight);
    }
  }
  // The budget holds only the others at this point; the new annotation's cost is passed in to be
  // weighed on top of them.
  const TPageBound bound = budget.excess(cost.nDrawingWork, cost.nPictureWidth, cost.nPictureHeight);
  if (bound == pbNone) return true;
  // Callers record their undo step only after admission, so no step names the annotation yet and
  // it can go without a removal step. It leaves the page before the message box opens, so a
  // repaint behind the box does not show it.
  deleteShape(&pShape, false, true);
  QString text;
  switch (bound) {
  case pbAnnotations:
    text = QStringLiteral("A page holds at most %1 annotations; this one was not added.").arg(kMaxPageAnnotations);
    break;
  case pbDrawings:
    text = QStringLiteral("The freehand drawings of this page would take more memory than a page gives its "
                          "drawings; this drawing was not added. Delete a large drawing first, or draw on another "
                          "page.");
    break;
  // The picture bounds share this text, which states both the total and the limit per side.
  default:
    text = QStringLiteral("The pictures of this page would be larger than a page takes (%1 pixels in all, at most %2 "
                          "a side); this picture was not added.")
               .arg(kMaxPagePicturePixels)
               .arg(kMaxPictureSide);
    break;
  }
  MessageBox(this, text, QStringLiteral("Warning"), MB_OK | MB_ICONWARNING);
  return false;
}

// Adds a picture as an annotation with nothing but its shape part shown. Unlike
// createAnnotationFromTool it selects the result and records the undo step itself, so a caller
// must not add another. It returns null when the page refuses the picture.
TQKShape* TEditForm::addPictureAnnotation(TBitmap* pBitmap, int x, int y, bool bFixed) {
  if (!pBitmap) ol::reportAssertion("pImageBmp != NULL", __LINE__, kUnit);
  TAnnotationSettings s;
  setDefaultAnnotationSettings(s);
  s.shape.bVisible = true;
  s.text.bVisible = false;
  s.line.bVisible = false;
  s.number.bVisible = false;
  // A captured pointer holds its mask above its picture: half the height shows.
  const int h = bFixed ? pBitmap->Height() / 2 : pBitmap->Height();
  // The annotation takes the picture's size in pixels. A fixed bitmap of 32 by 64 placed at (100,
  // 100) covers (100, 100) to (132, 132), an ordinary one of that size reaches down to 164.
  s.shape.rect = TRect(x, y, x + pBitmap->Width(), y + h);
  s.shape.nShapeType = bFixed ? 5 : 4;
  TQKShape* pShape = addShape(&s);
  // The picture must be set before admitAnnotation runs, because costOf reads width and height
  // from it; checked earlier, a picture of any size would pass as costing nothing.
  if (bFixed)
    pShape->getShapeObject()->setFixedPicture(pBitmap);
  else
    pShape->getShapeObject()->setPicture(pBitmap);
  if (!admitAnnotation(pShape)) return nullptr;
  selectShape(pShape);
  addUndoStep(uoShapeAdded, pShape);
  return pShape;
}

// ---------------------------------------------------------------- the annotation menu

void TEditForm::createShapeMenu() {
  // Makes an item and stores it through the reference in a member of the form. updateShapeMenu and
  // the handlers that compare their sender read those members, so the menu has to be built before
  // any of them is used.
  auto item = [](TMenuItem* parent, TMenuItem*& out, const char* name, const char* caption, TShortCut key = scNone) {
    out = new TMenuItem;
    if (name) out->SetName(QLatin1String(name));
    out->SetCaption(QLatin1String(caption));
    out->SetShortCut(key);
    parent->Add(out);
    return out;
  };
  // For items that no member keeps: they are reached later only through their parent or as the
  // sender.
  auto plain = [&item](TMenuItem* parent, const char* caption) {
    TMenuItem* made = nullptr;
    return item(parent, made, nullptr, caption);
  };
  // The Tag is the value the handler works with and the group ties alternatives together: 1 for
  // shape kinds, 2 for text places, 3 and 4 for the two line ends, 5 for number places.
  auto radio = [&plain](TMenuItem* parent, const char* caption, intptr_t tag, int group, TNotifyEvent handler) {
    TMenuItem* made = plain(parent, caption);
    made->Tag = tag;
    made->SetRadioItem(true);
    made->SetGroupIndex(group);
    made->OnClick = std::move(handler);
    return made;
  };
  // A caption of a single dash is the VCL's way of making a separator.
  auto separator = [&plain](TMenuItem* parent) { plain(parent, "-"); };
  // Binds a method to this form. The result holds a plain pointer to the form, so the items must
  // not fire once the form is gone.
  auto handler = [this](void (TEditForm::*method)(TObject*)) {
    return [this, method](TObject* s) { (this->*method)(s); };
  };

  TMenuItem* root = pmShapeMenu->Items();
  item(root, mnuAddAnnotation, "mnuAddAnnotation", "Add annotation", ShortCut(VK_INSERT, scNone));
  mnuAddAnnotation->OnClick = handler(&TEditForm::mnuAddAnnotationClick);
  item(root, mnuDeleteAnnotation, "mnuDeleteAnnotation", "Delete annotation", ShortCut(VK_DELETE, scNone));
  mnuDeleteAnnotation->OnClick = handler(&TEditForm::mnuDeleteAnnotationClick);
  item(root, mnuRenumber, "mnuRenumber", "Renumber...", ShortCut(VK_BACK, scAlt));
  mnuRenumber->OnClick = handler(&TEditForm::mnuNumberSetClick);
  separator(root);
  item(root, mnuCopyShape, "mnuCopyShape", "Copy", ShortCut('C', scCtrl));
  // Copy and Cut share one handler, which compares the sender with mnuCutShape to know whether the
  // annotation is to be deleted after copying.
  mnuCopyShape->OnClick = handler(&TEditForm::mnuCutShapeClick);
  item(root, mnuCutShape, "mnuCutShape", "Cut", ShortCut('X', scCtrl));
  mnuCutShape->OnClick = handler(&TEditForm::mnuCutShapeClick);
  item(root, mnuPasteShape, "mnuPasteShape", "Paste", ShortCut('V', scCtrl));
  mnuPasteShape->OnClick = handler(&TEditForm::mnuPasteShapeClick);
  separator(root);
  item(root, mnuBringToFront, "mnuBringToFront", "Bring to Front", ShortCut(VK_UP, scCtrl | scAlt));
  // Both order commands share a handler too: mnuBringToFront as sender brings to the front, any
  // other sender sends to the back.
  mnuBringToFront->OnClick = handler(&TEditForm::onChangeZOrder);
  item(root, mnuSendToBack, "mnuSendToBack", "Send to Back", ShortCut(VK_DOWN, scCtrl | scAlt));
  mnuSendToBack->OnClick = handler(&TEditForm::onChangeZOrder);
  separator(root);

  // A part's sub-menu starts with the item that shows or hides the part.
  auto partMenu = [&](TMenuItem*& sub, const char* name, const char* caption, TMenuItem*& showHide,
                      const char* showHideName, intptr_t part) {
    item(root, sub, name, caption);
    item(sub, showHide, showHideName, "Show");
    // The part code lets chkShowObjectClick serve all four parts. The caption "Show" is only a
    // start value; updateShapeMenu sets it to match the annotation.
    showHide->Tag = part;
    showHide->OnClick = handler(&TEditForm::chkShowObjectClick);
  };
  partMenu(mnuShapeOptions, "mnuShapeOptions", "Shape", mnuShapeShowHide, "mnuShapeShowHide", ptShape);
  item(mnuShapeOptions, mnuShapeKind, "mnuShapeKind", "Kind");
  const TNotifyEvent kind = handler(&TEditForm::onChangeShapeType);
  struct Kind {
    // A reference to the form's member, so that the loop below fills in the member itself and not
    // a copy.
    TMenuItem*& item;
    const char* name;
    const char* caption;
  };
  // The order gives the Tags 1 to 5 that shapeKindOf expects. "Drawing" must stay fifth, as
  // updateShapeMenu also recognises it by Tag 5.
  const Kind kinds[] = {{mnuFilledRectangle, "mnuFilledRectangle", "Filled rectangle"},
                        {mnuRectangle, "mnuRectangle", "Rectangle"},
                        {mnuFilledEllipse, "mnuFilledEllipse", "Filled ellipse"},
                        {mnuEllipse, "mnuEllipse", "Ellipse"},
                        {mnuDrawing, "mnuDrawing", "Drawing"}};
  intptr_t tag = 1;
  for (const Kind& k : kinds) {
    item(mnuShapeKind, k.item, k.name, k.caption);
    k.item->Tag = tag++;
    k.item->SetRadioItem(true);
    k.item->SetGroupIndex(1);
    k.item->OnClick = kind;
  }

  partMenu(mnuTextOptions, "mnuTextOptions", "Text", mnuTextShowHide, "mnuTextShowHide", ptText);
  item(mnuTextOptions, mnuTextPos, "mnuTextPos", "Position");
  const TNotifyEvent textPos = handler(&TEditForm::onChangeTextPosition);
  struct Side {
    const char* caption;
    const char* places[3];
  };
  // The order is the stored code: counting through the rows gives Tags 1 to 12, which
  // onChangeTextPosition writes as the snapping unchanged. "Below, Middle" is 5 and "Right,
  // Bottom" is 12, so moving a row would change what the menu items mean.
  const Side sides[] = {{"Above", {"Left", "Middle", "Right"}},
                        {"Below", {"Left", "Middle", "Right"}},
                        {"Left", {"Top", "Midlle", "Bottom"}},
                        {"Right", {"Top", "Middle", "Bottom"}}};
  tag = 1;
  for (const Side& side : sides) {
    TMenuItem* sub = plain(mnuTextPos, side.caption);
    for (const char* place : side.places)
      radio(sub, place, tag++, 2, textPos);
  }

  partMenu(mnuLineOptions, "mnuLineOptions", "Line", mnuLineShowHide, "mnuLineShowHide", ptLine);
  item(mnuLineOptions, mnuLineFront, "mnuLineFront", "Front shape");
  item(mnuLineOptions, mnuLineBack, "mnuLineBack", "Back shape");
  // Builds the same three choices for four menus: the two sub-menus here and the two pop-up menus
  // of the line ends. The Tags are those lineEndOf translates.
  auto lineEnds = [&radio](TMenuItem* parent, int group, TNotifyEvent onChange) {
    radio(parent, "None", 1, group, onChange);
    radio(parent, "Arrow", 2, group, onChange);
    radio(parent, "Bullet", 3, group, onChange);
  };
  lineEnds(mnuLineFront, 3, handler(&TEditForm::popLineLeftOnChange));
  lineEnds(mnuLineBack, 4, handler(&TEditForm::popLineRightOnChange));
  lineEnds(popLineLeft->Items(), 3, handler(&TEditForm::popLineLeftOnChange));
  lineEnds(popLineRight->Items(), 4, handler(&TEditForm::popLineRightOnChange));

  partMenu(mnuNumberOptions, "mnuNumberOptions", "Number", mnuNumberShowHide, "mnuNumberShowHide", ptNumber);
  item(mnuNumberOptions, mnuNumberSet, "mnuNumberSet", "Reorder...");
  mnuNumberSet->OnClick = handler(&TEditForm::mnuNumberSetClick);
  item(mnuNumberOptions, mnuNumberPos, "mnuNumberPos", "Position");
  // The Tags 1 to 4 below are stored as nNumberPosition without translation, so they must stay the
  // codes the annotation uses.
  const TNotifyEvent numberPos = handler(&TEditForm::onChangeNumberPosition);
  TMenuItem* outside = plain(mnuNumberPos, "Outside");
  radio(outside, "Top Left", 1, 5, numberPos);
  TMenuItem* inside = plain(mnuNumberPos, "Inside");
  radio(inside, "Top Left", 2, 5, numberPos);
  radio(inside, "Centre", 3, 5, numberPos);
  radio(inside, "Bottom Right", 4, 5, numberPos);
}

// Takes a point in pbScreen's coordinates and brings the menu up there, after noting where a paste
// or a new annotation should go and refreshing the items.
void TEditForm::popupShapeMenu(int x, int y) {
  ptLastClick = TPoint(x, y);
  const TPoint o = getCanvasOffset();
  // The canvas offset is taken off to get a point on the page: a click at (150, 90) with an offset
  // of (20, 10) gives (130, 80). mnuAddAnnotationClick and mnuPasteShapeClick start from this
  // point.
  ptPastePoint = TPoint(x - o.x, y - o.y);
  updateShapeMenu();
  const QPoint at = pbScreen->mapToGlobal(QPoint(x, y));
  pmShapeMenu->Popup(at.x(), at.y());
}

// Works in two stages: first the items whose state can be told without an annotation, then, if one
// is selected, the captions, enabled states and check marks taken from its settings.
void TEditForm::updateShapeMenu() {
  TQKShape* pShape = pSelectedShape;
  const bool selected = pShape != nullptr;
  mnuAddAnnotation->SetVisible(!selected);
  mnuDeleteAnnotation->SetVisible(selected);
  mnuRenumber->SetEnabled(!vShapes.empty());
  // Copying also works on a selected area, and mnuCutShapeClick takes the area first when there is
  // one. Cut stays off without an annotation, since the picture itself is never cut.
  mnuCopyShape->SetEnabled(selected || pSelection || hSelectedRgn);
  mnuCutShape->SetEnabled(selected);
  mnuBringToFront->SetEnabled(selected);
  mnuSendToBack->SetEnabled(selected);
  mnuPasteShape->SetEnabled(pMainEditor && pMainEditor->canPaste());
  for (TMenuItem* sub : {mnuShapeOptions, mnuTextOptions, mnuLineOptions, mnuNumberOptions})
    sub->SetVisible(selected);
  // A part that the page does not display keeps its sub-menu in view but disabled. The shape has
  // no such switch.
  mnuTextOptions->SetEnabled(isDisplayAnnotations());
  mnuLineOptions->SetEnabled(isDisplayCalloutLines());
  mnuNumberOptions->SetEnabled(isDisplayNumbers());
  if (!pShape) return;

  // The caption names what a click will do, so a visible part reads "Hide".
  auto caption = [](TMenuItem* item, bool visible) {
    item->SetCaption(visible ? QStringLiteral("Hide") : QStringLiteral("Show"));
  };
  TShapeObject* shape = pShape->getShapeObject();
  TTextObject* text = pShape->getTextObject();
  TLineObject* line = pShape->getLineObject();
  TNumberObject* number = pShape->getNumberObject();
  caption(mnuShapeShowHide, shape->isVisible());
  caption(mnuTextShowHide, text->isVisible());
  caption(mnuLineShowHide, line->isVisible());
  caption(mnuNumberShowHide, number->isVisible());
  mnuShapeKind->SetEnabled(shape->isVisible());
  mnuTextPos->SetEnabled(text->isVisible());
  mnuLineFront->SetEnabled(line->isVisible());
  mnuLineBack->SetEnabled(line->isVisible());
  mnuNumberPos->SetEnabled(number->isVisible() && pShape->getMainObject() != pShape->getFrameObject());

  TAnnotationSettings s;
  pShape->exportSettings(s);
  for (int i = 0; i < mnuShapeKind->Count(); ++i) {
    TMenuItem* k = mnuShapeKind->Items(i);
    const auto kind = shapeKindOf(k->Tag);
    const bool isDrawing = k->Tag == 5;
    // Rectangles and ellipses must match in fill as well: type 0 without fill checks only Tag 2.
    // The drawing is exempt because its bFilled is empty, and an empty value never equals true or
    // false. A picture, type 4 or 5, leaves all kinds unchecked.
    k->SetChecked(kind && kind->nType == s.shape.nShapeType && (isDrawing || kind->bFilled == s.shape.bFilled));
    // Only an annotation that already is a drawing can choose this kind; another one has no
    // strokes to show.
    if (isDrawing) k->SetEnabled(s.shape.nShapeType == 3);
  }
  // The places are spread over four sub-menus, so all of them are walked and the old mark is
  // cleared even when it lies in a different one from the new.
  for (int i = 0; i < mnuTextPos->Count(); ++i)
    for (int j = 0; j < mnuTextPos->Items(i)->Count(); ++j) {
      TMenuItem* p = mnuTextPos->Items(i)->Items(j);
      p->SetChecked(p->Tag == s.text.nSnapping);
    }
  // The stored ends are not Tags, so each item's Tag goes through lineEndOf before the comparison.
  for (auto [menu, end] : {std::pair{mnuLineFront, s.line.leftEnd}, std::pair{mnuLineBack, s.line.rightEnd}})
    for (int i = 0; i < menu->Count(); ++i)
      menu->Items(i)->SetChecked(lineEndOf(menu->Items(i)->Tag) == end);
  for (int i = 0; i < mnuNumberPos->Count(); ++i)
    for (int j = 0; j < mnuNumberPos->Items(i)->Count(); ++j) {
      TMenuItem* p = mnuNumberPos->Items(i)->Items(j);
      p->SetChecked(p->Tag == s.nNumberPosition);
    }
}

// ---------------------------------------------------------------- commands

void TEditForm::mnuAddAnnotationClick(TObject*) {
  // Adds an annotation at the last menu point as if the current tool had drawn a small square
  // there, then returns to the pointer and opens the text for typing if it shows.
  endTextEditing();
  if (pSelection) discardSelection();
  // The pointer has no style box of its own in createAnnotationFromTool; switching to the text
  // shape tool makes the new annotation take that tool's style.
  if (isToolDown(&TMainEditor::btnPointer) && pMainEditor) pMainEditor->selectToolButton(pMainEditor->btnTextShape);
  // The square is 40 by 40. For the point (100, 100) it runs from (80, 80) to (120, 120), or from
  // (60, 60) to (100, 100) with a line tool, whose arrow then sits on the point.
  const TPoint at = ptPastePoint;
  // With a line tool the click is where the arrow points: the square ends there.
  const bool lineTool = isToolDown(&TMainEditor::btnLine) || isToolDown(&TMainEditor::btnTextLine);
  const TRect r =
      lineTool ? TRect(at.x - 40, at.y - 40, at.x, at.y) : TRect(at.x - 20, at.y - 20, at.x + 20, at.y + 20);
  // For a page that is full, admitAnnotation has already told the user; all that is left is to put
  // the tool back.
  if (!createAnnotationFromTool(r, true)) {
    clickTool(&TMainEditor::btnPointer);
    return;
  }
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  // An added annotation is recorded after it is on the page and selected, unlike a change of
  // settings, which is recorded before.
  addUndoStep(uoShapeAdded, pSelectedShape);
  clickTool(&TMainEditor::btnPointer);
  // After the pointer tool's reset, which would end it at once.
  if (pSelectedShape && pSelectedShape->getTextObject()->isVisible()) {
    pSelectedShape->setActiveObject(pSelectedShape->getTextObject());
    beginTextEditing();
  }
}

void TEditForm::mnuDeleteAnnotationClick(TObject*) {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  endTextEditing();
  // The removal step takes the annotation off the page and keeps it.
  addUndoStep(uoShapeRemoved, pSelectedShape);
  selectLastShape();
}

void TEditForm::onDeleteShape(TObject*) {
  // One call removes one thing, in this order: the floating selection, the selected annotation,
  // the marked region. A region therefore survives the deletion of an annotation.
  endTextEditing();
  if (!pSelection && !pSelectedShape && !hSelectedRgn)
    ol::reportAssertion("getCurrentShape() != NULL || hSelectedRgn != 0", __LINE__, kUnit);
  if (pSelection) {
    discardSelection();
    selectLastShape();
  } else if (pSelectedShape) {
    // Through a removal step: older steps still name the annotation, so it
    // must live on in the history rather than be freed here.
    addUndoStep(uoShapeRemoved, pSelectedShape);
    selectLastShape();
  } else {
    hideFloatingPanels();
    clearSelectedRegion();
    redraw();
  }
  // The area selector stays chosen so that another area can be marked at once; after any other
  // tool the pointer takes over.
  if (!isToolDown(&TMainEditor::btnWndSelector) && pMainEditor) pMainEditor->selectToolButton(pMainEditor->btnPointer);
}

void TEditForm::hideActivePart() {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  TQKShape* pShape = pSelectedShape;
  if (pShape->getShapeObject()->isActive())
    pShape->setShapeVisible(false);
  else if (pShape->getTextObject()->isActive())
    pShape->setTextVisible(false);
  else if (pShape->getLineObject()->isActive())
    pShape->setLineVisible(false);
  else if (pShape->getNumberObject()->isActive())
    pShape->setNumberVisible(false);
  // The part just hidden may have been the last one. The whole annotation then goes through a
  // removal step, and the method must return before it touches the parts again.
  if (!anyPartVisible(pShape)) {
    endTextEditing();
    addUndoStep(uoShapeRemoved, pShape);
    selectLastShape();
    return;
  }
  // The hidden part cannot stay active, so the main part among those still shown takes over.
  pShape->setActiveObject(pShape->getMainObject());
  endTextEditing();
  redraw();
  updatePropertyPanel(pShape);
}

// Serves menu items and quick-shape buttons alike, told apart only by their Tag. The step is
// recorded first; then the settings are exported, changed and imported as a whole, so whatever is
// not touched here stays as it was.
void TEditForm::onChangeShapeType(TObject* Sender) {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  const auto tag = tagOf(Sender);
  const auto kind = tag ? shapeKindOf(*tag) : std::nullopt;
  if (!kind) ol::reportAssertion("1 == 2", __LINE__, kUnit);
  endTextEditing();
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  TAnnotationSettings s;
  pSelectedShape->exportSettings(s);
  s.shape.nShapeType = kind->nType;
  if (kind->bFilled) s.shape.bFilled = *kind->bFilled;
  // The drawing gets its own rectangle with ordered edges, as the shape's may still run backwards
  // from a drag up or to the left.
  if (kind->nType == 3) s.shape.drawing.rect = normalized(s.shape.rect);
  // A quick-shape button shows the shape while it is down; a menu item
  // always shows it.
  auto* button = qobject_cast<TToolButton*>(Sender);
  s.shape.bVisible = button ? button->Down() : true;
  // A shown shape is the annotation's main part (the first of shape, line,
  // text and number that shows): it becomes active; else it stays as it was.
  s.shape.bActive = s.shape.bActive || s.shape.bVisible;
  pSelectedShape->importSettings(s);
  pSelectedShape->setShapeVisible(s.shape.bVisible);
  // Renders the page too: a second whole render of a large page is long.
  updateNoteColor(pSelectedShape);
  updatePropertyPanel(pSelectedShape);
}

void TEditForm::onChangeTextPosition(TObject* Sender) {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  auto* pMI = qobject_cast<TMenuItem*>(Sender);
  OL_ASSERT(pMI != NULL, kUnit);
  // A new place of the text, as a new place of the shape: a step.
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  // The Tag is the snapping code itself, from 1 to 12 in the order createShapeMenu numbers the
  // places.
  pSelectedShape->getTextObject()->setSnapping(static_cast<uint8_t>(pMI->Tag));
  redraw();
}

void TEditForm::onChangeNumberPosition(TObject* Sender) {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  auto* pMI = qobject_cast<TMenuItem*>(Sender);
  OL_ASSERT(pMI != NULL, kUnit);
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  TAnnotationSettings s;
  pSelectedShape->exportSettings(s);
  s.nNumberPosition = static_cast<uint8_t>(pMI->Tag);
  pSelectedShape->importSettings(s);
  // Acts on the position code that the import has just stored, so it has to come after it.
  pSelectedShape->getNumberObject()->updatePosition();
  redraw();
}

void TEditForm::popLineLeftOnChange(TObject* Sender) { setLineEnd(Sender, true); }

void TEditForm::popLineRightOnChange(TObject* Sender) { setLineEnd(Sender, false); }

// Common to both ends: bFirst picks the left end, the menu's "Front shape", otherwise the right
// end, "Back shape". The sender may sit in the annotation menu or in a pop-up menu, as both carry
// the same Tags.
void TEditForm::setLineEnd(TObject* Sender, bool bFirst) {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  const auto tag = tagOf(Sender);
  const auto end = tag ? lineEndOf(*tag) : std::nullopt;
  if (!end) ol::reportAssertion("1 == 2", __LINE__, kUnit);
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  TAnnotationSettings s;
  pSelectedShape->exportSettings(s);
  (bFirst ? s.line.leftEnd : s.line.rightEnd) = *end;
  pSelectedShape->importSettings(s);
  // Brings the line panel into step, since the change may have come from the menu.
  fillLinePanel(pSelectedShape);
  redraw();
}

void TEditForm::chkShowObjectClick(TObject* Sender) {
  // Filling the panel sets the check boxes in code, which must not toggle the part they describe.
  if (bUpdatingPanel) return;
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  const auto tag = tagOf(Sender);
  OL_ASSERT(tag.has_value(), kUnit);
  TQKShape* pShape = pSelectedShape;
  // One step, whatever it records: hiding the last part takes the
  // annotation away too, and one undo brings it back with the part shown.
  const int32_t nStep = _TUndoRedoStruct().nStepId;
  // The id made just above goes to this step and to the removal below, which is what joins the two
  // into one undo.
  addUndoStep(uoShapeSettings, pShape, nStep, pShape);
  switch (*tag) {
  case ptShape:
    // Toggles by what the annotation shows now, not by the state of the check box, so the menu
    // item and the box can share the handler.
    pShape->setShapeVisible(!pShape->getShapeObject()->isVisible());
    break;
  case ptText:
    // Editing must end while the text is still visible; when the text is about to be shown there
    // is nothing to end.
    if (pShape->getTextObject()->isVisible()) endTextEditing();
    pShape->setTextVisible(!pShape->getTextObject()->isVisible());
    break;
  case ptLine:
    pShape->setLineVisible(!pShape->getLineObject()->isVisible());
    break;
  case ptNumber:
    pShape->setNumberVisible(!pShape->getNumberObject()->isVisible());
    break;
  default:
    ol::reportAssertion("1 == 2", __LINE__, kUnit);
  }
  if (!anyPartVisible(pShape)) {
    // The annotation goes with its last part, in the same step.
    addUndoStep(uoShapeRemoved, pShape, nStep);
    endTextEditing();
    selectLastShape();
    return;
  }
  updatePropertyPanel(pShape);
  redraw();
  updateNoteColor(pShape);
}

void TEditForm::onAnnotationTextChanged(TAnnotationCtrl* pCtrl) {
  if (isToolDown(&TMainEditor::btnWndSelector)) clickTool(&TMainEditor::btnPointer);
  // While bSyncingText is set, the change does not start from typing in the note: a running edit
  // is left alone and no step is recorded below.
  if (!bSyncingText) endTextEditing();
  for (const TShapeDescriptor& d : vShapes) {
    // The test for null keeps a missing control from matching an annotation that has no note.
    if (d.pCtrl != pCtrl || !pCtrl) continue;
    TQKShape* pShape = d.pShape.get();
    // Taken before the text changes, so that redrawChanged also covers what the old text occupied;
    // otherwise a text that shrinks would leave its remains on the page.
    const TRect before = paintedArea(pShape);
    // Typed into the note, the text changes as typed into the annotation
    // does: with a step (one for a run of typing) that an undo takes back.
    if (!bSyncingText && pCtrl->getNoteText() != pShape->getTextObject()->getText())
      addUndoStep(uoShapeText, pShape, 0, pShape);
    pShape->getTextObject()->setText(pCtrl->getNoteText());
    // Typing into the note of another annotation selects that annotation; the selected one only
    // needs its panel and its own area refreshed.
    if (pShape != pSelectedShape) {
      selectShapeOfAnnotationCtrl(pCtrl);
    } else {
      updatePropertyPanel(pShape, true);
      redrawChanged(pShape, before);
    }
    return;
  }
}

void TEditForm::setCopyDragFlag() {
  // Applies only while an annotation is dragged as a whole: without the drag's copy there is
  // nothing to show, and with a part other than the main one active no copy is left behind.
  if (pSelection || !pDraggedShape || !pSelectedShape) return;
  if (pSelectedShape->getMainObject() != pSelectedShape->getActiveObject()) return;
  // The flag shows: while Ctrl is held the copy left at the old place is
  // visible, as the drop will leave it.
  const bool copy = GetKeyState(VK_LCONTROL) < 0 || GetKeyState(VK_RCONTROL) < 0;
  // Nothing is redrawn unless the state of Ctrl has changed, so the method can be called
  // repeatedly during a drag.
  if (pDraggedShape->isVisible() == copy) return;
  pDraggedShape->setVisible(copy);
  redraw();
}

// Moves the annotation of one note in front of that of another within vShapes: with notes A, B, C,
// D, moving D before B gives A, D, B, C. If no annotation has pBeforeWhat, the moved one goes to
// the end.
void TEditForm::moveShapeBefore(TAnnotationCtrl* pBeforeWhat, TAnnotationCtrl* pWhat) {
  auto find = [this](TAnnotationCtrl* p) {
    return std::find_if(vShapes.begin(), vShapes.end(), [p](const TShapeDescriptor& d) { return d.pCtrl == p; });
  };
  auto from = find(pWhat);
  // Equal arguments must stop here: once the entry is erased it could not be found as its own
  // target and would land at the end.
  if (!pWhat || from == vShapes.end() || pWhat == pBeforeWhat) return;
  // The entry owns its annotation, so it is moved out before the erase, which would otherwise
  // destroy the annotation.
  TShapeDescriptor moving = std::move(*from);
  vShapes.erase(from);
  // The target is looked up only now because the erase shifts the entries and makes earlier
  // iterators invalid.
  vShapes.insert(find(pBeforeWhat), std::move(moving));
}
