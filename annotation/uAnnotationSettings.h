// The flat settings of one annotation: what a named style stores, what undo
// restores, what the annotation chunk of a PNG file carries and what a copy
// is made from. Plain value types: assignment copies every field, both
// strings and the whole stroke list.
//
// The field order is the order the chunk and the styles mirror; add fields at
// the end of a record, never rename or reorder them.
#pragma once
#include "annotation/uDrawing.h"
#include "platform/vcl/Types.h"

#include <QString>
#include <cstdint>

// Common to every part of an annotation.
struct __TBasicSettings {
  bool bVisible = false;   // part shown
  bool bActive = false;    // part being edited: receives drags, shows handles
  bool bAutoPlace = false; // positioned automatically the next time it is shown
  TColor color = 0;        // main colour of the part
  TRect rect;              // image pixels, as drawn (may be inverted)
  friend bool operator==(const __TBasicSettings&, const __TBasicSettings&) = default;
};

// The text box.
struct __TTextSettings : __TBasicSettings {
  bool bFilled = false; // background box painted
  bool bBold = false;
  bool bItalic = false;
  bool bUnderlined = false;
  int32_t nFontSize = 0;  // points
  uint8_t nAlignment = 0; // 0 left, 1 right, 2 centre
  uint8_t nSnapping = 0;  // position around the shape, 1 to 12; 0 free
  QString strText;
  QString strFontName;
  TColor frameColor = 0;
  TColor backColor = 0;
  friend bool operator==(const __TTextSettings&, const __TTextSettings&) = default;
};

// The line or arrow. End codes: 0 none, 1 circle, 2 arrow head.
struct TLineSettings : __TBasicSettings {
  int32_t nPenWidth = 0; // pixels
  uint8_t leftEnd = 0;   // decorates the first end (left, top)
  uint8_t rightEnd = 0;  // decorates the second end (right, bottom)
  TColor frameColor = 0; // outline colour
  friend bool operator==(const TLineSettings&, const TLineSettings&) = default;
};

// The shape. Types: 0 rectangle, 1 ellipse, 2 none, 3 freehand drawing,
// 4 picture blended by opacity, 5 opaque picture.
struct __TShapeSettings : __TBasicSettings {
  bool bFilled = false;
  uint8_t nShapeType = 0;
  int32_t nOpacity = 0; // percent
  TDrawing drawing;     // the strokes of a freehand shape
  TColor frameColor = 0;
  friend bool operator==(const __TShapeSettings&, const __TShapeSettings&) = default;
};

// The shape types of a picture annotation, which take a picture of their own.
constexpr uint8_t stBlendedPicture = 4;
constexpr uint8_t stOpaquePicture = 5;
constexpr bool isPictureShape(uint8_t type) { return type == stBlendedPicture || type == stOpaquePicture; }

// One whole annotation. bVisible, bSelected and strName belong to the
// annotation itself; the sections belong to its parts.
struct TAnnotationSettings {
  bool bVisible = false;
  bool bSelected = false;
  QString strName; // shown in the annotation list
  __TBasicSettings number;
  uint8_t nNumberPosition = 0; // 0 free, 1 outside top-left, 2 inside top-left, 3 centred, 4 inside bottom-right
  __TTextSettings text;
  TLineSettings line;
  __TShapeSettings shape;
  friend bool operator==(const TAnnotationSettings&, const TAnnotationSettings&) = default;
};
