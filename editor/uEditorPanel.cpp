// The property panel beside the selected annotation (and the selection tool
// bar beside a selected area): its controls, how its sub-panels stack, where
// it is placed, and what it shows.
//
// Panels float on the scroll box, whose children scroll with the canvas: a
// place the Parts give in the scroll box's client coordinates is that point
// plus the scroll position in the box's content. The docked panels sit in
// the tool column instead.
#include "editor/uEditor.h"

#include "annotation/uAnnotationCtrl.h"
#include "annotation/uLineObject.h"
#include "annotation/uNumberObject.h"
#include "annotation/uShapeObject.h"
#include "annotation/uTextObject.h"
#include "base/uFormOptions.h"
#include "editor/uAnnotation.h"
#include "editor/uMainEditor.h"
#include "platform/ui/Seams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/VirtualKeys.h"

#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>

namespace {

// An option's state; an options form without it (a page on its own) has
// the form's default.
bool optionOn(const char* name, bool byDefault = false) {
  // A missing control falls back to byDefault. Without an options form the panel therefore counts
  // as docked, its text, line and number boxes are disabled, and repositioning, which is asked for
  // with a default of true, stays on.
  QWidget* control = TRegistryOptions::findControl(QLatin1String(name), liveOptionsForm());
  return control ? TRegistryOptions::getControlValue(control) != 0 : byDefault;
}

// ---------------------------------------------------------------- layout of the panel

constexpr int kPanelWidth = 92;
// Sub-panels sit 2 pixels in from the left, so 2 + 88 leaves the same 2 pixels free on the right
// of the 92 wide panel.
constexpr int kSubPanelWidth = 88;
// applySettings gives the header this height while panels float and 0 while they are docked.
// stackPropertyPanel starts below the header, so the stack moves up by these 12 pixels when
// docked.
constexpr int kHeaderFloating = 12;
constexpr int kSwatchHeight = 14;

// The glyphs of the panel's buttons, drawn at 16 x 16.
enum TPanelIcon : int {
  // These values are also indexes into lstPanelIcons, which createPropertyPanel fills by counting
  // from 0 to piCount. A new glyph goes before piCount and needs its own case in drawPanelIcon, or
  // its button shows a transparent picture.
  piDelete,
  piCopy,
  piCut,
  piPaste,
  piRectFilled,
  piRect,
  piEllipseFilled,
  piEllipse,
  piDrawing,
  piTextFill,
  piBold,
  piItalic,
  piUnderline,
  piAlignLeft,
  piAlignCenter,
  piAlignRight,
  piEndNone,
  piEndBullet,
  piEndArrow,
  piCount
};

// Draws one glyph on a transparent 16 x 16 image. Coordinates ending in .5 put a stroke through
// the middle of a pixel row, which keeps thin antialiased lines from smearing over two rows. An
// icon with no case comes back empty.
QImage drawPanelIcon(int icon) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 40);
  p.setPen(QPen(ink, 1.2));
  auto letter = [&](const QString& text, bool bold, bool italic, bool underline) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
  };
  // Takes 0 for left, 1 for right and anything else for centred, the same numbers fillTextPanel
  // reads from nAlignment. The second line, 8 wide, starts at 2 when left aligned, at 14 - 8 = 6
  // when right aligned and at (16 - 8) / 2 = 4 when centred.
  auto lines = [&](int align) {
    const int widths[] = {12, 8, 12, 6};
    for (int i = 0; i < 4; ++i) {
      const int w = widths[i];
      const int x = align == 0 ? 2 : align == 1 ? 14 - w : (16 - w) / 2;
      p.drawLine(QPointF(x, 3.5 + 3 * i), QPointF(x + w, 3.5 + 3 * i));
    }
  };
  // End 1 adds a dot and end 2 an arrow head at the left of the line; 0 leaves the line bare. Both
  // end buttons use these glyphs, so the right end's button shows its arrow pointing left too.
  auto lineEnd = [&](int end) {
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
    p.setBrush(ink);
    if (end == 1) p.drawEllipse(QPointF(3.5, 8), 2.5, 2.5);
    if (end == 2) p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(7, 4), QPointF(7, 12)}));
  };
  switch (icon) {
  case piDelete:
    p.setPen(QPen(QColor(200, 30, 30), 2.2));
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
    break;
  case piCopy:
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 8, 9));
    p.drawRect(QRectF(5.5, 4.5, 8, 9));
    break;
  case piCut:
    p.drawLine(5, 2, 10, 11);
    p.drawLine(11, 2, 6, 11);
    p.drawEllipse(QPointF(4.5, 12.5), 2, 2);
    p.drawEllipse(QPointF(11.5, 12.5), 2, 2);
    break;
  case piPaste:
    p.setBrush(QColor(200, 160, 90));
    p.drawRect(QRectF(2.5, 3.5, 10, 11));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 6.5, 7, 8));
    break;
  case piRectFilled:
    // The filled variant only sets the brush and then shares the outline below. A painter starts
    // without a brush, so the plain variant entered directly stays hollow.
    p.setBrush(QColor(250, 230, 120));
    [[fallthrough]];
  case piRect:
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
    break;
  case piEllipseFilled:
    p.setBrush(QColor(250, 230, 120));
    [[fallthrough]];
  case piEllipse:
    p.drawEllipse(QRectF(2.5, 3.5, 11, 9));
    break;
  case piDrawing: {
    QPainterPath path(QPointF(2, 12));
    path.cubicTo(QPointF(5, 2), QPointF(9, 14), QPointF(14, 4));
    p.drawPath(path);
    break;
  }
  case piTextFill:
    p.setBrush(QColor(250, 230, 120));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    letter(QStringLiteral("A"), false, false, false);
    break;
  case piBold:
    letter(QStringLiteral("B"), true, false, false);
    break;
  case piItalic:
    letter(QStringLiteral("I"), false, true, false);
    break;
  case piUnderline:
    letter(QStringLiteral("U"), false, false, true);
    break;
  case piAlignLeft:
    lines(0);
    break;
  case piAlignRight:
    lines(1);
    break;
  case piAlignCenter:
    lines(2);
    break;
  case piEndNone:
    lineEnd(0);
    break;
  case piEndBullet:
    lineEnd(1);
    break;
  case piEndArrow:
    lineEnd(2);
    break;
  default:
    break;
  }
  return image;
}

// The corners may come in swapped, as from an object drawn from right to left. The tests and
// placements below need Left <= Right and Top <= Bottom.
TRect normalized(const TRect& r) {
  return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
               std::max(r.Top, r.Bottom));
}

TRect shifted(const TRect& r, int dx, int dy) { return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy); }

template <typename T> T* make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  return makeControl<T>(parent, QLatin1String(name), left, top, width, height);
}

// The top of 0 is provisional, since stackPropertyPanel places the sub-panels. The height given
// here lasts for those without a check box; for the others it is worked out anew at each stacking.
TPanel* subPanel(QWidget* parent, const char* name, int height) {
  auto* panel = make<TPanel>(parent, name, 2, 0, kSubPanelWidth, height);
  panel->SetBevelOuter(bvNone);
  return panel;
}

// The bar runs from left to the sub-panel's right edge, so the buttons must fit in 88 - left. The
// text style row starts at 43 and has 45 pixels, exactly three buttons of 15; five shape buttons
// of 17 take 85 of the 86 pixels after 2.
TToolBar* buttonRow(QWidget* parent, const char* name, int left, int top, int buttonWidth, int buttonHeight,
                    TImageList* icons) {
  auto* bar = make<TToolBar>(parent, name, left, top, kSubPanelWidth - left, buttonHeight);
  bar->SetButtonWidth(buttonWidth);
  bar->SetButtonHeight(buttonHeight);
  bar->SetImages(icons);
  return bar;
}

TToolButton* button(TToolBar* bar, const char* name, int icon, const QString& hint,
                    TToolButtonStyle style = tbsButton) {
  auto* b = new TToolButton(bar);
  b->SetName(QLatin1String(name));
  b->SetImageIndex(icon);
  b->SetHint(hint);
  b->SetStyle(style);
  return b;
}

// The tag numbers the part a box stands for: 1 shape, 2 text, 3 line, 4 number. All four boxes
// share chkShowObjectClick, so a tag must not be changed on its own.
TCheckBox* showBox(QWidget* parent, const char* name, const QString& caption, intptr_t tag) {
  auto* box = make<TCheckBox>(parent, name, 2, 1, kSubPanelWidth - 4, 17);
  box->SetCaption(caption);
  box->Tag = tag;
  return box;
}

// The handler is attached after the range is set, so that a position moved by the new limits is
// not reported as a change during creation.
TTrackBar* slider(QWidget* parent, const char* name, int top, int min, int max, TNotifyEvent onChange) {
  auto* bar = make<TTrackBar>(parent, name, 0, top, kSubPanelWidth, 20);
  bar->SetMin(min);
  bar->SetMax(max);
  bar->OnChange = std::move(onChange);
  return bar;
}

TImage* swatch(QWidget* parent, const char* name, int left, int top, int width, const char* hint) {
  auto* image = make<TImage>(parent, name, left, top, width, kSwatchHeight);
  image->SetHint(QString::fromLatin1(hint));
  return image;
}

int bottomOf(const QWidget* w) { return w->y() + w->height(); }

// Where a floating panel's point in the scroll box's client area lies among
// the box's children.
QPoint clientToContent(TScrollBox* box, TPoint p) {
  // With the scroll box at 300 vertically, the client point (10, 20) is (10, 320) in the content.
  // Geometry set on a child of the content must go through this, or the panel lands too high by
  // the scroll position.
  return QPoint(p.x + box->HorzScrollBar()->Position(), p.y + box->VertScrollBar()->Position());
}

// The inverse of clientToContent. A panel scrolled out past the top or left gets negative
// coordinates here, which updatePropertyPanel relies on when it pulls such a panel back into view.
TRect contentToClient(TScrollBox* box, const QRect& r) {
  const int dx = box->HorzScrollBar()->Position(), dy = box->VertScrollBar()->Position();
  return Bounds(r.x() - dx, r.y() - dy, r.width(), r.height());
}

// Rectangles that only share an edge do not meet: one ending at 50 and one starting at 50 are
// apart. One without width still meets a rectangle it lies strictly inside, so a vertical line's
// part counts as covered. Both must be normalized.
bool meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Catches a press on the panels' backgrounds: the panel then follows the
// mouse (imgDragHandleMouseDown).
class TPanelDragHook final : public QObject {
public:
  TPanelDragHook(TEditForm* page, QObject* parent) : QObject(parent), pPage(page) {}

protected:
  // Returning true ends the press here, so the panel's own handling never sees it. Other buttons
  // and other events pass through. The position handed on is relative to the watched panel, which
  // is passed along as the sender for that reason.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        const QPoint p = mouse->position().toPoint();
        ol::vcl::runGuarded([&] { pPage->imgDragHandleMouseDown(watched, mbLeft, 0, p.x(), p.y()); });
        return true;
      }
    }
    return false;
  }

private:
  TEditForm* pPage;
};

// Enter in the font size box takes the size the box shows. The box's inline
// completion takes Enter over text chosen whole (Ctrl+A) for the acceptance
// of its own last completion, which Backspace and Delete leave standing: the
// size typed before would replace the one the user sees. Chosen text that is
// not the completion shown is let go of first.
class TSizeBoxEnterHook final : public QObject {
public:
  TSizeBoxEnterHook(QLineEdit* box, QObject* parent) : QObject(parent), pBox(box) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !pBox || !pBox->hasSelectedText()) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // If typing 1 was completed to 10, text and completion agree and Enter may accept it. If the
    // box shows 13 while the completer still holds 12, the selection is dropped so that Enter
    // keeps 13. The filter returns false in either case, so the key still reaches the box.
    const QCompleter* completer = pBox->completer();
    if (!completer || pBox->text().compare(completer->currentCompletion(), completer->caseSensitivity()) != 0)
      pBox->deselect();
    return false;
  }

private:
  // The filter installed on the combo box belongs to that box and can outlive its line edit. The
  // pointer then turns null, which eventFilter checks before using it.
  QPointer<QLineEdit> pBox;
};

} // namespace

// ---------------------------------------------------------------- creation

void TEditForm::createPropertyPanel() {
  createTextEditor();
  lstPanelIcons = std::make_unique<TImageList>(16, 16);
  for (int i = 0; i < piCount; ++i)
    lstPanelIcons->AddImage(drawPanelIcon(i));
  TImageList* icons = lstPanelIcons.get();
  // Turns a page method into an event handler that passes on the sender, so that one method can
  // serve several controls.
  auto on = [this](void (TEditForm::*method)(TObject*)) { return [this, method](TObject* s) { (this->*method)(s); }; };

  // The height is provisional: updatePropertyPanel replaces it with the total that
  // stackPropertyPanel returns.
  pnlMain->resize(kPanelWidth, 360);
  pnlMain->setAutoFillBackground(true);
  shpDragHeader = make<TShape>(pnlMain, "shpDragHeader", 2, 2, kSubPanelWidth, kHeaderFloating);
  // A TColor holds blue in its high byte and red in its low one: 0x9D6A00 is red 0, green 106,
  // blue 157.
  shpDragHeader->SetBrushColor(TColor(0x9D6A00));
  shpDragHeader->SetPenColor(TColor(0x9D6A00));
  shpDragHeader->setCursor(Qt::SizeAllCursor);
  shpDragHeader->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    imgDragHandleMouseDown(s, b, sh, x, y);
  };
  hookPanelDrag(pnlMain);

  // Delete, copy, cut and paste.
  pnlDeleteAnnotation = subPanel(pnlMain, "pnlDeleteAnnotation", 26);
  TToolBar* edit = buttonRow(pnlDeleteAnnotation, "tbDeleteAnnotation", 0, 2, 22, 22, icons);
  tbtnDeleteAnnotation = button(edit, "tbtnDeleteAnnotation", piDelete, QStringLiteral("Delete annotation"));
  tbtnDeleteAnnotation->OnClick = on(&TEditForm::tbtnDeleteAnnotationClick);
  tbtnCopyShape = button(edit, "tbtnCopyShape", piCopy, QStringLiteral("Copy"));
  tbtnCopyShape->OnClick = on(&TEditForm::mnuCutShapeClick);
  tbtnCutShape = button(edit, "tbtnCutShape", piCut, QStringLiteral("Cut"));
  tbtnCutShape->OnClick = on(&TEditForm::mnuCutShapeClick);
  tbtnPasteShape = button(edit, "tbtnPasteShape", piPaste, QStringLiteral("Paste"));
  tbtnPasteShape->OnClick = on(&TEditForm::mnuPasteShapeClick);

  // The style.
  pnlStyle = subPanel(pnlMain, "pnlStyle", 22);
  lblStyle = make<TLabel>(pnlStyle, "lblStyle", 4, 4, kSubPanelWidth - 8, 15);
  lblStyle->SetAutoSize(false);
  lblStyle->SetCaption(QStringLiteral("Set style.."));
  lblStyle->SetHint(QStringLiteral("Click to apply a style"));
  lblStyle->setCursor(Qt::PointingHandCursor);
  lblStyle->OnClick = on(&TEditForm::lblFontNameClick);

  // The shape: kind, opacity, fill and frame colours.
  pnlRectShape = subPanel(pnlMain, "pnlRectShape", 87);
  chkShowShape = showBox(pnlRectShape, "chkShowShape", QStringLiteral("Shape"), 1);
  chkShowShape->OnClick = on(&TEditForm::chkShowObjectClick);
  TToolBar* kinds = buttonRow(pnlRectShape, "tbRectShapes", 2, 20, 17, 20, icons);
  // The first member is a reference to the page's own pointer, so the loop below stores each new
  // button in its field while building the row.
  struct Kind {
    TToolButton*& button;
    const char* name;
    int icon;
    const char* hint;
  };
  const Kind kindButtons[] = {{tbtnShowRectFilled, "tbtnShowRectFilled", piRectFilled, "Filled rectangle"},
                              {tbtnShowRect, "tbtnShowRect", piRect, "Rectangle"},
                              {tbtnShowEllipseFilled, "tbtnShowEllipseFilled", piEllipseFilled, "Filled ellipse"},
                              {tbtnShowEllipse, "tbtnShowEllipse", piEllipse, "Ellipse"},
                              {tbtnShowDrawing, "tbtnShowDrawing", piDrawing, "Drawing"}};
  // Tags run from 1 for the filled rectangle to 5 for the drawing, in the order of the table. They
  // are not the nShapeType values that fillShapePanel reads (0, 1 and 3), and reordering the table
  // changes what onChangeShapeType finds in the sender's tag.
  intptr_t tag = 1;
  for (const Kind& k : kindButtons) {
    k.button = button(kinds, k.name, k.icon, QString::fromLatin1(k.hint), tbsCheck);
    k.button->SetGrouped(true);
    k.button->Tag = tag++;
    k.button->OnClick = on(&TEditForm::onChangeShapeType);
    k.button->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
      tbtnShowRectFilledMouseDown(s, b, sh, x, y);
    };
  }
  spnShapeOpacity = slider(pnlRectShape, "spnShapeOpacity", 42, 0, 100, on(&TEditForm::spnShapeOpacityChange));
  imgShapeForeground = swatch(pnlRectShape, "imgShapeForeground", 4, 63, 38, "Fill colour");
  imgShapeFrame = swatch(pnlRectShape, "imgShapeFrame", 46, 63, 38, "Frame colour");

  // The text: font, size, style, alignment and colours.
  pnlTextShape = subPanel(pnlMain, "pnlTextShape", 107);
  chkShowText = showBox(pnlTextShape, "chkShowText", QStringLiteral("Text"), 2);
  chkShowText->OnClick = on(&TEditForm::chkShowObjectClick);
  lblFontName = make<TLabel>(pnlTextShape, "lblFontName", 4, 20, kSubPanelWidth - 8, 15);
  lblFontName->SetAutoSize(false);
  lblFontName->setCursor(Qt::PointingHandCursor);
  lblFontName->OnClick = on(&TEditForm::lblFontNameClick);
  cmbFontSize = make<TComboBox>(pnlTextShape, "cmbFontSize", 2, 37, 40, 20);
  cmbFontSize->SetStyle(csDropDown);
  for (int size : {8, 9, 10, 11, 12, 14, 15, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
    cmbFontSize->AddItem(QString::number(size));
  // A size chosen from the list and a size typed and entered both come
  // here; Enter on a size of the list is also the list's choice, so a size
  // the text has already is no change (one change, one undo step).
  auto takeSize = [this](bool bTyped) {
    ol::vcl::runGuarded([this, bTyped] {
      bool isNumber = false;
      // Spaces around the number are ignored. Text that is no number leaves isNumber false, so it
      // skips the test for an unchanged size and goes on to the handlers below.
      const int size = cmbFontSize->Text().trimmed().toInt(&isNumber);
      if (pSelectedShape && isNumber && size == pSelectedShape->getTextObject()->getFontSize()) return;
      if (!bTyped) {
        setupTextProps(cmbFontSize);
        return;
      }
      // A typed size is handed over as the Enter key (carriage return, 13), while a size from the
      // list goes through setupTextProps like the style buttons.
      QChar enter(13);
      cmbFontSizeKeyPress(cmbFontSize, enter);
    });
  };
  // A size typed and left unentered is not applied: the box reports its
  // text as chosen from the list also when the keyboard leaves it, and the
  // click that took the keyboard away does its own work, its own step.
  connect(cmbFontSize, &QComboBox::activated, this, [this, takeSize] {
    if (cmbFontSize->hasFocus()) takeSize(false);
  });
  if (QLineEdit* typed = cmbFontSize->lineEdit()) {
    connect(typed, &QLineEdit::returnPressed, this, [takeSize] { takeSize(true); });
    // The keys reach the line from the box as well as directly.
    for (QObject* to : {static_cast<QObject*>(cmbFontSize), static_cast<QObject*>(typed)})
      to->installEventFilter(new TSizeBoxEnterHook(typed, to));
  }
  TToolBar* style = buttonRow(pnlTextShape, "tbTextStyle", 43, 37, 15, 20, icons);
  tbtnIsBold = button(style, "tbtnIsBold", piBold, QStringLiteral("Bold"), tbsCheck);
  tbtnIsItalic = button(style, "tbtnIsItalic", piItalic, QStringLiteral("Italic"), tbsCheck);
  tbtnIsUnderlined = button(style, "tbtnIsUnderlined", piUnderline, QStringLiteral("Underline"), tbsCheck);
  TToolBar* align = buttonRow(pnlTextShape, "tbTextAlign", 2, 60, 21, 20, icons);
  tbtnTextFill = button(align, "tbtnTextFill", piTextFill, QStringLiteral("Fill background"), tbsCheck);
  tbtnTextAlignLeft = button(align, "tbtnTextAlignLeft", piAlignLeft, QStringLiteral("Align left"), tbsCheck);
  tbtnTextAlignCenter = button(align, "tbtnTextAlignCenter", piAlignCenter, QStringLiteral("Center"), tbsCheck);
  tbtnTextAlignRight = button(align, "tbtnTextAlignRight", piAlignRight, QStringLiteral("Align right"), tbsCheck);
  // Only the three alignments form a group, in which pressing one releases the others. The fill
  // button shares their row but stays outside the group, so it switches on and off by itself.
  for (TToolButton* b : {tbtnTextAlignLeft, tbtnTextAlignCenter, tbtnTextAlignRight})
    b->SetGrouped(true);
  for (TToolButton* b : {tbtnIsBold, tbtnIsItalic, tbtnIsUnderlined, tbtnTextFill, tbtnTextAlignLeft,
                         tbtnTextAlignCenter, tbtnTextAlignRight}) {
    b->OnClick = on(&TEditForm::setupTextProps);
    b->OnMouseDown = [this](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
      tbtnShowRectFilledMouseDown(s, bt, sh, x, y);
    };
  }
  imgFontColor = swatch(pnlTextShape, "imgFontColor", 4, 83, 24, "Text colour");
  imgFontBackgroundColor = swatch(pnlTextShape, "imgFontBackgroundColor", 32, 83, 24, "Background colour");
  imgFontFrameColor = swatch(pnlTextShape, "imgFontFrameColor", 60, 83, 24, "Frame colour");

  // The line: its ends, width and colours.
  pnlLineShape = subPanel(pnlMain, "pnlLineShape", 89);
  chkShowLine = showBox(pnlLineShape, "chkShowLine", QStringLiteral("Line"), 3);
  chkShowLine->OnClick = on(&TEditForm::chkShowObjectClick);
  TToolBar* ends = buttonRow(pnlLineShape, "tbLineEnds", 2, 20, 42, 20, icons);
  tbtnLeftEnd = button(ends, "tbtnLeftEnd", piEndNone, QStringLiteral("Front shape"));
  // A line-end button opens its menu under itself.
  auto dropDown = [](TToolButton* b, TPopupMenu* menu) {
    // The button and menu pointers are copied when the handler is made. popLineLeft and
    // popLineRight must therefore exist before createPropertyPanel runs; a menu assigned later
    // would not be opened.
    b->OnClick = [b, menu](TObject*) {
      const QPoint at = b->mapToGlobal(QPoint(0, b->height()));
      menu->Popup(at.x(), at.y());
    };
  };
  dropDown(tbtnLeftEnd, popLineLeft);
  tbtnRightEnd = button(ends, "tbtnRightEnd", piEndNone, QStringLiteral("Back shape"));
  dropDown(tbtnRightEnd, popLineRight);
  spnLineWidth = slider(pnlLineShape, "spnLineWidth", 42, 1, 11, on(&TEditForm::spnLineWidthChange));
  imgLineColor = swatch(pnlLineShape, "imgLineColor", 4, 65, 38, "Line colour");
  imgLineFrameColor = swatch(pnlLineShape, "imgLineFrameColor", 46, 65, 38, "Outline colour");

  // The number badge.
  pnlNumber = subPanel(pnlMain, "pnlNumber", 20);
  chkShowNumber = showBox(pnlNumber, "chkShowNumber", QStringLiteral("Number"), 4);
  chkShowNumber->OnClick = on(&TEditForm::chkShowObjectClick);

  for (TImage* swatch : {imgShapeForeground, imgShapeFrame, imgFontColor, imgFontBackgroundColor, imgFontFrameColor,
                         imgLineColor, imgLineFrameColor}) {
    // The palette opens on the press (connectPanelTools), not on a click too.
    swatch->setCursor(Qt::PointingHandCursor);
  }
  for (TPanel* sub : {pnlDeleteAnnotation, pnlStyle, pnlRectShape, pnlTextShape, pnlLineShape, pnlNumber})
    hookPanelDrag(sub);
}

void TEditForm::hookPanelDrag(QWidget* panel) {
  // The hook is a child of the panel it watches and is deleted with it, so nothing needs to remove
  // it.
  if (panel) panel->installEventFilter(new TPanelDragHook(this, panel));
}

// ---------------------------------------------------------------- placing

TPoint TEditForm::placePanelNear(const TRect& B, int W, int H) {
  // Tries 10 pixels right of B, then 10 left of it, then the client edge. In a client area of 800
  // x 600, a 92 x 300 panel beside a B from x 600 to 750 would end at 852, so it goes to 600 - 10
  // - 92 = 498. A B.Top of 400 would end it at 700, so its top becomes 300. If neither side has
  // room the panel goes to 0 and may cover B; one taller than the client area starts at 0 and runs
  // out at the bottom.
  const int clientWidth = scrollBox->ClientWidth(), clientHeight = scrollBox->ClientHeight();
  int left = B.Right + 10;
  if (clientWidth < left + W) left = B.Left - 10 - W;
  if (left < 0) left = 0;
  int top = B.Top;
  if (clientHeight < top + H) top = clientHeight - H;
  if (top < 0) top = 0;
  return TPoint(left, top);
}

namespace {

// A sub-panel's height: whole while its part is shown, else down to its
// check box.
int subPanelHeight(TPanel* panel, TCheckBox* show, QWidget* lowest, int below) {
  // Without a check box the panel keeps its height. An unticked box at 1, 17 high, gives 19, which
  // hides the controls below it by cutting the panel short rather than by hiding them one by one.
  if (!show) return panel->height();
  if (!show->Checked()) return bottomOf(show) + 1;
  return bottomOf(lowest) + below;
}

} // namespace

// Stacks the sub-panels from the header's lower edge and returns the height the whole panel needs.
// It reads the check boxes, so fillPropertyPanel must have set them for the current annotation
// first.
int TEditForm::stackPropertyPanel() {
  const int left = shpDragHeader->x();
  int y = shpDragHeader->y() + shpDragHeader->height();
  struct Sub {
    TPanel* panel;
    TCheckBox* show;
    QWidget* lowest;
    int below;
  };
  // The third column names the control that reaches lowest in the opened sub-panel, and the last
  // the space below it. For the shape that is 63 + 14 + 10 = 87. A control added below the named
  // one would be cut off unless this table changes too.
  const Sub subs[] = {
      {pnlDeleteAnnotation, nullptr, nullptr, 0},         {pnlStyle, nullptr, nullptr, 0},
      {pnlRectShape, chkShowShape, imgShapeFrame, 10},    {pnlTextShape, chkShowText, imgFontBackgroundColor, 10},
      {pnlLineShape, chkShowLine, imgLineFrameColor, 10}, {pnlNumber, chkShowNumber, chkShowNumber, 1}};
  // Floating, with only the shape ticked, y runs 14, 40, 62, 149, 168, 187 and ends at 206.
  // Docked, the header has no height and the sum is 12 less, 194.
  for (const Sub& s : subs) {
    const int h = subPanelHeight(s.panel, s.show, s.lowest, s.below);
    s.panel->setGeometry(left, y, s.panel->width(), h);
    y += h;
  }
  return y;
}

void TEditForm::updatePropertyPanel(TQKShape* pObject, bool bMove) {
  if (!hasControls()) return;
  // The selection frame is itself a TQKShape, so it is told apart by its pointer. It gets the
  // selection bar, as does a selected area with no object at all; any other object gets the
  // property panel.
  const bool annotation = pObject && pObject != pSelection.get();
  if ((!pObject && !hSelectedRgn) || (bCaptureMode && pSelectedShape)) {
    hideFloatingPanels();
    return;
  }
  const TPoint o = getCanvasOffset();
  // A negative key state means the left button is down. While it is held over the object the
  // panels stay out of the way, so they do not cover what is being dragged. Hit tests work in
  // image coordinates, hence the canvas offset is taken off. Editing text in place is exempt.
  if (pObject && GetKeyState(VK_LBUTTON) < 0 && !isTextEditorShown()) {
    QPoint cursor;
    GetCursorPos(&cursor);
    const QPoint p = pbScreen->mapFromGlobal(cursor);
    if (pObject->hitTest(p.x() - o.x, p.y() - o.y)) {
      hideFloatingPanels();
      return;
    }
  }

  // Canvas, then the scroll box's client coordinates.
  const int dx = o.x + pbScreen->x() - scrollBox->HorzScrollBar()->Position();
  const int dy = o.y + pbScreen->y() - scrollBox->VertScrollBar()->Position();
  // With a canvas offset of 20, the canvas at 0 and a scroll position of 50, dx is -30 and an
  // image x of 100 becomes 70. The rectangles of parts are normalized here because they may be
  // swapped.
  auto toClient = [dx, dy](TRect r) {
    r = normalized(r);
    r = shifted(r, dx, dy);
    return r;
  };
  TRect B;
  if (pObject) {
    B = toClient(pObject->getMainRect());
  } else {
    // The region is kept in image coordinates like the annotations, so its bounding box takes the
    // same way to client coordinates.
    GetRgnBox(hSelectedRgn, &B);
    B = toClient(B);
  }

  // A panel put away with the keyboard in one of its controls would pass
  // it on to the next control, the page list, where Delete deletes pages.
  auto putAway = [this](TPanel* gone) {
    giveKeysToCanvasFrom({gone});
    gone->hide();
  };
  TPanel* panel = nullptr;
  if (annotation) {
    putAway(pnlSelectionIcons);
    panel = pnlMain;
    // Filling comes before the height is taken below, because the check boxes it sets decide how
    // tall the stack is.
    fillPropertyPanel(pObject);
  } else {
    panel = bCaptureMode ? pnlCapturing : pnlSelectionIcons;
    if (B.Width() == 0 || B.Height() == 0) {
      putAway(panel);
      return;
    }
    putAway(pnlMain);
    if (pSelection) {
      for (TToolButton* b : {tbtnBlank, tbtnBlur, tbtnBW, tbtnInvertColors, tbtnGlow, tbtnInterlace, tbtnAnnotate}) {
        if (!b) continue;
        b->SetEnabled(true);
        b->setToolTip(b->Hint());
      }
      // Pasting over a selection frame is not offered.
      if (tbtnPasteShape1) tbtnPasteShape1->SetEnabled(false);
    }
  }

  // A docked panel never lies over the canvas, also before the options
  // were first applied.
  if (!optionOn("chkFloatingToolbar") && !bCaptureMode && panel != pnlCapturing &&
      panel->parentWidget() != pnlTools) {
    // Giving a widget a new parent hides it; the show at the end of this method brings it back.
    panel->setParent(pnlTools);
    pnlTools->show();
    layoutControls();
  }
  const int W = panel->width();
  const int H = panel == pnlMain ? stackPropertyPanel() : panel->height();
  const TPoint at = placePanelNear(B, W, H);
  TRect T = Bounds(at.x, at.y, W, H);
  const bool floating = optionOn("chkFloatingToolbar") || bCaptureMode;
  const bool onScrollBox = panel->parentWidget() == scrollBox->Content();
  // Current and planned places must be in the same coordinates to be compared with the annotation.
  // Only a panel on the scroll box needs converting; a docked one is taken as it lies in its
  // parent.
  const TRect current = onScrollBox ? contentToClient(scrollBox, panel->geometry())
                                    : Bounds(panel->x(), panel->y(), panel->width(), panel->height());
  bool mustMove = false;
  if (annotation) {
    // The first placing looked only at the main part. Here each visible part is tested against the
    // place the panel is about to take, or, when no move was asked for, the one it has. On a hit
    // the panel is placed anew beside the bounds of the whole annotation, even if bMove is false.
    const TRect tested = bMove ? T : current;
    bool covers = false;
    for (TBasicObject* part : pObject->getObjects())
      if (part->isVisible() && meets(tested, toClient(part->getRect()))) covers = true;
    if (covers) {
      const TPoint again = placePanelNear(toClient(pObject->getBoundsRect()), W, H);
      T = Bounds(again.x, again.y, W, H);
      mustMove = true;
    }
  }

  if ((bMove || mustMove) && optionOn("chkRepositionToolbar", true)) {
    // T is in client coordinates, while a child of the scroll box is positioned in its content. A
    // docked panel simply fills its parent from the top left corner.
    if (floating && onScrollBox)
      panel->setGeometry(QRect(clientToContent(scrollBox, T.TopLeft()), QSize(W, H)));
    else
      panel->setGeometry(0, 0, W, H);
  } else if (optionOn("chkFloatingToolbar") && onScrollBox) {
    // The panel keeps its place but is pulled back if scrolled out at the top or left: at content
    // y 100 with the scroll position at 300 it is at -200, becomes 0, and returns to content y
    // 300. The size is still set, as the stack may have changed height.
    const QPoint keep = clientToContent(scrollBox, TPoint(std::max(0, current.Left), std::max(0, current.Top)));
    panel->setGeometry(QRect(keep, QSize(W, H)));
  } else {
    panel->setGeometry(0, 0, W, H);
  }
  panel->show();
  panel->raise();
}

// ---------------------------------------------------------------- filling

void TEditForm::fillPropertyPanel(TQKShape* pShape) {
  // Lowers the flag on every way out, also when a call below throws. The flag is raised only after
  // the slides have ended, so this method does not cover what endSlide sets off.
  struct Updating {
    bool& flag;
    ~Updating() { flag = false; }
  } updating{bUpdatingPanel};
  // A slide changes the annotation its press recorded and no other: shown
  // another one (that one cut while the button is held), the sliders end it.
  if (pShape != pSlideShape) {
    if (spnShapeOpacity) spnShapeOpacity->endSlide();
    if (spnLineWidth) spnLineWidth->endSlide();
  }
  bUpdatingPanel = true;
  const QString name = pShape->getName();
  lblStyle->SetCaption(name.isEmpty() ? QStringLiteral("Set style..") : name);
  lblStyle->SetHint(QStringLiteral("Click to apply a style"));
  // The boxes show whether the annotation has each part, even where the options switch that kind
  // of part off for display. In that case the box is merely disabled and keeps its tick.
  chkShowShape->SetChecked(pShape->getShapeObject()->isVisible());
  chkShowText->SetChecked(pShape->getTextObject()->isVisible());
  chkShowLine->SetChecked(pShape->getLineObject()->isVisible());
  chkShowNumber->SetChecked(pShape->getNumberObject()->isVisible());
  chkShowText->SetEnabled(optionOn("chkDisplayAnnotations"));
  chkShowLine->SetEnabled(optionOn("chkDisplayCalloutLines"));
  chkShowNumber->SetEnabled(optionOn("chkDisplayNumbers"));
  // A hidden part's controls keep their old values. That does not show, because stackPropertyPanel
  // cuts its sub-panel down to the check box.
  if (pShape->getShapeObject()->isVisible()) fillShapePanel(pShape);
  if (pShape->getLineObject()->isVisible()) fillLinePanel(pShape);
  if (pShape->getTextObject()->isVisible()) fillTextPanel(pShape);
}

void TEditForm::fillShapePanel(TQKShape* pShape) {
  TAnnotationSettings s;
  pShape->exportSettings(s);
  paintSwatch(imgShapeForeground, s.shape.color);
  paintSwatch(imgShapeFrame, s.shape.frameColor);
  // The flag is put back to what it was rather than to false: fillPropertyPanel calls this with
  // the flag raised, and clearing it would leave the controls filled afterwards unguarded.
  const bool wasUpdating = bUpdatingPanel;
  bUpdatingPanel = true;
  spnShapeOpacity->SetPosition(s.shape.nOpacity);
  bUpdatingPanel = wasUpdating;
  // Opacity can be set only for a filled shape, and not for types 3 and 5 even when filled. Type 3
  // is the one that presses the drawing button below.
  spnShapeOpacity->SetEnabled(s.shape.bFilled && s.shape.nShapeType != 3 && s.shape.nShapeType != 5);
  spnShapeOpacity->SetHint(QString::asprintf("Shape opacity (%d)", s.shape.nOpacity));
  // Stays null for a type without a button, and the loop at the end then releases all five.
  TToolButton* pressed = nullptr;
  switch (s.shape.nShapeType) {
  case 0:
    pressed = s.shape.bFilled ? tbtnShowRectFilled : tbtnShowRect;
    break;
  case 1:
    pressed = s.shape.bFilled ? tbtnShowEllipseFilled : tbtnShowEllipse;
    break;
  case 3:
    pressed = tbtnShowDrawing;
    break;
  default:
    break;
  }
  for (TToolButton* b : {tbtnShowRectFilled, tbtnShowRect, tbtnShowEllipseFilled, tbtnShowEllipse, tbtnShowDrawing})
    b->SetDown(b == pressed);
}

void TEditForm::fillLinePanel(TQKShape* pShape) {
  TAnnotationSettings s;
  pShape->exportSettings(s);
  // Any value other than 1 or 2 shows the plain line, so an unknown end still gets a valid icon.
  auto endIcon = [](uint8_t end) { return end == 1 ? piEndBullet : end == 2 ? piEndArrow : piEndNone; };
  tbtnLeftEnd->SetImageIndex(endIcon(s.line.leftEnd));
  tbtnRightEnd->SetImageIndex(endIcon(s.line.rightEnd));
  paintSwatch(imgLineColor, s.line.color);
  paintSwatch(imgLineFrameColor, s.line.frameColor);
  const bool wasUpdating = bUpdatingPanel;
  bUpdatingPanel = true;
  spnLineWidth->SetPosition(s.line.nPenWidth);
  bUpdatingPanel = wasUpdating;
}

void TEditForm::fillTextPanel(TQKShape* pShape) {
  TAnnotationSettings s;
  pShape->exportSettings(s);
  tbtnTextFill->SetDown(s.text.bFilled);
  tbtnIsBold->SetDown(s.text.bBold);
  tbtnIsItalic->SetDown(s.text.bItalic);
  tbtnIsUnderlined->SetDown(s.text.bUnderlined);
  // The stored numbers do not follow the order of the buttons: 1 is right and 2 is centre. Any
  // other value leaves all three buttons up.
  tbtnTextAlignLeft->SetDown(s.text.nAlignment == 0);
  tbtnTextAlignRight->SetDown(s.text.nAlignment == 1);
  tbtnTextAlignCenter->SetDown(s.text.nAlignment == 2);
  lblFontName->SetCaption(s.text.strFontName);
  lblFontName->SetHint(s.text.strFontName);
  {
    // Keeps the box from reporting the filled-in size through its signals as if the user had
    // changed it. The inner block lifts this as soon as the text is set.
    const QSignalBlocker quiet(cmbFontSize);
    cmbFontSize->SetText(QString::number(s.text.nFontSize));
  }
  paintSwatch(imgFontColor, s.text.color);
  paintSwatch(imgFontBackgroundColor, s.text.backColor);
  paintSwatch(imgFontFrameColor, s.text.frameColor);
}

void TEditForm::updateNoteColor(TQKShape* pShape) {
  // Without a shape, or for one without an annotation control, the grip is skipped and the page is
  // still redrawn.
  if (TAnnotationCtrl* pAC = pShape ? getAnnotationCtrl(pShape) : nullptr) {
    pAC->setGripColor(pShape->getMainObject()->getColor());
    pAC->update();
  }
  redraw();
}

// ---------------------------------------------------------------- options

void TEditForm::applySettings() {
  // A page without its controls takes the settings when it makes them.
  if (!hasControls()) return;
  endTextEditing();
  const bool floating = optionOn("chkFloatingToolbar");
  // Floating panels belong to the scroll box's content and move with the canvas; docked ones
  // belong to the tool column. This parent is also how updatePropertyPanel tells which coordinates
  // a panel is in.
  QWidget* home = floating ? scrollBox->Content() : static_cast<QWidget*>(pnlTools);
  for (QWidget* panel : {static_cast<QWidget*>(pnlMain), static_cast<QWidget*>(pnlSelectionIcons)}) {
    if (panel->parentWidget() == home) continue;
    // Read before the new parent is set, since that hides the panel. isHidden gives the panel's
    // own state; isVisible would also be false whenever one of its parents is hidden, and the
    // panel would then stay hidden for good.
    const bool shown = !panel->isHidden();
    panel->setParent(home);
    panel->setVisible(shown);
  }
  pnlTools->setVisible(!floating);
  const int header = floating ? kHeaderFloating : 0;
  // Docked, the header shrinks to nothing, which leaves no bar to drag by and lets the first
  // sub-panel move up to the header's top.
  shpDragHeader->setGeometry(shpDragHeader->x(), shpDragHeader->y(), shpDragHeader->width(), header);
  if (Shape2) Shape2->setGeometry(Shape2->x(), Shape2->y(), Shape2->width(), header);
  if (tbShapes) tbShapes->move(tbShapes->x(), floating ? 17 : 8);
  pnlSelectionIcons->resize(pnlSelectionIcons->width(), floating ? 266 : 256);
  pnlMain->SetBevelOuter(floating ? bvRaised : bvNone);
  layoutControls();
  // This comes last because placing the panel depends on the parent, header height and layout set
  // above. When both exist, the selection frame goes before the selected annotation.
  if (pSelection)
    updatePropertyPanel(pSelection.get());
  else if (pSelectedShape)
    updatePropertyPanel(pSelectedShape);
  if (pAnnotationsForm) pAnnotationsForm->refreshEdits();
}
