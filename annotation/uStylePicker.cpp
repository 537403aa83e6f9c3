/*
 * Keeps named annotation styles in the settings file and shows the pop-up that lists them. A style
 * travels in two directions: assignFrom or assignFromShape fills the record and save writes it,
 * while load reads it back and applyTo copies it into an annotation's settings. The four field
 * lists of load, save, applyTo and assignFrom mirror one another, so a new style key has to be
 * added to each. The picker applies and saves nothing itself: it hands those choices to
 * OnApplyStyle and OnSaveStyle, and calls deleteStyle directly.
 */
#include "annotation/uStylePicker.h"

#include "annotation/uAnnotationLimits.h"
#include "base/uMiscUtils.h"

#include "platform/ui/Seams.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

#include <QEvent>
#include <QFont>
#include <cstdint>

namespace {

// For a style called Red this gives the settings root followed by \Styles\Red. A backslash or
// bracket in the name would change which section is meant, hence isValidStyleName before a write
// or an erase.
QString styleSection(const QString& name) {
  return settingsRoot() + QStringLiteral("\\Styles") + QLatin1Char('\\') + name;
}

// These types depend on strokes or a picture that a style does not carry, so save, applyTo and
// assignFrom each treat them specially.
bool isPictureOrDrawing(uint8_t type) { return type == 3 || type == 4 || type == 5; }

// The options form's state of a check box; off when there is no form yet.
bool optionOn(const QString& name) {
  // A control that cannot be found also counts as off, so a caller needs no null check of its own.
  QWidget* control = TRegistryOptions::findControl(name, liveOptionsForm());
  return control && TRegistryOptions::getControlValue(control) != 0;
}

} // namespace

TShapeStyle::TShapeStyle(const QString& name) : TRegistryBased(styleSection(name)) {
  if (!name.isEmpty()) load(name);
}

TShapeStyle::~TShapeStyle() = default;

// Points the inherited section at another style, so one object can load one style and then save
// under another name. It has to run before any key is read or written.
void TShapeStyle::selectStyle(const QString& name) { strSection = styleSection(name); }

bool TShapeStyle::load(const QString& name) {
  selectStyle(name);
  // Any stored value other than 0 reads as true, while save writes exactly 1 or 0.
  auto flag = [this](const char* key, int def) { return readInteger(QLatin1String(key), def) != 0; };
  // The cast keeps the low eight bits and checks no range: a stored 258 arrives as 2.
  auto byte = [this](const char* key, int def) { return static_cast<uint8_t>(readInteger(QLatin1String(key), def)); };
  auto number = [this](const char* key, int def) { return readInteger(QLatin1String(key), def); };
  TAnnotationSettings& s = settings;
  s.shape.bVisible = flag("shape.visible", 1);
  s.shape.bFilled = flag("shape.filled", 1);
  s.shape.color = number("shape.color", 32768);
  s.shape.frameColor = number("shape.framecolor", 0);
  s.shape.nShapeType = byte("shape.type", 0);
  s.shape.nOpacity = static_cast<int8_t>(readInteger(QStringLiteral("shape.opacity"), 60));
  s.text.bVisible = flag("text.visible", 1);
  s.text.strFontName = readString(QStringLiteral("text.fontname"), QStringLiteral("Arial"));
  // Sizes come from a file: held to what any annotation may have.
  s.text.nFontSize = boundAnnotationFontSize(number("text.fontsize", 11));
  s.text.bBold = flag("text.bold", 0);
  s.text.bItalic = flag("text.italic", 0);
  s.text.bUnderlined = flag("text.underlined", 0);
  s.text.color = number("text.color", 0);
  s.text.bFilled = flag("text.filled", 1);
  s.text.backColor = number("text.backcolor", 13762559);
  s.text.frameColor = number("text.framecolor", 8421504);
  s.text.nSnapping = byte("text.snapping", 2);
  s.text.nAlignment = byte("text.alignment", 2);
  s.line.bVisible = flag("line.visible", 1);
  s.line.leftEnd = byte("line.leftend", 2);
  s.line.rightEnd = byte("line.rightend", 1);
  s.line.nPenWidth = boundAnnotationPenWidth(number("line.penwidth", 3));
  s.line.color = number("line.color", 255);
  s.line.frameColor = number("line.framecolor", 8421504);
  // The name comes from the argument because save does not store it as a key.
  s.strName = name;
  s.number.bVisible = flag("number.visible", 1);
  s.nNumberPosition = byte("number.position", 1);
  // Asked last, but independent of the reads above: when the section is missing the record is
  // still completely filled with defaults, and false tells the caller that they are only defaults.
  return sectionExists();
}

// The name is checked before selectStyle, so a refused one leaves the object on its previous
// section. The record's strName is not changed by saving under another name.
void TShapeStyle::save(const QString& name) {
  if (!isValidStyleName(name)) return;
  selectStyle(name);
  auto put = [this](const char* key, int value) { writeInteger(QLatin1String(key), value); };
  const TAnnotationSettings& s = settings;
  put("shape.visible", s.shape.bVisible ? 1 : 0);
  put("shape.filled", s.shape.bFilled ? 1 : 0);
  put("shape.color", s.shape.color);
  put("shape.framecolor", s.shape.frameColor);
  // assignFrom already replaces these types, but settings is public and can be filled directly, so
  // the replacement is repeated at the point of writing.
  put("shape.type", isPictureOrDrawing(s.shape.nShapeType) ? 0 : s.shape.nShapeType);
  put("shape.opacity", s.shape.nOpacity);
  put("text.visible", s.text.bVisible ? 1 : 0);
  writeString(QStringLiteral("text.fontname"), s.text.strFontName);
  put("text.fontsize", s.text.nFontSize);
  put("text.bold", s.text.bBold ? 1 : 0);
  put("text.italic", s.text.bItalic ? 1 : 0);
  put("text.underlined", s.text.bUnderlined ? 1 : 0);
  put("text.color", s.text.color);
  put("text.filled", s.text.bFilled ? 1 : 0);
  put("text.backcolor", s.text.backColor);
  put("text.framecolor", s.text.frameColor);
  // Snapping 0 means that the text box stands at its own rectangle, which a style does not hold.
  // It is stored as 2, centred above the shape, so that the style gives a definite place.
  put("text.snapping", s.text.nSnapping == 0 ? 2 : s.text.nSnapping);
  put("text.alignment", s.text.nAlignment);
  put("line.visible", s.line.bVisible ? 1 : 0);
  put("line.leftend", s.line.leftEnd);
  put("line.rightend", s.line.rightEnd);
  put("line.penwidth", s.line.nPenWidth);
  put("line.color", s.line.color);
  put("line.framecolor", s.line.frameColor);
  put("number.visible", s.number.bVisible ? 1 : 0);
  put("number.position", s.nNumberPosition);
}

// The target's name, rectangles and text are left as they are. The option is looked up only when
// keepVisibility is false, and with no options form it reads as off, so the target then keeps its
// own visible flags.
void TShapeStyle::applyTo(TAnnotationSettings& t, bool keepVisibility) const {
  const TAnnotationSettings& s = settings;
  if (!keepVisibility && optionOn(QStringLiteral("chkRememberVisibility"))) {
    t.shape.bVisible = s.shape.bVisible;
    t.text.bVisible = s.text.bVisible;
    t.line.bVisible = s.line.bVisible;
    t.number.bVisible = s.number.bVisible;
  }
  t.shape.bFilled = s.shape.bFilled;
  t.shape.color = s.shape.color;
  t.shape.frameColor = s.shape.frameColor;
  // Both sides are tested. A target of type 4 stays 4 under a style of type 1, and a target of
  // type 0 stays 0 under a style whose public record holds type 3.
  if (!isPictureOrDrawing(t.shape.nShapeType) && !isPictureOrDrawing(s.shape.nShapeType))
    t.shape.nShapeType = s.shape.nShapeType;
  t.shape.nOpacity = s.shape.nOpacity;
  t.text.strFontName = s.text.strFontName;
  t.text.nFontSize = s.text.nFontSize;
  t.text.bBold = s.text.bBold;
  t.text.bItalic = s.text.bItalic;
  t.text.bUnderlined = s.text.bUnderlined;
  t.text.color = s.text.color;
  t.text.bFilled = s.text.bFilled;
  t.text.backColor = s.text.backColor;
  t.text.frameColor = s.text.frameColor;
  t.text.nSnapping = s.text.nSnapping;
  t.text.nAlignment = s.text.nAlignment;
  t.line.leftEnd = s.line.leftEnd;
  t.line.rightEnd = s.line.rightEnd;
  t.line.nPenWidth = s.line.nPenWidth;
  t.line.color = s.line.color;
  t.line.frameColor = s.line.frameColor;
  t.nNumberPosition = s.nNumberPosition == 0 ? 1 : s.nNumberPosition;
}

// The record's strName is not taken from the source, so a loaded style keeps its name when its
// values are replaced.
void TShapeStyle::assignFrom(const TAnnotationSettings& f) {
  TAnnotationSettings& s = settings;
  s.shape.bVisible = f.shape.bVisible;
  s.text.bVisible = f.text.bVisible;
  s.line.bVisible = f.line.bVisible;
  s.number.bVisible = f.number.bVisible;
  s.shape.bFilled = f.shape.bFilled;
  s.shape.color = f.shape.color;
  s.shape.frameColor = f.shape.frameColor;
  s.shape.nShapeType = isPictureOrDrawing(f.shape.nShapeType) ? 0 : f.shape.nShapeType;
  s.shape.nOpacity = f.shape.nOpacity;
  s.text.strFontName = f.text.strFontName;
  s.text.nFontSize = f.text.nFontSize;
  s.text.bBold = f.text.bBold;
  s.text.bItalic = f.text.bItalic;
  s.text.bUnderlined = f.text.bUnderlined;
  s.text.color = f.text.color;
  s.text.bFilled = f.text.bFilled;
  s.text.backColor = f.text.backColor;
  s.text.frameColor = f.text.frameColor;
  s.text.nSnapping = f.text.nSnapping == 0 ? 2 : f.text.nSnapping;
  s.text.nAlignment = f.text.nAlignment;
  s.line.leftEnd = f.line.leftEnd;
  s.line.rightEnd = f.line.rightEnd;
  s.line.nPenWidth = f.line.nPenWidth;
  s.line.color = f.line.color;
  s.line.frameColor = f.line.frameColor;
  s.nNumberPosition = f.nNumberPosition;
}

void TShapeStyle::assignFromShape(TQKShape* shape) {
  if (!shape) return;
  // The export goes into a temporary, so that rectangles, text and other contents that are not
  // part of a style never reach the record.
  TAnnotationSettings s;
  shape->exportSettings(s);
  assignFrom(s);
}

bool isValidStyleName(const QString& name) {
  // One refused character anywhere is enough, so "a[b" fails. The message in
  // invalidStyleNameMessage describes this list and has to change with it.
  for (QChar c : name)
    if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('\\') || c == QLatin1Char('\r') ||
        c == QLatin1Char('\n') || c.isNull())
      return false;
  return true;
}

QString invalidStyleNameMessage() {
  return QStringLiteral("A style name cannot contain square brackets, backslashes or line breaks.");
}

// True means that the name was accepted and the erase was asked for, not that such a section
// existed.
bool deleteStyle(const QString& name) {
  if (!isValidStyleName(name)) return false;
  // Through the shared copy of the file, which its holder flushes: erased on
  // disk only, the style would come back with the next flush of the copy.
  TRegistryBased style(styleSection(name));
  style.pIniFile->EraseSection(style.section());
  return true;
}

// ---------------------------------------------------------------- TStylePicker

TStylePicker::TStylePicker(QWidget* owner) : TForm(owner) {
  setObjectName(QStringLiteral("StylePicker"));
  SetCaption(QStringLiteral("Select style or create new"));
  SetBorderStyle(bsSizeToolWin);
  SetFormStyle(fsStayOnTop);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  resize(185, 185);
  lstStyles = makeControl<TListBox>(this, QStringLiteral("lstStyles"), 0, 0, 185, 137);
  // Sorting means that a row number says nothing about the order in the settings file, so the
  // handlers identify a style by its row's text.
  lstStyles->SetSorted(true);
  lstStyles->setFrameShape(QFrame::NoFrame);
  lstStyles->OnClick = [this](TObject* s) { lstStylesClick(s); };
  lstStyles->OnKeyPress = [this](TObject* s, QChar& k) { lstStylesKeyPress(s, k); };
  lstStyles->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    lstStylesMouseDown(s, b, sh, x, y);
  };
  btnNewStyle = makeControl<TButton>(this, QStringLiteral("btnNewStyle"), 8, 151, 169, 20);
  btnNewStyle->SetCaption(QStringLiteral("Save as new style..."));
  btnNewStyle->OnClick = [this](TObject* s) { btnNewStyleClick(s); };
  pmActions = new TPopupMenu(this);
  pmActions->setObjectName(QStringLiteral("pmActions"));
  // The menu is opened by lstStylesMouseDown instead, which first selects the row under the mouse
  // that Delete will act on.
  pmActions->AutoPopup = false;
  mnuDeleteStyle = new TMenuItem(pmActions);
  mnuDeleteStyle->SetName(QStringLiteral("mnuDeleteStyle"));
  mnuDeleteStyle->SetCaption(QStringLiteral("Delete"));
  mnuDeleteStyle->OnClick = [this](TObject* s) { mnuDeleteStyleClick(s); };
  pmActions->Items()->Add(mnuDeleteStyle);
  // Restored last because a change of size can reach resizeEvent, which uses the list and the
  // button without a null check.
  restoreFormPlacement(this, settingsRoot() + QStringLiteral("\\Wndws"));
}

TStylePicker::~TStylePicker() {
  // The key has to be the same as the one the constructor restores from.
  TWindowExtentsHolder placement(this, settingsRoot() + QStringLiteral("\\Wndws"));
  placement.save();
}

void TStylePicker::resizeEvent(QResizeEvent* e) {
  TForm::resizeEvent(e);
  // The list keeps the room above the button; the button its margins.
  const int w = width(), h = height();
  // At the initial 185 by 185 this gives a list 137 high and a button at 151 that is 169 wide, the
  // same as in the constructor. The bounds at 0 keep a very small window from producing negative
  // sizes.
  lstStyles->setGeometry(0, 0, w, std::max(0, h - 48));
  btnNewStyle->setGeometry(8, h - 34, std::max(0, w - 16), 20);
}

// The constructor does not call this, so the list stays empty until the owner does. When no names
// object is returned, the list is left cleared.
void TStylePicker::fillStyleList() {
  lstStyles->ClearItems();
  const std::unique_ptr<TStringList> names = loadStyleNames();
  for (int i = 0; names && i < names->Count(); ++i)
    lstStyles->AddItem(names->Strings(i));
}

QStringList TStylePicker::styles() const { return lstStyles->Items(); }

// A click with no row selected, or with no handler set, only hides the picker.
void TStylePicker::lstStylesClick(TObject*) {
  const int index = lstStyles->ItemIndex();
  if (index >= 0 && OnApplyStyle) OnApplyStyle(lstStyles->ItemText(index));
  Hide();
}

void TStylePicker::lstStylesKeyPress(TObject*, QChar& Key) {
  if (Key.unicode() == 27) {
    // Clearing the character marks the key as handled, as usual in a VCL OnKeyPress.
    Key = QChar();
    Hide();
  }
}

void TStylePicker::lstStylesMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbRight) return;
  // The position test gives -1 below the last row, which clears the selection and ends here
  // without a menu.
  lstStyles->SetItemIndex(lstStyles->ItemAtPos(QPoint(X, Y), true));
  if (lstStyles->ItemIndex() < 0) return;
  QPoint at;
  // The menu wants screen coordinates, whereas X and Y are relative to the list.
  GetCursorPos(&at);
  pmActions->Popup(at.x(), at.y());
}

void TStylePicker::mnuDeleteStyleClick(TObject*) {
  const int index = lstStyles->ItemIndex();
  if (index < 0) return;
  // The row goes only when the erase was accepted, so a refused name stays visible in the list.
  if (deleteStyle(lstStyles->ItemText(index))) lstStyles->DeleteItem(index);
}

// The list is not refilled here; a newly saved style appears after the next fillStyleList.
void TStylePicker::btnNewStyleClick(TObject*) {
  if (OnSaveStyle) OnSaveStyle();
  Hide();
}

void TStylePicker::FormDeactivate(TObject*) { Hide(); }

bool TStylePicker::event(QEvent* e) {
  // The picker hides first, and the event then still goes to TForm for its normal handling.
  if (e->type() == QEvent::WindowDeactivate) ol::vcl::runGuarded([this] { FormDeactivate(this); });
  return TForm::event(e);
}
