// Named styles: a reusable set of annotation settings kept in one section
// of the settings file per style (root + "\Styles\" + name). Only the keys
// of the style table are stored, read and applied; rectangles, texts,
// strokes, pictures and the annotation's own flags are never part of a
// style.
#pragma once
#include "annotation/uAnnotationSettings.h"
#include "core/uFormOptions.h"
#include "platform/vcl/Forms.h"

#include <QString>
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
  // 0 as 2. The name is not written.
  void save(const QString& name);
  // Copies the style into an annotation's settings. The parts' visible flags
  // only when keepVisibility is false and the option chkRememberVisibility
  // is on; a freehand or picture type is neither given nor taken away; a
  // number position of 0 is given as 1.
  void applyTo(TAnnotationSettings& target, bool keepVisibility) const;
  // Copies an annotation's settings into the style, visible flags included:
  // shape types 3, 4 and 5 become 0, snapping 0 becomes 2.
  void assignFrom(const TAnnotationSettings& source);

  // The style's values.
  TAnnotationSettings settings;

private:
  void selectStyle(const QString& name);
};

// The named-style pop-up of the property panel. So far it keeps the list of
// style names read from the settings; the pop-up itself comes later.
class TStylePicker : public TForm {
  Q_OBJECT
public:
  explicit TStylePicker(QWidget* owner = nullptr);
  ~TStylePicker() override;

  // Reads the style names from the settings file again.
  void fillStyleList();
  const QStringList& styles() const { return vStyles; }

private:
  QStringList vStyles;
};
