// The line or arrow of an annotation, from A = (left, top) to B = (right,
// bottom) of its rectangle, which is never normalised. A sits on the side of
// the shape facing the text box (or B), B on the side of the text box facing
// A; an end with nothing to attach to is free and has a handle. End codes:
// 0 none, 1 dot, 2 arrow head.
#pragma once
#include "annotation/uShapes.h"

class TLineObject : public TBasicObject {
public:
  explicit TLineObject(TQKShape* pOwner);
  ~TLineObject() override;

  void setRect(const TRect& r) override { strSettings.rect = r; }
  TRect getRect() const override { return strSettings.rect; }
  void setActive(bool b) override { strSettings.bActive = b; }
  bool isActive() const override { return strSettings.bVisible && strSettings.bActive; }
  void setColor(TColor c) override { strSettings.color = c; }
  TColor getColor() const override { return strSettings.color; }
  void setAutoPlace(bool b) override { strSettings.bAutoPlace = b; }
  bool isAutoPlace() const override { return strSettings.bAutoPlace; }
  bool isVisible() const override { return strSettings.bVisible; }
  void setVisible(bool b) override;
  // Handle 0 (end A) while the shape is hidden, handle 4 (end B) while the
  // text box is hidden.
  int getGrabMask() const override;
  TRect getBoundsRect() const override { return strSettings.rect; }
  // Within an ellipse around the segment: |AP| + |PB| - |AB| < 0.5.
  bool hitTest(int x, int y) const override;
  bool dragTo(int x, int y) override;
  void beginMove(int x, int y) override;
  void endDrag() override;
  void snap() override;
  void drawGuides(TCanvas* canvas) override;
  void drawSelectionFrame(TCanvas* canvas) override;
  void drawGrabHandles(TCanvas* canvas, bool bActive) override;
  void draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows) override;
  void reset() override;
  void exportSettings(TAnnotationSettings& out) override;
  void importSettings(const TAnnotationSettings& in) override;

  // Attaches the ends to the visible shape and text box.
  void updatePosition();
  // False while the line is active and the shape shown: it then belongs to
  // the shape and does not move by itself.
  bool canMoveAlone() const;
  int getPenWidth() const { return strSettings.nPenWidth; }

  // Length of an arrow head, 16 + 2w; its half-width, 6 + 0.75w truncated;
  // the radius of an end dot, (w / 12 + 1) * 5 truncated.
  static int arrowLength(int nPenWidth);
  static int arrowHalfWidth(int nPenWidth);
  static int dotRadius(int nPenWidth);

private:
  TLineSettings strSettings;
};
