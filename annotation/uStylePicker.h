// Named styles: a reusable set of annotation settings kept in one section
// of the settings file per style (root + "\Styles\" + name). Only the keys
// of the style table are stored, read and applied; rectangles, texts,
// strokes, pictures and the annotation's own flags are never part of a
// style.
#pragma once
#include "annotation/uAnnotationSettings.h"
#include "annotation/uShapes.h"
#include "base/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <QString>
#include <functional>
#include <QStringList>

class TShapeStyle : public TRegistryBased {
public:
  // With a non-empty name the style is loaded at once; an empty name reads
  // nothing and leaves the record to assignFrom or load.
  explicit TShapeStyle(const QString& name);
  // Releases the settings file, which is written when its text changed.
  ~TShapeStyle() override;

  // Reads every key (absent keys take their defaults), names the record
  // after the style and answers whether the style's section exists.
  bool load(const QString& name);
  // Writes every key in table order: shape types 3, 4 and 5 as 0, snapping
  // 0 as 2. The name is not written. A name isValidStyleName refuses
  // writes nothing.
  void save(const QString& name);
  // Copies the style into an annotation's settings. The parts' visible flags
  // only when keepVisibility is false and the option chkRememberVisibility
  // is on; a freehand or picture type is neither given nor taken away; a
  // number position of 0 is given as 1.
  void applyTo(TAnnotationSettings& target, bool keepVisibility) const;
  // Copies an annotation's settings into the style, visible flags included:
  // shape types 3, 4 and 5 become 0, snapping 0 becomes 2.
  void assignFrom(const TAnnotationSettings& source);
  // The same from the annotation's current settings.
  void assignFromShape(TQKShape* shape);

  // The style's values.
  TAnnotationSettings settings;

private:
  void selectStyle(const QString& name);
};

// The reserved names: the editor window's last-used style, and the options'
// "no style".
inline const QString kLastUsedStyleName = QStringLiteral("!###last used style ###!");
inline const QString kNoStyleName = QStringLiteral("Set style...");

// Whether a name can be a style's: the name becomes part of a section name
// of the settings file, so "[", "]", "\", line breaks and NUL would let it
// reach other sections or keys. Names can come from annotations read from
// files, so this is checked wherever a style is written or erased.
bool isValidStyleName(const QString& name);
// The message that refuses such a name.
QString invalidStyleNameMessage();

// Erases the style's section from the settings and flushes the file, so no
// later flush brings it back. False (nothing erased) for a refused name.
bool deleteStyle(const QString& name);

class TListBox;
class TButton;
class TPopupMenu;
class TMenuItem;

// The named-style pop-up of the property panel: a sorted list of the styles
// in the settings file. Choosing one applies it to the page's selected
// annotation; "Save as new style..." saves the annotation's style; the
// right-click menu deletes one. It hides after each of these, on Escape and
// when it loses the activation.
class TStylePicker : public TForm {
  Q_OBJECT
public:
  explicit TStylePicker(QWidget* owner = nullptr);
  // Saves the placement.
  ~TStylePicker() override;

  // Reads the style names from the settings file again.
  void fillStyleList();
  QStringList styles() const;

  // What the page does for the picker.
  std::function<void(const QString& name)> OnApplyStyle;
  std::function<void()> OnSaveStyle;

  void lstStylesClick(TObject* Sender);
  void lstStylesKeyPress(TObject* Sender, QChar& Key);
  void lstStylesMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void mnuDeleteStyleClick(TObject* Sender);
  void btnNewStyleClick(TObject* Sender);
  void FormDeactivate(TObject* Sender);

  TListBox* lstStyles = nullptr;
  TButton* btnNewStyle = nullptr;
  TPopupMenu* pmActions = nullptr;
  TMenuItem* mnuDeleteStyle = nullptr;

protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
};
