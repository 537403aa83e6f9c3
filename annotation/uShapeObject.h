// The body of an annotation: a frame or filled rectangle, an ellipse,
// nothing, a freehand drawing, a picture blended by opacity, or a fixed
// picture (the captured mouse pointer, an AND mask above an XOR image).
//
// A freehand drawing is rendered once into its own bitmap over the key colour
// and copied without it, so eraser strokes (painted in the key colour) leave
// holes. The bitmap holds only what the pen strokes can reach of the part of
// the drawing the annotation shows: bounds and rectangle may come from a
// file, and a few points declared over a huge area must not cost a huge
// bitmap. Sizes that may come from a file are bounded to 16-bit coordinates.
#pragma once
#include "annotation/uShapes.h"

#include <memory>

class TShapeObject : public TBasicObject {
public:
  explicit TShapeObject(TQKShape* pOwner);
  ~TShapeObject() override;

  void setRect(const TRect& r) override { strSettings.rect = r; }
  TRect getRect() const override { return strSettings.rect; }
  void setActive(bool b) override { strSettings.bActive = b; }
  bool isActive() const override { return strSettings.bVisible && strSettings.bActive; }
  void setColor(TColor c) override { strSettings.color = c; }
  TColor getColor() const override { return strSettings.color; }
  bool isVisible() const override { return strSettings.bVisible; }
  void setAutoPlace(bool b) override { strSettings.bAutoPlace = b; }
  bool isAutoPlace() const override { return strSettings.bAutoPlace; }
  // Showing an auto-placed shape puts a 40 x 40 square at the line's first
  // end (or above the text box); the text, line and badge follow.
  void setVisible(bool b) override;
  // No handles for a freehand drawing or a fixed picture.
  int getGrabMask() const override;
  void drawSelectionFrame(TCanvas* canvas) override;
  void draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows) override;
  void reset() override;
  void exportSettings(TAnnotationSettings& out) override;
  // Takes the settings and rebuilds the drawing bitmap; the picture stays.
  void importSettings(const TAnnotationSettings& in) override;

  void setShapeType(uint8_t type) { strSettings.nShapeType = type; }
  uint8_t getShapeType() const { return strSettings.nShapeType; }
  void setGrabMask(int mask) { nGrabMask = mask; }
  void setOpacity(int nOpacity) { strSettings.nOpacity = nOpacity; }
  int getOpacity() const { return strSettings.nOpacity; }
  void setDrawing(const TDrawing& drawing);
  const TDrawing& getDrawing() const { return strSettings.drawing; }
  const __TShapeSettings& getSettings() const { return strSettings; }
  // Own copies of the picture; type 4 (blended) and type 5 (fixed). A picture
  // wider or higher than 16-bit coordinates allow is refused (false): the
  // shape then has no picture.
  bool setPicture(const TGraphic* picture);
  bool setFixedPicture(const TGraphic* picture);
  TBitmap* getPicture() const { return pPicture.get(); }
  void rebuildDrawingBitmap();
  TBitmap* getDrawingBitmap() const { return pDrawingBmp.get(); }
  // Where the drawing bitmap lies in the drawing's own coordinates.
  TRect getDrawingCover() const { return rcDrawingCover; }

  // The top-left part of a drawing that an annotation of these settings
  // shows: its bounds, no larger than the annotation's rectangle.
  static TSize drawingShownSize(const __TShapeSettings& s);
  // The part of the drawing its bitmap holds, in the drawing's coordinates:
  // what the pen strokes can reach (erasers only clear), inside the shown
  // part. Empty when nothing of the drawing can show.
  static TRect drawingCover(const TDrawing& drawing, TSize shown);
  // The work of making the bitmap of the drawing of these settings: its
  // pixels, and for each stroke segment a fixed cost plus the pixels its pen
  // covers on the bitmap. 0 for settings that get no bitmap.
  static qint64 drawingWork(const __TShapeSettings& s);

  // trunc((100 - nOpacity) * 2.55) in extended precision, as the fills use
  // it: 0 gives 254, 80 gives 50, 100 gives 0; clamped to 0..255.
  static int opacityToAlpha(int nOpacity);
  // The largest picture or drawing side accepted.
  static constexpr int kMaxSide = 65535;

  // No dotted frame and a one-pixel outline (the print preview sets it).
  bool bNoFrame = false;

private:
  bool assignPicture(const TGraphic* picture, uint8_t type);
  void drawFixedPicture(TCanvas* canvas, const TRect& r);
  void drawBlendedPicture(TCanvas* canvas, const TRect& r);
  void drawOutline(TCanvas* canvas, const TRect& r);

  std::unique_ptr<TBitmap> pDrawingBmp;
  // The drawing bitmap's place in the drawing, and the shown part it was
  // made for (a new rectangle size makes it anew).
  TRect rcDrawingCover;
  TSize szDrawingShown;
  std::unique_ptr<TBitmap> pPicture;
  __TShapeSettings strSettings;
  int nGrabMask = 255;
};
