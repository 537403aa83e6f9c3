// The round number badge of an annotation: the page's badge picture with the
// annotation's number on it, free or placed at a corner or the centre of the
// annotation's main part. The page hands the number over at each paint.
#pragma once
#include "annotation/uShapes.h"

#include <memory>

// The cursor the program registers from its "NUMCUR" resource.
constexpr TCursor crNumberBadge = 6;

// The usual badge picture: 32 x 32, a light disc with a dark rim on pure red
// (0x0000FF), which is left out when the badge is drawn.
std::unique_ptr<TBitmap> createBadgePicture();

class TNumberObject : public TBasicObject {
public:
  explicit TNumberObject(TQKShape* pOwner);
  ~TNumberObject() override;

  void setRect(const TRect& r) override { strSettings.rect = r; }
  TRect getRect() const override { return strSettings.rect; }
  void setActive(bool b) override { strSettings.bActive = b; }
  bool isActive() const override { return strSettings.bVisible && strSettings.bActive; }
  void setVisible(bool b) override { strSettings.bVisible = b; }
  bool isVisible() const override { return strSettings.bVisible; }
  void setAutoPlace(bool b) override { strSettings.bAutoPlace = b; }
  bool isAutoPlace() const override { return strSettings.bAutoPlace; }
  // The badge has no colour of its own.
  void setColor(TColor) override {}
  TColor getColor() const override { return 0; }
  TCursor getCursor(int nGrabId, int x, int y) const override;
  // Dragging an active badge makes it free.
  bool dragTo(int x, int y) override;
  void draw(TCanvas* canvas, TCanvas* background, bool bFast, bool bShadows) override;
  void reset() override;
  void exportSettings(TAnnotationSettings& out) override;
  void importSettings(const TAnnotationSettings& in) override;

  void updatePosition();
  // Top-left corner at a position: 0 free, 1 outside the top-left corner of
  // the main part (and any unknown value), 2 inside it, 3 centred, 4 inside
  // the bottom-right corner.
  TPoint getBadgePoint(int nPosition) const;
  // Half the width of the page's badge picture; 0 without a page.
  int getRadius() const;
  uint8_t getPosition() const { return nPosition; }

private:
  __TBasicSettings strSettings;
  uint8_t nPosition = 1;
  int nRadius = 0;
};
