// The page's tools for colours, styles, fonts, text annotations and the
// capture panel: the colour swatches and the palette they open, the font
// and style pickers, applying and saving named styles, deleting the
// selected annotation, inverting the selected region, the capture panel's
// buttons, the opacity slider's undo step and ready-made text annotations.
// Every change made here to an annotation is recorded for undo first.
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uFontPicker.h"
#include "annotation/uPalette.h"
#include "annotation/uSaveStyle.h"
#include "annotation/uStylePicker.h"
#include "annotation/uTextObject.h"
#include "base/uAssert.h"
#include "base/uFormOptions.h"
#include "base/uMiscUtils.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/x11/WindowSystem.h"

#include <QComboBox>
#include <QPainter>
#include <QPointer>

namespace {

constexpr const char* kUnit = "uEditor";

// Looks the control up by name in the live options form on each call, so no pointer to it is kept
// here. The callers cast or test the result and do without the option when it is null.
QWidget* optionControl(const char* name) {
  return TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm());
}

} // namespace

// ---------------------------------------------------------------- pickers and panels

void TEditForm::createPickers() {
  // The pickers report a choice only through these callbacks, and each one leads back into a
  // method of this page, which does the actual change to the annotation.
  pFontPicker = std::make_unique<TFontPicker>(this);
  pFontPicker->SetPosition(poDesigned);
  pFontPicker->OnFontName = [this](const QString& name) { setFontName(name); };
  pStylePicker = std::make_unique<TStylePicker>(this);
  pStylePicker->SetPosition(poDesigned);
  pStylePicker->OnApplyStyle = [this](const QString& name) { applyStyle(name); };
  pStylePicker->OnSaveStyle = [this] { saveStyle(); };
  QStringList fonts;
  // The font list is taken from the options' own combo box, so both offer the same names. Without
  // that box the picker is filled with an empty list.
  if (auto* box = qobject_cast<QComboBox*>(optionControl("cmbAnnotationCtlFont")))
    for (int i = 0; i < box->count(); ++i)
      fonts << box->itemText(i);
  pFontPicker->setItems(fonts);
  pStylePicker->fillStyleList();
  connectPanelTools();
}

// Called at the end of createPickers. Because each handler is set only where none is present, a
// control that already has one keeps it, and a null control is skipped.
void TEditForm::connectPanelTools() {
  // Only what the panels have not wired themselves.
  for (TImage* swatch : {imgShapeForeground, imgShapeFrame, imgFontColor, imgFontBackgroundColor, imgFontFrameColor,
                         imgLineColor, imgLineFrameColor, imgInkColor})
    if (swatch && !swatch->OnMouseDown)
      swatch->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        // One handler serves all eight swatches and tells them apart by the sender. Which setting
        // a swatch stands for is decided later, in onSwatchColorPicked.
        imgShapeForegroundMouseDown(s, b, sh, x, y);
      };
  for (TLabel* label : {lblFontName, lblStyle})
    if (label && !label->OnClick) label->OnClick = [this](TObject* s) { lblFontNameClick(s); };
  if (tbtnDeleteAnnotation && !tbtnDeleteAnnotation->OnClick)
    tbtnDeleteAnnotation->OnClick = [this](TObject* s) { tbtnDeleteAnnotationClick(s); };
  if (tbtnInvertSelection && !tbtnInvertSelection->OnClick)
    tbtnInvertSelection->OnClick = [this](TObject* s) { tbtnInvertSelectionClick(s); };
  // The other floating panels move by their headers and backgrounds too.
  for (TShape* header : {Shape1, Shape2})
    if (header && !header->OnMouseDown)
      header->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        imgDragHandleMouseDown(s, b, sh, x, y);
      };
  for (TPanel* panel : {pnlSelectionIcons, pnlPens, pnlCapturing})
    hookPanelDrag(panel);
}

// Builds the toolbar inside pnlCapturing, which must exist by then. The toolbar takes 128 by 24
// pixels at (4, 4) and the panel is sized to 136 by 32, which leaves a margin of 4 pixels on every
// side.
void TEditForm::createCapturePanel() {
  tbCapturing = new TToolBar(pnlCapturing);
  tbCapturing->setObjectName(QStringLiteral("tbCapturing"));
  tbCapturing->SetShowCaptions(true);
  tbCapturing->SetButtonWidth(64);
  tbCapturing->SetButtonHeight(24);
  // The member pointer is passed by reference, so the new button is stored in the page itself and
  // the handlers can be attached below.
  auto button = [this](TToolButton*& b, const char* name, const char* caption, const char* hint) {
    b = new TToolButton(tbCapturing);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(QLatin1String(caption));
    b->SetHint(QLatin1String(hint));
  };
  button(tbtnCapture, "tbtnCapture", "Capture  ", "Capture Selection");
  button(tbtnCancel, "tbtnCancel", "Cancel", "Cancel Capturing");
  tbtnCapture->OnClick = [this](TObject* s) { tbtnCaptureClick(s); };
  tbtnCancel->OnClick = [this](TObject* s) { tbtnCancelClick(s); };
  tbCapturing->Relayout();
  tbCapturing->setGeometry(4, 4, 2 * 64, 24);
  pnlCapturing->resize(2 * 64 + 8, 24 + 8);
}

// ---------------------------------------------------------------- colour swatches

void TEditForm::paintSwatch(TImage* pImg, TColor color) {
  // Null is accepted because onSwatchColorPicked passes on the result of a cast without testing
  // it.
  if (!pImg) return;
  // A control with no size yet still gets a picture of at least 1 by 1: a QImage with a zero side
  // is null and could not be painted on.
  QImage swatch(std::max(1, pImg->width()), std::max(1, pImg->height()), QImage::Format_RGB32);
  swatch.fill(ol::vcl::toQColor(color));
  const QRgb rgb = ol::vcl::colorToQRgb(color);
  // Chooses a border that stands out from the fill. The sum runs from 0 to 765: yellow gives 255 +
  // 255 + 0 = 510 and gets the grey border, pure red gives 255 and gets the white one.
  const bool light = qRed(rgb) + qGreen(rgb) + qBlue(rgb) > 450;
  {
    QPainter p(&swatch);
    p.setPen(light ? QColor(0x80, 0x80, 0x80) : QColor(0xFF, 0xFF, 0xFF));
    // A one pixel pen draws the right and bottom edges at x + width and y + height, so without the
    // subtraction they would fall outside the picture.
    p.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
  }
  // The panel is filled again at every key typed into a text: a swatch that
  // shows this already is not painted again.
  if (pImg->Image() == swatch) return;
  pImg->SetImage(swatch);
  pImg->repaint();
}

// The swatch's picture is the only place its colour is read from. Row 0 and column 0 hold the
// border drawn by paintSwatch, so the pixel at (1, 1) is taken; a picture too small to have one
// counts as black.
TColor TEditForm::getSwatchColor(TImage* pImg) {
  OL_ASSERT(pImg != NULL, kUnit);
  const QImage& image = pImg->Image();
  if (image.width() < 2 || image.height() < 2) return clBlack;
  return ol::vcl::qRgbToColor(image.pixel(1, 1));
}

void TEditForm::imgShapeForegroundMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
  auto* swatch = qobject_cast<TImage*>(Sender);
  if (!swatch || !_PaletteForm) return;
  // A running text edit is closed before the palette opens, so the pick does not land in the
  // middle of it.
  endTextEditing();
  _PaletteForm->setColor(getSwatchColor(swatch));
  // The palette opens at the swatch's lower left corner, in screen coordinates.
  const QPoint at = swatch->mapToGlobal(QPoint(0, swatch->height()));
  // The palette outlives pages: a page gone meanwhile takes no colour.
  QPointer<TEditForm> self(this);
  QPointer<TImage> source(swatch);
  _PaletteForm->popup(at.x(), at.y(), 0, [self, source](int, TColor color) {
    if (self && source) self->onSwatchColorPicked(source, color);
  });
}

void TEditForm::onSwatchColorPicked(TObject* Source, TColor color) {
  OL_ASSERT(Source != NULL, kUnit);
  auto* swatch = qobject_cast<TImage*>(Source);
  paintSwatch(swatch, color);
  // The ink colour is an option, not a property of an annotation: it goes to the options form and
  // returns before the check for a selected annotation, which it does not need.
  if (swatch == imgInkColor) {
    if (auto* box = qobject_cast<TColorBox*>(optionControl("clrPenColor"))) box->SetSelected(color);
    return;
  }
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  if (edtAnnotationEdit && edtAnnotationEdit->isVisible()) endTextEditing();
  // The record copies the annotation's settings at this moment, so it has to be made before
  // importSettings below; made later, an undo would bring back the new colour.
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  TAnnotationSettings s;
  // All settings are read out, one field is changed and the whole set goes back in, so the other
  // properties keep their values.
  pSelectedShape->exportSettings(s);
  if (swatch == imgShapeForeground) s.shape.color = color;
  else if (swatch == imgShapeFrame) s.shape.frameColor = color;
  else if (swatch == imgFontColor) s.text.color = color;
  else if (swatch == imgFontBackgroundColor) s.text.backColor = color;
  else if (swatch == imgFontFrameColor) s.text.frameColor = color;
  else if (swatch == imgLineColor) s.line.color = color;
  else if (swatch == imgLineFrameColor) s.line.frameColor = color;
  pSelectedShape->importSettings(s);
  updateNoteColor(pSelectedShape);
}

// ---------------------------------------------------------------- font and style pickers

void TEditForm::lblFontNameClick(TObject* Sender) {
  auto* label = qobject_cast<TLabel*>(Sender);
  if (!label) return;
  TForm* picker = nullptr;
  TListBox* list = nullptr;
  if (label == lblFontName && pFontPicker) {
    picker = pFontPicker.get();
    list = pFontPicker->lstFonts;
  } else if (label == lblStyle && pStylePicker) {
    picker = pStylePicker.get();
    list = pStylePicker->lstStyles;
  }
  // Still null when the label is neither of the two, or when its picker has not been created.
  if (!picker) return;
  QPoint P = label->mapToGlobal(QPoint(0, 0));
  const TSize screen = ol::x11::windowSystem().screenSize();
  // Pushes the picker back from the right and bottom edges. On a screen 1920 wide, a picker of 200
  // at x = 1800 would end at 2000, so it moves to 1720.
  if (P.x() + picker->Width() > screen.cx) P.setX(screen.cx - picker->Width());
  if (P.y() + picker->Height() > screen.cy) P.setY(screen.cy - picker->Height());
  picker->move(P);
  // Opens the list on the name the label shows now.
  list->SetItemIndex(list->IndexOfItem(label->Caption()));
  picker->Show();
  picker->raise();
  picker->activateWindow();
}

// Takes the name chosen in the font picker. The label is changed first because it is the label,
// not the name, that is handed on to setupTextProps.
void TEditForm::setFontName(const QString& name) {
  if (lblFontName) {
    lblFontName->SetCaption(name);
    lblFontName->SetHint(name);
  }
  setupTextProps(lblFontName);
}

void TEditForm::applyStyle(const QString& name) {
  // Only names in the picker's list are applied; an unknown one changes nothing, not even the
  // label.
  if (!pStylePicker || pStylePicker->lstStyles->IndexOfItem(name) < 0) return;
  if (lblStyle) lblStyle->SetCaption(name);
  endTextEditing();
  if (!pSelectedShape) {
    MessageBox(this, QStringLiteral("No shape selected"), QStringLiteral("Error"), MB_ICONINFORMATION | MB_TOPMOST);
    return;
  }
  // Taken before the style touches anything, so one undo brings back all the settings the style
  // replaced.
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  TAnnotationSettings s;
  pSelectedShape->exportSettings(s);
  {
    const TShapeStyle style(name);
    style.applyTo(s, false);
  }
  // Set after applyTo, so the annotation carries this name whatever the style wrote into the
  // settings.
  s.strName = name;
  pSelectedShape->importSettings(s);
  redraw();
  updatePropertyPanel(pSelectedShape);
}

void TEditForm::saveStyle() {
  // Remembered so that it can be compared with the selection after the dialog. It must not be used
  // before that comparison, as the annotation may have been deleted meanwhile.
  TQKShape* shape = pSelectedShape;
  if (!shape) {
    MessageBox(this, QStringLiteral("No shape selected"), QStringLiteral("Error"), MB_ICONINFORMATION | MB_TOPMOST);
    return;
  }
  QString name;
  {
    TSaveStyleForm dialog(nullptr);
    dialog.cmbStyles->SetItems(pStylePicker ? pStylePicker->styles() : QStringList());
    dialog.cmbStyles->SetText(shape->getName());
    // Any other way of closing the dialog leaves the name empty, and the test below then ends the
    // method with nothing saved.
    if (dialog.ShowModal() == mrOk) name = dialog.cmbStyles->Text();
  }
  // The modal run let other events in: the annotation may be gone.
  if (name.isEmpty() || pSelectedShape != shape || !isValidStyleName(name)) return;
  shape->setName(name);
  TAnnotationSettings s;
  shape->exportSettings(s);
  {
    TShapeStyle style{QString()};
    style.assignFrom(s);
    style.save(name);
  } // the style's end writes the settings file
  if (lblStyle) lblStyle->SetCaption(name);
  // applyStyle accepts only listed names, so the list is filled again or a newly saved style could
  // not be chosen.
  if (pStylePicker) pStylePicker->fillStyleList();
}

// Works on the caller's settings alone: no annotation is changed and no undo step is made, so both
// are left to the caller. An unlisted name leaves the settings as they were.
void TEditForm::applyNamedStyle(const QString& name, TAnnotationSettings& s) {
  if (!pStylePicker || pStylePicker->lstStyles->IndexOfItem(name) < 0) return;
  const TShapeStyle style(name);
  style.applyTo(s, false);
}

// ---------------------------------------------------------------- annotation and selection buttons

void TEditForm::tbtnDeleteAnnotationClick(TObject*) {
  if (!pSelectedShape) return;
  endTextEditing();
  // The removal step takes the annotation and its note off the page.
  addUndoStep(uoShapeRemoved, pSelectedShape);
  // The removed annotation now belongs to the undo record and is no longer on the page, so the
  // selection has to move to another one.
  selectLastShape();
}

void TEditForm::tbtnInvertSelectionClick(TObject*) {
  auto invert = [this] {
    // CombineRgn needs an existing region to write into, hence the empty one. The result is the
    // image less the selection: with the left 40 columns of a 100 wide image selected, the right
    // 60 remain.
    ol::gdi::RegionHandle rest(CreateRectRgn(0, 0, 0, 0));
    CombineRgn(rest, hImageRgn, hSelectedRgn, RGN_DIFF);
    hSelectedRgn = std::move(rest);
  };
  if (isToolDown(&TMainEditor::btnPointer) && pSelection) {
    // The frame is turned into a region while pSelection still exists; discardSelection may come
    // only after that.
    hSelectedRgn = getSelectionRegion(pSelection.get());
    invert();
    discardSelection();
  } else if (hSelectedRgn) {
    invert();
  } else {
    return;
  }
  redraw();
  updatePropertyPanel(nullptr);
}

void TEditForm::tbtnCaptureClick(TObject*) {
  // Nothing selected: nothing to crop (the crop itself insists on a frame).
  if (tbtnCrop && (pSelection || hSelectedRgn)) tbtnCrop->Click();
  // Set after the crop, so the dialog ends with the picture already cut to the selection.
  SetModalResult(mrOk);
  QWidget* sound = optionControl("chkPlayPhotoSound");
  if (sound && TRegistryOptions::getControlValue(sound) != 0) playPhotoSound();
}

void TEditForm::tbtnCancelClick(TObject*) { SetModalResult(mrCancel); }

void TEditForm::cropPanelMouseMove(TObject*, TShiftState, int, int) {
  // Mouse moves come in quick succession: the page is redrawn only for the first one that finds a
  // hovered area to drop.
  if (!hHoverRgn) return;
  // The hovered area belongs to the window tree: only forgotten here.
  hHoverRgn = nullptr;
  redraw();
}

// Tool buttons of check style toggle themselves on this platform: toggling
// them again at mouse-down, as visual styles once needed, would undo the
// user's click.
void TEditForm::tbtnShowRectFilledMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}

// Runs once, when the slider is pressed, so the record holds the settings from before the slide
// and the whole slide becomes a single undo step. pSlideShape keeps the annotation the slide began
// on.
void TEditForm::spnShapeOpacityMouseDown() {
  OL_ASSERT(pSelectedShape != NULL, kUnit);
  addUndoStep(uoShapeSettings, pSelectedShape, 0, pSelectedShape);
  pSlideShape = pSelectedShape;
}

// ---------------------------------------------------------------- ready-made text annotations

TQKShape* TEditForm::addTextAnnotation(const QString& text, int x, int y, bool bHighlighted) {
  TQKShape* pShape = addShape();
  TAnnotationCtrl* pAC = getAnnotationCtrl(pShape);
  OL_ASSERT(pAC != NULL, kUnit);
  pAC->setNoteText(text);

  TAnnotationSettings s;
  setDefaultAnnotationSettings(s);
  s.shape.bVisible = false;
  s.line.bVisible = false;
  s.number.bVisible = false;
  s.text.bVisible = true;
  s.shape.bAutoPlace = false;
  s.text.strText = text;
  // Only the corner is known here, so the rectangle goes in with no size. It gets its extent from
  // measureText, and the settings are then exported again to read it.
  s.text.rect = TRect(x, y, x, y);
  s.text.backColor = 0xFFFFFF;
  s.text.frameColor = 0xCCCCCC;
  s.text.nSnapping = 0;
  if (bHighlighted) {
    // A TColor holds blue in its high byte, so this is blue, not red.
    s.text.color = 0xFF0000;
    s.text.bUnderlined = true;
  }
  pShape->importSettings(s);
  pShape->getTextObject()->measureText();
  pShape->exportSettings(s);

  const TRect& t = s.text.rect;
  const int m = t.Left + t.Width() / 2;
  const int b = t.Bottom;
  // The hidden shape still gets a place, 40 by 40, centred 20 pixels below the text. For a text
  // from x = 200, 100 wide and ending at y = 80, m is 250 and the rectangle is (230, 100, 270,
  // 140).
  s.shape.rect = TRect(m - 20, b + 20, m + 20, b + 60);
  pShape->importSettings(s);

  pShape->setSelected(false);
  selectShape(nullptr, false);
  return pShape;
}
